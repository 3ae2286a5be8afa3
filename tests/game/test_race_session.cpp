// The race session: the roster and its order, start positions, the gate drop, lineups
// on the generated track, loading only when the track changed, a track that does not
// load, the single-rider restart, and a race on the generated track run to its results.
#include "game/points_series.h"
#include "game/race_progress.h"
#include "game/race_session.h"
#include "game/settings.h"
#include "game/standings.h"
#include "game/startup.h"
#include "game/track_list.h"
#include "assets/gl_caps.h"
#include "assets/model_cache.h"
#include "assets/texture_manager.h"
#include "core/console.h"
#include "core/vfile.h"
#include "net/net_client.h"
#include "platform/tova_gl_window.h"
#include "sim/bike_control.h"
#include "sim/bike_build.h"
#include "sim/bike_record.h"
#include "sim/simulate_tick.h"
#include "sim/tick_links.h"
#include "support/gl_test.h"
#include "support/test_support.h"
#include "world/collision_shapes.h"
#include "world/loading_status.h"
#include "world/physics_world.h"
#include "world/terrain_field.h"
#include "world/timing_gates.h"
#include "world/track.h"
#include "world/track_loader.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>
#include <string>
#include <vector>

// Reads roster_order as a chain in which each entry gives the next row. Starting at row 0, the
// chain must come back to 0 after exactly robot_roster_rows steps, so a shuffle that splits the
// rows into several shorter cycles does not pass.
TEST(RobotRoster, OrderIsOneCycleThroughAllRowsForAnySeed)
{
    for (unsigned seed : {0u, 1u, 640u, 1919u, 38400u, 123456789u, 4294967295u}) {
        shuffle_roster_order(seed);
        int steps = 0, row = 0;
        // The step limit ends the walk when the chain runs into a loop that leaves out row 0. It
        // then stops at robot_roster_rows + 1 steps, which does not meet the expectation below.
        do {
            row = roster_order[row];
            steps++;
        } while (row != 0 && steps <= robot_roster_rows);
        EXPECT_EQ(robot_roster_rows, steps) << "seed " << seed;
    }
}

TEST(RobotRoster, RowsCarryNumberPersonalityModelAndTextures)
{
    // The table has to be built before its rows are read. In the rows picked here the number is
    // the row plus 20, as in row 3 with "23", and NULL stands for a texture the row does not set.
    robot_roster_build();
    const struct {
        int row;
        const char *number, *personality, *model, *gear, *helmet, *graphics, *wheels;
    } cases[] = {
        {0, "20", "falcon", "gx125", "@rider_body-alt1.png", "@rider_head-alt1.png", NULL, NULL},
        {3, "23", "falcon", "gx125", "@rider_body-alt1.png", NULL, "@gx125-alt1.png", "@wheels-alt1.png"},
        {19, "39", "falcon", "sq125", NULL, "@rider_head-alt1.png", NULL, NULL},
        {39, "59", "otter", "vz250f_se(2006)", NULL, NULL, NULL, NULL},
        {59, "79", "falcon", "vz250f_se(2006)", NULL, NULL, NULL, NULL},
        {61, "81", "badger", "trf250", "@rider_body-alt2.png", "@rider_head-alt2.png", "@trf250-alt2.png",
         "@wheels-alt2.png"},
        {79, "99", "badger", "sqz250", "@rider_body-alt1.png", "@rider_head-alt1.png", "@sqz250-alt1.png",
         "@wheels-alt1.png"},
    };
    // strcmp must not be given NULL, so text is compared only when both names are there. Otherwise
    // the pointers are compared: two NULLs match, while NULL against a name does not.
    auto same = [](const char *a, const char *b) { return a && b ? strcmp(a, b) == 0 : a == b; };
    for (const auto &c : cases) {
        const robot_roster_entry &e = robot_roster[c.row];
        EXPECT_STREQ(c.number, e.number) << c.row;
        EXPECT_STREQ(c.personality, e.personality) << c.row;
        EXPECT_STREQ(c.model, e.model) << c.row;
        EXPECT_TRUE(same(c.gear, e.gear_texture)) << c.row;
        EXPECT_TRUE(same(c.helmet, e.helmet_texture)) << c.row;
        EXPECT_TRUE(same(c.graphics, e.graphics_texture)) << c.row;
        EXPECT_TRUE(same(c.wheels, e.wheels_texture)) << c.row;
    }
}

TEST(RobotRoster, RenamedModels)
{
    // The last three pairs come back unchanged: a name that already carries a year, one in
    // capitals, which shows that case counts, and a model that has no new name.
    const char *const cases[][2] = {{"trf250", "trf250(2008)"}, {"gx250f", "gx250f(2008)"},
                                    {"sqz250", "sqz250(2008)"}, {"vz250f", "vz250f(2008)"},
                                    {"vz250f_se(2006)", "vz250f_se(2006)"}, {"VZ250F", "VZ250F"},
                                    {"gx125", "gx125"}};
    for (const auto &c : cases)
        EXPECT_STREQ(c[1], renamed_model(c[0])) << c[0];
}

