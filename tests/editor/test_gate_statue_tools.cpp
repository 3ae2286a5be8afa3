// Timing gates and statues: picking by handles, the gate and statue drags with the statue
// angle rule, deleting, duplicating and interpolating statues, and the AI switch points.
#include "object_fixture.h"

#include "core/console.h"
#include "core/vfile.h"
#include "editor/gate_statue_tools.h"
#include "support/test_support.h"
#include "world/collision_shapes.h"
#include "world/track_loader.h"

#include <math.h>

#include <algorithm>
#include <string>

namespace {

// Drives the gate and statue tools with simulated presses, held mouse steps and keys at ground
// positions, then checks the track's records, the selection and the drag part. In these tests drag
// part 1 means a centre, 2 a direction handle and 0 no drag. A press chooses the selection and
// part, the held steps act on them, and a release ends the drag. Editor state outlives a press, so
// the table tests set it to known values before each case. Locking the ground must leave the
// objects where they are.
checkpoint gate(float x, float z, float dx, float dz, float w)
{
    // The handle lies at the centre plus the unit direction times the radius w: (100, 100) with
    // direction (0, 1) and w = 20 gives (100, 120).
    return checkpoint{{x, 0, z}, {dx, 0, dz}, w, 0};
}

// The generated data behind the roots, for the statues' shape files.
struct gate_statue_fixture : object_fixture {
    // Members are built in this order, before SetUp runs: the folder must exist before its path
    // goes into the environment. They are destroyed in reverse after TearDown, so the variables
    // are restored while the folder still exists.
    temp_folder home;
    scoped_env data_home{"XDG_DATA_HOME", home.path.c_str()};
    scoped_env vk_home{"VK_HOME", generated_data_dir().c_str()};

