// The simulation tick on the generated default track: the start gate holding row 0 until
// the drop and lying flat after it, and a full field of 160 bikes riding with random
// controls.
#include "tick_fixture.h"

#include "grid_fixture.h"
#include "ride_fixture.h"
#include "sim/bike_control.h"
#include "world/scene_render.h"
#include "world/track_loader.h"

#include <math.h>
#include <random>

class TickOnRabbitHill : public TickWorld {
  protected:
    void SetUp() override
    {
        TickWorld::SetUp();
        ASSERT_TRUE(load_rabbit_hill());
    }
    // A field on the start grid: the local rider in slot 0, robots behind.
    void grid_field(int count)
    {
        for (int slot = 0; slot < count; slot++)
            ASSERT_EQ(1, place_on_start_grid(put(slot, slot == 0 ? 0 : 2), slot));
    }
    // New random controls for the field, as riders' hands would change them.
    void random_controls(std::mt19937 &random, int count)
    {
        std::uniform_real_distribution<float> unit(0, 1);
        for (int slot = 0; slot < count; slot++) {
            bike_record *bike = slots[slot];
            bike_set_throttle(bike, unit(random));
            bike_set_clutch(bike, 1);
            bike_set_steer(bike, 2 * unit(random) - 1);
            bike_set_front_brake(bike, unit(random) < 0.2f ? unit(random) : 0);
            bike_set_rear_brake(bike, unit(random) < 0.2f ? unit(random) : 0);
            bike_set_lean(bike, 2 * unit(random) - 1);
            bike_set_dab(bike, unit(random) < 0.1f ? 1 : 0);
        }
    }
    static float distance(const dReal *a, const float b[3])
    {
        float dx = (float)a[0] - b[0], dz = (float)a[2] - b[2];
        return sqrtf(dx * dx + dz * dz);
    }
};

TEST_F(TickOnRabbitHill, TheRaisedGateHoldsRowZeroAndTheFallenGateIsRiddenOver)
{
    const struct {
        const char *name;
        bool gate;
    } cases[] = {{"with its gate", true}, {"without a gate", false}};
    for (const auto &c : cases) {
        shape_instance *shape = track_statue(track_state.start_gate_statues[0])->shape;
        if (!c.gate)
            track_statue(track_state.start_gate_statues[0])->shape = NULL;
        tick = 0;
        drop = 384;
        const float throttle = 0.5f;  // part throttle
        start_gates_raise();
        bike_record *bike = put(0, 0);
        apply_configured_setup(bike, 1);
        ASSERT_EQ(1, place_on_start_grid(bike, 0));
        const dReal *p = dBodyGetPosition(bike->bodies[bike_frame]);
        float start[3] = {(float)p[0], (float)p[1], (float)p[2]};
        const dReal *r = dBodyGetRotation(bike->bodies[bike_frame]);
        float forward[2] = {-(float)r[2], -(float)r[10]};  // the frame's -z axis, level
        while (tick < drop) {
            bike_set_throttle(bike, throttle);
            bike_set_clutch(bike, 1);
            simulate_tick();
        }
        if (c.gate)
            EXPECT_LT(distance(p, start), 3.0f) << c.name;
        else
            EXPECT_GT(distance(p, start), 3.0f) << c.name << ": the gate is what holds the bike";
        // A bike pressed against a gate holds it up, so at the drop the rider lets the bike
        // roll back off it (clutch in, no dab) until the gate is down, then rides on.
        while (tick < drop + 768) {
            int easing = tick < drop + 160;
            bike_set_throttle(bike, easing ? 0 : throttle);
            bike_set_clutch(bike, easing ? 0 : 1);
            bike_set_dab(bike, 0);
            bike_set_back_up(bike, easing ? 1 : 0);
            simulate_tick();
        }
        EXPECT_EQ(0, start_gate_fall[0]);
        // The front wheel has passed the gate's hinge, the far end of the fallen plate.
        const statue *gate = track_statue(track_state.start_gate_statues[0]);
        const dReal *front = dBodyGetPosition(bike->bodies[bike_front_wheel]);
        float across = (float)((front[0] - gate->x) * forward[0] + (front[2] - gate->z) * forward[1]);
        EXPECT_GT(across, 2.0f) << c.name;
        EXPECT_EQ(0, bike->crash_count) << c.name;
        EXPECT_GT(p[1], start[1] - 3) << c.name;
        track_statue(track_state.start_gate_statues[0])->shape = shape;
        destroy_bike(bike);
        slots[0] = NULL;
    }
}

static bool body_finite(dBodyID body)
{
    const dReal *values[] = {dBodyGetPosition(body), dBodyGetLinearVel(body), dBodyGetAngularVel(body)};
    for (const dReal *v : values)
        for (int i = 0; i < 3; i++)
            if (!std::isfinite(v[i]))
                return false;
    const dReal *q = dBodyGetQuaternion(body);
    for (int i = 0; i < 4; i++)
        if (!std::isfinite(q[i]))
            return false;
    return true;
}

TEST_F(TickOnRabbitHill, AFullFieldWithRandomControlsStaysFinite)
{
    grid_field(tick_rider_slots);
    drop = 128;
    std::mt19937 random(20261219);
    // 5 s of race time, the start's pile-up included: the world step of a crashing field
    // costs most of the time, and 20 s would make this one test take most of a minute.
    const int ticks = 5 * 128;
    for (int t = 0; t < ticks; t++) {
        if (t % 32 == 0)
            random_controls(random, tick_rider_slots);
        simulate_tick();
    }
    int not_finite = 0;
    for (bike_record *bike : slots)
        for (dBodyID body : bike->bodies)
            not_finite += !body_finite(body);
    EXPECT_EQ(0, not_finite);
    EXPECT_EQ(ticks, tick);
}

TEST_F(TickOnRabbitHill, BikesWhoseBoundingSpheresDoNotMeetNeverTouch)
{
    const int field = 40;
    grid_field(field);
    drop = 0;
    std::mt19937 random(7);
    int apart = 0, near = 0;
    for (int t = 0; t < 3 * 128; t++) {
        if (t % 32 == 0)
            random_controls(random, field);
        simulate_tick();
        if (t % 64 != 63)
            continue;
        // Every pair the tick skips, tried by hand: no part of one touches the other.
        for (int i = 0; i < field; i++)
            for (int j = 0; j < field; j++) {
                if (i == j)
                    continue;
                if (bikes_may_touch(slots[i], slots[j])) {
                    near++;
                    continue;
                }
                apart++;
                EXPECT_EQ(0, bike_bike_collision(slots[i], slots[j], 0)) << i << " and " << j << " at " << t;
            }
        dJointGroupEmpty(contact_group);
    }
    EXPECT_GT(apart, 0);
    EXPECT_GT(near, 0);
}