TEST(GateDrop, FallsBetween13And15SecondsAfterTheStart)
{
    free_track_and_demo_lists();  // no track: each start ends once the gate drop is chosen
    int lowest = 1 << 30, highest = 0;
    // Starts at 308 different ticks from 0 to 3991, because the drop time depends on the tick at
    // which the session starts.
    for (int tick = 0; tick < 4000; tick += 13) {
        race_session.current_tick = tick;
        start_session(NULL, 0, 0, 0, 5, 0);
        lowest = std::min(lowest, race_session.gate_drop_tick);
        highest = std::max(highest, race_session.gate_drop_tick);
    }
    // At 128 ticks a second, 13 s is 13 * 128 = 1664 and the last tick before 15 s is 15 * 128 - 1
    // = 1919. The tick is counted from the session's start, not from the tick set above, which
    // goes up to 3991.
    EXPECT_GE(lowest, 1664);
    EXPECT_LE(highest, 1919);
    EXPECT_GT(highest - lowest, 200) << "the drop time varies with the start";
    EXPECT_EQ(0, running_order_rows);
}

TEST(StartPositions, RowsBehindTheGatesOrAcrossTheMiddle)
{
    // Without start gates the row begins at half the field size and goes on 5 to the side for each
    // index: index 7 stands at 500 + 35 = 535. Only a terrain with its size is needed for that.
    memset(&track_state, 0, sizeof track_state);
    track_state.terrain = terrain_field_create();
    track_state.terrain->field_size = 1000;
    float x, z, h;
    for (int k : {0, 1, 7}) {
        start_position(k, &x, &z, &h);
        EXPECT_FLOAT_EQ(5.0f * k + 500, x);
        EXPECT_FLOAT_EQ(500, z);
        EXPECT_FLOAT_EQ(0, h);
    }
    track_state.start_gate_count = 2;
    const float gates[2][3] = {{100, 0, 200}, {110, 0, 200}};
    memcpy(track_state.start_gate_positions, gates, sizeof gates);
    track_state.start_gate_headings[0] = track_state.start_gate_headings[1] = (float)M_PI / 2;
    // Indexes beyond the gate count begin another row behind the same gates. With 2 gates, index 2
    // is gate 0 one row of 10 back, 100 + 10 + 0.625, and index 5 is gate 1 two rows back, 110 +
    // 20 + 0.625. That is why indexes 1 and 2 share a place on this layout, whose gates stand in
    // line with their heading.
    const struct {
        int k;
        float x, z;
    } cases[] = {{0, 100.625f, 200}, {1, 110.625f, 200}, {2, 110.625f, 200}, {5, 130.625f, 200}};
    for (const auto &c : cases) {
        start_position(c.k, &x, &z, &h);
        EXPECT_NEAR(c.x, x, 1e-4) << c.k;
        EXPECT_NEAR(c.z, z, 1e-4) << c.k;
        EXPECT_FLOAT_EQ((float)M_PI / 2, h);
    }
    // The track record is global, so it is cleared once its terrain is gone. Otherwise later tests
    // would find a pointer to freed memory and two gates that belong to no track.
    terrain_field_destroy(track_state.terrain);
    memset(&track_state, 0, sizeof track_state);
}

// Sessions on the generated game data, with a window for the track's textures.
class Session : public gl_window_test<64, 64> {
  protected:
    // Members are initialised in the order they are declared, so the folder exists before
    // user_root and the environment variable take their paths from it. They are also undone before
    // it goes.
    temp_folder user;
    std::string user_root = user.file("Varnak/");
    scoped_env xdg{"XDG_DATA_HOME", user.path.c_str()};
    scoped_env home{"VK_HOME", generated_data_dir().c_str()};
    // Static because the loading hooks are plain functions without an object to write to. SetUp
    // empties it, so each test counts its own loads.
    static std::vector<std::string> loads;
    int lineup[rider_slot_count] = {};

    static void count_loads(const char *text)
    {
        // A std::string cannot be made from NULL, so a call without text is passed over.
        if (text)
            loads.push_back(text);
    }
    static void ignore(const char *) {}
    void SetUp() override
    {
        // The file system is shut down first so that nothing opened under an earlier test's
        // folders stays in use.
        file_system_shutdown();
        make_folders(user_root.c_str());
        console_clear();
        loads.clear();
        loading_status_hooks hooks = {count_loads, ignore, ignore};
        loading_status_set_hooks(&hooks);
        register_library_hooks();
        ASSERT_TRUE(physics_world_create());
        // Replaces the whole record, so no tick, gate drop or final result of an earlier test
        // carries over into this one.
        race_session = race_session_record{0, 640, 0, 0, 0, 1000000, 0, 0, 0};
        ASSERT_GT(build_track_list(file_list()), 0);
        select_track("rabbithill");
    }
    void TearDown() override
    {
        // The session ends first, while the world that holds the bikes' bodies still exists.
        // Textures, models and shapes are purged only after the bikes and the track that use them
        // are gone.
        end_session();
        loading_status_set_hooks(NULL);
        physics_world_destroy();
        free_track_and_demo_lists();
        purge_textures(1);
        purge_models(1);
        free_shape_cache();
        file_system_shutdown();
        // Set back here as well, because a test that stops between setting the flag and the next
        // start would make the following test load its track again.
        force_reload = 0;
    }
    int map_loads() const
    {
        // Each load of a track reports this text once, so a start that keeps the loaded track
        // leaves the count as it was.
        int n = 0;
        for (const std::string &text : loads)
            n += text == "Loading map";
        return n;
    }
    int bikes() const
    {
        int n = 0;
        for (bike_record *bike : rider_slots)
            n += bike != NULL;
        return n;
    }
    static float frame_y(const bike_record *bike) { return (float)dBodyGetPosition(bike->bodies[bike_frame])[1]; }
};
std::vector<std::string> Session::loads;

