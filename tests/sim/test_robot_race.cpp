// Robots racing two laps of the default track on its expert lines, carried along the
// paths they choose at the speeds those paths ask (their bodies placed on the path each
// tick, no physics step): every robot holds at the gate until its launch, keeps a path
// that leads through every checkpoint of both laps in order, finishes, and picks no line
// afterwards; a learning race credits the lines the robots rode in the per-user copy.
#include "assets/model_cache.h"
#include "assets/texture_manager.h"
#include "core/vfile.h"
#include "sim/bike_record.h"
#include "sim/racing_lines.h"
#include "sim/robot_control.h"
#include "sim/robot_driver.h"
#include "sim/robot_personality.h"
#include "support/gl_test.h"
#include "support/race_fixture.h"
#include "support/test_support.h"
#include "world/collision_shapes.h"
#include "world/physics_world.h"
#include "game/race_session.h"
#include "game/standings.h"
#include "world/terrain_field.h"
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
    // Where a carried bike is on its path: a fractional index, and a copy of the sample
    // before it, by which the index is found again when a new line drops samples from the
    // path's front.
    struct carried {
        float u = 0;
        line_sample anchor;
    };
    static void remember(const bike_record *b, carried *c)
    {
        int i = (int)c->u;
        if (i < b->robot_path.count)
            c->anchor = ((const line_sample *)b->robot_path.data)[i];
    }
    static void find_again(const bike_record *b, carried *c)
    {
        const line_sample *s = (const line_sample *)b->robot_path.data;
        int i = (int)c->u;
        if (b->robot_path.count == 0) {
            c->u = 0;
            return;
        }
        for (int j = i < b->robot_path.count ? i : b->robot_path.count - 1; j >= 0; j--)
            if (memcmp(&s[j], &c->anchor, sizeof c->anchor) == 0) {
                c->u -= (float)(i - j);
                return;
            }
    }
    // Carries the bike one tick along its path at the path's speed: its frame placed on
    // the path facing along it, the wheels 2.5 ft before and behind.
    static void carry(bike_record *b, carried *c)
    {
        if (b->robot_path.count < 2)
            return;
        float here[3], next[3], speed, unused;
        path_point(b, c->u, here, &speed);
        path_point(b, (float)(int)c->u + 1, next, &unused);
        float previous[3];
        path_point(b, (float)(int)c->u, previous, &unused);
        float d[3] = {next[0] - previous[0], next[1] - previous[1], next[2] - previous[2]};
        float step = sqrtf(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        if (step < 1e-3f) {
            c->u = (float)(int)c->u + 1;
            return;
        }
        c->u += fmaxf(speed, 10.0f) / 128 / step;
        float at[3];
        path_point(b, c->u, at, &unused);
        float fx = d[0] / step, fy = d[1] / step, fz = d[2] / step;
        dMatrix3 r;
        dRFromAxisAndAngle(r, 0, 1, 0, atan2f(-fx, -fz));
        for (int i = 0; i < bike_body_count; i++) {
            dBodySetRotation(b->bodies[i], r);
            dBodySetPosition(b->bodies[i], at[0], at[1], at[2]);
            dBodySetLinearVel(b->bodies[i], fx * speed, fy * speed, fz * speed);
        }
        dBodySetPosition(b->bodies[bike_front_wheel], at[0] + 2.5f * fx, at[1] - 0.5f, at[2] + 2.5f * fz);
        dBodySetPosition(b->bodies[bike_rear_wheel], at[0] - 2.5f * fx, at[1] - 0.5f, at[2] - 2.5f * fz);
        b->front_contact.depth = b->rear_contact.depth = 0.1f;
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

    race_record run(uint32_t seed, int end_tick)
    {
        race_record out;
        EXPECT_EQ(1, race_fixture_start(robots, robot_count, 2, laps, drop_tick, seed));
        std::vector<bike_record *> bikes;
        std::vector<std::vector<float>> grid;
        std::vector<int> finish_interval(robot_count, -1);
        std::vector<carried> carriers(robot_count);
        for (const auto &r : robots) {
            bikes.push_back(rider_slots[r.slot]);
            const dReal *p = dBodyGetPosition(rider_slots[r.slot]->bodies[bike_frame]);
            grid.push_back({(float)p[0], (float)p[1], (float)p[2]});
        }
        for (int tick = 0; tick < end_tick; tick++) {
            race_session.current_tick = tick;
            for (int i = 0; i < robot_count; i++) {
                bike_record *b = bikes[i];
                remember(b, &carriers[i]);
                robot_drive(b);
                find_again(b, &carriers[i]);
                if (tick >= drop_tick && tick * (1.0 / 128) >= b->start_timer)
                    carry(b, &carriers[i]);
                bike_progress_tick(b);
                const dReal *p = dBodyGetPosition(b->bodies[bike_frame]);
                out.finite = out.finite && std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]) &&
                             std::isfinite(b->throttle) && std::isfinite(b->steer);
                if (tick < drop_tick)
                    out.max_grid_move = fmax(out.max_grid_move, hypot(hypot(p[0] - grid[i][0], p[1] - grid[i][1]),
                                                                        p[2] - grid[i][2]));
                if (b->finished && finish_interval[i] < 0)
                    finish_interval[i] = b->next_line_interval;
            }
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

TEST_F(RobotRace, TwoLapsOnTheExpertLines)
{
    const int end_tick = drop_tick + 120 * 128;
    race_record a = run(7, end_tick);
    int first_lap = track_state.first_lap_count, normal_lap = track_state.normal_lap_count;
    int entries = first_lap + normal_lap * (laps - 1);
    race_fixture_stop();

    EXPECT_TRUE(a.finite);
    EXPECT_LT(a.max_grid_move, 3.0);
    for (int i = 0; i < robot_count; i++) {
        SCOPED_TRACE(robots[i].slot);
        const robot_personality *p = &robot_personalities[i == 2 ? 3 : i == 1 ? 2 : 1];
        EXPECT_GE(a.start_timers[i], (float)(drop_tick / 128.0 + p->reaction_min));
        EXPECT_LT(a.start_timers[i], (float)(drop_tick / 128.0 + p->reaction_max));
        // Every entry of both laps crossed, in order, and then no more.
        ASSERT_EQ((size_t)entries, a.crossings[i].size());
        for (int k = 0; k < entries; k++) {
            EXPECT_GT(a.crossings[i][k], k == 0 ? drop_tick : a.crossings[i][k - 1]) << k;
        }
        EXPECT_EQ(0, a.lines_after_finish[i]);
        // Each lap within 80 s of race time.
        int lap1_end = a.crossings[i][first_lap - 1], lap2_end = a.crossings[i][first_lap - 1 + normal_lap];
        EXPECT_LT(lap1_end - drop_tick, 80 * 128);
        EXPECT_LT(lap2_end - lap1_end, 80 * 128);
    }

    race_record b = run(7, end_tick);
    race_fixture_stop();
    EXPECT_EQ(a.crossings, b.crossings);
}

TEST_F(RobotRace, LearningCreditsTheRiddenLinesInThePerUserCopy)
{
    std::string data_file = generated_data_dir() + "/rabbithill/lines_expert";
    std::string before = read_bytes(data_file);
    int shipped = times_tested_in_file();
    line_learning = 1;
    run(3, drop_tick + 120 * 128);
    // What the robots rode, by line id, before the teardown writes it.
    int tested = 0;
    for (int g = 0; g < lines_segment_count(); g++)
        for (int k = 0; k < line_slots_per_segment; k++)
            tested += lines_segment_slots(g)[k].times_tested;
    race_fixture_stop();
    EXPECT_EQ(before, read_bytes(data_file));

    // The per-user copy, read back, holds those credits.
    EXPECT_GT(tested, shipped);
    EXPECT_EQ(tested, times_tested_in_file());
    EXPECT_TRUE(file_exists(user.file("Varnak/rabbithill/lines_expert")));
}

// The start gate before the drop stands tilted up 3 pi / 16 about its hinge in front of
// row 0, clear of the bike the grid put there; dropped (its placed pose) it lies flat, so
// the riders roll over it.
TEST_F(RobotRace, StartGateStandsBeforeTheDropAndLiesFlatAfter)
{
    ASSERT_EQ(1, race_fixture_start(robots, robot_count, 2, laps, drop_tick, 1));
    const float theta = 0.5890486225f, c = cosf(theta), s = sinf(theta);
    for (const auto &r : robots) {
        SCOPED_TRACE(r.slot);
        const bike_record *b = rider_slots[r.slot];
        const statue *gate = track_statue(track_state.start_gate_statues[r.slot % track_state.start_gate_count]);
        ASSERT_TRUE(gate && gate->shape);
        const collision_shape *shape = gate->shape->base_shape ? gate->shape->base_shape : gate->shape;
        float h = track_state.start_gate_headings[r.slot % track_state.start_gate_count];
        float fx = -sinf(h), fz = -cosf(h);  // the riders' way
        const dReal *wheel = dBodyGetPosition(b->bodies[bike_front_wheel]);
        float wheel_reach = b->front_contact.wheel_radius + b->front_contact.tyre_radius;
        float highest_raised = -1e9f, highest_dropped = -1e9f, nearest_gap = 1e9f;
        for (int i = 0; i < shape->sphere_count; i++) {
            const shape_sphere *sp = &shape->spheres[i];
            for (int raised = 0; raised < 2; raised++) {
                float local[3] = {sp->centre[0], sp->centre[1], sp->centre[2]};
                if (raised) {
                    float y = c * local[1] + s * local[2], z = -s * local[1] + c * local[2];
                    local[1] = y, local[2] = z;
                }
                const float *o = gate->orientation;
                float w[3];
                for (int k = 0; k < 3; k++)
                    w[k] = o[3 * k] * local[0] + o[3 * k + 1] * local[1] + o[3 * k + 2] * local[2];
                float x = gate->x + w[0], y = gate->y + w[1], z = gate->z + w[2];
                float top = y + sp->radius - terrain_height_at(track_state.terrain, x, z);
                if (raised) {
                    highest_raised = fmaxf(highest_raised, top);
                    float ahead = (x - (float)wheel[0]) * fx + (z - (float)wheel[2]) * fz;
                    nearest_gap = fminf(nearest_gap, ahead - sp->radius - wheel_reach);
                } else {
                    highest_dropped = fmaxf(highest_dropped, top);
                }
            }
        }
        EXPECT_LT(highest_dropped, 0.4f);
        EXPECT_GT(highest_raised, 1.0f);
        EXPECT_GT(nearest_gap, 0.5f);
        EXPECT_LT(nearest_gap, 3.0f);
    }
    race_fixture_stop();
}

}  // namespace
