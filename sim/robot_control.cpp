// Robot controllers. A robot's path is its list of line samples, older first; the target
// index k is the sample it steers for, and robot_path_progress finds the fractional
// sample the bike has reached by searching back from k for the first sample behind the
// frame (behind its forward direction, minus the body z axis).
//
// Normal driving, once per tick: how far ahead a jump's take-off lies, the present turning
// radius from the lean and the ground load, a slower target behind riders ahead, a steering
// point a few samples on, the lean that reaches it limited by the ground's grip under the
// coming samples, the bar command that brings the lean there, and the speed control. The
// throttle is smoothed: it may fall by only 1/32 a tick unless a grip limit was met in the
// last 1/8 s, and then rise by only 1/32 a tick.
//
// Units are ft, s and radians; the controls are written through the bike's setters, so the
// crash-gated ones read 0 while the rider lies crashed.
#include "sim/robot_control.h"
#include "sim/bike_control.h"
#include "sim/bike_record.h"
#include "sim/handling.h"
#include "sim/race_rules.h"
#include "sim/tick_links.h"
#include "sim/racing_lines.h"
#include "sim/rider_pose.h"
#include "world/ground_contacts.h"
#include "world/terrain_field.h"
#include "world/track.h"

#include <math.h>

static const double tick_seconds = 1.0 / 128;
static const float gravity = 32;

static float clampf(float x, float lo, float hi) { return x < lo ? lo : x > hi ? hi : x; }

static void body_position(dBodyID body, float out[3])
{
    const dReal *p = dBodyGetPosition(body);
    out[0] = (float)p[0], out[1] = (float)p[1], out[2] = (float)p[2];
}

static void body_velocity(dBodyID body, float out[3])
{
    const dReal *v = dBodyGetLinearVel(body);
    out[0] = (float)v[0], out[1] = (float)v[1], out[2] = (float)v[2];
}