TEST_F(Session, AllZerosOfflinePutARobotInSlotZero)
{
    // The lineup is all zeros and would give an empty field. Offline, slot 0 then gets a robot and
    // is the slot followed. Kind 2 is a robot, kind 0 the player at this machine and kind 1 a
    // rider from the network.
    start_session(lineup, 0, 0, 0, 5, 0);
    ASSERT_NE(nullptr, track_state.long_name);
    EXPECT_EQ(1, bikes());
    ASSERT_NE(nullptr, rider_slots[0]);
    EXPECT_EQ(2, rider_slot_kind[0]);
    EXPECT_STREQ("Roborider", rider_names[0]);
    EXPECT_EQ(0, followed_slot);
    EXPECT_GE(race_session.gate_drop_tick, 1664);
    EXPECT_LE(race_session.gate_drop_tick, 1919);
    EXPECT_EQ(5, race_session.total_laps);
    EXPECT_EQ(3, race_session.half_time_lap);
    EXPECT_TRUE(console_has("MB texture memory used"));
}

TEST_F(Session, OnlyTheFirstHumanCodeRides)
{
    // Code 2 asks for a robot and code 1 for the human. Two slots ask for the human here: slot 1
    // comes first and gets the bike and the view, and slot 3 stays empty.
    lineup[0] = 2;
    lineup[1] = 1;
    lineup[3] = 1;
    start_session(lineup, 0, 0, 76800, 2, 0);
    EXPECT_EQ(2, bikes());
    EXPECT_EQ(0, rider_slot_kind[1]);
    EXPECT_EQ(nullptr, rider_slots[3]);
    EXPECT_EQ(1, followed_slot);
    EXPECT_STREQ(name_entry.buffer, rider_names[1]);
    // The fourth argument, 76800, takes the place of the lap count: the 2 laps asked for are not
    // used and both lap fields hold 1000000, a number no rider reaches.
    EXPECT_EQ(1000000, race_session.total_laps);
    EXPECT_EQ(1000000, race_session.half_time_lap);
    // Every bike stands clear of the ground, on its gate's row.
    for (int s : {0, 1}) {
        float x, z, h;
        // Offline the slot number serves as the start index, so slot s is looked for at position
        // s.
        start_position(s, &x, &z, &h);
        double ground = terrain_height_at(track_state.terrain, x, z);
        EXPECT_GT(frame_y(rider_slots[s]), ground) << s;
        EXPECT_LT(frame_y(rider_slots[s]), ground + 6) << s;
    }
}

TEST_F(Session, TwoStrokeCodesTakeTheTwoStrokeRowsWhileThereAreAny)
{
    // Code 3 asks for a robot on a 125. One more is asked for than there are such rows, so the
    // last slot shows what happens when they run out.
    for (int s = 0; s < 21; s++)
        lineup[s] = 3;
    start_session(lineup, 0, 0, 0, 5, 0);
    ASSERT_EQ(21, bikes());
    for (int s = 0; s < 20; s++)
        EXPECT_NE(nullptr, strstr(robot_roster[roster_order[s]].model, "125")) << s;
    EXPECT_EQ(nullptr, strstr(robot_roster[roster_order[20]].model, "125")) << "no 125 left: the row stays";
    for (int s = 0; s < 21; s++)
        EXPECT_STREQ(robot_roster[roster_order[s]].number, rider_slots[s]->number) << s;
}

TEST_F(Session, NumberedRobotsAndCodesThatAreNoRider)
{
    // A code of 1000 + n asks for the robot with number n, so 1045 gives "45". The number in slot
    // 2 is too long, and 6, 999 and -1 stand for no rider, which makes four empty slots and four
    // console lines.
    const int codes[] = {1045, 1007, 1000 + 12345678, 6, 999, -1, 2};
    memcpy(lineup, codes, sizeof codes);
    start_session(lineup, 0, 0, 0, 5, 0);
    ASSERT_NE(nullptr, rider_slots[0]);
    EXPECT_STREQ("45", rider_slots[0]->number);
    EXPECT_STREQ("45", robot_roster[roster_order[0]].number) << "the row numbered 45 moved to entry 0";
    ASSERT_NE(nullptr, rider_slots[1]);
    EXPECT_STREQ("7", rider_slots[1]->number);
    for (int s = 2; s <= 5; s++)
        EXPECT_EQ(nullptr, rider_slots[s]) << s;
    ASSERT_NE(nullptr, rider_slots[6]);
    // Roster entries are handed out by counting robots and not by slot: slot 6 is the third robot
    // after slots 0 and 1, so it takes entry 2.
    EXPECT_STREQ(robot_roster[roster_order[2]].number, rider_slots[6]->number) << "the third robot, third row";
    EXPECT_EQ(4, console_count("is not a rider"));
}

