// Decals mode as the held button and the keys drive it: moving and turning the current
// decal with the selection, the trail of copies by Spacing (with Flow2's joint), and the
// keys that reach the decal tools. After every operation the cells equal a rebuild.
#include "decal_fixture.h"

#include "editor/object_strokes.h"

namespace {

struct decal_stroke_fixture : decal_fixture {
    static void key(int k, float x, float z)
    {
        editor_state.mode = mode_decals;
        aim(x, z);
        editor_key((unsigned)k, 1);
    }
};

TEST_F(decal_stroke_fixture, DraggingTheCurrentDecalMovesAndTurnsTheSelectionWithIt)
{
    add(1, 100, 100, 0);
    add(1, 120, 100, 0.5f);
    add(2, 100, 130, -1);
    editor_state.selected_decal = 0;
    select({1, 2});

    press(mode_decals, 100, 100);
    ASSERT_EQ(1, editor_state.drag_part);
    hold(150, 160);
    EXPECT_FLOAT_EQ(150, at(0).x);
    EXPECT_FLOAT_EQ(160, at(0).z);
    EXPECT_FLOAT_EQ(170, at(1).x);
    EXPECT_FLOAT_EQ(160, at(1).z);
    EXPECT_FLOAT_EQ(150, at(2).x);
    EXPECT_FLOAT_EQ(190, at(2).z);
    EXPECT_NO_FATAL_FAILURE(expect_cells_rebuilt());
    hold(150.0005f, 159.9995f);  // under a thousandth of a foot: nothing moves
    EXPECT_FLOAT_EQ(150, at(0).x);
    EXPECT_FLOAT_EQ(170, at(1).x);
    release();

    press(mode_decals, 150, 156);  // the direction handle, 4 feet behind the centre
    ASSERT_EQ(2, editor_state.drag_part);
    hold(140, 160);  // the decal turns to face away from the mouse
    release();
    EXPECT_NEAR(pi / 2, at(0).heading, 1e-5f);
    EXPECT_NEAR(150, at(1).x, 1e-3f);
    EXPECT_NEAR(140, at(1).z, 1e-3f);
    EXPECT_NEAR(0.5f + pi / 2, at(1).heading, 1e-5f);
    EXPECT_NEAR(180, at(2).x, 1e-3f);
    EXPECT_NEAR(160, at(2).z, 1e-3f);
    for (int i = 0; i < 3; i++)
        expect_heading_sane(at(i));
    EXPECT_NO_FATAL_FAILURE(expect_cells_rebuilt());
    EXPECT_EQ(3, count());
}

// The current decal at (100, 100) facing +z, size 8, Spacing 0.75: a copy once the mouse is
// more than 6 feet away; with Flow2 also more than 6 from the joint 3 feet behind it.
TEST_F(decal_stroke_fixture, TheTrailLaysACopyBeyondSpacingTimesSize)
{
    struct trail_case {
        const char *name;
        int orientation;
        float x, z;
        int copies;
    };
    const trail_case cases[] = {
        {"inside the spacing", decal_orient_flow, 104, 104, 0},
        {"exactly the spacing", decal_orient_flow, 106, 100, 0},
        {"beyond it", decal_orient_flow, 100, 92.5f, 1},
        {"beyond the centre but near the joint", decal_orient_flow2, 100, 92.5f, 0},
        {"beyond both", decal_orient_flow2, 100, 90.5f, 1},
        {"ahead, far from the joint", decal_orient_flow2, 100, 106.5f, 1},
    };
    for (const trail_case &c : cases) {
        SCOPED_TRACE(c.name);
        field->decals.count = 0;
        for (auto &row : field->decal_cells)
            for (growable_array &cell : row)
                cell.count = 0;
        add(1, 100, 100, 0);
        editor_state.selected_decal = 0;
        orientation_choice.current = c.orientation;
        editor_state.mode = mode_decals, editor_state.button = 1, editor_state.drag_part = 0;
        hold(c.x, c.z);
        editor_state.button = 0;
        EXPECT_EQ(1 + c.copies, count());
        EXPECT_NO_FATAL_FAILURE(expect_cells_rebuilt());
    }
}

TEST_F(decal_stroke_fixture, HoldingAPaintStrokeLaysATrailOfSpacedCopies)
{
    add(1, 100, 100, 0);
    editor_state.selected_decal = 0;
    press(mode_decals, 300, 300);  // off every decal: a copy stamped here
    ASSERT_EQ(2, count());
    for (float x = 300; x <= 360; x += 0.5f)
        hold(x, 300);
    release();
    // 6 feet and a bit between copies over 60 feet.
    EXPECT_EQ(11, count());
    for (int i = 2; i < count(); i++)
        EXPECT_GT(hypotf(at(i).x - at(i - 1).x, at(i).z - at(i - 1).z), 6);
    EXPECT_NO_FATAL_FAILURE(expect_cells_rebuilt());
}

TEST_F(decal_stroke_fixture, KeysReachTheDecalToolsWithThePickOrTheBrushRadius)
{
    // At Zoom 5 the brush of 64 pixels reaches 64 / 768 x 32 = 2.67 feet.
    struct key_case {
        int key;
        std::vector<int> selection_before;
        int count_after;
        std::vector<int> selection_after;
    };
    const key_case cases[] = {
        {'x', {2}, 3, {1}},        // the decal 0.3 ft away goes, the selection moves down
        {0x7f, {2}, 3, {1}},
        {'X', {2}, 2, {}},         // also the selected one 2 ft away
        {'d', {3}, 6, {5}},        // copies of the current decal and of the selection
        {'m', {1, 3}, 4, {3}},     // the decal under the mouse leaves the selection
        {'m', {3}, 4, {3, 1}},     // or joins it
        {'M', {2}, 4, {2, 1}},     // everything within the brush joins
    };
    for (const key_case &c : cases) {
        SCOPED_TRACE(c.key);
        field->decals.count = 0;
        for (auto &row : field->decal_cells)
            for (growable_array &cell : row)
                cell.count = 0;
        add(1, 200, 200, 0);
        add(1, 300.3f, 300, 0);
        add(1, 302, 300, 0);
        add(1, 250, 250, 0);
        editor_state.selected_decal = 0;
        select(c.selection_before);
        key(c.key, 300, 300);
        EXPECT_EQ(c.count_after, count());
        EXPECT_EQ(c.selection_after, selected());
        EXPECT_NO_FATAL_FAILURE(expect_cells_rebuilt());
    }
}

TEST_F(decal_stroke_fixture, BracesPullAndPushTheSelectionBySixteenths)
{
    add(1, 100, 100, 0.25f);
    add(2, 116, 100, 1);
    add(2, 100, 68, -2);
    editor_state.selected_decal = 0;
    select({1, 2});
    key('{', 0, 0);
    EXPECT_NEAR(115, at(1).x, 1e-4f);
    EXPECT_NEAR(70, at(2).z, 1e-4f);
    EXPECT_FLOAT_EQ(1, at(1).heading);
    EXPECT_FLOAT_EQ(-2, at(2).heading);
    key('}', 0, 0);
    EXPECT_NEAR(116, at(1).x, 1e-4f);
    EXPECT_NEAR(68, at(2).z, 1e-4f);
    EXPECT_FLOAT_EQ(100, at(0).x);
    EXPECT_EQ(7, field->modified_flags);
    EXPECT_NO_FATAL_FAILURE(expect_cells_rebuilt());

    // Without a current decal only the change flags are set.
    editor_state.selected_decal = -1;
    field->modified_flags = 0;
    key('{', 0, 0);
    EXPECT_EQ(7, field->modified_flags);
    EXPECT_NEAR(116, at(1).x, 1e-4f);
}

TEST_F(decal_stroke_fixture, WithoutADecalListStrokesAndKeysDoNothing)
{
    decal_index_free(field);
    editor_state.selected_decal = 0;
    press(mode_decals, 100, 100);
    hold(200, 200);
    release();
    for (int k : {'x', 'X', 'd', 'm', 'M', '{', '}'})
        key(k, 100, 100);
    EXPECT_EQ(0, field->decals.count);
    ASSERT_EQ(1, decal_index_init(field));
}

}  // namespace
