// The physics step of one bike, run for every bike after each world step; everything it
// sets (forces, torques, motor settings, the joints it adds to the contact group) acts
// in the next world step. A sleeping bike (activity 0.25 or less) only moves its feet.
//
// Order: the slow-start rider-down check, aggression back toward 0 by 1 a tick, the
// airborne bookkeeping (fall_tick marks the start of the current descent, landing_tick
// the first touch-down after it), the ejection tests, the crashed rider, the stop, dab
// and back-up assists (whose dab and brake values last only for this step), the rider
// springs, fork and shock, the steering (arcade or normal handling), the drive line, the
// front wheel's steering damping, the drift correction and dab assist, the feet and the
// rider-velocity ring.
//
// A crash: thrown (crash timer = knockout penalty + 512) -> lying (the timer runs only
// while the rider moves slower than 2 ft/s; until then ropes tie his hands to the bars)
// -> pulled back (below 512 three ropes shorten from 5 ft to nothing at 128, which bring
// him to the seat and upright; below 320 the high-side foot goes to its peg) -> seated
// (timer 0, rider joint attached again for the frame's present pose).
#include "sim/bike_step.h"
#include "sim/assists.h"
#include "sim/bike_activity.h"
#include "sim/bike_contacts.h"
#include "sim/bike_record.h"
#include "sim/body_math.h"
#include "sim/drivetrain.h"
#include "sim/handling.h"
#include "sim/race_rules.h"
#include "sim/rider_pose.h"
#include "sim/suspension.h"

#include <math.h>

static const double physics_step = 1.0 / 128.0;
static const float pi_f = 3.14159265358979f;

static int touches(const wheel_contact *wheel) { return wheel->depth > 0; }

static float frame_speed(const bike_record *bike)
{
    float v[3];
    body_velocity(bike->bodies[bike_frame], v);
    return vec3_length(v);
}

void bike_check_ejection(bike_record *bike)
{
    if (bike->crash_timer != 0 || (bike->flags2 & bike_flag2_arcade))
        return;
    const float dt = (float)physics_step;
    int tick = race_current_tick();
    float t = 1.5f;
    if (bike->fall_tick <= bike->landing_tick) {
        // Just after a long jump the rider holds on less well.
        float air = clampf(((float)(bike->landing_tick - bike->fall_tick) * dt - 0.559f) * 7.9365087f, 0, 1);
        float fresh = clampf((0.25f - (float)(tick - bike->landing_tick) * dt) * 8, 0, 1);
        t = 1.5f - 0.5f * air * fresh;
    }
    dBodyID rider = bike->bodies[bike_rider];
    float p[3], v[3], frame_v[3], relative[3];
    body_position(rider, p);
    body_velocity(rider, v);
    body_point_velocity_at(bike->bodies[bike_frame], p, frame_v);
    vec3_sub(relative, v, frame_v);
    int thrown = vec3_dot(relative, relative) > (31 * t) * (31 * t);
    const float *before = bike->rider_velocities[tick & 3];
    float a[3] = {(v[0] - before[0]) * 32, (v[1] - before[1]) * 32 + 32, (v[2] - before[2]) * 32};
    thrown |= vec3_dot(a, a) > (1376 * t) * (1376 * t);
    if (thrown && bike->crash_timer < 1 && bike->aggression >= 0)
        bike_start_crash(bike);
}