static float length3(const float v[3]) { return sqrtf(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }
static float dot3(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Minus the frame's body z axis.
static void frame_forward(const bike_record *bike, float out[3])
{
    const dReal *r = dBodyGetRotation(bike->bodies[bike_frame]);
    out[0] = (float)-r[2], out[1] = (float)-r[6], out[2] = (float)-r[10];
}

// The frame's angular velocity in its own axes.
static void frame_local_spin(const bike_record *bike, float out[3])
{
    dBodyID frame = bike->bodies[bike_frame];
    const dReal *w = dBodyGetAngularVel(frame);
    dVector3 local;
    dBodyVectorFromWorld(frame, w[0], w[1], w[2], local);
    out[0] = (float)local[0], out[1] = (float)local[1], out[2] = (float)local[2];
}

static const line_sample *path_at(const bike_record *bike, int index)
{
    int n = bike->robot_path.count;
    index = index < 0 ? 0 : index >= n ? n - 1 : index;
    return (const line_sample *)growable_array_at(&bike->robot_path, index);
}

// The path point at fractional index u, linear between the samples around it.
static void path_point(const bike_record *bike, float u, float out[3])
{
    int i = (int)floorf(u);
    float f = u - (float)i;
    const line_sample *a = path_at(bike, i), *b = path_at(bike, i + 1);
    out[0] = a->x + (b->x - a->x) * f;
    out[1] = a->y + (b->y - a->y) * f;
    out[2] = a->z + (b->z - a->z) * f;
}

void robot_velocity_axes(const bike_record *bike, float axes[9])
{
    float v[3];
    body_velocity(bike->bodies[bike_frame], v);
    float length = length3(v);
    float b[3] = {0, 0, 1};
    if (length > 0)
        b[0] = -v[0] / length, b[1] = -v[1] / length, b[2] = -v[2] / length;
    axes[0] = b[2], axes[1] = 0, axes[2] = -b[0];
    axes[3] = 0, axes[4] = 1, axes[5] = 0;
    axes[6] = b[0], axes[7] = b[1], axes[8] = b[2];
}

float robot_path_progress(const bike_record *bike)
{
    int k = bike->path_target;
    int n = bike->robot_path.count;
    if (k > n)
        k = n;
    dBodyID frame = bike->bodies[bike_frame];
    const dReal *p = dBodyGetPosition(frame), *r = dBodyGetRotation(frame);
    double f[3] = {-r[2], -r[6], -r[10]};
    const line_sample *path = (const line_sample *)bike->robot_path.data;
    double ahead = 0;  // d of sample j + 1
    for (int j = k - 1; j >= 0; j--) {
        double d = (path[j].x - p[0]) * f[0] + (path[j].y - p[1]) * f[1] + (path[j].z - p[2]) * f[2];
        if (d < 0) {
            if (j == k - 1)
                return (float)k;
            double u = -d / (ahead - d);
            return (float)(j + 1 + (u < 0 ? 0 : u > 1 ? 1 : u));
        }
        ahead = d;
    }
    return 0.0f;
}

void robot_speed_control(bike_record *bike, float v, float ts)
{
    if (bike->rear_contact.depth <= 0) {
        bike_set_front_brake(bike, 0);
        bike_set_rear_brake(bike, 0);
        bike_set_clutch(bike, 1);
        float w[3];
        frame_local_spin(bike, w);
        float yf = (float)dBodyGetPosition(bike->bodies[bike_front_wheel])[1];
        float yr = (float)dBodyGetPosition(bike->bodies[bike_rear_wheel])[1];
        // The nose drops: throttle lifts it; the nose high: the rear brake lowers it.
        if (w[0] < -(float)M_PI / 4 || (yf < yr && w[0] < 0)) {
            bike_set_throttle(bike, 1);
            bike_set_clutch(bike, 0.125f);
        } else {
            bike_set_throttle(bike, 0);
            if (yf > yr + 1 && w[0] >= -(float)M_PI / 8) {
                bike_set_clutch(bike, 0);
                bike_set_rear_brake(bike, 1);
            } else {
                bike_set_clutch(bike, 0.125f);
            }
        }
        return;
    }
    float throttle = 0, brake = 0;
    if (v < ts - 1)
        throttle = 1;
    else if (v < ts)
        throttle = ts - v;
    else
        brake = clampf(v - ts, 0, 1);
    bike_set_throttle(bike, throttle);
    bike_set_front_brake(bike, brake);
    bike_set_rear_brake(bike, brake);
    if (bike->gear > 0) {
        bike_set_clutch(bike, 1);
    } else {
        float rpm = bike->engine_speed * 9.549296585513721f;
        bike_set_clutch(bike, clampf((rpm - (bike->definition.shift_down_rpm - 1000)) / 1000, 0, 1));
    }
}

// Second gear to start in when the bike has one.
static void starting_gear(bike_record *bike) { bike_set_gear(bike, bike->definition.gear_ratio[1] > 0 ? 1 : 0); }

void robot_launch(bike_record *bike, float s)
{
    float c = clampf(4 * s, 0, 1);
    if (4 * s < 0.75f) {
        bike_set_auto_shift(bike, 0);
        starting_gear(bike);
    } else {
        bike_set_auto_shift(bike, 1);
    }
    bike_set_throttle(bike, 1);
    bike_set_clutch(bike, c);
    bike_set_dab(bike, 1 - c);
    bike_set_front_brake(bike, 0);
    bike_set_rear_brake(bike, 0);
    bike_set_steer(bike, 0);
}

// Lateral and forward coordinates of a point relative to the frame.
static void relative_coordinates(const bike_record *bike, const float point[3], const float axes[9], float *l,
                                 float *f)
{
    float m[3];
    body_position(bike->bodies[bike_frame], m);
    float d[3] = {point[0] - m[0], point[1] - m[1], point[2] - m[2]};
    *l = dot3(d, axes);
    *f = -dot3(d, axes + 6);
}

float turn_radius_to_point(const bike_record *bike, const float point[3], float r, const float axes[9])
{
    float l, f;
    relative_coordinates(bike, point, axes, &l, &f);
    if (f <= 0)
        return l >= 0 ? 10.0f : -10.0f;
    // In (forward, lateral) coordinates, the circle's centre is (0, r).
    double cf = 0, cl = r;
    double df = f - cf, dl = l - cl;
    double distance = sqrt(df * df + dl * dl);
    double qf = f, ql = l;
    if (distance > 0)
        qf = cf + df * fabs(r) / distance, ql = cl + dl * fabs(r) / distance;
    double pf = 3 * f - 2 * qf, pl = 3 * l - 2 * ql;
    if (fabs(pl) < 1e-6)
        pl = pl < 0 ? -1e-6 : 1e-6;
    return (float)((pf * pf + pl * pl) / (2 * pl));
}

void box_corners(float out[4][3], const float centre[3], const float axes[9], float a0, float b0, float a1,
                 float b1)
{
    const float a[4] = {a0, a0, a1, a1}, b[4] = {b0, b1, b1, b0};
    for (int k = 0; k < 4; k++)
        for (int i = 0; i < 3; i++)
            out[k][i] = centre[i] + a[k] * axes[i] + b[k] * axes[6 + i];
}

float robot_speed_near_rider(bike_record *bike, float r, const float axes[9], float v, float ts,
                             const bike_record *other)
{
    double t = (race_current_tick() - race_gate_drop_tick()) * tick_seconds;
    if (t > 100)
        t = 100;
    float k = clampf((float)((t - 3) * 0.5), 0, 1) * clampf((float)((120 - t) * 0.01), 0, 1);

    float m[3], o[3], vo[3];
    body_position(bike->bodies[bike_frame], m);
    body_position(other->bodies[bike_frame], o);
    body_velocity(other->bodies[bike_frame], vo);
    float c[3] = {m[0] + r * axes[0], m[1] + r * axes[1], m[2] + r * axes[2]};
    float radial[3] = {o[0] - c[0], o[1] - c[1], o[2] - c[2]};
    float rl = length3(radial);
    float tangential[3] = {vo[0], vo[1], vo[2]};
    if (rl > 0) {
        float along = dot3(vo, radial) / (rl * rl);
        for (int i = 0; i < 3; i++)
            tangential[i] -= along * radial[i];
    }
    float usable = dot3(tangential, axes + 6) < 0 ? length3(tangential) : 0.0f;

    float gap = 12 + 8 * k;
    float d[3] = {o[0] - m[0], o[1] - m[1], o[2] - m[2]};
    float distance = length3(d);
    if (distance <= gap)
        return fminf(ts, usable * (1 - 0.25f * k));
    if (ts > usable) {
        float a = 0.2f * (v - usable);
        float w = 2.5f * a * a - distance;
        if (w >= -gap) {
            // A pass slowed by another rider says nothing about its line.
            for (int i = 0; i < 4; i++)
                bike->line_ids[i] = 0;
            return ts + clampf((w + gap) / 3, 0, 1) * (usable - ts);
        }
    }
    return ts;
}

// 1 when edge k of one box crosses edge k of the other for some k, in the x/z plane.
static int boxes_meet(float a[4][3], float b[4][3])
{
    for (int k = 0; k < 4; k++) {
        int n = (k + 1) & 3;
        if (points_on_opposite_sides(a[k], a[n], b[k], b[n]) && points_on_opposite_sides(b[k], b[n], a[k], a[n]))
            return 1;
    }
    return 0;
}

// The box a rider's speed sweeps: 2 ft to each side, from 4 ft behind to 4 + v ft ahead.
static void rider_box(const bike_record *bike, float out[4][3])
{
    float axes[9], p[3], v[3];
    robot_velocity_axes(bike, axes);
    body_position(bike->bodies[bike_frame], p);
    body_velocity(bike->bodies[bike_frame], v);
    p[1] = 0;
    box_corners(out, p, axes, -2, -4 - length3(v), 2, 4);
}

// How far a rider's box reaches from its centre at speed v, with a foot to spare.
static float box_reach(float v) { return sqrtf(4 + (4 + v) * (4 + v)) + 1; }

// The nearest rider ahead whose box meets ours, or null.
static const bike_record *rider_ahead(const bike_record *bike)
{
    float own[4][3], m[3], forward[3];
    rider_box(bike, own);
    body_position(bike->bodies[bike_frame], m);
    frame_forward(bike, forward);
    float v[3];
    body_velocity(bike->bodies[bike_frame], v);
    float own_reach = box_reach(length3(v));
    const bike_record *found = NULL;
    float nearest = 0;
    for (int s = 0; s < tick_rider_slots; s++) {
        const bike_record *other = tick_links.rider_slots[s];
        if (!other || other == bike)
            continue;
        // Boxes whose centres lie further apart than their corners reach cannot meet.
        float o[3], w[3];
        body_position(other->bodies[bike_frame], o);
        body_velocity(other->bodies[bike_frame], w);
        float reach = own_reach + box_reach(length3(w));
        float dx = o[0] - m[0], dz = o[2] - m[2];
        if (dx * dx + dz * dz > reach * reach)
            continue;
        float box[4][3], theirs[3];
        rider_box(other, box);
        if (!boxes_meet(own, box))
            continue;
        frame_forward(other, theirs);
        float d[3] = {o[0] - m[0], o[1] - m[1], o[2] - m[2]};
        float d2 = dot3(d, d);
        if (found && d2 >= nearest)
            continue;
        if (dot3(d, forward) > -dot3(d, theirs)) {
            found = other;
            nearest = d2;
        }
    }
    return found;
}

// The first index from i0 below min(i0 + 20, count) where this sample and the next are
// both airborne (negative speed), or -1.
static int airborne_index(const bike_record *bike, int i0)
{
    int n = bike->robot_path.count, end = i0 + 20 < n ? i0 + 20 : n;
    for (int j = i0 < 0 ? 0 : i0; j < end; j++)
        if (path_at(bike, j)->speed < 0 && path_at(bike, j + 1)->speed < 0)
            return j;
    return -1;
}

// The ground's tilt across the frame at (x, z) and the lean its grip allows there.
static void ground_limit(const bike_record *bike, float x, float z, float v2, float *beta, float *margin)
{
    const terrain_field *field = track_state.terrain;
    float n[3];
    terrain_normal_at(field, x, z, n);
    dVector3 local;
    dBodyVectorFromWorld(bike->bodies[bike_frame], n[0], n[1], n[2], local);
    *beta = atanf((float)(local[0] / local[1]));
    float mu = ground_friction(field, ground_tile_at(field, x, z), v2);
    *margin = fminf(atanf(mu), 1.1780972f);
}

void robot_follow_path(bike_record *bike)
{
    int tick = race_current_tick();
    if ((tick - bike->last_advance_tick) * tick_seconds > 3.0) {
        bike->recovery_count = 3;
        return;
    }
    if (bike->robot_path.count <= 0)
        return;
    dBodyID frame = bike->bodies[bike_frame];
    float m[3], vel[3];
    body_position(frame, m);
    body_velocity(frame, vel);
    float v = length3(vel);

    bike_set_dab(bike, 0);
    float pr = robot_path_progress(bike);
    int i0 = (int)pr;
    const line_sample *s0 = path_at(bike, i0), *s1 = path_at(bike, i0 + 1);
    float ts = fabsf(s0->speed) + (fabsf(s1->speed) - fabsf(s0->speed)) * (pr - (float)i0);

    // How far the next take-off is, in seconds; a robot at rest still gets a finite one.
    int j = airborne_index(bike, i0);
    float jump_time = 1e6f;
    if (j >= 0) {
        float d[3] = {s0->x - m[0], s0->y - m[1], s0->z - m[2]};
        jump_time = (float)(j - i0) * 0.25f + length3(d) / fmaxf(v, 0.01f);
    }

    float w[3];
    frame_local_spin(bike, w);
    float lean = bike_lean_angle(frame);
    float axes[9];
    robot_velocity_axes(bike, axes);
    float load = (bike->front_contact.feedback.f1[1] + bike->rear_contact.feedback.f1[1]) /
                 (gravity * bike->total_mass);
    float g = fmaxf(1.0f, load - 1);
    float rate_limit = (float)M_PI / g;
    float tan_lean = tanf(lean);
    float r = tan_lean != 0 ? -v * v / (gravity * g * tan_lean) : 1e6f;

    const bike_record *ahead = rider_ahead(bike);
    if (ahead)
        ts = robot_speed_near_rider(bike, r, axes, v, ts, ahead);

    float target[3];
    float gain = 4;
    if (bike->gate_position == 0) {
        path_point(bike, pr + 4, target);
    } else {
        int n = 0, end = i0 + 7 < bike->robot_path.count ? i0 + 7 : bike->robot_path.count;
        for (int i = i0 + 1; i < end; i++) {
            const line_sample *s = path_at(bike, i);
            float p[3] = {s->x, s->y, s->z}, l, f;
            relative_coordinates(bike, p, axes, &l, &f);
            n += f > 0 && fabsf(l) <= f / 8;
        }
        float straight = clampf((float)(n - 20) * (-1.0f / 17), 0, 1);
        gain = 4 * straight;
        rate_limit *= straight;
        if (jump_time >= 2) {
            path_point(bike, pr + (n > 4 && fabsf(lean) < (float)M_PI / 8 ? 3 : 2), target);
        } else {
            // Toward the take-off's direction, at the bike's own offset from it.
            float q = clampf((jump_time - 2) * -2, 0, 1);
            const line_sample *a = path_at(bike, i0 + 3), *b = path_at(bike, j + 3), *jj = path_at(bike, j);
            target[0] = a->x + q * (b->x + m[0] - jj->x - a->x);
            target[1] = a->y + q * (b->y + m[1] - jj->y - a->y);
            target[2] = a->z + q * (b->z + m[2] - jj->z - a->z);
        }
    }

    float radius = turn_radius_to_point(bike, target, r, axes);
    float phi = atanf((-v * v / radius) / (gravity * g));

    float unclamped = phi;
    for (int i = 4; i >= -1; i--) {
        float x, z;
        if (i >= 0) {
            const line_sample *s = path_at(bike, i0 + i);
            x = s->x, z = s->z;
        } else {
            float f[3], fv[3];
            body_position(bike->bodies[bike_front_wheel], f);
            body_velocity(bike->bodies[bike_front_wheel], fv);
            x = f[0] + 0.25f * fv[0], z = f[2] + 0.25f * fv[2];
        }
        float beta, margin;
        ground_limit(bike, x, z, v * v, &beta, &margin);
        phi = clampf(phi, lean - beta - margin, lean - beta + margin);
    }
    if (phi != unclamped) {
        ts = fminf(ts, sqrtf(tanf(fabsf(phi)) * g * fabsf(radius) * gravity));
        bike->last_speed_limit_tick = tick;
    }

    float throttle_factor = 1, wheel_speed = 0;
    if (bike->front_contact.depth >= 0) {
        wheel_speed = length3(bike->front_contact.point_velocity);
        throttle_factor = clampf((wheel_speed - 16) * (-1.0f / 16), 0, 1);
    }

    // Slowly the path's lean means nothing; the bike only follows its velocity.
    if (v < 7.5f) {
        phi = 0;
        throttle_factor = 1;
    } else if (v < 10) {
        float e = clampf((v - 7.5f) * 0.4f, 0, 1);
        phi *= e;
        throttle_factor = 1 - (1 - throttle_factor) * e;
    }

    if (jump_time < 3) {
        float q = clampf((jump_time - 3) * -0.5f, 0, 1);
        throttle_factor += (1 - throttle_factor) * q;
        ts += (fmaxf(v, fabsf(s0->speed) + 2) - ts) * q;
        float limit = (float)M_PI / 2 - 1.3744469f * q;
        phi = clampf(phi, -limit, limit);
        float q3 = clampf((jump_time - 3) * (-1.0f / 3), 0, 1);
        rate_limit += ((float)M_PI / 8 - rate_limit) * q3;
    }

    float e = (phi - lean) * gain;
    if ((lean >= 0 && e < 0) || (lean < 0 && e >= 0))
        rate_limit *= 2;
    e = clampf(e, -rate_limit, rate_limit);
    bike_set_full_lock_speed(bike, 1.0f);
    bike_set_restricted_lock_speed(bike, 50.0f);
    bike_set_restricted_lock(bike, clampf((4 * clampf(fabsf(e) / (float)M_PI, 0, 1) + 1) * (float)(M_PI / 180), 0,
                                          (float)M_PI / 4));
    float de = clampf(e - w[2], -0.125f, 0.125f);
    float sigma = steering_rate_command(bike, front_wheel_slip_angle(bike));
    float steer = sigma;
    if (bike->front_contact.depth > 0)
        steer = sigma + (4 * (w[2] - e + de) - sigma) * clampf((wheel_speed - 4) * -0.25f, 0, 1);
    bike_set_steer(bike, clampf(steer, -1, 1));

    robot_speed_control(bike, v, ts);

    float x = throttle_factor * bike->throttle;
    float last = bike->last_robot_throttle;
    if (bike->last_speed_limit_tick * tick_seconds + 0.125 <= tick * tick_seconds)
        x = clampf(x, last - 1.0f / 32, 1);
    else
        x = clampf(x, 0, last + 1.0f / 32);
    bike->last_robot_throttle = x;
    bike_set_throttle(bike, clampf(x, 0, 1));
}