TEST_F(Session, TheSameTrackIsLoadedOnceUnlessAReloadIsForced)
{
    lineup[0] = 2;
    start_session(lineup, 0, 0, 0, 5, 0);
    start_session(lineup, 0, 0, 0, 5, 0);
    EXPECT_EQ(1, map_loads());
    // The flag holds for one start only: the start that obeys it sets it back to 0. The single
    // bike at the end shows that each start removes the bikes of the one before.
    force_reload = 1;
    start_session(lineup, 0, 0, 0, 5, 0);
    EXPECT_EQ(2, map_loads());
    EXPECT_EQ(0, force_reload);
    EXPECT_EQ(1, bikes());
}

TEST_F(Session, ATrackThatDoesNotLoadLeavesNoBikes)
{
    // A good start comes first, so that there is a bike and a loaded track which the start that
    // does not load has to clear away.
    lineup[0] = 2;
    start_session(lineup, 0, 0, 0, 5, 0);
    ASSERT_EQ(1, bikes());
    make_folders((user_root + "broken").c_str());
    write_bytes(user_root + "broken/desc", "Broken Track\n");
    write_bytes(user_root + "broken/terrain.hf", "not a height field");
    // The track list was built before this folder existed. The file system and the lists are
    // dropped and built anew, and a count above 1 shows that the new track was found.
    file_system_shutdown();
    free_track_and_demo_lists();
    ASSERT_GT(build_track_list(file_list()), 1);
    select_track("broken");
    start_session(lineup, 0, 0, 0, 5, 0);
    EXPECT_EQ(0, bikes());
    EXPECT_EQ(nullptr, track_state.long_name) << "the loop stays on the title view";
    EXPECT_EQ(0, running_order_rows);
}

TEST_F(Session, PlacingStopsAboveTheFieldAndTheRaceGoesOn)
{
    lineup[0] = 2;
    lineup[1] = 2;
    start_session(lineup, 0, 0, 0, 5, 0);
    terrain_field *terrain = track_state.terrain;
    // Slot 0's cell height is not a number. Slot 1's cell lies 20 ft below the ground
    // round it, and the field's highest point (stale, as after an edit) below that: the
    // bike touches the ground at every height it may be tried at.
    auto cell_of = [terrain](int k) {
        // Heights lie row after row along z, with n cells in a row, and a position is divided by
        // the cell size to get its row and column. The cells come from start_position, so they lie
        // exactly under the two bikes.
        float x, z, h;
        start_position(k, &x, &z, &h);
        return &terrain->heights[(int)(z / terrain->cell) * terrain->n + (int)(x / terrain->cell)];
    };
    *cell_of(0) = NAN;
    *cell_of(1) -= 20;
    terrain->max_height = *cell_of(1) - 50;
    // An offline start on the same track keeps the loaded terrain, so the bikes are placed on the
    // heights edited above. A reload would bring the old ground back and leave nothing to test.
    start_session(lineup, 0, 0, 0, 5, 0);
    ASSERT_EQ(2, bikes());
    EXPECT_TRUE(isfinite(frame_y(rider_slots[0])));
    EXPECT_TRUE(console_has("Can't place bike in slot 1"));
}

TEST_F(Session, SingleRiderStartsAtTheRestartCheckpoint)
{
    // A NULL lineup means a single rider. He starts at tick 38400, 300 s at 128 ticks a second and
    // so far past the latest gate drop, 1919.
    start_session(NULL, 0, 0, 0, 5, 0);
    ASSERT_NE(nullptr, rider_slots[0]);
    EXPECT_EQ(1, race_session.single_rider);
    EXPECT_EQ(38400, race_session.current_tick);
    EXPECT_EQ(0, rider_slot_kind[0]);
    EXPECT_EQ(1, bikes());
    // The restart position is three before the end of the first lap, but not below 0: a first lap
    // of 10 checkpoints gives 7, and one of 2 gives 0. The standings must count the same number as
    // passed.
    int p = track_state.first_lap_count - 3 > 0 ? track_state.first_lap_count - 3 : 0;
    EXPECT_EQ(p, bike_gate_position(rider_slots[0]));
    ASSERT_EQ(1, running_order_rows);
    EXPECT_EQ(p, running_order[0].entries_passed);
}