// The rider back on the seat with the frame's rotation, joined again: the joint's
// anchor and axes are given for the frame's present pose.
static void seat_rider(bike_record *bike)
{
    const bike_catalogue_entry *def = &bike->definition;
    dBodyID frame = bike->bodies[bike_frame], rider = bike->bodies[bike_rider];
    float seat[3], q[3];
    vec3_sub(seat, def->rider_centre, def->frame_centre);
    body_point(frame, seat, q);
    dBodySetPosition(rider, q[0], q[1], q[2]);
    dBodySetRotation(rider, dBodyGetRotation(frame));
    dJointID joint = bike->joints[bike_rider_joint];
    dJointAttach(joint, rider, frame);
    float anchor_local[3] = {-def->frame_centre[0], def->rider_centre[1] - def->frame_centre[1],
                             -50 - def->frame_centre[2]};
    static const float axis1_local[3] = {0, 1, 1}, axis2_local[3] = {1, 0, 0};
    float anchor[3], axis1[3], axis2[3];
    body_point(frame, anchor_local, anchor);
    body_vector(frame, axis1_local, axis1);
    body_vector(frame, axis2_local, axis2);
    dJointSetHinge2Anchor(joint, anchor[0], anchor[1], anchor[2]);
    const dReal a1[3] = {axis1[0], axis1[1], axis1[2]}, a2[3] = {axis2[0], axis2[1], axis2[2]};
    dJointSetHinge2Axes(joint, a1, a2);
}

static void crashed_rider(bike_record *bike)
{
    const bike_catalogue_entry *def = &bike->definition;
    dBodyID frame = bike->bodies[bike_frame], rider = bike->bodies[bike_rider];
    dBodyID steering = bike->bodies[bike_steering];
    float v[3];
    body_velocity(rider, v);
    if (vec3_dot(v, v) >= 4) {
        // Still tumbling: the hands hold the bars, and at first a long rope keeps the
        // rider from flying far from the bike.
        float arm = 0.875f * (def->upper_arm_length + def->forearm_length);
        rope_spring(rider, def->rider_points[1], steering, def->rider_points[5], arm);
        rope_spring(rider, def->rider_points[2], steering, def->rider_points[6], arm);
        if (bike->crash_timer > 511) {
            float hip[3] = {0, def->rider_points[4][1], def->rider_points[4][2]};
            float grip[3] = {0, def->rider_points[6][1], def->rider_points[6][2] + 10};
            rope_spring(rider, hip, steering, grip, 8);
        }
        if (bike->rider_shape) {
            float rp[3], rr[9];
            body_pose(rider, rp, rr);
            const struct {
                shape_instance *shape;
                dBodyID body;
            } parts[] = {{bike->frame_shape, frame}, {bike->fork_upper_shape, steering}};
            for (const auto &part : parts) {
                if (!part.shape)
                    continue;
                float pp[3], pr[9];
                body_pose(part.body, pp, pr);
                collide_shape_pair(bike->rider_shape, rider, rp, rr, part.shape, part.body, pp, pr,
                                   shape_mode_joints);
            }
        }
    } else {
        bike->crash_timer -= 1;
    }
    float seat[3];
    vec3_sub(seat, def->rider_centre, def->frame_centre);
    if (bike->crash_timer < 512) {
        float r = clampf((float)(bike->crash_timer - 128) * 0.0026041667f, 0, 1) * 5;
        static const float offsets[3][3] = {{0, 0, 0}, {-5, 10, 0}, {5, 10, 0}};
        for (const float *o : offsets) {
            float on_frame[3];
            vec3_add(on_frame, seat, o);
            rope_spring(frame, on_frame, rider, o, r);
        }
    }
    if (bike->crash_timer < 320) {
        float lean = bike_lean_angle(frame);
        const float *peg = lean < 0 ? def->rider_points[7] : def->rider_points[8];
        float *foot = lean < 0 ? bike->left_foot : bike->right_foot;
        float *foot_velocity = lean < 0 ? bike->left_foot_velocity : bike->right_foot_velocity;
        float above[3] = {peg[0], peg[1] + 3, peg[2] + 1}, target[3], e[3];
        body_point(frame, above, target);
        vec3_sub(e, target, foot);
        float length = vec3_length(e);
        if (length > 0) {
            float s = 32 * length > 1 ? 1.0f / length : 32.0f;
            vec3_scale(foot_velocity, e, s * 4);
        }
    }
    if (bike->crash_timer == 0)
        seat_rider(bike);
}

// The smallest multiple of 128 above the tick.
static int next_second_after(int tick)
{
    int q = tick >= 0 ? tick / 128 : -((-tick + 127) / 128);
    return (q + 1) * 128;
}

