// Restoring bikes from states, once a tick for every bike driven from a timeline.
//
// A sleeping bike (activity at most 0.25, bodies disabled) is posed three times: from
// the previous state, from the next, whose difference over max(steps, 1) ticks gives
// every body its linear and angular velocity, and from the current state, the pose to
// show, which keeps those velocities. It is then lifted when the point one ring radius
// below the rear axle lies under the ground; the feet leave the pegs with the rider's
// velocity on the first crashed state, and a dabbing or crashed state puts the foot out
// a sixteenth further.
//
// An awake bike (nudged by the own bike) is simulated; here a spring and damper act on
// its frame, from nothing above activity 0.75 to 27500 just above 0.25, with force and
// torque each held to 2500, and its controls come from the state, so the physics step
// rides it back onto its timeline. Every division by the ticks between the states
// uses max(steps, 1), so no infinity reaches ODE.
#include "sim/bike_restore.h"

#include "sim/bike_record.h"
#include "sim/packed_state.h"
#include "sim/rider_pose.h"
#include "world/track.h"

#include <math.h>

static const double tick_seconds = 1.0 / 128;
static const double blend_limit = 2500;

static double dot3(const double a[3], const double b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

static void cross3(double out[3], const double a[3], const double b[3])
{
    double x = a[1] * b[2] - a[2] * b[1], y = a[2] * b[0] - a[0] * b[2], z = a[0] * b[1] - a[1] * b[0];
    out[0] = x;
    out[1] = y;
    out[2] = z;
}

void quat_to_matrix3(const double q[4], double m[9])
{
    double w = q[0], x = q[1], y = q[2], z = q[3];
    m[0] = 1 - 2 * (y * y + z * z);
    m[1] = 2 * (x * y - w * z);
    m[2] = 2 * (x * z + w * y);
    m[3] = 2 * (x * y + w * z);
    m[4] = 1 - 2 * (x * x + z * z);
    m[5] = 2 * (y * z - w * x);
    m[6] = 2 * (x * z - w * y);
    m[7] = 2 * (y * z + w * x);
    m[8] = 1 - 2 * (x * x + y * y);
}

void arm_rotation_about_axis(double out[3], const double c[3], const double r[3], const double d[3])
{
    out[0] = out[1] = out[2] = 0;
    double cc = dot3(c, c);
    if (!(cc > 0))
        return;
    double along = dot3(r, c) / cc, arm[3], moved[3], turn[3];
    for (int i = 0; i < 3; i++) {
        arm[i] = r[i] - along * c[i];
        moved[i] = arm[i] + d[i];
    }
    double arm_length = sqrt(dot3(arm, arm)), moved_length = sqrt(dot3(moved, moved));
    if (!(arm_length > 0) || !(moved_length > 0))
        return;
    double cosine = dot3(arm, moved) / (arm_length * moved_length);
    double angle = acos(cosine < -1 ? -1 : cosine > 1 ? 1 : cosine);
    cross3(turn, c, arm);
    double scale = (dot3(turn, d) < 0 ? -angle : angle) / sqrt(cc);
    for (int i = 0; i < 3; i++)
        out[i] = c[i] * scale;
}

void angular_velocity_between(float out[3], const double q0[4], const double q1[4])
{
    double m0[9], m1[9], axes[3][3], changes[3][3];
    quat_to_matrix3(q0, m0);
    quat_to_matrix3(q1, m1);
    for (int k = 0; k < 3; k++)
        for (int i = 0; i < 3; i++) {
            axes[k][i] = m0[3 * i + k];
            changes[k][i] = m1[3 * i + k] - m0[3 * i + k];
        }
    // Candidates dX x dY, dY x dZ, dZ x dX; the first of the largest wins.
    double candidates[3][3], length[3];
    for (int k = 0; k < 3; k++) {
        cross3(candidates[k], changes[k], changes[(k + 1) % 3]);
        length[k] = dot3(candidates[k], candidates[k]);
    }
    int best = length[0] >= length[1] && length[0] >= length[2] ? 0 : length[1] >= length[2] ? 1 : 2;
    double w[3] = {0, 0, 0};
    if (length[best] > 0)
        arm_rotation_about_axis(w, candidates[best], axes[best], changes[best]);
    for (int i = 0; i < 3; i++)
        out[i] = (float)(w[i] / tick_seconds);
}

// Both feet leave the pegs where the riding pose puts them, moving with the rider.
static void release_feet(bike_record *bike)
{
    int timer = bike->crash_timer;
    bike->crash_timer = 0;
    float left[3], right[3];
    rider_pose_solve(bike, left, NULL, right, NULL);
    bike->crash_timer = timer;
    dBodyID rider = bike->bodies[bike_rider];
    dVector3 v;
    dBodyGetPointVel(rider, left[0], left[1], left[2], v);
    for (int i = 0; i < 3; i++) {
        bike->left_foot[i] = left[i];
        bike->left_foot_velocity[i] = (float)v[i];
    }
    dBodyGetPointVel(rider, right[0], right[1], right[2], v);
    for (int i = 0; i < 3; i++) {
        bike->right_foot[i] = right[i];
        bike->right_foot_velocity[i] = (float)v[i];
    }
}

// The whole bike raised until one ring radius below the rear axle is at the ground.
static void lift_out_of_ground(bike_record *bike)
{
    dVector3 p;
    dBodyVectorToWorld(bike->bodies[bike_frame], 0, -bike->definition.rear_rim_radius, 0, p);
    const dReal *axle = dBodyGetPosition(bike->bodies[bike_rear_wheel]);
    for (int i = 0; i < 3; i++)
        p[i] += axle[i];
    double ground = bike_ground_height(track_state.terrain, (float)p[0], (float)p[2]);
    if (!(ground > p[1]))
        return;
    double rise = ground - p[1];
    for (dBodyID body : bike->bodies) {
        const dReal *at = dBodyGetPosition(body);
        dBodySetPosition(body, at[0], at[1] + rise, at[2]);
    }
}

void restore_bike_from_states(bike_record *bike, const packed_rider_state *current,
                              const packed_rider_state *previous, const packed_rider_state *next, int steps,
                              int version)
{
    int control = packed_state_control_offset(version);
    if (control < 0)
        return;
    if (bike->activity > 0.25f) {
        blend_bike_toward_states(bike, current, previous, next, steps, version);
        return;
    }
    int timer = bike->crash_timer;
    unpack_bike_state(bike, previous, version);
    double positions[bike_body_count][3], quaternions[bike_body_count][4];
    for (int k = 0; k < bike_body_count; k++) {
        const dReal *p = dBodyGetPosition(bike->bodies[k]), *q = dBodyGetQuaternion(bike->bodies[k]);
        for (int i = 0; i < 3; i++)
            positions[k][i] = p[i];
        for (int i = 0; i < 4; i++)
            quaternions[k][i] = q[i];
    }
    unpack_bike_state(bike, next, version);
    int n = steps > 1 ? steps : 1;
    for (int k = 0; k < bike_body_count; k++) {
        dBodyID body = bike->bodies[k];
        const dReal *p = dBodyGetPosition(body), *q = dBodyGetQuaternion(body);
        double now[4] = {q[0], q[1], q[2], q[3]};
        dBodySetLinearVel(body, (p[0] - positions[k][0]) / (n * tick_seconds),
                          (p[1] - positions[k][1]) / (n * tick_seconds), (p[2] - positions[k][2]) / (n * tick_seconds));
        float w[3];
        angular_velocity_between(w, quaternions[k], now);
        dBodySetAngularVel(body, w[0] / n, w[1] / n, w[2] / n);
    }
    unpack_bike_state(bike, current, version);
    lift_out_of_ground(bike);
    if (timer == 0 && bike->crash_timer != 0)
        release_feet(bike);
    int value = current->bytes[control];
    if ((value & 7) == 7 || (value & 8)) {
        float dab = bike->dab_amount + 1.0f / 16;
        bike->dab_amount = dab < 1 ? dab : 1;
    }
}

// Scaled to length 2500 when longer.
static void hold_to_limit(double v[3])
{
    double length2 = dot3(v, v);
    if (length2 > blend_limit * blend_limit) {
        double scale = blend_limit / sqrt(length2);
        for (int i = 0; i < 3; i++)
            v[i] *= scale;
    }
}

static float clamp_unit(double v, double low)
{
    return (float)(v < low ? low : v > 1 ? 1 : v);
}

void blend_bike_toward_states(bike_record *bike, const packed_rider_state *current,
                              const packed_rider_state *previous, const packed_rider_state *next, int steps,
                              int version)
{
    int control = packed_state_control_offset(version);
    if (control < 0)
        return;
    double a = bike->activity, kp = 0, kd = 0;
    if (a > 0.75) {
    } else if (a > 0.5) {
        double s = (0.75 - a) * 4;
        s = s < 0 ? 0 : s > 1 ? 1 : s;
        kp = 5000 * s;
        kd = -500 * s;
    } else {
        double s = (0.5 - a) * 2;
        s = s < 0 ? 0 : s > 1 ? 1 : s;
        kp = 5000 + 45000 * s;
        kd = -500;
    }

    double target[3], target_q[4], before[3], before_q[4], after[3], after_q[4];
    packed_state_frame(current, target, target_q);
    packed_state_frame(previous, before, before_q);
    packed_state_frame(next, after, after_q);
    dBodyID frame = bike->bodies[bike_frame];
    const dReal *p = dBodyGetPosition(frame), *v = dBodyGetLinearVel(frame), *w = dBodyGetAngularVel(frame);
    const dReal *q = dBodyGetQuaternion(frame);
    double frame_q[4] = {q[0], q[1], q[2], q[3]};
    int n = steps > 1 ? steps : 1;
    double force[3], torque[3];
    float turn[3];
    angular_velocity_between(turn, frame_q, target_q);
    for (int i = 0; i < 3; i++) {
        double wanted_velocity = (after[i] - before[i]) / (tick_seconds * n);
        force[i] = kp * (target[i] - p[i]) + kd * (v[i] - wanted_velocity);
        torque[i] = kp * tick_seconds * turn[i] + kd * w[i];
    }
    hold_to_limit(force);
    hold_to_limit(torque);
    dBodyAddForce(frame, force[0], force[1], force[2]);
    dBodyAddTorque(frame, torque[0], torque[1], torque[2]);

    dJointID hinge = bike->joints[bike_steering_hinge];
    double theta = packed_state_steering_angle(current);
    bike->steer = clamp_unit((theta - dJointGetHingeAngle(hinge) - dJointGetHingeAngleRate(hinge)) * 0.25, -1);

    int value = current->bytes[control];
    if ((value & 7) == 7 && bike->crash_timer == 0)
        release_feet(bike);
    packed_state_apply_control(bike, value);
    int crashed = bike->crash_timer > 0;
    bike->dab_request = crashed ? 0.0f : (float)(value >> 3 & 1);

    bike->lean = 0;
    if (!crashed) {
        const bike_catalogue_entry *def = &bike->definition;
        double d[3], m[9];
        packed_state_rider_offset(bike, current, version, d);
        quat_to_matrix3(target_q, m);
        double dy = d[0] * m[1] + d[1] * m[4] + d[2] * m[7];
        double dz = d[0] * m[2] + d[1] * m[5] + d[2] * m[8];
        double ys = (double)def->rider_centre[1] - def->frame_centre[1];
        double zs = (double)def->rider_centre[2] - def->frame_centre[2];
        bike->lean = clamp_unit((0.5 + 0.5 * bike->dab_request) * (ys - dy) - (zs - dz), -1);
    }
    bike->engine_speed = (float)packed_state_engine_speed(current, version);
}