// The player rides two laps across the track's checkpoints in order, a crossing every
// 300 ticks from the gate drop, and a robot stays behind; the crossings are stored as
// the world step stores them.
TEST_F(Session, ARaceRunToItsResults)
{
    lineup[0] = 1;
    lineup[1] = 2;
    start_session(lineup, 0, 0, 0, 2, 0);
    ASSERT_TRUE(track_has_lap_timing());
    bike_record *player = rider_slots[0], *robot = rider_slots[1];
    int N0 = track_state.first_lap_count, N = track_state.normal_lap_count;
    // Positions count from 0, so lap 1 ends at N0 - 1 and each further lap N later. With N0 = 3
    // and N = 5 the two laps end at 2 and 7, and 5 + 3 - 1 = 7 is the final position.
    int final_position = N + N0 - 1, tick = race_session.gate_drop_tick;
    for (int p = 0; p <= final_position; p++) {
        tick += 300;
        race_session.current_tick = tick;
        // The crossing is stored at the old position, but gate_position is already one higher when
        // the function runs. The count therefore includes the crossing being stored.
        bike_store_gate_tick(player, player->gate_position++, tick);
        update_standings();
        // Before position N0 - 1 no lap is complete. After that a lap is added every N positions:
        // with N0 = 3 and N = 5, positions 2 to 6 give lap 1 and position 7 gives (7 - 2) / 5 + 1
        // = 2.
        EXPECT_EQ(p >= N0 - 1 ? (p - N0 + 1) / N + 1 : 0, bike_lap_number(player)) << p;
        if (p < 3) {
            bike_store_gate_tick(robot, robot->gate_position++, tick + 100);
            update_standings();
        }
    }
    // The first lap is timed from the gate drop and covers N0 crossings, while the second runs
    // from one lap end to the next and covers N. Ticks become seconds at 128 a second.
    EXPECT_FLOAT_EQ(300.0f * N0 / 128, bike_lap_time(player, 1));
    EXPECT_FLOAT_EQ(300.0f * N / 128, bike_lap_time(player, 2));
    EXPECT_EQ(1, bike_check_race_end(player));
    EXPECT_EQ(0, race_session.results_final) << "the robot still rides";

    // The robot ends its lap after the leader's finish.
    while (robot->gate_position < N0) {
        tick += 300;
        race_session.current_tick = tick;
        bike_store_gate_tick(robot, robot->gate_position++, tick);
        update_standings();
    }
    ASSERT_EQ(1, race_session.results_final);
    std::string results = read_bytes(user_root + "results.txt");
    // Position 0 means that the file begins with this line. The date is left out of the comparison
    // because it changes.
    EXPECT_EQ(0u, results.find("Time=0.00|Laps=2|Track=rabbithill|Date="));
    EXPECT_NE(std::string::npos, results.find(" | vz250f(2017) |    2 | "));

    // Once the results are final, a further crossing is still stored for the robot but must not
    // move a row. The whole table is compared byte for byte with this copy.
    standing_row before[rider_slot_count];
    memcpy(before, running_order, sizeof before);
    bike_store_gate_tick(robot, robot->gate_position++, tick + 300);
    update_standings();
    EXPECT_EQ(0, memcmp(before, running_order, sizeof before)) << "frozen until the next start";
    start_session(lineup, 0, 0, 0, 2, 0);
    EXPECT_EQ(0, race_session.results_final);
}

TEST_F(Session, AnUnwritablePerUserFolderKeepsTheOldResults)
{
    lineup[0] = 1;
    start_session(lineup, 0, 0, 0, 1, 0);
    write_bytes(user_root + "results.txt", "old\r\n");
    // A folder takes the name of the file the results are first written to, so that file cannot be
    // opened. The old results are replaced only after a complete write and therefore stay as they
    // were.
    make_folders((user_root + "results.txt.part").c_str());
    bike_record *player = rider_slots[0];
    // With one lap the race ends at position N0 - 1, so N0 crossings are enough. The standings are
    // updated once, after the last of them, and must find the finish all the same.
    for (int p = 0; p < track_state.first_lap_count; p++)
        bike_store_gate_tick(player, player->gate_position++, race_session.gate_drop_tick + 100 * (p + 1));
    update_standings();
    EXPECT_EQ(1, race_session.results_final);
    EXPECT_TRUE(console_has("Can't write 'results.txt'"));
    EXPECT_EQ("old\r\n", read_bytes(user_root + "results.txt"));
}

// The race handed down to the simulation: the robot behind the gate waits for it to
// fall, 13 to 15 s after the start, and rides off.
TEST_F(Session, ARobotRidesOffWhenTheGatesFall)
{
    lineup[0] = 2;
    start_session(lineup, 0, 0, 0, 5, 0);
    // Links the race's progress into the simulation tick. The link is global, so the defaults are
    // put back at the end of the test for the tests that follow.
    race_progress_install();
    bike_record *robot = rider_slots[0];
    ASSERT_NE(nullptr, robot);
    // The pointer leads to the body's own position and shows where the bike is after every tick.
    // The start is copied because it would otherwise move along with the bike.
    const dReal *p = dBodyGetPosition(robot->bodies[bike_frame]);
    float start[3] = {(float)p[0], (float)p[1], (float)p[2]};
    int drop = race_session.gate_drop_tick;
    // Stops one tick short of the drop, where the gate must still stand at 1. The second loop
    // gives the robot 6 s to ride 20 away from its start.
    while (race_session.current_tick < drop - 1)
        simulate_tick();
    EXPECT_EQ(1.0f, start_gate_fall[0]) << "still standing just before the drop";
    float before = hypotf((float)p[0] - start[0], (float)p[2] - start[2]);
    EXPECT_LT(before, 3.0f) << "held by the gate";
    while (race_session.current_tick < drop + 6 * 128)
        simulate_tick();
    EXPECT_LT(start_gate_fall[0], 1.0f);
    EXPECT_GT(hypotf((float)p[0] - start[0], (float)p[2] - start[2]), 20.0f);
    EXPECT_TRUE(isfinite(p[1]));
    tick_links_default();
    tick_services_default();
}

