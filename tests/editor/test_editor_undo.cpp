// The undo ring, byte for byte: heights, shading and normal-light entries.
#include "editor_fixture.h"

#include "editor/gradient_ops.h"

namespace {

// Snapshots the ground as heights, shading and normal-light bytes, then compares snapshots taken
// before and after strokes and backspaces. The fixture copies all three arrays, so a state counts
// as restored only when the three agree with no tolerance. Strokes go through the real input path,
// and what a backspace did is read from the status text and the level count.
struct ground_copy {
    std::vector<float> heights;
    std::vector<uint8_t> shading, normals;
    bool operator==(const ground_copy &o) const
    {
        return heights == o.heights && shading == o.shading && normals == o.normals;
    }
};

struct undo_fixture : editor_fixture {
    ground_copy ground()
    {
        return {heights(), shading(), normals()};
    }
    // A Raise stroke centred on a pixel, a few feet apart for each number.
    void raise_stroke(int k)
    {
        editor_select_mode(mode_raise);
        stroke(300 + 40 * k, 384);
    }
};

TEST_F(undo_fixture, OneStrokeThenBackspaceGivesBackTheLoadedGround)
{
    for (bool normals : {false, true}) {
        rebuild(normals);
        SCOPED_TRACE(normals ? "normals" : "no normals");
        ground_copy loaded = ground();
        raise_stroke(0);
        // Without a visible change here, the comparison after the backspace would pass even if
        // undo did nothing.
        ASSERT_FALSE(loaded == ground());
        type(8);
        EXPECT_STREQ("Undo!", editor_state.status);
        EXPECT_EQ(1, editor_state.level_count);
        EXPECT_TRUE(loaded == ground());
        // The baseline must follow the undo too, since later strokes measure from it.
        EXPECT_EQ(0, memcmp(editor_state.stroke_baseline, loaded.heights.data(), loaded.heights.size() * 4));
        type(8);
        EXPECT_STREQ("No more undo levels!", editor_state.status);
        EXPECT_TRUE(loaded == ground());
    }
}

TEST_F(undo_fixture, NineStrokesThenEightBackspacesEndAtTheSecondStroke)
{
    rebuild(true);
    std::vector<ground_copy> after;
    for (int k = 0; k < 9; k++) {
        raise_stroke(k);
        after.push_back(ground());
    }
    // Nine strokes overfill the ring: it now holds after[1] to after[8], and the loaded ground and
    // after[0] are gone. Seven steps lead from after[8] back to after[1], so the eighth is
    // refused.
    for (int k = 0; k < 7; k++) {
        type(8);
        EXPECT_STREQ("Undo!", editor_state.status) << k;
    }
    type(8);
    EXPECT_STREQ("No more undo levels!", editor_state.status);
    EXPECT_TRUE(after[1] == ground());

    // A stroke after the undos measures from the restored heights.
    float before = height(128, 128);
    editor_select_mode(mode_raise);
    stroke(512, 384);
    // Pixel (512, 384) shows ground point (512, 512), which is sample 128, 128 on 4-foot cells.
    EXPECT_FLOAT_EQ(before + 8, height(128, 128));
}

TEST_F(undo_fixture, AGradientStrokeIsStoredByTheBackspaceAndUndoneAlone)
{
    raise_stroke(0);
    ground_copy raised = ground();
    editor_new_gradient();
    editor_select_mode(mode_gradient_linear_add);
    gradient *g = current_gradient_record();
    // A new gradient's profile is flat at 0 and would add nothing, so one point at height 5
    // replaces it.
    gradient_clear_points(g);
    gradient_append_point(g, 0, 5, segment_line);
    stroke(512, 384, 40);
    ASSERT_FALSE(raised == ground());
    type(8);
    EXPECT_STREQ("Undo!", editor_state.status);
    EXPECT_TRUE(raised == ground());
}

TEST_F(undo_fixture, AnObjectEditStoresALevelWithTheSameHeights)
{
    ground_copy loaded = ground();
    field->modified_flags = 7;  // as a billboard move leaves them
    steps(1);
    EXPECT_STREQ("Update needed!", editor_state.status);
    type('u');
    // The level count grows although no height changed.
    EXPECT_EQ(2, editor_state.level_count);
    EXPECT_STREQ("OK", editor_state.status);
    type(8);
    EXPECT_STREQ("Undo!", editor_state.status);
    EXPECT_TRUE(loaded == ground());
}

TEST_F(undo_fixture, ALockedGroundIsNeverRolledBack)
{
    raise_stroke(0);
    ground_copy raised = ground();
    field->locked = 1;
    type(8);
    EXPECT_STREQ("Ground locked!", editor_state.status);
    // The refused backspace must not use up a level, so the same key works once the lock is off.
    EXPECT_EQ(2, editor_state.level_count);
    EXPECT_TRUE(raised == ground());
    field->locked = 0;
    type(8);
    EXPECT_STREQ("Undo!", editor_state.status);
}

}  // namespace
