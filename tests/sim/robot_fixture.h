// Robots on the small timed track "tt" over flat ground: hand-made bike records with
// the frame, both wheels and the steering hinge in a world of their own, placed and set
// moving by the test, the race's crossing list services installed and the race clock
// at the test's tick.
#pragma once

#include "game/race_progress.h"
#include "lines_fixture.h"
#include "sim/bike_record.h"
#include "sim/tick_links.h"
#include "support/race_fixture.h"
#include "game/race_session.h"
#include "game/standings.h"
#include "world/terrain_fixture.h"

#include <math.h>
#include <memory>
#include <ode/ode.h>
#include <string.h>

struct hand_bike {
    bike_record record;
};

class RobotTrack : public LinesTrack {
protected:
    dWorldID world;
    terrain_field *field;
    std::vector<std::unique_ptr<hand_bike>> bikes;

    void SetUp() override
    {
        LinesTrack::SetUp();
        dInitODE2(0);
        world = dWorldCreate();
        // Flat ground at y 0 with grip 1 everywhere.
        field = make_test_field(7, 2.0f, nullptr);
        for (int t = 0; t < tile_type_max; t++)
            field->friction_value[t][0] = 1.0f;
        track_state.terrain = field;
        race_fixture_link();
        tick_services.update_standings = [] {};
        memset(rider_slots, 0, sizeof rider_slots);
        running_order_rows = 0;
        race_session = race_session_record();
        race_session.ready_tick = 640;
        race_session.gate_drop_tick = 1792;
        race_session.total_laps = 2;
    }
    void TearDown() override
    {
        for (auto &b : bikes) {
            growable_array_free(&b->record.gate_ticks);
            growable_array_free(&b->record.line_samples[0]);
            growable_array_free(&b->record.line_samples[1]);
            growable_array_free(&b->record.robot_path);
        }
        bikes.clear();
        memset(rider_slots, 0, sizeof rider_slots);
        running_order_rows = 0;
        race_fixture_unlink();
        track_state.terrain = nullptr;
        free_test_field(field);
        dWorldDestroy(world);
        dCloseODE();
        LinesTrack::TearDown();
    }
    // An upright bike at (x, 1, z) heading -z at rest, personality given, in the slot.
    bike_record *bike(int personality = 1, float x = 0, float z = 0, int slot = 0)
    {
        bikes.emplace_back(new hand_bike());
        bike_record *b = &bikes.back()->record;
        memset(b, 0, sizeof *b);
        for (int i : {(int)bike_frame, (int)bike_front_wheel, (int)bike_rear_wheel, (int)bike_steering})
            b->bodies[i] = dBodyCreate(world);
        b->joints[bike_steering_hinge] = dJointCreateHinge(world, 0);
        dJointAttach(b->joints[bike_steering_hinge], b->bodies[bike_steering], b->bodies[bike_frame]);
        dJointSetHingeAxis(b->joints[bike_steering_hinge], 0, 1, 0);
        growable_array_init(&b->gate_ticks, sizeof(int32_t));
        growable_array_init(&b->line_samples[0], sizeof(line_sample));
        growable_array_init(&b->line_samples[1], sizeof(line_sample));
        growable_array_init(&b->robot_path, sizeof(line_sample));
        b->robot_personality = personality;
        b->slot = slot;
        b->total_mass = 10;
        b->definition.gear_ratio[0] = 3;
        b->definition.gear_ratio[1] = 2;
        b->definition.shift_down_rpm = 5000;
        b->last_speed_limit_tick = -1000000;
        place(b, x, 1, z);
        rider_slots[slot] = b;
        return b;
    }
    // Moves the frame (the wheels 2 ft ahead and behind it, the steering with it) and
    // sets every body moving at speed along -z.
    static void place(bike_record *b, float x, float y, float z, float speed = 0)
    {
        dBodySetPosition(b->bodies[bike_frame], x, y, z);
        dBodySetPosition(b->bodies[bike_steering], x, y, z - 1.5f);
        dBodySetPosition(b->bodies[bike_front_wheel], x, y - 0.5f, z - 2);
        dBodySetPosition(b->bodies[bike_rear_wheel], x, y - 0.5f, z + 2);
        for (int i = 0; i < bike_body_count; i++)
            if (b->bodies[i])
                dBodySetLinearVel(b->bodies[i], 0, 0, -speed);
    }
    static void path(bike_record *b, const std::vector<line_sample> &samples)
    {
        b->robot_path.count = 0;
        for (const line_sample &s : samples)
            growable_array_append(&b->robot_path, &s);
    }
    // n samples from (x, z0) along -z, 10 ft apart, at the speed.
    static std::vector<line_sample> straight_path(float x, float z0, int n, float speed)
    {
        std::vector<line_sample> out;
        for (int i = 0; i < n; i++)
            out.push_back({x, 1, z0 - 10.0f * i, speed, 0});
        return out;
    }
    static int ticks(const bike_record *b, int i) { return bike_gate_tick(b, i); }
};
