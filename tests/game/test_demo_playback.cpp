// The generated race demo played through a whole session: its riders take their slots
// and ride the loop from their states, crossing the checkpoints; played twice it gives
// the same states every tick and the same results.
#include "demo_reader.h"
#include "game/demo_files.h"
#include "game/race_progress.h"
#include "game/race_session.h"
#include "game/state_history.h"
#include "game/standings.h"
#include "game/track_list.h"
#include "assets/model_cache.h"
#include "assets/texture_manager.h"
#include "core/console.h"
#include "core/rmd160.h"
#include "core/vfile.h"
#include "sim/bike_record.h"
#include "sim/packed_state.h"
#include "sim/robot_personality.h"
#include "sim/simulate_tick.h"
#include "support/gl_test.h"
#include "support/test_support.h"
#include "world/collision_shapes.h"
#include "world/erosion_messages.h"
#include "world/terrain_field.h"
#include "world/physics_world.h"
#include "world/track.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <regex>
#include <string>
#include <vector>

class DemoPlayback : public gl_window_test<64, 64> {
  protected:
    temp_folder user;
    std::string user_root = user.file("Varnak/");
    scoped_env xdg{"XDG_DATA_HOME", user.path.c_str()};
    scoped_env home{"VK_HOME", generated_data_dir().c_str()};
    int lineup[rider_slot_count] = {};

    void SetUp() override
    {
        file_system_shutdown();
        make_folders(user_root.c_str());
        console_clear();
        ASSERT_TRUE(physics_world_create());
        register_library_hooks();
        race_progress_install();
        race_session = race_session_record{0, 640, 0, 0, 0, 1000000, 0, 0, 0};
        ASSERT_GT(build_track_list(file_list()), 0);
        select_track("rabbithill");
    }
    void TearDown() override
    {
        end_session();
        demo_file_name = NULL;
        physics_world_destroy();
        free_track_and_demo_lists();
        purge_textures(1);
        purge_models(1);
        free_shape_cache();
        file_system_shutdown();
    }

    struct run {
        std::string digest;
        int positions[2];
        std::string results;
    };
    // The demo played from its start for the ticks: one digest of every rider's packed
    // state after every tick.
    run play(const char *name, int ticks)
    {
        demo_file_name = name;
        start_session(lineup, 1, 0, 0, 2, 0);
        rmd160_context digest;
        rmd160_init(&digest);
        for (int k = 0; k < ticks; k++) {
            simulate_tick();
            for (int slot = 0; slot < 2; slot++)
                if (rider_slots[slot]) {
                    packed_rider_state state;
                    pack_bike_state(rider_slots[slot], &state);
                    rmd160_update(&digest, state.bytes, sizeof state.bytes);
                }
        }
        rmd160_final(&digest);
        char hex[41];
        rmd160_to_hex(digest.digest, hex);
        run r = {hex, {-1, -1}, ""};
        for (int slot = 0; slot < 2; slot++)
            r.positions[slot] = rider_slots[slot] ? bike_gate_position(rider_slots[slot]) : -1;
        if (file_exists(user_root + "results.txt"))
            r.results = std::regex_replace(read_bytes(user_root + "results.txt"), std::regex("Date=[^|\n]*"), "Date=");
        return r;
    }
};

TEST_F(DemoPlayback, TheGeneratedRaceRidesTheLoopTheSameWayTwice)
{
    // The demo's last record is at tick 9632: by 10000 both riders have finished.
    run first = play("@demos/rabbithill.vkdemo", 10000);
    ASSERT_EQ(2, demo_playback.rider_count);
    ASSERT_TRUE(rider_slots[0] && rider_slots[1]);
    EXPECT_EQ(1, rider_slot_kind[0]);
    EXPECT_EQ(0, demo_rider_tables[0].slot);
    EXPECT_EQ(1, demo_rider_tables[1].slot);
    EXPECT_STREQ("Generated rider 1", rider_names[0]);
    EXPECT_EQ(10000, race_session.current_tick) << "the race tick starts at the first state record, 0";
    EXPECT_GE(first.positions[0], 3) << "checkpoints crossed from the states";
    EXPECT_GE(first.positions[1], 3);
    EXPECT_TRUE(console_has("Generated race: two laps of rabbithill"));
    EXPECT_NE(std::string::npos, first.results.find("\n  22 | vz250f(2017) |    2 |")) << "both riders finished: results";
    run second = play("@demos/rabbithill.vkdemo", 10000);
    EXPECT_EQ(first.digest, second.digest);
    EXPECT_EQ(first.positions[0], second.positions[0]);
    EXPECT_EQ(first.results, second.results);
}

