// The object strokes' own tools: the Billboards press, paint and delete with the Height
// slider, Snap to Gradient for statues, and the keys the object modes take.
#include "object_fixture.h"

#include "editor/gradient_ops.h"

#include <math.h>

namespace {

// The defaults matter to the tests below: size 2 times aspect 3 gives a 6-foot spacing when the
// spacing slider is at 1.
struct billboard_fixture : object_fixture {
    // An untextured billboard standing on the ground.
    static int board(float x, float z, float size = 2, float aspect = 3, float height = 0)
    {
        return create_billboard(x, height, z, size, aspect, NULL);
    }
    static billboard *b(int i) { return track_billboard(i); }
};

// Boards 1 to 3 stand within about a foot of the pressed point and board 0 is far off. Each press
// at the same spot moves the selection to the next board under the mouse and wraps from 3 back to
// 1, never reaching 0.
TEST_F(billboard_fixture, PressesOnStackedBillboardsStepThroughThem)
{
    board(100, 100);
    board(400, 400, 2, 3, 1.5f);
    board(400.5f, 400, 2, 3, -2);
    board(401, 400.5f, 2, 3, 4);
    editor_state.selected_billboard = 0;
    for (int want : {1, 2, 3, 1, 2}) {
        press(mode_billboards, 400.5f, 400.2f);
        release();
        EXPECT_EQ(want, editor_state.selected_billboard);
        EXPECT_EQ(-1, editor_state.painted_billboard);
        // Selecting a board also loads its height into the slider, so the value runs 1.5, -2, 4
        // and round again. Otherwise the slider would still show the previous board's height.
        EXPECT_DOUBLE_EQ(b(want)->height_above_ground, height_slider.value);
    }
    EXPECT_EQ(4, billboard_count());
}

TEST_F(billboard_fixture, PressWithoutBillboardsOrSelectionMakesNothing)
{
    // With an empty list, 0 and 5 are both past the end and -1 is no selection, so there is
    // nothing to copy in any of the three cases.
    for (int selected : {0, -1, 5}) {
        SCOPED_TRACE(selected);
        editor_state.selected_billboard = selected;
        press(mode_billboards, 300, 300);
        hold(320, 300);
        release();
        EXPECT_EQ(0, billboard_count());
        EXPECT_EQ(-1, editor_state.painted_billboard);
    }
    board(100, 100);
    editor_state.selected_billboard = 3;  // no longer a billboard
    press(mode_billboards, 300, 300);
    hold(320, 300);
    release();
    EXPECT_EQ(1, billboard_count());
}

TEST_F(billboard_fixture, PaintingKeepsSpacingTimesSizeTimesAspectFromEveryBillboard)
{
    int source = board(100, 100, 2, 3, 0.75f);
    // Distinct colour values let the checks after the stroke tell that the copies took the
    // source's colour.
    b(source)->colour[0] = 10, b(source)->colour[1] = 20, b(source)->colour[2] = 30;
    board(521, 503);  // a billboard already standing near the stroke
    // Spacing 1 x size 2 x aspect 3 makes the 6 feet that the stroke table is built on.
    billboard_spacing_slider.value = 1;
    // This press lands on the source, so it selects without copying. The release ends that stroke
    // before the painting one begins.
    press(mode_billboards, 100, 100);
    release();
    ASSERT_EQ(0, editor_state.selected_billboard);

    press(mode_billboards, 500, 500);  // off every billboard: the first copy
    ASSERT_EQ(3, billboard_count());
    EXPECT_EQ(2, editor_state.painted_billboard);
    struct step {
        float x, z;
        int count_after;
    };
    // A copy lands once the mouse is 6 feet from the last copy and from every other one.
    const step strokes[] = {
        {505.9f, 500, 3}, {506, 500, 4}, {511.9f, 500, 4}, {512, 500, 5},
        {518, 500, 5},      // 6 from the last copy but under 6 from (521, 503)
        {518, 496, 6},      // clear of both
        {518, 496, 6},      // holding still paints nothing
    };
    // The limit itself counts as far enough: 505.9 is 5.9 feet from the copy at 500 and is
    // refused, 506 is taken. At (518, 500) the board at (521, 503) is only about 4.2 feet away; at
    // (518, 496) it is about 7.6 and the last copy about 7.2.
    for (const step &s : strokes) {
        hold(s.x, s.z);
        EXPECT_EQ(s.count_after, billboard_count()) << s.x << ", " << s.z;
    }
    release();
    // Copies begin at index 2, after the source and the board at (521, 503). Each is compared with
    // every earlier board, so those two are covered as well.
    for (int i = 2; i < billboard_count(); i++) {
        EXPECT_FLOAT_EQ(2, b(i)->size);
        EXPECT_FLOAT_EQ(3, b(i)->aspect);
        EXPECT_FLOAT_EQ(0.75f, b(i)->height_above_ground);
        EXPECT_NEAR(editor_height_at(b(i)->x, b(i)->z) + 0.75f, b(i)->y, 1e-4f);
        EXPECT_EQ(10, b(i)->colour[0]);
        EXPECT_EQ(30, b(i)->colour[2]);
        for (int j = 0; j < i; j++)
            EXPECT_GE(hypotf(b(i)->x - b(j)->x, b(i)->z - b(j)->z), 6) << i << " and " << j;
    }
    EXPECT_EQ(5, editor_state.painted_billboard);
    EXPECT_EQ(0, editor_state.selected_billboard);
    EXPECT_EQ(7, field->modified_flags);
    // The sort list holds two entries for each billboard and has to grow with every copy.
    EXPECT_EQ(2 * billboard_count(), track_state.billboard_sort_list.count);
}

TEST_F(billboard_fixture, DeletionSparesTheLoadersBillboardsAndLeavesNoStaleSelection)
{
    board(100, 100);  // the loader's own
    board(200, 200);
    board(300, 300);
    board(400, 400);
    // Index 0 falls below this limit, so the delete key must leave it alone even with the mouse
    // right on it.
    track_state.first_editable_billboard = 1;
    struct delete_case {
        const char *name;
        int key;
        float x;
        int selected_before, painted_before;
        int selected_after, painted_after, count_after;
    };
    const delete_case cases[] = {
        {"below the first editable index", 'x', 100, 0, -1, 0, -1, 4},
        {"nothing under the mouse", 'x', 150, 2, 3, 2, 3, 4},
        {"the selected one goes", 0x7f, 200, 1, 3, -1, 2, 3},
        {"later ones move down", 'x', 300, 2, 1, 1, -1, 2},
    };
    // The cases share one list, and each starts from what the last one left. Deleting index 1 at
    // 200 moves the boards at 300 and 400 down to 1 and 2, so painted 3 becomes 2. The next case
    // then deletes index 1 at 300: selected 2 becomes 1 and painted 1 becomes -1.
    for (const delete_case &c : cases) {
        SCOPED_TRACE(c.name);
        editor_state.selected_billboard = c.selected_before;
        editor_state.painted_billboard = c.painted_before;
        int before = billboard_count();
        // Cleared for each case, so that a deletion must set the flags itself and a refused key
        // must leave them at 0.
        field->modified_flags = 0;
        key_at(mode_billboards, c.key, c.x, c.x);
        EXPECT_EQ(before != c.count_after ? 7 : 0, field->modified_flags);
        EXPECT_EQ(c.count_after, billboard_count());
        EXPECT_EQ(c.selected_after, editor_state.selected_billboard);
        EXPECT_EQ(c.painted_after, editor_state.painted_billboard);
        EXPECT_EQ(2 * billboard_count(), track_state.billboard_sort_list.count);
    }
    EXPECT_FLOAT_EQ(100, b(0)->x);
    EXPECT_FLOAT_EQ(400, b(1)->x);

    // With the selection gone, painting and the Height slider touch nothing.
    editor_state.selected_billboard = 7;
    billboard_apply_height(3);
    press(mode_billboards, 700, 700);
    hold(800, 800);
    release();
    EXPECT_EQ(2, billboard_count());
    EXPECT_FLOAT_EQ(0, b(1)->height_above_ground);
}

TEST_F(billboard_fixture, HeightSliderReseatsTheSelectedBillboard)
{
    board(300, 310);
    editor_state.selected_billboard = 0;
    billboard_apply_height(2.25);
    EXPECT_FLOAT_EQ(2.25f, b(0)->height_above_ground);
    EXPECT_NEAR(editor_height_at(300, 310) + 2.25f, b(0)->y, 1e-4f);
}

TEST_F(object_fixture, TheObjectKeysAreTakenOnlyInTheirModes)
{
    struct key_case {
        int mode, key, taken;
    };
    // Case counts: 'X' is taken for decals but not for statues.
    const key_case cases[] = {
        {mode_raise, 'i', 1},      {mode_statues, 'i', 1},      {mode_raise, 'x', 0},
        {mode_billboards, 'x', 1}, {mode_billboards, 0x7f, 1},  {mode_billboards, 'd', 0},
        {mode_statues, 'd', 1},    {mode_statues, 'm', 0},      {mode_timing_gate, 0x7f, 0},
        {mode_decals, 'X', 1},     {mode_decals, 'm', 1},       {mode_decals, 'M', 1},
        {mode_decals, '{', 1},     {mode_decals, '}', 1},       {mode_decals, 'd', 1},
        {mode_decals, 0x7f, 1},    {mode_decals, 'q', 0},       {mode_tilemap_edit, '{', 0},
        {mode_statues, 'X', 0},
    };
    for (const key_case &c : cases)
        EXPECT_EQ(c.taken, object_key(c.mode, c.key)) << c.mode << " " << c.key;
}

// The gradient runs from (100, 100) along +x for 100 feet. Its points at 0, 50 and 100 feet give
// the circles around p0 that a statue can snap to.
struct snap_fixture : object_fixture {
    void SetUp() override
    {
        object_fixture::SetUp();
        editor_new_gradient();
        gradient *g = current_gradient_record();
        g->x0 = 100, g->z0 = 100, g->x1 = 200, g->z1 = 100;
        gradient_clear_points(g);
        for (float d : {0.0f, 50.0f, 100.0f})
            gradient_append_point(g, d, 0, segment_line);
    }
};

TEST_F(snap_fixture, SnapToGradientPutsTheStatueOnTheNearerCircleOrTheAxis)
{
    const float pi = (float)M_PI;
    struct snap_case {
        const char *name;
        float x, z, angle;
        float want_x, want_z, want_angle;
    };
    // The first statue is 48 feet along and 3 feet off the axis, so r is about 48.09. The 50-foot
    // circle is 1.9 feet away and the axis 3, so the circle wins and the offset is scaled by 50 /
    // r to about (149.9, 103.1).
    const float r = hypotf(48, 3);
    const snap_case cases[] = {
        {"onto the circle at 50 feet", 148, 103, 0.25f, 100 + 48 * 50 / r, 100 + 3 * 50 / r, atan2f(-3, 48)},
        {"onto the axis", 130, 101, 0.25f, 130, 100, -pi / 2},
        {"upright keeps below -2 pi", 130, 99, -7, 130, 100, -pi / 2 - 4 * pi},
        {"camera-facing keeps its angle", 130, 101, 4, 130, 100, 4},
        {"on p0 nothing moves", 100, 100, 0.25f, 100, 100, 0.25f},
    };
    for (const snap_case &c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh tables make the statue added next index 0 in every case.
        track_objects_free_tables();
        track_objects_create_tables();
        add_statue(c.x, 1, c.z, c.angle, NULL, NULL, NULL);
        editor_state.selected_statue = 0;
        statue_snap_to_gradient();
        const statue *s = track_statue(0);
        EXPECT_NEAR(c.want_x, s->x, 1e-3f);
        EXPECT_NEAR(c.want_z, s->z, 1e-3f);
        EXPECT_NEAR(c.want_angle, s->angle, 1e-5f);
        EXPECT_NEAR(editor_height_at(s->x, s->z) + 1, s->y, 1e-4f);
        // On p0 the statue has no direction from the centre, yet its orientation must still come
        // out finite.
        EXPECT_TRUE(std::isfinite(s->orientation[0]));
    }
}

TEST_F(snap_fixture, SnapToGradientNeedsAStatueAGradientWithLengthAndAnOpenGround)
{
    add_statue(148, 0, 103, 0.25f, NULL, NULL, NULL);
    struct refusal {
        const char *name;
        int statue, locked;
        float gradient_end_x;
    };
    const refusal cases[] = {
        {"no statue", -1, 0, 200},
        {"a statue index past the list", 1, 0, 200},
        {"a locked ground", 0, 1, 200},
        {"a gradient without length", 0, 0, 100},
    };
    for (const refusal &c : cases) {
        SCOPED_TRACE(c.name);
        editor_state.selected_statue = c.statue;
        field->locked = c.locked;
        // Both ends have z 100, so an end x of 100 puts p1 on p0 and leaves no length.
        current_gradient_record()->x1 = c.gradient_end_x;
        statue_snap_to_gradient();
        field->locked = 0;
        // An unchanged 148 means a refusal, since the test above moves a statue from this same
        // spot to about 149.9.
        EXPECT_FLOAT_EQ(148, track_statue(0)->x);
        EXPECT_FLOAT_EQ(0.25f, track_statue(0)->angle);
    }
    editor_state.current_gradient = -1;
    editor_state.selected_statue = 0;
    statue_snap_to_gradient();
    EXPECT_FLOAT_EQ(148, track_statue(0)->x);
}

}  // namespace