static void back_up_assist(bike_record *bike)
{
    int tick = race_current_tick();
    float w = (float)((1 - cos((double)(tick & 127) * 2 * M_PI / 127)) / 2);
    if (tick < next_second_after(race_gate_drop_tick()) && (tick & 511) >= 128)
        w = 0;
    bike->dab_request = bike->crash_timer > 0 ? 0.0f : 1.0f;
    dBodyID frame = bike->bodies[bike_frame];
    float back[3];
    body_axis(frame, 2, back);
    vec3_scale(back, back, 4 * w);
    bike_pull_force(frame, 2000, back);
    static const float up[3] = {0, 1, 0};
    one_step_angular_motor(frame, up, -bike->steer * w * pi_f / 2, 2000);
}

static void auto_dab_assist(bike_record *bike, float s)
{
    float limit = bike->max_dab_speed;
    if (bike->aggression <= -512 && limit < 75)
        limit = 75;
    if (s > limit)
        return;
    dBodyID frame = bike->bodies[bike_frame];
    float lean = bike_lean_angle(frame);
    if (s > 15 && fabsf(lean) < clampf((s - 15) / 15, 0, 1) * pi_f / 4)
        return;
    int idle = bike->throttle == 0 || bike->clutch == 0;
    if (!(idle || s < 5 || fabsf(lean) > pi_f / 16))
        return;
    float want = clampf(1 - s / limit, 0, 1);
    bike->dab_request = bike->crash_timer > 0 ? 0.0f : clampf(want > bike->dab_request ? want : bike->dab_request, 0, 1);
    if (s < 5 && idle && touches(&bike->front_contact) && touches(&bike->rear_contact)) {
        bike->front_brake = bike->rear_brake = 1;
        static const float still[3] = {0, 0, 0};
        bike_pull_force(frame, 1000, still);
    }
}

void bike_step(bike_record *bike)
{
    if (!bike_is_active(bike)) {
        bike_feet_step(bike);
        return;
    }
    const double dt = physics_step;
    int tick = race_current_tick();
    dBodyID frame = bike->bodies[bike_frame];
    float speed = frame_speed(bike);
    if (bike->rider_down == 0 && tick * dt > race_gate_drop_tick() * dt + 2.0 && speed < 5)
        bike->rider_down = 1;

    if (bike->aggression < -1)
        bike->aggression += 1;
    else if (bike->aggression > 1)
        bike->aggression -= 1;
    else
        bike->aggression = 0;

    if (touches(&bike->front_contact) || touches(&bike->rear_contact)) {
        if (bike->landing_tick < bike->fall_tick)
            bike->landing_tick = tick;
    } else if (dBodyGetLinearVel(frame)[1] < 0 && bike->fall_tick <= bike->landing_tick) {
        bike->fall_tick = tick;
    }

    bike_check_ejection(bike);
    if (bike->crash_timer > 0)
        crashed_rider(bike);

    float dab_request = bike->dab_request, front_brake = bike->front_brake, rear_brake = bike->rear_brake;
    speed = frame_speed(bike);
    if (bike->back_up > 0 && speed < 5)
        back_up_assist(bike);
    else if (bike->flags & bike_flag_auto_dab)
        auto_dab_assist(bike, speed);

    bike_rider_springs(bike);
    bike_fork_step(bike);
    bike_shock_step(bike);
    if (bike->flags2 & bike_flag2_arcade)
        bike_arcade_steering(bike);
    else
        bike_handling_step(bike);
    bike_drivetrain_step(bike);
    bike_front_wheel_damping(bike);
    joint_drift_correction(bike);
    bike_dab_assist(bike);

    bike->dab_request = dab_request;
    bike->front_brake = front_brake;
    bike->rear_brake = rear_brake;
    bike_feet_step(bike);
    body_velocity(bike->bodies[bike_rider], bike->rider_velocities[tick & 3]);
}
