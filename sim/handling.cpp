// Steering and handling of one bike. The rider turns the bars; the bike must also keep
// itself upright the way a rider would, by steering into the lean.
//
// bike_handling_step builds one steering torque each tick, in this order: the rider's
// direct share of the input; the steering lock allowed at this speed and grip (full
// lock pi/4 at walking pace, the restricted lock divided by the ground's friction at
// speed) and the lock stop that limits the torque once the front wheel's travel angle
// passes it; then either the self-centring of bars in the air, or on the ground the
// roll damping (strengthened just after a landing), the leveling toward upright, the
// slow-speed and roll-limit factors and the rider's input as a roll-rate target;
// aggression takes the balancing part away; finally the foot-out demand for the dab
// assist and the torque itself, 1.5 × (T + D0) within the lock-stop bounds.
//
// Angles are radians: a positive steering hinge angle turns the bars left, a positive
// lean leans left, a positive roll rate (about the frame's +z, its rear) rolls left.
#include "sim/handling.h"
#include "sim/bike_record.h"
#include "sim/body_math.h"
#include "sim/rider_pose.h"
#include "world/ground_contacts.h"
#include "world/terrain_field.h"
#include "world/track.h"

#include <math.h>

static const double physics_step = 1.0 / 128.0;
static const float pi_f = 3.14159265358979f;
static const float quarter_pi = pi_f / 4;

// The steering axis, unit, in frame coordinates.
static void steering_axis(const bike_record *bike, float out[3])
{
    const bike_catalogue_entry *def = &bike->definition;
    vec3_sub(out, def->steering_centre, def->lower_fork_centre);
    vec3_scale(out, out, 1.0f / vec3_length(out));
}

void steer_torque(bike_record *bike, float amount)
{
    float axis[3], world[3];
    steering_axis(bike, axis);
    body_vector(bike->bodies[bike_frame], axis, world);
    vec3_scale(world, world, amount);
    dBodyAddTorque(bike->bodies[bike_front_wheel], world[0], world[1], world[2]);
    dBodyAddTorque(bike->bodies[bike_frame], -world[0], -world[1], -world[2]);
}

float front_wheel_slip_angle(const bike_record *bike)
{
    float s[3];
    steering_axis(bike, s);
    float d[3] = {0, -s[2], s[1]};
    const dReal *w = dBodyGetLinearVel(bike->bodies[bike_front_wheel]);
    dVector3 local;
    dBodyVectorFromWorld(bike->bodies[bike_steering], w[0], w[1], w[2], local);
    float v[3];
    vec3_from_ode(v, local);
    float x = v[0], f = vec3_dot(v, d);
    if (x * x + f * f > 1)
        return -atan2f(x, -f);
    return 0;
}

float steering_rate_command(const bike_record *bike, float target)
{
    dJointID hinge = bike->joints[bike_steering_hinge];
    float a = (float)dJointGetHingeAngle(hinge), r = (float)dJointGetHingeAngleRate(hinge);
    float e = toward_zero(clampf(target - a, -0.25f, 0.25f), 1.0f / 32);
    float v = toward_zero(8 * e - r, 0.00041666668f);
    return clampf(0.5f * v, -2.0f / 3, 2.0f / 3);
}

// (x - lo) / (hi - lo) within 0..1; a band of no width (a lock of 0) is a step at lo.
static float ramp(float x, float lo, float hi)
{
    if (hi > lo)
        return clampf((x - lo) / (hi - lo), 0, 1);
    return x > lo ? 1.0f : 0.0f;
}

float bike_steering_lock(const bike_record *bike, float speed)
{
    float s2 = bike->restricted_lock_speed > bike->full_lock_speed + 1 ? bike->restricted_lock_speed
                                                                        : bike->full_lock_speed + 1;
    float inverse = 1.0f / (speed > 1 ? speed : 1.0f);
    float t = clampf((inverse - 1 / s2) / (1 / bike->full_lock_speed - 1 / s2), 0, 1);
    const terrain_field *terrain = track_state.terrain;
    float p[3];
    body_position(bike->bodies[bike_front_wheel], p);
    float mu = terrain->friction_value[ground_tile_at(terrain, p[0], p[2])][0];
    mu = mu > 0.125f ? mu : 0.125f;
    float l = bike->restricted_lock / mu;
    l = l < quarter_pi ? l : quarter_pi;
    return l + (quarter_pi - l) * t;
}

