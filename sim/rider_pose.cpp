// The rider's feet. The rider is one rigid body on a hinge-2 above the frame and the feet
// are not bodies: they are two points kept in the bike record (left position, left
// velocity, right position, right velocity, world coordinates).
//
// While riding the feet are recomputed every tick from the pose: on the pegs, or, while
// the dab amount is above 0, lowered toward the ground beside the hips on the side the
// bike leans to, reaching forward when fast and back when slow. Each foot then carries
// the rider body's velocity at its point, so that a crash starts with feet that fly on
// with the body.
//
// While crashed the feet are free points integrated here alone: gravity, a floor 0.25 ft
// above the ground that stops them, a damping of 1/16 a tick, the reach of the leg from
// each hip and a plane one foot below the hips across the rider. The pose blends from
// those free feet back to the pegs while the crash timer runs from 128 down to 64.
//
// Units are feet and seconds, the step 1/128 s; geometry is single precision.
#include "sim/rider_pose.h"
#include "sim/bike_record.h"
#include "sim/body_math.h"
#include "world/terrain_field.h"
#include "world/track.h"

#include <math.h>

static const double physics_step = 1.0 / 128.0;
static const float pi_f = 3.14159265358979f;

float bike_lean_angle(dBodyID body)
{
    static const float up[3] = {0, 1, 0}, ahead[3] = {0, 0, -1};
    float p[3], u[3], f[3];
    body_position(body, p);
    body_point(body, up, u);
    body_point(body, ahead, f);
    float hx = f[0] - p[0], hz = f[2] - p[2];
    float length = sqrtf(hx * hx + hz * hz);
    // A frame pointing straight up or down has no heading to lean across.
    if (!(length >= 1e-6f))
        return 0.0f;
    hx /= length;
    hz /= length;
    float x = (u[0] - p[0]) * -hz + (u[2] - p[2]) * hx;
    return (float)(acosf(clampf(x, -1.0f, 1.0f)) - pi_f / 2);
}

void bike_pull_force(dBodyID body, float strength, const float target[3])
{
    float v[3], d[3];
    body_velocity(body, v);
    vec3_sub(d, v, target);
    float dd = vec3_dot(d, d);
    if (dd <= 0.0625f)
        return;
    float length = sqrtf(dd);
    float k = clampf((length - 0.25f) * 0.8f, 0.0f, 1.0f) * strength / length;
    dBodyAddForce(body, -k * d[0], 0.0, -k * d[2]);
}

double bike_ground_height(const terrain_field *terrain, float x, float z)
{
    return terrain_height_at(terrain, x, z);
}

// One foot lowered toward the ground at p by the dab amount.
static void dab_foot(const bike_record *bike, const float p[3], float foot[3])
{
    float target[3] = {p[0], (float)bike_ground_height(track_state.terrain, p[0], p[2]) + 0.125f, p[2]};
    float w = bike->dab_amount;
    for (int i = 0; i < 3; i++)
        foot[i] += (target[i] - foot[i]) * w;
}

void rider_pose_solve(bike_record *bike, float left[3], float *left_weight, float right[3], float *right_weight)
{
    const bike_catalogue_entry *def = &bike->definition;
    dBodyID frame = bike->bodies[bike_frame], rider = bike->bodies[bike_rider];
    int c = bike->crash_timer;
    float l0[3], r0[3];
    for (int i = 0; i < 3; i++) {
        l0[i] = def->foot_peg_left[i];
        r0[i] = def->foot_peg_right[i];
    }
    if (c > 0) {
        // The legs spread, rise and go back as the crash goes on.
        float f = (float)(c < 128 ? c : 128) / 128.0f;
        float a = 0.5f * clampf(2 * f - 1, 0, 1), b = clampf(2 * f, 0, 1), g = clampf(4 * f / 3, 0, 1);
        l0[0] -= a;
        r0[0] += a;
        l0[1] += 1.75f * b;
        r0[1] += 1.75f * b;
        l0[2] += g;
        r0[2] += g;
    }
    float l[3], r[3];
    body_point(frame, l0, l);
    body_point(frame, r0, r);
    float lw = 0, rw = 0;
    if (bike->dab_amount != 0 && c < 128) {
        float hl[3], hr[3], d[3], z[3], v[3], o[3];
        body_point(rider, def->rider_hip_left, hl);
        body_point(rider, def->rider_hip_right, hr);
        vec3_sub(d, hr, hl);
        body_axis(frame, 2, z);
        body_velocity(frame, v);
        float s = clampf(-vec3_dot(z, v) / 15.0f, 0, 1);
        float lean = bike_lean_angle(frame);
        float m = clampf(fabsf(lean) * 4 / pi_f, 0, 1);
        vec3_scale(o, z, -(1.25f * s - 0.25f) * m * 2.5f);
        if (lean > -0.1f) {
            float p[3];
            for (int i = 0; i < 3; i++)
                p[i] = hl[i] + d[i] * (0.5f * m - 0.5f) + o[i];
            dab_foot(bike, p, l);
            lw = bike->dab_amount;
        }
        if (lean < 0.1f) {
            float p[3];
            for (int i = 0; i < 3; i++)
                p[i] = hr[i] + d[i] * (0.5f - 0.5f * m) + o[i];
            dab_foot(bike, p, r);
            rw = bike->dab_amount;
        }
    }
    if (c > 0) {
        float k = clampf((float)(2 * c - 128), 1, 128) / 128.0f;
        for (int i = 0; i < 3; i++) {
            l[i] += (bike->left_foot[i] - l[i]) * k;
            r[i] += (bike->right_foot[i] - r[i]) * k;
        }
        lw = rw = 1;
    }
    for (int i = 0; i < 3; i++) {
        left[i] = l[i];
        right[i] = r[i];
    }
    if (left_weight)
        *left_weight = lw;
    if (right_weight)
        *right_weight = rw;
}