// The generated erode message digs the ground at its points once, and the queue holds
// nothing of it afterwards.
TEST_F(DemoPlayback, TheGeneratedErodeMessageDigsTheGroundOnce)
{
    demo_file_name = "@demos/rabbithill.vkdemo";
    start_session(lineup, 1, 0, 0, 2, 0);
    ASSERT_TRUE(track_state.terrain);
    const float x = 512.0f, z = 512.0f;
    double before = 0;
    for (int k = 0; k < 8; k++)
        before += terrain_height_at(track_state.terrain, x + 0.5f * k, z);
    for (int k = 0; k < 2400; k++)
        simulate_tick();
    EXPECT_GT(demo_playback.applied_erosion_position, 0) << "the erode message was handed to the queue";
    double after = 0;
    for (int k = 0; k < 8; k++)
        after += terrain_height_at(track_state.terrain, x + 0.5f * k, z);
    EXPECT_NE(before, after) << "the ground changed where the message's points are";
    EXPECT_EQ(0, erode_queue.count) << "every point applied, none queued twice";
}

TEST_F(DemoPlayback, FixedFrameDemosAndAMissingOneStartTheirSession)
{
    for (const char *name : {"@demos/rabbithill-v5.vkdemo", "@demos/rabbithill-v4.vkdemo"}) {
        run r = play(name, 200);
        EXPECT_EQ(1, demo_playback.rider_count) << name;
        ASSERT_TRUE(rider_slots[0]) << name;
        EXPECT_GT(dBodyGetPosition(rider_slots[0]->bodies[bike_frame])[1], 0) << name;
        EXPECT_FALSE(r.digest.empty());
    }
    console_clear();
    play("@demos/none.vkdemo", 10);
    EXPECT_TRUE(console_has("Can't play demo '@demos/none.vkdemo'"));
}

TEST_F(DemoPlayback, ARiderOfAModelTheCatalogueLacksRidesAFallbackBike)
{
    std::string demos = user_root + "demos/";
    make_folders(demos.c_str());
    std::string demo = read_bytes(generated_data_dir() + "/demos/rabbithill-v5.vkdemo");
    size_t model = demo.find("vz250f(2017)");
    ASSERT_NE(std::string::npos, model);
    write_bytes(demos + "odd.vkdemo", demo.replace(model, 12, "nosuchbike"));
    file_system_shutdown();
    play("@demos/odd.vkdemo", 50);
    ASSERT_TRUE(rider_slots[0]);
    EXPECT_TRUE(console_has("bike info for 'nosuchbike' not found"));
}

TEST_F(DemoPlayback, ARecordedRaceReplaysWithTheSameCrossingsAndOrder)
{
    lineup[0] = lineup[1] = 2;
    start_session(lineup, 0, 1, 0, 1, 0);
    ASSERT_TRUE(rider_slots[0] && rider_slots[1] && demo_recording.file);
    auto crossed = [](int slot) { return rider_slots[slot] ? bike_gate_position(rider_slots[slot]) : 0; };
    int ticks = 0;
    while ((crossed(0) < 4 || crossed(1) < 4) && ticks < 20000) {
        simulate_tick();
        ticks++;
    }
    std::vector<int> live[2];
    for (int slot = 0; slot < 2; slot++)
        for (int p = 0; p < 4; p++)
            live[slot].push_back(bike_gate_tick(rider_slots[slot], p));
    ASSERT_EQ(0, std::count(live[0].begin(), live[0].end(), -1) + std::count(live[1].begin(), live[1].end(), -1))
        << "both robots rode four checkpoints in " << ticks << " ticks";
    int live_leader = running_order[0].slot;

    int none[rider_slot_count] = {};
    demo_file_name = NULL;
    start_session(none, 1, 0, 0, 1, 0);
    ASSERT_TRUE(demo_playback.file);
    ASSERT_EQ(2, demo_playback.rider_count);
    // The last states before the new start were never written: the replay runs past them.
    for (int k = 0; k < ticks + 64; k++)
        simulate_tick();
    for (int slot = 0; slot < 2; slot++) {
        ASSERT_TRUE(rider_slots[slot]);
        EXPECT_EQ(1, rider_slot_kind[slot]);
        for (int p = 0; p < 4; p++)
            EXPECT_NEAR(live[slot][p], bike_gate_tick(rider_slots[slot], p), 1) << "slot " << slot << " crossing " << p;
    }
    EXPECT_EQ(live_leader, running_order[0].slot);
}