// Start-up with a track requested: a robot circles it for 1000 laps behind the menus.
TEST_F(Session, ARequestedTrackStartsARobotBehindTheMenus)
{
    free_track_and_demo_lists();
    ASSERT_GT(build_track_list(file_list()), 0);
    // Another track is selected first, so the session can only be on rabbithill because the
    // request was followed.
    select_track("pebble");
    prepare_rider_slots();
    requested_track = "rabbithill";
    int sessions = sessions_started;
    start_requested_track();
    EXPECT_EQ(nullptr, requested_track);
    EXPECT_STREQ("rabbithill", track_state.track_folder);
    ASSERT_NE(nullptr, rider_slots[0]);
    EXPECT_EQ(2, rider_slot_kind[0]);
    EXPECT_EQ(1, bikes());
    EXPECT_EQ(1000, race_session.total_laps);
    EXPECT_EQ(0, race_session.time_limit);
    // Keeps only the four texts whose order matters and leaves out whatever else is reported while
    // loading. A step that is missing, repeated or out of turn changes the list.
    std::vector<std::string> steps;
    for (const std::string &text : loads)
        if (text == "Resetting" || text == "Remembering lines" || text == "Cleaning up" || text == "Loading bikes")
            steps.push_back(text);
    EXPECT_EQ((std::vector<std::string>{"Resetting", "Remembering lines", "Cleaning up", "Loading bikes"}), steps);
    EXPECT_TRUE(console_has("MB texture memory used"));

    start_requested_track();  // no request left: nothing happens
    EXPECT_EQ(sessions + 1, sessions_started);
}

// A points series' next event: entered twice, one race starts on the event's track with
// the series' robots and the player; leaving the session records it.
TEST_F(Session, EnteringASeriesEventTwiceStartsOneRaceAndLeavingRecordsIt)
{
    // Builds 80 numbers with a space after each: 40 down to 1, then 25, then zeros.
    std::string points;
    for (int i = 0; i < 80; i++)
        points += std::to_string(i < 40 ? 40 - i : i == 40 ? 25 : 0) + " ";
    make_folders((user_root + "series/").c_str());
    // The series has one event, on pebble. The 7 comes back as the number of the bike in slot 0,
    // and the player's place in slot 2 shows that two robots stand before him.
    write_bytes(user_root + "series/two.series", "\"Two\" 2 Expert 7 9 1 \"Only\" pebble 0 1 " + points);
    const char *files[] = {"series/two.series", NULL};
    ASSERT_EQ(1, read_points_series(files));
    int sessions = sessions_started;
    series_enter_next_event();
    // The event is already entered, so the second call must not start another session.
    // series_entered holds the event's series, 0, until the session ends and then goes back to -1.
    series_enter_next_event();
    EXPECT_EQ(sessions + 1, sessions_started);
    EXPECT_EQ(0, series_entered);
    EXPECT_STREQ("pebble", track_state.track_folder);
    EXPECT_EQ(2, robot_skill);
    ASSERT_NE(nullptr, rider_slots[0]);
    EXPECT_STREQ("7", bike_number(rider_slots[0]));
    EXPECT_EQ(0, rider_slot_kind[2]) << "the player after the robots";
    // TearDown ends the session once more, so end_session has to bear a call when nothing is left
    // to end.
    end_session();
    EXPECT_EQ(1, series_list[0].completed);
    EXPECT_EQ(-1, series_entered);
    EXPECT_TRUE(file_exists(user_root + "series/two.series_standings"));
    free_points_series();
}

// Online starts with the client's record filled by hand: the lineup pointer is the
// client's own table, the server's gate drop and grid index are used.
class OnlineSession : public Session {
  protected:
    void SetUp() override
    {
        // The base set-up comes first because it builds the track list and selects the same track
        // that the client names here.
        Session::SetUp();
        memset(&net_rider_tables, 0, sizeof net_rider_tables);
        net_client.track_name = "rabbithill";
        // Lies outside the 1664 to 1919 of an offline start, so finding it in the session proves
        // that the server's drop time was used.
        net_client.gate_drop_tick = 2222;
    }
    void TearDown() override
    {
        memset(&net_rider_tables, 0, sizeof net_rider_tables);
        // rider_slot_count is one past the last index and means that no grid place was given.
        net_client.grid_index = rider_slot_count;
        net_client.track_name = NULL;
        Session::TearDown();
    }
    static void describe(int slot, int code, const char *number, const char *name)
    {
        net_rider_tables.lineup[slot] = code;
        net_rider_tables.model[slot] = "gx125";
        snprintf(net_rider_tables.number[slot], sizeof net_rider_tables.number[slot], "%s", number);
        // The number is copied and cut to fit its field, but the name is kept as a pointer, so the
        // text passed in has to outlive the session. The tests pass literals.
        net_rider_tables.name[slot] = name;
    }
    // The start index whose position lies nearest the bike's frame.
    static int nearest_start_index(const bike_record *bike)
    {
        // Only the distance on the ground counts, since the bike's height depends on the terrain.
        // Of two equally near positions the lower index is kept.
        const dReal *p = dBodyGetPosition(bike->bodies[bike_frame]);
        int best = -1;
        float best_distance = 1e30f;
        for (int k = 0; k < rider_slot_count; k++) {
            float x, z, h;
            start_position(k, &x, &z, &h);
            float d = hypotf((float)p[0] - x, (float)p[2] - z);
            if (d < best_distance)
                best_distance = d, best = k;
        }
        return best;
    }
};