    void SetUp() override
    {
        // Shutting down first makes the base set-up start from a closed file system, so roots
        // found under an earlier environment do not carry over.
        file_system_shutdown();
        object_fixture::SetUp();
    }
    void TearDown() override
    {
        object_fixture::TearDown();
        // This comes after the base tear-down, and the two variables are still set at this point.
        file_system_shutdown();
    }
    // Statues without model, texture or shape at (x, z) with an angle.
    static int statue_at(float x, float z, float angle = 0)
    {
        // The second argument is the height above the ground, 0 here, not an absolute y.
        return add_statue(x, 0, z, angle, NULL, NULL, NULL);
    }
    static statue *s(int i) { return track_statue(i); }
};

TEST_F(gate_statue_fixture, GatePressTriesBothHandlesOfAGateBeforeTheNextThenTheHalfDiscs)
{
    set_gates({gate(100, 100, 0, 1, 20),    // handle at (100, 120)
               gate(100, 121, 1, 0, 10),    // centre by gate 0's handle; handle at (110, 121)
               gate(101, 100, 1, 0, 10),    // centre over gate 0's; handle at (111, 100)
               gate(300, 300, 2, 0, 30)});  // direction not of unit length; handle at (330, 300)
    struct press_case {
        const char *name;
        float x, z;
        int gate, drag_part;
    };
    // The second case shows the order. At (100, 120.8) the mouse is 0.8 from gate 0's handle and
    // 0.2 from gate 1's centre, yet gate 0 wins, because the search goes gate by gate and not by
    // distance. For gate 3 the direction (2, 0) is normalised first; used raw, it would put the
    // handle at x = 360 instead of 330.
    const press_case cases[] = {
        {"overlapping centres: the earlier gate", 100.5f, 100, 0, 1},
        {"a handle before the next gate's centre", 100, 120.8f, 0, 2},
        {"a direction handle", 110, 121.5f, 1, 2},
        {"a later gate's handle", 111, 100.5f, 2, 2},
        {"a handle along an unnormalised direction", 329, 300, 3, 2},
        {"inside the half disc", 315, 305, 3, 0},
        {"the half disc's back side", 285, 305, -1, 0},
        {"on the half disc's straight edge", 300, 310, -1, 0},
        {"outside every gate", 600, 600, -1, 0},
    };
    for (const press_case &c : cases) {
        SCOPED_TRACE(c.name);
        // No case expects gate 2 with part 1, so a press that leaves the old values in place
        // fails. A miss has to write -1 and 0 itself.
        editor_state.selected_gate = 2, editor_state.drag_part = 1;
        press(mode_timing_gate, c.x, c.z);
        release();
        EXPECT_EQ(c.gate, editor_state.selected_gate);
        EXPECT_EQ(c.drag_part, editor_state.drag_part);
    }
}

TEST_F(gate_statue_fixture, GateDragsMoveTheCentreAndPutTheDirectionHandleOnTheMouse)
{
    set_gates({gate(100, 100, 0, 1, 20)});
    // A height other than 0 lets the later centre drag show that it writes 0 into the middle
    // coordinate.
    gates[0].centre[1] = 40;
    press(mode_timing_gate, 100, 120);  // the direction handle
    ASSERT_EQ(2, editor_state.drag_part);
    hold(130, 140);
    release();
    // The mouse is (30, 40) from the centre. That offset is stored as it is, not normalised, and
    // its length, 50, becomes the radius.
    EXPECT_FLOAT_EQ(30, gates[0].direction[0]);
    EXPECT_FLOAT_EQ(40, gates[0].direction[2]);
    EXPECT_FLOAT_EQ(50, gates[0].radius);
    EXPECT_EQ(7, field->modified_flags);

    press(mode_timing_gate, 100, 100);
    ASSERT_EQ(1, editor_state.drag_part);
    hold(250, 260);
    release();
    EXPECT_FLOAT_EQ(250, gates[0].centre[0]);
    EXPECT_FLOAT_EQ(0, gates[0].centre[1]);
    EXPECT_FLOAT_EQ(260, gates[0].centre[2]);
    // Moving the centre carries the direction and radius along, so the size set by the first drag
    // stays.
    EXPECT_FLOAT_EQ(50, gates[0].radius);

    field->locked = 1;
    press(mode_timing_gate, 250, 260);
    hold(400, 400);
    release();
    field->locked = 0;
    EXPECT_FLOAT_EQ(250, gates[0].centre[0]);
}

// Sequence entries counted as the editor's switch-point label counts them.
std::string switch_label(const std::vector<int> &laps, int g)
{
    // An entry for gate g is either g itself or g + 100000, the form that marks it as no switch
    // point. The counts cover all laps together.
    long plain = std::count(laps.begin(), laps.end(), g), offset = std::count(laps.begin(), laps.end(), g + 100000);
    // Both forms present has to be tested first, since the next line would call it "No". For laps
    // {2, 100002, 2} and gate 2 the counts are 2 and 1, which gives "Mixed".
    if (plain && offset)
        return "Mixed";
    return offset ? "No" : plain ? "Yes" : "not referenced";
}

TEST_F(gate_statue_fixture, ClearThenSetAISwitchPointGivesTheSequenceBack)
{
    set_gates({gate(0, 0, 1, 0, 5), gate(50, 0, 1, 0, 5), gate(100, 0, 1, 0, 5)});
    set_laps({0, 1, 2, 100002}, {1, 100000, 2});
    const std::vector<int> before = laps;
    editor_state.selected_gate = 1;
    EXPECT_EQ("Yes", switch_label(laps, 1));
    switch_point_clear();
    // The two lap lists lie one after the other in laps. Gate 1's entries at indexes 1 and 4 gain
    // 100000, while the entries of gates 0 and 2 that already had the offset stay as they were.
    EXPECT_EQ((std::vector<int>{0, 100001, 2, 100002, 100001, 100000, 2}), laps);
    EXPECT_EQ("No", switch_label(laps, 1));
    EXPECT_EQ(7, field->modified_flags);
    switch_point_set();
    // Set undoes Clear exactly here because gate 1 had no offset entries to begin with. Gate 2
    // below starts mixed, and Set makes all its entries plain.
    EXPECT_EQ(before, laps);
    EXPECT_EQ("Yes", switch_label(laps, 1));

    editor_state.selected_gate = 2;
    EXPECT_EQ("Mixed", switch_label(laps, 2));
    switch_point_set();
    EXPECT_EQ("Yes", switch_label(laps, 2));

    // No gate selected: neither button finds an entry.
    editor_state.selected_gate = -1;
    const std::vector<int> now = laps;
    switch_point_clear();
    switch_point_set();
    EXPECT_EQ(now, laps);
}

TEST_F(gate_statue_fixture, StatuePressPicksCentresFirstThenHandlesStrictlyWithinTheRadius)
{
    // The handle is 20.48 feet from the centre, towards smaller z at angle 0 and towards smaller x
    // at pi / 2.
    statue_at(0, 100);                      // 0, handle (0, 79.52)
    statue_at(200, 200, (float)M_PI / 2);   // 1, a start-gate statue; handle (179.52, 200)
    statue_at(300, 300);                    // 2, handle (300, 279.52)
    statue_at(300, 300 - 4 * 5.12f);        // 3, its centre on statue 2's handle
    // Statues 0 and 1 now belong to the start gate. They can still be picked; the limit matters
    // for deletion.
    track_state.first_editable_statue = 2;
    float r = pick_radius();
    struct press_case {
        const char *name;
        float x, z;
        int statue, drag_part;
    };
    // Unlike gates, all statue centres are tried before any handle. At (300, 279.6) both statue
    // 2's handle and statue 3's centre are 0.08 away, and the later statue wins by its centre. A
    // distance of exactly r is a miss.
    const press_case cases[] = {
        {"exactly r from a centre", r, 100, -1, 0},
        {"just inside r", r * 0.99f, 100, 0, 1},
        {"a start-gate statue's centre", 200, 200, 1, 1},
        {"a start-gate statue's handle", 180, 200.5f, 1, 2},
        {"a handle", 0, 80, 0, 2},
        {"a centre before an earlier statue's handle", 300, 279.6f, 3, 1},
        {"nothing", 600, 600, -1, 0},
    };
    for (const press_case &c : cases) {
        SCOPED_TRACE(c.name);
        editor_state.selected_statue = 2, editor_state.drag_part = 1;
        press(mode_statues, c.x, c.z);
        release();
        EXPECT_EQ(c.statue, editor_state.selected_statue);
        EXPECT_EQ(c.drag_part, editor_state.drag_part);
    }
}

TEST_F(gate_statue_fixture, StatueTurnFollowsTheAngleRule)
{
    const float pi = (float)M_PI;
    struct turn_case {
        const char *name;
        float old_angle;
        float mouse_x, mouse_z;  // from the statue at (300, 300)
        float want;
    };
    // The new angle is atan2(-dx, -dz) of the mouse offset, so (-10, 0) gives pi / 2 and (0, 10)
    // gives -pi. An old angle above pi is kept. One at or below -2 pi gets the new angle less 4
    // pi, which stays below -2 pi, so the next turn treats the statue the same way.
    const turn_case cases[] = {
        {"a plain statue faces away from the mouse", 0.5f, -10, 0, pi / 2},
        {"the other side", 1, 10, 0, -pi / 2},
        {"pi wraps to -pi", 0, 0, 10, -pi},
        {"camera-facing 4 is kept", 4, -10, 0, 4},
        {"camera-facing 3.25 is kept", 3.25f, -10, 0, 3.25f},
        {"-7 becomes the new angle - 4 pi", -7, -10, 0, pi / 2 - 4 * pi},
        {"-2 pi counts as upright", -2 * pi, 10, 0, -pi / 2 - 4 * pi},
    };
    for (const turn_case &c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh tables make the new statue number 0 in each case.
        track_objects_free_tables();
        track_objects_create_tables();
        statue_at(300, 300, c.old_angle);
        // The drag state is set directly, without a press, because the handle's place depends on
        // the old angle.
        editor_state.selected_statue = 0, editor_state.drag_part = 2;
        editor_state.mode = mode_statues, editor_state.button = 1;
        hold(300 + c.mouse_x, 300 + c.mouse_z);
        editor_state.button = 0;
        EXPECT_NEAR(c.want, s(0)->angle, 1e-5f);
    }
}

TEST_F(gate_statue_fixture, StatueMoveReseatsItOnTheGroundAndInTheGrid)
{
    add_statue(100, 1.5f, 100, 0, NULL, NULL, "@statues/fence.shp");
    ASSERT_NE(nullptr, s(0)->shape);
    press(mode_statues, 100, 100);
    ASSERT_EQ(1, editor_state.drag_part);
    hold(900, 850);
    release();
    EXPECT_FLOAT_EQ(900, s(0)->x);
    EXPECT_FLOAT_EQ(850, s(0)->z);
    // The statue was added 1.5 above the ground and keeps that offset over the ground at its new
    // place.
    EXPECT_NEAR(editor_height_at(900, 850) + 1.5f, s(0)->y, 1e-4f);
    // The grid cell for the new position must hold just this statue, stored as its index 0;
    // otherwise lookups by place would miss it.
    const growable_array *cell = statue_grid_cell(statue_grid_cell_number(900, field->field_size),
                                                  statue_grid_cell_number(850, field->field_size));
    ASSERT_NE(nullptr, cell);
    ASSERT_EQ(1, cell->count);
    EXPECT_EQ(0, *(int *)growable_array_at(cell, 0));

    // Locked ground, or a selection that no longer names a statue: nothing moves.
    field->locked = 1;
    press(mode_statues, 900, 850);
    hold(10, 10);
    release();
    field->locked = 0;
    editor_state.selected_statue = 5, editor_state.drag_part = 1;
    editor_state.button = 1;
    hold(10, 10);
    release();
    EXPECT_FLOAT_EQ(900, s(0)->x);
}

TEST_F(gate_statue_fixture, DeletionSparesStartGateStatuesAndKeepsTheSelectionOnItsStatue)
{
    for (int i = 0; i < 5; i++)
        statue_at(100 + 50 * (float)i, 100);
    track_state.first_editable_statue = 2;
    struct delete_case {
        const char *name;
        float x;
        int selected_before, selected_after, count_after;
    };
    // The cases build on each other, so their order matters. The third removes x = 200 from 100,
    // 150, 200, 250, 300. In the fourth, 250 is then statue 2, and its removal moves selection 3
    // down to 2. The fifth removes 300, again statue 2, above selection 1.
    const delete_case cases[] = {
        {"a start-gate statue stays", 150, 1, 1, 5},
        {"nothing under the mouse", 125, 1, 1, 5},
        {"the selected statue goes", 200, 2, -1, 4},
        {"a later selection moves down", 250, 3, 2, 3},
        {"an earlier selection stays", 300, 1, 1, 2},
    };
    for (const delete_case &c : cases) {
        SCOPED_TRACE(c.name);
        editor_state.selected_statue = c.selected_before;
        field->modified_flags = 0;
        key_at(mode_statues, 'x', c.x, 100);
        EXPECT_EQ(c.count_after, statue_count());
        EXPECT_EQ(c.selected_after, editor_state.selected_statue);
    }
    EXPECT_EQ(7, field->modified_flags);
    EXPECT_FLOAT_EQ(100, s(0)->x);
    EXPECT_FLOAT_EQ(150, s(1)->x);

    field->locked = 1;
    key_at(mode_statues, 0x7f, 150, 100);
    key_at(mode_statues, 0x7f, 100, 100);
    field->locked = 0;
    EXPECT_EQ(2, statue_count());
}

TEST_F(gate_statue_fixture, DuplicateAppendsACopyAtTheMouseWithTheSameShapeOrNone)
{
    add_statue(100, 2, 100, 1.25f, NULL, NULL, "@statues/fence.shp");
    ASSERT_NE(nullptr, s(0)->shape);
    // The angle -7 lies outside -pi to pi and must reach the copy unchanged, as it carries the
    // statue's kind as well as its turn.
    statue_at(200, 200, -7);
    struct copy_case {
        int selected;
        bool shape;
        float angle;
    };
    for (const copy_case &c : {copy_case{0, true, 1.25f}, copy_case{1, false, -7}}) {
        SCOPED_TRACE(c.selected);
        editor_state.selected_statue = c.selected;
        int before = statue_count();
        key_at(mode_statues, 'd', 400, 410);
        ASSERT_EQ(before + 1, statue_count());
        // A copy is appended, so its index is the old count.
        const statue *copy = s(before);
        EXPECT_FLOAT_EQ(400, copy->x);
        EXPECT_FLOAT_EQ(410, copy->z);
        EXPECT_FLOAT_EQ(s(c.selected)->height_offset, copy->height_offset);
        EXPECT_FLOAT_EQ(c.angle, copy->angle);
        EXPECT_EQ(c.shape, copy->shape != nullptr);
        if (c.shape) {
            EXPECT_STREQ(shape_name(s(0)->shape), shape_name(copy->shape));
        }
        EXPECT_EQ(c.selected, editor_state.selected_statue);
    }
    // A selection outside the list, or a locked ground: no copy.
    for (int selected : {-1, statue_count()}) {
        editor_state.selected_statue = selected;
        key_at(mode_statues, 'd', 400, 410);
    }
    editor_state.selected_statue = 0;
    field->locked = 1;
    key_at(mode_statues, 'd', 400, 410);
    field->locked = 0;
    EXPECT_EQ(4, statue_count());
}

TEST_F(gate_statue_fixture, InterpolationSpacesTheStatuesUpToTheLastEvenly)
{
    statue_at(0, 0);
    statue_at(100, 100, 0.75f);
    statue_at(133, 107, 0.5f);
    statue_at(170, 300);
    s(2)->height_offset = 2;
    editor_state.selected_statue = 1;  // third from last
    key_at(mode_statues, 'i', 600, 600);
    // One statue lies between number 1 at (100, 100) and the last at (170, 300), so it goes to the
    // midpoint (135, 200). Its own angle and height offset stay.
    EXPECT_FLOAT_EQ(135, s(2)->x);
    EXPECT_FLOAT_EQ(200, s(2)->z);
    EXPECT_FLOAT_EQ(0.5f, s(2)->angle);
    EXPECT_NEAR(editor_height_at(135, 200) + 2, s(2)->y, 1e-4f);
    EXPECT_FLOAT_EQ(0, s(0)->x);
    EXPECT_FLOAT_EQ(170, s(3)->x);

    statue_at(400, 400);
    statue_at(500, 400);
    editor_state.selected_statue = 0;  // four statues in between
    key_at(mode_statues, 'i', 600, 600);
    // Six statues make five equal steps from (0, 0) to (500, 400), each (100, 80). The former last
    // statue, number 3, now lies in between and moves to (300, 240).
    for (int j = 1; j <= 4; j++) {
        EXPECT_NEAR(100 * j, s(j)->x, 1e-3f) << j;
        EXPECT_NEAR(80 * j, s(j)->z, 1e-3f) << j;
    }
}

TEST_F(gate_statue_fixture, InterpolationRefusesMismatchesAndTooFewStatues)
{
    // The z values 0, 7, 28, 63 are deliberately uneven. Interpolating from statue 0 would make
    // them 0, 21, 42, 63, so the checks for 7 and 28 notice any move.
    for (int i = 0; i < 4; i++)
        statue_at(10 * (float)i, 7 * (float)i * (float)i);
    s(3)->texture = 99;  // another texture on the last
    editor_state.selected_statue = 0;
    key_at(mode_statues, 'i', 600, 600);
    EXPECT_STREQ("Bad match for interpolate!", editor_state.status);
    EXPECT_FLOAT_EQ(7, s(1)->z);
    EXPECT_FLOAT_EQ(28, s(2)->z);

    s(3)->texture = 0;
    // Selection 2 has no statue between it and the last, 3 is the last itself, and -1 and 9 are
    // outside the list.
    for (int selected : {2, 3, -1, 9}) {
        editor_state.selected_statue = selected;
        editor_state.status = "OK";
        key_at(mode_statues, 'i', 600, 600);
        EXPECT_FLOAT_EQ(28, s(2)->z) << selected;
    }
    field->locked = 1;
    editor_state.selected_statue = 0;
    key_at(mode_statues, 'i', 600, 600);
    field->locked = 0;
    EXPECT_FLOAT_EQ(28, s(2)->z);
}

}  // namespace