// A time trial through the world step: a robot rides the player's bike round the loop.
// The first lap line starts the recording of "lastlap.vkdemo", the second writes it,
// copies it over "fastlap.vkdemo" (none yet, or a slower ghost: one that never rides) and
// restarts the ghost from it at once, at the lap start, while the race tick runs on.
TEST_F(DemoPlayback, TheGhostRestartsFromTheLapJustRidden)
{
    struct {
        const char *name;
        bool standing_ghost;  // a fastest lap whose rider never rides
    } cases[] = {{"no fastest lap yet", false}, {"a ghost that never rides", true}};
    for (const auto &c : cases) {
        std::string track = user_root + "rabbithill/";
        make_folders(track.c_str());
        remove((track + "fastlap.vkdemo").c_str());
        remove((track + "lastlap.vkdemo").c_str());
        if (c.standing_ghost) {
            // One state record: the ghost stands where that state puts it and never rides.
            std::string entry = std::string(1, '\0') + std::string("\0\226\0\0", 4) + std::string(39, '\100');
            write_bytes(track + "fastlap.vkdemo", "VK06 1 0 1000 1792\nrabbithill\nvz250f(2017)||||\n7\nStill\n\n" +
                                                      std::string("\54\0\0\0\0\226\0\0\1", 9) + entry);
        }
        start_session(NULL, 0, 1, 0, 1000, 2);
        ASSERT_TRUE(race_session.single_rider) << c.name;
        bike_record *rider = rider_slots[0];
        ASSERT_TRUE(rider) << c.name;
        rider_slot_kind[0] = 2;  // the robot's hands on the player's bike
        bike_set_personality(rider, "otter");

        std::map<int, std::string> ridden;  // the rider's packed state after each fourth tick
        int restarts[2] = {0, 0}, crossings = 0, lap = bike_lap_number(rider), last_gate = bike_gate_position(rider);
        for (int k = 0; k < 40000 && crossings < 2; k++) {
            int before = race_session.current_tick;
            simulate_tick();
            ASSERT_EQ(before + 1, race_session.current_tick) << c.name << ": the race tick is never moved";
            if (race_session.current_tick % 4 == 0) {
                packed_rider_state state;
                pack_bike_state(rider, &state);
                ridden[race_session.current_tick] = std::string((const char *)state.bytes, 39);
            }
            // The restart sets the rider back to the lap's start within the tick.
            int gate = bike_gate_position(rider);
            if (bike_lap_number(rider) != lap || gate < last_gate) {
                lap = bike_lap_number(rider);
                restarts[crossings++] = race_session.current_tick;
                if (crossings == 1) {
                    EXPECT_TRUE(rider_slots[1]) << c.name << ": a ghost at once, from the old file or the start's";
                }
            }
            last_gate = gate;
        }
        ASSERT_EQ(2, crossings) << c.name << ": two lap lines within the tick cap";
        EXPECT_GT(time_trial_last_lap, 0) << c.name;
        EXPECT_EQ(time_trial_last_lap, time_trial_best_lap) << c.name;

        std::string lastlap = read_bytes(track + "lastlap.vkdemo");
        EXPECT_EQ(lastlap, read_bytes(track + "fastlap.vkdemo")) << c.name << ": the lap just ridden is the fastest";
        EXPECT_FALSE(file_exists(track + "fastlap.vkdemo.part")) << c.name;
        std::vector<demo_state_entry> states = demo_state_entries(lastlap, 1);
        ASSERT_GT(states.size(), 100u) << c.name;
        EXPECT_EQ(restarts[0], states.front().tick) << c.name << ": the lap starts at the first lap line";
        EXPECT_EQ(restarts[1], states.back().tick) << c.name << ": and ends at the second";
        int mismatched = 0;
        for (const demo_state_entry &s : states)
            if (s.tick % 4 == 0 && s.tick != restarts[0] && s.tick != restarts[1])
                mismatched += ridden.count(s.tick) == 0 || ridden[s.tick] != s.state;
        EXPECT_EQ(0, mismatched) << c.name << ": every state in the file is the rider's at its tick";

        // The new ghost takes over at once: the next tick reads the lap's states shifted to
        // now over whatever the old ghost had read ahead, and the tick after poses its bike
        // at the lap start.
        ASSERT_TRUE(rider_slots[1]) << c.name;
        EXPECT_EQ(1, rider_slot_kind[1]) << c.name;
        EXPECT_FALSE(rider_slots[2]) << c.name << ": one ghost rider";
        simulate_tick();
        simulate_tick();
        // The first record read, in the tick after the restart, sets the shift.
        int shift = restarts[1] + 1 - states.front().tick;
        std::map<int, std::string> ghost;
        for (int n = 0, i = history_head(1); n < history_entries && history_entry_tick(1, i) != -1; n++) {
            ghost[history_entry_tick(1, i)] = std::string((const char *)history_entry_state(1, i), 39);
            i = (i + history_entries - 1) % history_entries;
        }
        ASSERT_FALSE(ghost.empty()) << c.name;
        size_t from_the_lap = 0;
        for (const demo_state_entry &s : states)
            if (ghost.count(s.tick + shift)) {
                EXPECT_EQ(s.state, ghost[s.tick + shift]) << c.name << ": the state of tick " << s.tick;
                from_the_lap++;
            }
        EXPECT_EQ(from_the_lap, (size_t)std::count_if(ghost.begin(), ghost.end(), [&](const auto &e) {
                                    return e.first >= restarts[1] + 1;
                                })) << c.name << ": from the lap start on, only the lap's states";
        EXPECT_GE(from_the_lap, 10u) << c.name << ": half a second read ahead";
        packed_rider_state start;
        memcpy(start.bytes, states.front().state.data(), 39);
        double at[3], q[4];
        packed_state_frame(&start, at, q);
        const dReal *now = dBodyGetPosition(rider_slots[1]->bodies[bike_frame]);
        EXPECT_LT(std::hypot(now[0] - at[0], now[2] - at[2]), 2.0) << c.name << ": the ghost is at the lap start";
        end_session();
    }
}