TEST_F(OnlineSession, RidersFromTheClientsTablesOnTheServersGrid)
{
    describe(0, 5, "12", "@Ann");
    describe(3, 1, "7", "@Me");
    describe(6, 5, "99", "@Bob");
    start_session(lineup, 0, 0, 0, 5, 0);  // offline first: the client's tables are cleared
    EXPECT_EQ(0, net_rider_tables.lineup[0]);
    EXPECT_EQ(rider_slot_count, net_client.grid_index);
    const int G = track_state.start_gate_count;
    ASSERT_GT(G, 0);
    // Grid index -> start index of the own rider, of slot 0 and of slot 6.
    const struct {
        // The own rider takes the grid index as his start index, or 0 when there is none. The
        // others fill the places from G on in slot order and skip his: with grid G + 1, slot 0
        // gets G and slot 6 gets G + 2.
        int grid, own, first, second;
    } cases[] = {
        {rider_slot_count, 0, G, G + 1},
        {0, 0, G, G + 1},
        {G, G, G + 1, G + 2},
        {G + 1, G + 1, G, G + 2},
        {G + 2, G + 2, G, G + 1},
    };
    for (const auto &c : cases) {
        // The offline start above emptied the tables, so the riders have to be described again
        // before an online start can find them.
        describe(0, 5, "12", "@Ann");
        describe(3, 1, "7", "@Me");
        describe(6, 5, "99", "@Bob");
        net_client.grid_index = c.grid;
        start_session(net_rider_tables.lineup, 0, 0, 0, 5, 0);
        ASSERT_EQ(3, bikes()) << c.grid;
        EXPECT_EQ(2222, race_session.gate_drop_tick);
        EXPECT_EQ(-1, erosion_level);
        EXPECT_EQ(1, track_state.terrain->locked);
        EXPECT_EQ(c.grid, net_client.grid_index) << "an online start keeps the client's record";
        const struct {
            int slot, kind, start;
            const char *number, *name;
        } riders[] = {{0, 1, c.first, "12", "@Ann"}, {3, 0, c.own, "7", "@Me"}, {6, 1, c.second, "99", "@Bob"}};
        for (const auto &r : riders) {
            ASSERT_NE(nullptr, rider_slots[r.slot]) << r.slot;
            EXPECT_EQ(r.kind, rider_slot_kind[r.slot]) << r.slot;
            EXPECT_STREQ(r.number, rider_slots[r.slot]->number) << r.slot;
            EXPECT_STREQ(r.name, rider_names[r.slot]) << r.slot;
            EXPECT_EQ(r.start, nearest_start_index(rider_slots[r.slot])) << "grid " << c.grid << " slot " << r.slot;
        }
        EXPECT_EQ(3, followed_slot);
    }
}

TEST_F(OnlineSession, OnlyGameDataTextureNamesReachTheBike)
{
    net_client.grid_index = 0;
    describe(0, 1, "7", "@Me");  // no textures: the bike's own
    // The first name is a plain one after the @ and brings a texture of its own. The second lacks
    // the @ and the third leads out of the folder, so both bikes keep the texture that slot 0 has.
    const char *const graphics[] = {"@gx125-alt1.png", "gx125-alt1.png", "@../gx125-alt1.png"};
    for (int i = 0; i < 3; i++) {
        describe(i + 1, 5, "8", "@Ann");
        net_rider_tables.graphics_texture[i + 1] = graphics[i];
    }
    start_session(net_rider_tables.lineup, 0, 0, 0, 5, 0);
    ASSERT_EQ(4, bikes());
    EXPECT_NE(rider_slots[0]->graphics_texture, rider_slots[1]->graphics_texture);
    EXPECT_EQ(rider_slots[0]->graphics_texture, rider_slots[2]->graphics_texture);
    EXPECT_EQ(rider_slots[0]->graphics_texture, rider_slots[3]->graphics_texture);
    EXPECT_FALSE(console_has("Refused file name")) << "refused before the bike is made";
}