void foot_reach_limit(dBodyID body, const float hip[3], float reach, float position[3], float velocity[3])
{
    float e[3];
    vec3_sub(e, position, hip);
    float ee = vec3_dot(e, e);
    if (ee < reach * reach)
        return;
    float length = sqrtf(ee);
    float u[3], hip_velocity[3];
    vec3_scale(u, e, 1.0f / length);
    for (int i = 0; i < 3; i++)
        position[i] = hip[i] + u[i] * reach;
    body_point_velocity_at(body, hip, hip_velocity);
    float change = vec3_dot(hip_velocity, u) - vec3_dot(velocity, u);
    for (int i = 0; i < 3; i++)
        velocity[i] += u[i] * change;
}

void foot_plane_limit(dBodyID body, const float point[3], const float normal[3], float position[3],
                      float velocity[3])
{
    float e[3];
    vec3_sub(e, position, point);
    float t = vec3_dot(e, normal);
    if (t >= 0)
        return;
    for (int i = 0; i < 3; i++)
        position[i] -= normal[i] * t;
    float body_v[3];
    body_point_velocity_at(body, position, body_v);
    float change = vec3_dot(body_v, normal) - vec3_dot(velocity, normal);
    for (int i = 0; i < 3; i++)
        velocity[i] += normal[i] * change;
}

// A free foot for one tick.
static void free_foot_step(dBodyID rider, const float hip[3], float reach, const float plane_point[3],
                           const float normal[3], float position[3], float velocity[3])
{
    const float dt = (float)physics_step;
    velocity[1] -= 32 * dt;
    float floor = (float)bike_ground_height(track_state.terrain, position[0], position[2]) + 0.25f;
    if (position[1] < floor) {
        position[1] = floor;
        vec3_set(velocity, 0, 0, 0);
    }
    vec3_scale(velocity, velocity, 0.9375f);
    foot_reach_limit(rider, hip, reach, position, velocity);
    foot_plane_limit(rider, plane_point, normal, position, velocity);
}

void bike_feet_step(bike_record *bike)
{
    const float dt = (float)physics_step;
    dBodyID rider = bike->bodies[bike_rider];
    bike->dab_amount = bike->dab_amount - 4 * dt > 0 ? bike->dab_amount - 4 * dt : 0;
    if (bike->crash_timer <= 0) {
        rider_pose_solve(bike, bike->left_foot, NULL, bike->right_foot, NULL);
        body_point_velocity_at(rider, bike->left_foot, bike->left_foot_velocity);
        body_point_velocity_at(rider, bike->right_foot, bike->right_foot_velocity);
        return;
    }
    for (int i = 0; i < 3; i++) {
        bike->left_foot[i] += bike->left_foot_velocity[i] * dt;
        bike->right_foot[i] += bike->right_foot_velocity[i] * dt;
    }
    const bike_catalogue_entry *def = &bike->definition;
    float hl[3], hr[3], up[3], n[3], plane_point[3];
    body_point(rider, def->rider_hip_left, hl);
    body_point(rider, def->rider_hip_right, hr);
    float reach = def->thigh_length + def->shin_length;
    body_axis(rider, 1, up);
    vec3_scale(n, up, -1.0f);
    vec3_add(plane_point, hl, n);
    free_foot_step(rider, hl, reach, plane_point, n, bike->left_foot, bike->left_foot_velocity);
    free_foot_step(rider, hr, reach, plane_point, n, bike->right_foot, bike->right_foot_velocity);
}