namespace {

// Tilemap Edit on the fixture's 128 x 128 tile map (8-foot cells) with a plain dirt 0 and
// grass 1: at Zoom 1 and Radius 6 pixels the brush reaches 4 feet.
TEST_F(object_fixture, TileStrokesPaintFromTheLastPointEveryThirtySecondStep)
{
    field->tile_count = 2;
    field->tile_descriptors[0] = 0;
    field->tile_descriptors[1] = 0x10100;
    memset(field->tile_map, 0, 128 * 128);
    tile_slider.value = 1;
    radius_slider.value = 6;
    auto tile = [&](float x, float z) { return field->tile_map[(int)(z / 8) * 128 + (int)(x / 8)]; };

    press(mode_tilemap_edit, 204, 300);
    hold(204, 300);  // step 0 paints the point
    EXPECT_EQ(1, tile(204, 300));
    EXPECT_FLOAT_EQ(204, editor_state.anchor_x);
    // Steps 1 to 31 paint nothing, although the mouse is already 200 feet away.
    for (int i = 1; i < 32; i++)
        hold(404, 300);
    EXPECT_EQ(0, tile(300, 300));
    EXPECT_EQ(0, tile(404, 300));
    hold(404, 300);  // step 32: the segment from the last point
    // Steps of 8 feet visit every cell from column 25 to column 50, so a gap in the segment would
    // show.
    for (float x = 204; x <= 404; x += 8)
        EXPECT_EQ(1, tile(x, 300)) << x;
    // z 316 is in row 39, two below the stroke's row 37 and outside the brush's 4 feet.
    EXPECT_EQ(0, tile(300, 316));
    release();
    // A negative anchor means there is no last point, so the next stroke cannot join on to this
    // one.
    EXPECT_LT(editor_state.anchor_x, 0);
    EXPECT_EQ(7, field->modified_flags);
    tile_slider.value = 0;
    radius_slider.value = 64;
}

}  // namespace