void bike_handling_step(bike_record *bike)
{
    const bike_catalogue_entry *def = &bike->definition;
    const float dt = (float)physics_step;
    bike->dab_assist_factor = 0;
    if (bike->crash_timer > 0)
        return;
    dBodyID frame = bike->bodies[bike_frame];
    float d0 = bike->steer * bike->steering_strength * bike->direct_steering;
    float lower = -bike->max_steering_force, upper = bike->max_steering_force;

    float radius = def->front_rim_radius + def->front_tyre_radius;
    float axle_rate = (float)dJointGetHingeAngleRate(bike->joints[bike_front_axle]);
    float speed = radius * axle_rate;
    float lean = bike_lean_angle(frame);
    float a = (float)dJointGetHingeAngle(bike->joints[bike_steering_hinge]);
    float slip = front_wheel_slip_angle(bike);
    float lock = bike_steering_lock(bike, speed);

    if (speed > 1) {
        float c[3];
        body_position(bike->bodies[bike_front_wheel], c);
        float clearance = c[1] - (float)bike_ground_height(track_state.terrain, c[0], c[2]) - radius;
        if (clearance < 0.5f) {
            // Near the ground the torque that would turn the bars further past the
            // wheel's path is taken away, and past 1.125 × the lock it turns back.
            float l2 = lock + (quarter_pi - lock) * clampf(2 * clearance, 0, 1);
            float m = 1.125f * l2 + 0.015f;
            if (slip > l2)
                lower = (1.25f * clampf((slip - m) / (l2 - m), 0, 1) - 0.25f) * -bike->max_steering_force;
            else if (slip < -l2)
                upper = (1.25f * clampf((slip + m) / (m - l2), 0, 1) - 0.25f) * bike->max_steering_force;
        }
    }

    float torque;
    if (bike->front_contact.depth <= 0 || axle_rate <= quarter_pi) {
        bike->landing_damping = bike->land_damping_factor;
        torque = -50 * a;
        if (!(bike->flags & bike_flag_air_steering))
            d0 = 0;
    } else {
        float w[3];
        body_local_angular_velocity(frame, w);
        float roll = w[2];
        float td = roll * bike->roll_damping * bike->landing_damping;
        if (bike->landing_damping > 1) {
            if (bike->land_damping_falloff == 0)
                bike->landing_damping = 1;
            else {
                float next = bike->landing_damping - (bike->land_damping_factor - 1) * dt / bike->land_damping_falloff;
                bike->landing_damping = next > 1 ? next : 1;
            }
        }
        float tl = lean * bike->leveling;
        float v[3];
        body_velocity(frame, v);
        float frame_speed = vec3_length(v);
        if (frame_speed < bike->slow_damping_speed) {
            float f = bike->slow_damping_factor;
            float k = f + (1 - f) * clampf(frame_speed / bike->slow_damping_speed, 0, 1);
            td *= k;
            tl *= k;
        }
        int same_side = (roll < 0 && lean < 0) || (roll >= 0 && lean >= 0);
        if (same_side && fabsf(lean) > bike->roll_limit_angle)
            td *= (fabsf(lean) - bike->roll_limit_angle) * bike->roll_limit_factor + 1;
        torque = tl + td;
        if (bike->direct_steering < 1) {
            // The rest of the input asks for a roll rate toward the lean it wants.
            float target = (-bike->steer * bike->roll_limit_angle - lean) * 2.5f;
            float limit = ((target >= 0) != (lean >= 0)) ? 9.817477f : 3.926991f;
            target = clampf(target, -limit, limit);
            float e = toward_zero(roll - target, 0.125f);
            float s = clampf(4 * e, -1, 1) * bike->steering_strength;
            d0 = s + (d0 - s) * bike->direct_steering;
        }
    }
    if (bike->aggression > 0) {
        float g = 200 * clampf((128 - bike->aggression) / 128, 0, 1);
        torque = clampf(torque, -g, g);
    }

    float s = clampf((speed - 5) / (15 - 5), 0, 1);
    float lo = 0.25f * s * lock, hi = (0.625f * s + 0.125f) * lock;
    float u, w;
    if (lean >= 0) {
        u = ramp(-slip, lo, hi);
        w = clampf((a - 0.2617994f) * 3.8197186f, 0, 1);
    } else {
        u = ramp(slip, lo, hi);
        w = clampf((a + 0.2617994f) * -3.8197186f, 0, 1);
    }
    bike->dab_assist_factor = u > w ? u : w;

    steer_torque(bike, clampf(1.5f * (torque + d0), lower, upper));
}