TEST_F(OnlineSession, ADeformedGroundIsReloadedOnlyOnline)
{
    describe(0, 1, "7", "@Me");
    net_client.grid_index = 0;
    // The counts add up over the rows and include the load by the start before the loop. The third
    // row leaves a deformed ground in place, and the fourth deforms it once more and goes online,
    // which brings the third load.
    const struct {
        int online, deform, loads_after;
    } cases[] = {
        {1, 0, 1},  // the same track, untouched: kept
        {1, 1, 2},  // deformed: loaded afresh
        {0, 1, 2},  // offline, deformed: kept
        {1, 1, 3},
    };
    start_session(net_rider_tables.lineup, 0, 0, 0, 5, 0);
    for (const auto &c : cases) {
        if (c.deform) {
            // An online start leaves the ground locked, so it is unlocked before its height is
            // raised by 1.
            track_state.terrain->locked = 0;
            terrain_set_height(track_state.terrain, 3, 3, 1.0f + terrain_height_at(track_state.terrain, 3, 3));
        }
        lineup[0] = 1;
        // An offline row clears the client's tables, so they are filled again for the online row
        // after it.
        describe(0, 1, "7", "@Me");
        start_session(c.online ? net_rider_tables.lineup : lineup, 0, 0, 0, 5, 0);
        EXPECT_EQ(c.loads_after, map_loads()) << c.online << c.deform;
        EXPECT_EQ(c.online, track_state.terrain->locked);
        ASSERT_NE(nullptr, rider_slots[0]);
    }
}

// The player's bike is carried by the test across the checkpoints in order, lap after
// lap, and the real progress of the world step finds each crossing.
TEST_F(Session, OnRabbithillTheProgressFindsEveryCrossing)
{
    const int laps = 2;
    lineup[0] = 1;
    start_session(lineup, 0, 0, 0, laps, 0);
    race_progress_install();
    ASSERT_TRUE(track_has_lap_timing());
    bike_record *player = rider_slots[0];
    ASSERT_NE(nullptr, player);
    const int N0 = track_state.first_lap_count, N = track_state.normal_lap_count;
    const int final_position = N0 + (laps - 1) * N - 1;
    // Jumps to the gate drop without simulating the wait. The first lap is timed from this tick.
    race_session.current_tick = race_session.gate_drop_tick;
    std::vector<int> move_ticks;
    for (int p = 0; p <= final_position; p++) {
        // Some ticks of riding between checkpoints, a different number each time.
        for (int wait = 0; wait < 40 + 7 * p; wait++)
            simulate_tick();
        int entry = timing_gate_sequence_entry(p);
        // An entry that ends a lap carries the tag on top of its checkpoint index. It is taken off
        // before the entry is used as an index.
        if (entry >= track_lap_entry_tag)
            entry -= track_lap_entry_tag;
        ASSERT_GE(entry, 0);
        ASSERT_LT(entry, track_state.checkpoint_count);
        const checkpoint *c = &track_state.checkpoints[entry];
        // Dividing by the length on the ground gives a step of exactly 1 past the checkpoint's
        // centre in its direction, so the move carries the bike across the line.
        float length = hypotf(c->direction[0], c->direction[2]);
        float x = c->centre[0] + c->direction[0] / length, z = c->centre[2] + c->direction[2] / length;
        // All bodies are stopped, so the speed gained while waiting does not carry the bike away
        // from where it is put.
        for (dBodyID body : player->bodies) {
            dBodySetLinearVel(body, 0, 0, 0);
            dBodySetAngularVel(body, 0, 0, 0);
        }
        const dReal *wheel = dBodyGetPosition(player->bodies[bike_front_wheel]);
        float ground = (float)terrain_height_at(track_state.terrain, x, z);
        // bike_move takes a distance and not a place, so the front wheel's position is subtracted:
        // the wheel ends up 2 above the ground at the target and the rest of the bike moves with
        // it.
        bike_move(player, x - (float)wheel[0], ground + 2.0f - (float)wheel[1], z - (float)wheel[2]);
        // Noted before the tick runs, because the crossing is stored with the tick at which the
        // step begins.
        move_ticks.push_back(race_session.current_tick);
        simulate_tick();
        ASSERT_EQ(p + 1, bike_gate_position(player)) << "crossing " << p << " found";
        EXPECT_EQ(move_ticks[p], bike_gate_tick(player, p)) << p;
        EXPECT_EQ(p >= N0 - 1 ? (p - N0 + 1) / N + 1 : 0, bike_lap_number(player)) << p;
    }
    const int lap_ends[] = {N0 - 1, N0 + N - 1};
    EXPECT_FLOAT_EQ((move_ticks[lap_ends[0]] - race_session.gate_drop_tick) / 128.0f, bike_lap_time(player, 1));
    EXPECT_FLOAT_EQ((move_ticks[lap_ends[1]] - move_ticks[lap_ends[0]]) / 128.0f, bike_lap_time(player, 2));
    // The test does not call bike_check_race_end: the world step has to notice the finish and make
    // the results final by itself.
    EXPECT_EQ(1, player->finished);
    ASSERT_EQ(1, race_session.results_final);
    std::string results = read_bytes(user_root + "results.txt");
    EXPECT_EQ(0u, results.find("Time=0.00|Laps=2|Track=rabbithill|Date="));

    standing_row before[rider_slot_count];
    memcpy(before, running_order, sizeof before);
    for (int t = 0; t < 64; t++)
        simulate_tick();
    update_standings();
    EXPECT_EQ(0, memcmp(before, running_order, sizeof before)) << "final until the next start";
    // Only a new start lifts the final state. It also gives the player a new list of crossings,
    // beginning at position 0.
    start_session(lineup, 0, 0, 0, laps, 0);
    EXPECT_EQ(0, race_session.results_final);
    EXPECT_EQ(0, bike_gate_position(rider_slots[0]));
    tick_links_default();
    tick_services_default();
}
