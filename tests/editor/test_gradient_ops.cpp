// The gradient operations: New, Copy and Set From Terrain, the Gradient Placement drag of
// an end and the Gradient Edit drag of a profile point.
#include "editor_fixture.h"

#include "editor/gradient_ops.h"

#include <math.h>

#include <utility>

namespace {

// Exercises the gradient operations on small hand-made gradients and compares their ends and
// profiles with expected lists. A profile is a row of points, each a distance from the start and a
// height. The fixture builds a gradient through the editor's own New operation, shapes the ground
// through a commit, and drives drags either by a press that picks an end or by setting the held
// state directly. Part 1 drags the start and part 2 the far end in placement; in profile editing,
// part 1 drags the selected point.
struct profile_point {
    float distance, height;
    // The type of the segment at the same index as the point. A negative value in an expected list
    // means the type is not compared.
    int type;
};

struct gradient_fixture : editor_fixture {
    static gradient *make(float x0, float z0, float x1, float z1, std::vector<profile_point> points)
    {
        editor_new_gradient();
        gradient *g = current_gradient_record();
        g->x0 = x0, g->z0 = z0, g->x1 = x1, g->z1 = z1;
        // New gives the gradient a flat two-point profile, which has to go before the wanted
        // points are appended.
        gradient_clear_points(g);
        for (const profile_point &p : points)
            gradient_append_point(g, p.distance, p.height, p.type);
        return g;
    }
    static std::vector<profile_point> profile(const gradient *g)
    {
        std::vector<profile_point> out;
        for (int i = 0; i < g->points.count; i++) {
            // Points and segment types are parallel arrays, the types stored as single bytes, so
            // index i must be valid in both.
            const gradient_point *p = (const gradient_point *)growable_array_at(&g->points, i);
            out.push_back({p->distance, p->height, *(const uint8_t *)growable_array_at(&g->segment_types, i)});
        }
        return out;
    }
    // Sets the ground to h(x, z) and commits it, so that it is the stroke baseline.
    template <class F> void ground(F h)
    {
        for (int r = 0; r < n(); r++)
            for (int c = 0; c < n(); c++)
                field->heights[r * n() + c] = h(c * field->cell, r * field->cell);
        // The heights were written directly and not by a stroke, so the change flag is set by hand
        // before the commit.
        editor_state.changed = 1;
        editor_commit();
    }
    // A left press in Gradient Placement at (x, z): the drag part it chose.
    static int grab(float x, float z)
    {
        // The button stays down afterwards, so the caller has to release it.
        press(mode_gradient_placement, x, z);
        return editor_state.drag_part;
    }
    // One held step in a mode with the mouse at (x, z).
    static void drag(int mode, float x, float z)
    {
        // No press happens here, so nothing is picked: the step acts on the drag part and
        // selection already in the editor state.
        editor_state.mode = mode;
        editor_state.button = 1;
        aim(x, z);
        editor_update();
    }
};

void expect_ends(const gradient *g, float x0, float z0, float x1, float z1)
{
    EXPECT_FLOAT_EQ(x0, g->x0);
    EXPECT_FLOAT_EQ(z0, g->z0);
    EXPECT_FLOAT_EQ(x1, g->x1);
    EXPECT_FLOAT_EQ(z1, g->z1);
}

void expect_profile(const std::vector<profile_point> &want, const gradient *g, float tolerance = 1e-4f)
{
    std::vector<profile_point> got = gradient_fixture::profile(g);
    // A failed ASSERT leaves this helper only, not the calling test, but it keeps the loop from
    // reading past the shorter list.
    ASSERT_EQ(want.size(), got.size());
    for (size_t i = 0; i < want.size(); i++) {
        EXPECT_NEAR(want[i].distance, got[i].distance, tolerance) << "point " << i;
        EXPECT_NEAR(want[i].height, got[i].height, tolerance) << "point " << i;
        if (want[i].type >= 0) {
            EXPECT_EQ(want[i].type, got[i].type) << "point " << i;
        }
    }
}

TEST_F(gradient_fixture, NewGradientStartsAtTheViewCentreWithAFlatProfile)
{
    aim(512, 512);
    editor_new_gradient();
    ASSERT_EQ(0, editor_state.current_gradient);
    const gradient *g = current_gradient_record();
    expect_ends(g, 512, 512, 562, 512);
    expect_profile({{0, 0, segment_line}, {50, 0, segment_line}}, g);
}

TEST_F(gradient_fixture, CopyLiesTenFeetToTheSideWithTheSameProfile)
{
    std::vector<profile_point> shape = {{0, 1, segment_line}, {40, 3, segment_curve}, {100, 2, segment_line}};
    make(0, 0, 100, 0, shape);
    gradient_copy();
    ASSERT_EQ(2, editor_state.gradients.count);
    EXPECT_EQ(1, editor_state.current_gradient);
    const gradient *copy = current_gradient_record();
    // The shift is at right angles to the gradient: one running along +x is copied 10 feet towards
    // smaller z.
    expect_ends(copy, 0, -10, 100, -10);
    expect_profile(shape, copy);
    expect_profile(shape, gradient_at(0));
}

TEST_F(gradient_fixture, OperationsOnAGradientWithoutLengthChangeNothing)
{
    std::vector<profile_point> shape = {{0, 0, segment_line}, {30, 4, segment_curve}, {60, 0, segment_line}};
    gradient *g = make(300, 300, 300, 300, shape);
    gradient_copy();
    EXPECT_EQ(1, editor_state.gradients.count);
    EXPECT_EQ(0, editor_state.current_gradient);

    field->modified_flags = 0;
    gradient_set_from_terrain();
    // The flags are set even though a gradient without length gets no new profile.
    EXPECT_EQ(7, field->modified_flags);
    expect_profile(shape, g);

    // Turning a shaped gradient with the mouse on p0.
    g->x1 = 360;
    aim(300, 300);
    editor_state.drag_part = 2;
    drag(mode_gradient_placement, 300, 300);
    EXPECT_FLOAT_EQ(360, g->x1);
    EXPECT_FLOAT_EQ(300, g->z1);
}

TEST_F(gradient_fixture, WithoutAGradientCopyAndSetFromTerrainOnlySetTheFlags)
{
    field->modified_flags = 0;
    gradient_copy();
    EXPECT_EQ(0, editor_state.gradients.count);
    EXPECT_EQ(0, field->modified_flags);
    gradient_set_from_terrain();
    EXPECT_EQ(0, editor_state.gradients.count);
    EXPECT_EQ(7, field->modified_flags);
}

// Set From Terrain along a 100-foot gradient on 4-foot cells, row z = 200, from x = 100.
TEST_F(gradient_fixture, SetFromTerrainKeepsStraightRunsAsLinesAndThinsGentleBends)
{
    struct set_case {
        const char *name;
        float (*height)(float x, float z);
        std::vector<profile_point> want;
    };
    // Ground is sampled at the 4-foot cell lines. For the ramp, x = 148 gives distance 48 and
    // height 0, x = 152 gives distance 52 and height 1, and the bend between them becomes a curve.
    // In the last case the sample at distance 60, only 0.004 high, is dropped, but its neighbours
    // at 56 and 64 remain as the ends of a curve.
    const set_case cases[] = {
        {"flat ground", [](float, float) { return 0.0f; }, {{0, 0, segment_line}, {100, 0, -1}}},
        {"one grade", [](float x, float) { return x * 0.25f - 7; }, {{0, 18, segment_line}, {100, 43, -1}}},
        {"a ramp from halfway",
         [](float x, float) { return x > 150 ? (x - 150) * 0.5f : 0.0f; },
         {{0, 0, segment_line}, {48, 0, segment_curve}, {52, 1, segment_line}, {100, 25, -1}}},
        {"a bump within tolerance",
         [](float x, float) { return x == 160 ? 0.004f : 0.0f; },
         {{0, 0, segment_line}, {56, 0, segment_curve}, {64, 0, segment_line}, {100, 0, -1}}},
    };
    for (const set_case &c : cases) {
        SCOPED_TRACE(c.name);
        ground(c.height);
        gradient *g = make(100, 200, 200, 200, {{0, 0, segment_line}});
        editor_state.selected_point = 0;
        gradient_set_from_terrain();
        expect_profile(c.want, g);
        // The old index may no longer name the same point once the profile is rebuilt, so the
        // selection is cleared.
        EXPECT_EQ(-1, editor_state.selected_point);
    }
}

TEST_F(gradient_fixture, AFreshGradientIsDrawnOutByItsEndsAndFlattenedOnRelease)
{
    aim(512, 512);
    editor_new_gradient();
    gradient *g = current_gradient_record();
    editor_state.mode = mode_gradient_placement;
    // press_at takes window pixels, while grab takes ground feet; this pixel shows ground point
    // (512, 512).
    press_at(512, 384);  // on p0
    EXPECT_EQ(1, editor_state.drag_part);
    release();

    ASSERT_EQ(2, grab(562, 512));
    drag(mode_gradient_placement, 592, 512);
    release();
    EXPECT_FLOAT_EQ(512, g->x0);
    EXPECT_FLOAT_EQ(592, g->x1);
    // While the profile is still flat, the far end may change the length. The release fits the
    // profile to it: 592 - 512 = 80.
    expect_profile({{0, 0, segment_line}, {80, 0, segment_line}}, g);

    // p0 of a fresh gradient moves alone.
    ASSERT_EQ(1, grab(512, 512));
    drag(mode_gradient_placement, 552, 542);
    release();
    // p1 stays at (592, 512), so the new length is that of (40, -30), which is 50.
    expect_ends(g, 552, 542, 592, 512);
    expect_profile({{0, 0, segment_line}, {50, 0, segment_line}}, g);
}

TEST_F(gradient_fixture, AShapedGradientIsMovedWholeAndTurnedAtItsProfileLength)
{
    std::vector<profile_point> shape = {{0, 0, segment_line}, {30, 5, segment_curve}, {60, 0, segment_line}};
    gradient *g = make(500, 500, 560, 500, shape);
    ASSERT_EQ(2, grab(560, 500));
    // p1 goes to the point 60 feet from p0 in the mouse's direction, however near or far the mouse
    // is. (503, 504) is just 5 feet away, and (380, 500) puts p1 at (440, 500).
    for (std::pair<float, float> mouse : {std::make_pair(500.0f, 700.0f), std::make_pair(503.0f, 504.0f),
                                          std::make_pair(380.0f, 500.0f)}) {
        drag(mode_gradient_placement, mouse.first, mouse.second);
        EXPECT_NEAR(60, hypotf(g->x1 - g->x0, g->z1 - g->z0), 1e-3f);
    }
    EXPECT_NEAR(440, g->x1, 1e-3f);
    EXPECT_NEAR(500, g->z1, 1e-3f);
    release();
    expect_profile(shape, g);

    ASSERT_EQ(1, grab(500, 500));
    drag(mode_gradient_placement, 510, 520);
    release();
    EXPECT_FLOAT_EQ(510, g->x0);
    EXPECT_FLOAT_EQ(520, g->z0);
    // Moving p0 by (10, 20) shifts p1 from (440, 500) by the same amount, so length and direction
    // hold.
    EXPECT_NEAR(450, g->x1, 1e-3f);
    EXPECT_NEAR(520, g->z1, 1e-3f);
    expect_profile(shape, g);
}

TEST_F(gradient_fixture, APressAwayFromTheEndsPicksAnotherGradientByItsEnd)
{
    make(100, 100, 150, 100, {{0, 0, segment_line}, {50, 0, segment_line}});
    make(300, 300, 350, 300, {{0, 0, segment_line}, {50, 0, segment_line}});
    editor_state.mode = mode_gradient_placement;
    aim(150, 100);
    editor_key(fixed_code(key_cursor_left), 1);
    release();
    EXPECT_EQ(0, editor_state.current_gradient);
    // The press changes the current gradient from 1 to 0 but starts no drag, so the newly picked
    // end does not move with it.
    EXPECT_EQ(0, editor_state.drag_part);
}

TEST_F(gradient_fixture, PlacementPressWithoutAGradientKeepsTheDragPart)
{
    editor_state.mode = mode_gradient_placement;
    editor_state.drag_part = 2;
    aim(512, 512);
    editor_key(fixed_code(key_cursor_left), 1);
    EXPECT_EQ(2, editor_state.drag_part);
    // A held step with part 2 left over and no current gradient must do nothing.
    editor_update();
    release();
    EXPECT_EQ(0, editor_state.gradients.count);
}

// The edit drag of profile point `selected` to graph position (x, y) on a gradient
// starting at (500, 500).
TEST_F(gradient_fixture, EditDragMovesSnapsOrRemovesThePoint)
{
    const std::vector<profile_point> start = {
        {0, 0, segment_line}, {5, 1, segment_curve}, {20, 2, segment_line}, {40, 0, segment_line}};
    struct edit_case {
        const char *name;
        int selected;
        float x, y;
        double granularity;
        std::vector<profile_point> want;
        int drag_part_after;
    };
    // Distances must keep rising along the profile. Point 1 dragged to 25 passes its neighbour at
    // 20, and point 2 dragged to 5 meets the one at 5, so both are removed. The end points keep
    // their distance and take just the height. Snapping goes to the nearest step: with 0.25, 10.13
    // becomes 10.25 and 2.38 becomes 2.5.
    const edit_case cases[] = {
        {"moved freely", 1, 10.5f, -3, 0, {start[0], {10.5f, -3, 1}, start[2], start[3]}, 1},
        {"snapped to a quarter", 1, 10.13f, 2.38f, 0.25, {start[0], {10.25f, 2.5f, 1}, start[2], start[3]}, 1},
        {"the first point only rises", 0, 3, 4, 0, {{0, 4, 0}, start[1], start[2], start[3]}, 1},
        {"the last point only rises", 3, 55, -2.25f, 0, {start[0], start[1], start[2], {40, -2.25f, 0}}, 1},
        {"dragged past its right neighbour", 1, 25, 1, 0, {start[0], start[2], start[3]}, 0},
        {"dragged onto its left neighbour", 2, 5, 1, 0, {start[0], start[1], start[3]}, 0},
    };
    for (const edit_case &c : cases) {
        SCOPED_TRACE(c.name);
        granularity_slider.value = c.granularity;
        gradient *g = make(500, 500, 540, 500, start);
        editor_state.selected_point = c.selected;
        editor_state.drag_part = 1;
        field->modified_flags = 0;
        // The graph starts at the gradient's p0 with one foot of ground per unit. Height points
        // towards smaller z, hence the minus sign.
        drag(mode_gradient_edit, 500 + c.x, 500 - c.y);
        expect_profile(c.want, g);
        EXPECT_EQ(7, field->modified_flags);
        EXPECT_EQ(c.drag_part_after, editor_state.drag_part);
        // Removing the point also ends the drag and clears the selection, so further held steps do
        // not move the point that took its index.
        EXPECT_EQ(c.drag_part_after ? c.selected : -1, editor_state.selected_point);
    }
    granularity_slider.value = 0;
}

}  // namespace
