// The generated race demo played through a whole session: its riders take their slots
// and ride the loop from their states, crossing the checkpoints; played twice it gives
// the same states every tick and the same results.
#include "game/demo_files.h"
#include "game/race_progress.h"
#include "game/race_session.h"
#include "game/standings.h"
#include "game/track_list.h"
#include "assets/model_cache.h"
#include "assets/texture_manager.h"
#include "core/console.h"
#include "core/rmd160.h"
#include "core/vfile.h"
#include "sim/bike_record.h"
#include "sim/packed_state.h"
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
#include <regex>
#include <string>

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
    run first = play("@demos/rabbithill.vkdemo", 4000);
    ASSERT_EQ(2, demo_playback.rider_count);
    ASSERT_TRUE(rider_slots[0] && rider_slots[1]);
    EXPECT_EQ(1, rider_slot_kind[0]);
    EXPECT_EQ(0, demo_rider_tables[0].slot);
    EXPECT_EQ(1, demo_rider_tables[1].slot);
    EXPECT_STREQ("Generated rider 1", rider_names[0]);
    EXPECT_EQ(4000, race_session.current_tick) << "the race tick starts at the first state record, 0";
    EXPECT_GE(first.positions[0], 3) << "checkpoints crossed from the states";
    EXPECT_GE(first.positions[1], 3);
    EXPECT_TRUE(console_has("Generated race: two laps of rabbithill"));
    run second = play("@demos/rabbithill.vkdemo", 4000);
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
