// Bikes placed and stepped as a race places and ticks one local bike, on a flat field
// made in memory or on the generated default track.
#pragma once

#include "sim/bike_activity.h"
#include "sim/bike_contacts.h"
#include "sim/bike_control.h"
#include "sim/bike_fixture.h"
#include "sim/bike_step.h"
#include "sim/simulate_tick.h"
#include "sim/tick_links.h"
#include "sim/body_math.h"
#include "world/scene_render.h"
#include "world/terrain_field.h"
#include "world/track.h"
#include "world/track_loader.h"
#include "world/terrain_fixture.h"

#include <math.h>

// A bike as the race start puts it down: reset, turned to the heading, moved to (x, z)
// on the ground sample of its cell, raised by 0.25 ft until nothing touches (at most
// 10 ft above the field's top), the trial contacts discarded.
static inline void place_bike(bike_record *bike, float x, float z, float heading)
{
    const terrain_field *field = track_state.terrain;
    int i = (int)(x / field->cell), j = (int)(z / field->cell);
    i = i < 0 ? 0 : (i > field->n - 1 ? field->n - 1 : i);
    j = j < 0 ? 0 : (j > field->n - 1 ? field->n - 1 : j);
    float h = field->heights[j * field->n + i];
    for (;;) {
        bike_reset_bodies(bike);
        rotate_bike_bodies(bike, 0, 1, 0, heading);
        bike_move(bike, x, h, z);
        if (!bike_ground_contact(bike) || h > field->max_height + 10)
            break;
        h += 0.25f;
    }
    dJointGroupEmpty(contact_group);
}

// The race's clock as the bike code reads it, through the scene's links.
struct test_race_clock {
    int tick, drop;
};
static test_race_clock race_clock;

static inline void reset_race_clock(void)
{
    race_clock = {0, 0};
    scene_links.current_tick = &race_clock.tick;
    scene_links.gate_drop_tick = &race_clock.drop;
}

// One tick of one locally simulated bike: the simulation tick with the bike as the local
// player in slot 0, on the race clock above.
static bike_record *ride_slots[tick_rider_slots];
static int ride_kinds[tick_rider_slots];

static inline void tick_bike(bike_record *bike)
{
    tick_links.rider_slots = ride_slots;
    tick_links.rider_slot_kind = ride_kinds;
    tick_links.current_tick = &race_clock.tick;
    tick_links.gate_drop_tick = &race_clock.drop;
    ride_slots[0] = bike;
    simulate_tick();
    ride_slots[0] = NULL;
}

// Every body moving at velocity v, the wheels rolling with it.
static inline void launch_bike(bike_record *bike, const float v[3])
{
    for (dBodyID body : bike->bodies)
        dBodySetLinearVel(body, v[0], v[1], v[2]);
    const bike_catalogue_entry *def = &bike->definition;
    float front = def->front_rim_radius + def->front_tyre_radius, rear = def->rear_rim_radius + def->rear_tyre_radius;
    // Rolling: the spin is up x v over the radius.
    dBodySetAngularVel(bike->bodies[bike_front_wheel], v[2] / front, 0, -v[0] / front);
    dBodySetAngularVel(bike->bodies[bike_rear_wheel], v[2] / rear, 0, -v[0] / rear);
}

// The bike's forward direction (its -z axis) and speed along it.
static inline float forward_speed(const bike_record *bike)
{
    float z[3], v[3];
    body_axis(bike->bodies[bike_frame], 2, z);
    body_velocity(bike->bodies[bike_frame], v);
    return -vec3_dot(z, v);
}

// The torque about the steering axis that this tick's forces put on the front wheel.
static inline float steering_torque_on_front_wheel(const bike_record *bike)
{
    const bike_catalogue_entry *def = &bike->definition;
    float axis[3], world[3], t[3];
    vec3_sub(axis, def->steering_centre, def->lower_fork_centre);
    vec3_scale(axis, axis, 1 / vec3_length(axis));
    body_vector(bike->bodies[bike_frame], axis, world);
    vec3_from_ode(t, dBodyGetTorque(bike->bodies[bike_front_wheel]));
    return vec3_dot(t, world);
}

// The joints of an ODE type on a body, and the first of them (or null).
static inline int joints_of_type(dBodyID body, int type)
{
    int count = 0;
    for (int i = 0; i < dBodyGetNumJoints(body); i++)
        count += dJointGetType(dBodyGetJoint(body, i)) == type;
    return count;
}
static inline dJointID first_joint_of_type(dBodyID body, int type)
{
    for (int i = 0; i < dBodyGetNumJoints(body); i++)
        if (dJointGetType(dBodyGetJoint(body, i)) == type)
            return dBodyGetJoint(body, i);
    return NULL;
}

