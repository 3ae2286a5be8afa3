// Robots racing two laps of the default track on its expert lines through the whole
// simulation tick, no frame drawn: every robot holds at the gate until its launch, rides
// through every checkpoint of both laps in order, finishes, and picks no line afterwards;
// the lines it rode are credited in the per-user copy of the lines file, and a race run
// again from the same seed crosses its gates on the same ticks.
#include "assets/model_cache.h"
#include "assets/texture_manager.h"
#include "core/vfile.h"
#include "sim/bike_record.h"
#include "sim/racing_lines.h"
#include "sim/robot_driver.h"
#include "sim/robot_personality.h"
#include "sim/simulate_tick.h"
#include "support/gl_test.h"
#include "support/race_fixture.h"
#include "support/test_support.h"
#include "world/collision_shapes.h"
#include "world/physics_world.h"
#include "game/race_session.h"
#include "game/standings.h"
#include "world/timing_gates.h"
#include "world/track.h"
#include "world/track_loader.h"
#include "world/track_objects.h"

#include <gtest/gtest.h>
#include <math.h>
#include <string>
#include <vector>

namespace {

const race_fixture_robot robots[] = {{1, "otter"}, {3, "falcon"}, {4, "badger"}, {6, "otter"}};
const int robot_count = 4, drop_tick = 1792, laps = 2;

struct race_record {
    std::vector<std::vector<int32_t>> crossings;  // per robot
    std::vector<float> start_timers;              // at the drop
    std::vector<int> lines_after_finish;          // intervals picked after finishing
    double max_grid_move = 0;                     // ft, before the drop
    bool finite = true;
};

class RobotRace : public gl_window_test<64, 64> {
protected:
    temp_folder user;
    scoped_env xdg{"XDG_DATA_HOME", user.path.c_str()};
    scoped_env home{"VK_HOME", generated_data_dir().c_str()};

    void SetUp() override
    {
        file_system_shutdown();
        ASSERT_TRUE(physics_world_create());
    }
    void TearDown() override
    {
        line_learning = 0;
        physics_world_destroy();
        purge_textures(1);
        purge_models(1);
        free_shape_cache();
        file_system_shutdown();
    }

    // The path point at fractional index u.
    static void path_point(const bike_record *b, float u, float out[3], float *speed)
    {
        int n = b->robot_path.count;
        int i = (int)floorf(u);
        float f = u - (float)i;
        const line_sample *s = (const line_sample *)b->robot_path.data;
        const line_sample &p = s[i < 0 ? 0 : i >= n ? n - 1 : i], &q = s[i + 1 < 0 ? 0 : i + 1 >= n ? n - 1 : i + 1];
        out[0] = p.x + (q.x - p.x) * f;
        out[1] = p.y + (q.y - p.y) * f;
        out[2] = p.z + (q.z - p.z) * f;
        *speed = fabsf(p.speed) + (fabsf(q.speed) - fabsf(p.speed)) * f;
    }
    // The times tested over every line of the expert file the race would read.
    static int times_tested_in_file()
    {
        track_objects_create_tables();
        track_set_folder("rabbithill");
        read_timing_gates("@rabbithill/timing_gates");
        read_racing_lines(2);
        int n = 0;
        for (int g = 0; g < lines_segment_count(); g++)
            for (int k = 0; k < line_slots_per_segment; k++)
                n += lines_segment_slots(g)[k].times_tested;
        timing_gates_free();
        track_objects_free_tables();
        track_set_folder(NULL);
        return n;
    }

    // Runs the race until every robot has finished and ridden on for 10 s, or until
    // end_tick; the bikes stay made until race_fixture_stop.
    race_record run(uint32_t seed, int end_tick)
    {
        race_record out;
        EXPECT_EQ(1, race_fixture_start(robots, robot_count, 2, laps, drop_tick, seed));
        std::vector<bike_record *> bikes;
        std::vector<std::vector<double>> grid;
        std::vector<int> finish_interval(robot_count, -1);
        for (const auto &r : robots) {
            bikes.push_back(rider_slots[r.slot]);
            const dReal *p = dBodyGetPosition(rider_slots[r.slot]->bodies[bike_frame]);
            grid.push_back({p[0], p[1], p[2]});
        }
        int all_finished_tick = -1;
        while (race_session.current_tick < end_tick &&
               (all_finished_tick < 0 || race_session.current_tick < all_finished_tick + 10 * 128)) {
            int tick = race_session.current_tick;
            simulate_tick();
            bool all = true;
            for (int i = 0; i < robot_count; i++) {
                bike_record *b = bikes[i];
                for (int k = 0; k < bike_body_count; k++) {
                    const dReal *p = dBodyGetPosition(b->bodies[k]), *v = dBodyGetLinearVel(b->bodies[k]);
                    for (int j = 0; j < 3; j++)
                        out.finite = out.finite && std::isfinite(p[j]) && std::isfinite(v[j]);
                }
                const dReal *p = dBodyGetPosition(b->bodies[bike_frame]);
                if (tick < drop_tick)
                    out.max_grid_move = fmax(out.max_grid_move,
                                             sqrt((p[0] - grid[i][0]) * (p[0] - grid[i][0]) +
                                                  (p[1] - grid[i][1]) * (p[1] - grid[i][1]) +
                                                  (p[2] - grid[i][2]) * (p[2] - grid[i][2])));
                if (b->finished && finish_interval[i] < 0)
                    finish_interval[i] = b->next_line_interval;
                all = all && b->finished;
            }
            if (all && all_finished_tick < 0)
                all_finished_tick = tick;
            if (tick == drop_tick - 1)
                for (bike_record *b : bikes)
                    out.start_timers.push_back(b->start_timer);
        }
        for (int i = 0; i < robot_count; i++) {
            std::vector<int32_t> c;
            for (int k = 0; k < bikes[i]->gate_ticks.count; k++)
                c.push_back(*(int32_t *)growable_array_at(&bikes[i]->gate_ticks, k));
            out.crossings.push_back(c);
            out.lines_after_finish.push_back(finish_interval[i] < 0 ? -1
                                                                    : bikes[i]->next_line_interval - finish_interval[i]);
        }
        return out;
    }
};

TEST_F(RobotRace, TwoLapsOnTheExpertLinesCreditTheLinesRidden)
{
    std::string data_file = generated_data_dir() + "/rabbithill/lines_expert";
    std::string before = read_bytes(data_file);
    int shipped = times_tested_in_file();
    line_learning = 1;
    race_record a = run(7, drop_tick + 180 * 128);
    int first_lap = track_state.first_lap_count, normal_lap = track_state.normal_lap_count;
    int entries = first_lap + normal_lap * (laps - 1);
    int tested = 0;
    for (int g = 0; g < lines_segment_count(); g++)
        for (int k = 0; k < line_slots_per_segment; k++)
            tested += lines_segment_slots(g)[k].times_tested;
    race_fixture_stop();

    EXPECT_TRUE(a.finite);
    EXPECT_LT(a.max_grid_move, 3.0);
    const int personality[] = {1, 2, 3, 1};
    for (int i = 0; i < robot_count; i++) {
        SCOPED_TRACE(robots[i].slot);
        const robot_personality *p = &robot_personalities[personality[i]];
        EXPECT_GE(a.start_timers[i], (float)(drop_tick / 128.0 + p->reaction_min));
        EXPECT_LT(a.start_timers[i], (float)(drop_tick / 128.0 + p->reaction_max));
        // Every entry of both laps crossed, in order, and then no more.
        ASSERT_EQ((size_t)entries, a.crossings[i].size());
        for (int k = 0; k < entries; k++)
            EXPECT_GT(a.crossings[i][k], k == 0 ? drop_tick : a.crossings[i][k - 1]) << k;
        EXPECT_EQ(0, a.lines_after_finish[i]);
        // Each lap within 80 s of race time.
        int lap1_end = a.crossings[i][first_lap - 1], lap2_end = a.crossings[i][first_lap - 1 + normal_lap];
        EXPECT_LT(lap1_end - drop_tick, 80 * 128);
        EXPECT_LT(lap2_end - lap1_end, 80 * 128);
    }

    // The lines the robots rode were credited, in the per-user copy only.
    EXPECT_EQ(before, read_bytes(data_file));
    EXPECT_GT(tested, shipped);
    EXPECT_EQ(tested, times_tested_in_file());
    EXPECT_TRUE(file_exists(user.file("Varnak/rabbithill/lines_expert")));
}

TEST_F(RobotRace, SameSeedSameCrossings)
{
    race_record a = run(11, drop_tick + 25 * 128);
    race_fixture_stop();
    race_record b = run(11, drop_tick + 25 * 128);
    race_fixture_stop();
    EXPECT_GE(a.crossings[0].size(), 2u);
    EXPECT_EQ(a.crossings, b.crossings);
}

}  // namespace