static inline void clear_torques(bike_record *bike)
{
    for (dBodyID body : bike->bodies)
        dBodySetTorque(body, 0, 0, 0);
}

// How far the rider body is from its seat on the frame.
static inline float rider_seat_distance(const bike_record *bike)
{
    const bike_catalogue_entry *def = &bike->definition;
    float seat[3], q[3], p[3], d[3];
    vec3_sub(seat, def->rider_centre, def->frame_centre);
    body_point(bike->bodies[bike_frame], seat, q);
    body_position(bike->bodies[bike_rider], p);
    vec3_sub(d, p, q);
    return vec3_length(d);
}

static inline float frame_speed_of(const bike_record *bike)
{
    float v[3];
    body_velocity(bike->bodies[bike_frame], v);
    return vec3_length(v);
}

// The heading (about y, as rotate_bike_bodies takes it) that makes a bike face (dx, dz).
static inline float heading_toward(float dx, float dz)
{
    return atan2f(-dx, -dz);
}

// The bike setup of a new configuration (Stability 100) through the setters, with the
// arcade choice given.
static inline void apply_configured_setup(bike_record *bike, int arcade)
{
    const float degrees = 3.14159265358979f / 180;
    bike_set_leveling(bike, 20);
    bike_set_roll_damping(bike, 80);
    bike_set_roll_limit_angle(bike, 45 * degrees);
    bike_set_roll_limit_factor(bike, 32);
    bike_set_steering_damping(bike, 60);
    bike_set_steering_strength(bike, 75);
    bike_set_max_steering_force(bike, 400);
    bike_set_arcade(bike, arcade);
    bike_set_front_brake_flag(bike, 1);
    bike_set_rear_brake_flag(bike, 0);
    bike_set_stop_wheelies_mode(bike, 3);
    bike_set_auto_shift(bike, 1);
    bike_set_auto_dab(bike, 1);
    bike_set_auto_align(bike, 1);
    bike_set_direct_steering(bike, 0.125f);
    bike_set_slow_damping_speed(bike, 40);
    bike_set_slow_damping_factor(bike, 2);
    bike_set_land_damping_falloff(bike, 0.25f);
    bike_set_land_damping_factor(bike, 2);
    bike_set_full_lock_speed(bike, 10);
    bike_set_restricted_lock_speed(bike, 50);
    bike_set_restricted_lock(bike, 1 * degrees);
    bike_set_auto_clutch_rpms(bike, 5000);
    bike_set_brake_torque(bike, 500);
    bike_set_rear_brake_torque(bike, 250);
    bike_set_max_dab_speed(bike, 60 * 1.4666666666666666f);
    bike_set_sprocket_adjustment(bike, 0, 0);
    bike_set_fork(bike, 1, 0, 1, 0, 0.5f, 0.5f, 0.5f);
    bike_set_shock(bike, 2, 0, 2, 0, 0.5f, 0.5f);
    bike_set_rider_springs(bike, 0.5f, 0.5f);
    bike_set_rider_damping(bike, 0.5f, 0.5f);
    bike_set_rider_mass_distribution(bike, 0.33f);
}

// Bikes on a flat field of 512 ft (cell 2 ft) at height 0 with grip 1 everywhere.
class FlatGround : public BikeWorld {
  protected:
    terrain_field *field = NULL;
    terrain_field *saved_terrain = NULL;

    void SetUp() override
    {
        BikeWorld::SetUp();
        field = make_test_field(7, 2.0f, nullptr);
        for (int k = 0; k < tile_points_max; k++)
            field->friction_value[0][k] = 1.0f;
        saved_terrain = track_state.terrain;
        track_state.terrain = field;
        reset_race_clock();
        for (int32_t &ticks : crash_penalty_ticks)
            ticks = 0;
    }
    void TearDown() override
    {
        BikeWorld::TearDown();
        track_state.terrain = saved_terrain;
        free_test_field(field);
        scene_links_default();
    }
    // A bike standing upright in the middle of the field facing -z.
    bike_record *standing(const char *model = "vz250f(2017)")
    {
        bike_record *bike = make(model);
        place_bike(bike, 256, 256, 0);
        return bike;
    }
};
