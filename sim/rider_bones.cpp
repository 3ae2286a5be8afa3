// Posing the drawn rider.
//
// The rider is simulated as one rigid body; for drawing, its skinned model gets nine
// bones each frame. The arms run from the shoulders (rider body) to the grips (steering
// body), the legs from the hips to the feet the rider pose gives; a two-bone solver puts
// each elbow and knee on the side of a hint point (the elbows below and behind the
// shoulders, the right one lower with the throttle; the knees ahead of the hips and
// outside them). Each bone's rotation is built from the limb's own direction and a side
// direction, so the model's rest axes (arms along x, legs along -y) land on the limb.
// The head is placed separately and turned toward the direction of travel, with the
// neck's reach kept inside an ellipsoid around the rider's forward-up direction.
//
// Everything here reads only the gathered rider_pose_input, never a body. Every
// direction that can vanish (a pole on the limb line, a straight leg, a head with no
// horizontal heading) falls back to the rider body's own axis, so every rotation is
// orthonormal and no NaN reaches the skinning or OpenGL.
#include "sim/rider_bones.h"
#include "sim/bike_record.h"
#include "sim/rider_pose.h"
#include "world/collision_primitives.h"

#include <math.h>
#include <ode/ode.h>
#include <string.h>

// Below this squared length a direction is taken to have none.
static const float degenerate_squared = 1e-12f;

static void body_point(const float position[3], const float r[9], const float p[3], float out[3])
{
    for (int i = 0; i < 3; i++)
        out[i] = position[i] + r[3 * i] * p[0] + r[3 * i + 1] * p[1] + r[3 * i + 2] * p[2];
}

static void body_axis(const float r[9], int k, float out[3])
{
    out[0] = r[k], out[1] = r[3 + k], out[2] = r[6 + k];
}

static void rider_axes(const rider_pose_input *in, float x[3], float y[3], float z[3])
{
    body_axis(in->rider_rotation, 0, x);
    body_axis(in->rider_rotation, 1, y);
    body_axis(in->rider_rotation, 2, z);
}

static void rider_point(const rider_pose_input *in, const float p[3], float out[3])
{
    body_point(in->rider_position, in->rider_rotation, p, out);
}

// A body point with its x dropped, as the lean, the arms' up and the torso take them.
static void rider_mid_point(const rider_pose_input *in, const float p[3], float out[3])
{
    const float mid[3] = {0, p[1], p[2]};
    rider_point(in, mid, out);
}

// A left and right pair of body points in world coordinates, and right minus left.
static void point_pair(const float position[3], const float r[9], const float points[2][3], float left[3],
                       float right[3], float across[3])
{
    body_point(position, r, points[0], left);
    body_point(position, r, points[1], right);
    vec3_sub(across, right, left);
}

// v normalised; when v has no length, the first of the fallbacks that does.
static void unit_or(float out[3], const float v[3], const float fallback[3])
{
    float l2 = vec3_dot(v, v);
    const float *use = l2 > degenerate_squared ? v : fallback;
    float l = vec3_length(use);
    vec3_scale(out, use, 1.0f / l);
}

// A unit vector perpendicular to the unit axis: v, else each fallback in turn, with its
// part along the axis removed; the last resort is any perpendicular.
static void perpendicular_unit(float out[3], const float axis[3], const float v[3], const float f1[3],
                               const float f2[3])
{
    const float *tries[3] = {v, f1, f2};
    for (const float *t : tries) {
        float along = vec3_dot(t, axis), p[3];
        for (int k = 0; k < 3; k++)
            p[k] = t[k] - along * axis[k];
        if (vec3_dot(p, p) > degenerate_squared) {
            vec3_scale(out, p, 1.0f / vec3_length(p));
            return;
        }
    }
    const float x[3] = {1, 0, 0}, y[3] = {0, 1, 0};
    float p[3];
    vec3_cross(p, axis, fabsf(axis[0]) < 0.9f ? x : y);
    vec3_scale(out, p, 1.0f / vec3_length(p));
}

// One bone from its limb: the rest axis numbered along (0 a, 1 b, 2 c) follows v, the
// axis numbered across lies toward side, and the third completes a right-handed set.
// The fallbacks are the rider body's axes.
static void put_bone(float translations[9][3], float rotations[9][9], int bone, const float pivot[3], int along,
                     const float v[3], const float v_fallback[3], int across, const float side[3], const float f1[3],
                     const float f2[3])
{
    float *axes = rotations[bone];
    float *first = axes + 3 * along, *second = axes + 3 * across, *third = axes + 3 * (3 - along - across);
    unit_or(first, v, v_fallback);
    perpendicular_unit(second, first, side, f1, f2);
    if (across == (along + 1) % 3)
        vec3_cross(third, first, second);
    else
        vec3_cross(third, second, first);
    memcpy(translations[bone], pivot, sizeof translations[bone]);
}

static void read_pose(dBodyID body, float position[3], float rotation[9])
{
    const dReal *p = dBodyGetPosition(body), *r = dBodyGetRotation(body);
    for (int i = 0; i < 3; i++) {
        position[i] = (float)p[i];
        for (int j = 0; j < 3; j++)
            rotation[3 * i + j] = (float)r[4 * i + j];
    }
}

void rider_pose_gather(const bike_record *bike, rider_pose_input *in)
{
    const bike_catalogue_entry *d = &bike->definition;
    read_pose(bike->bodies[bike_rider], in->rider_position, in->rider_rotation);
    read_pose(bike->bodies[bike_steering], in->steering_position, in->steering_rotation);
    const dReal *v = dBodyGetLinearVel(bike->bodies[bike_rider]);
    for (int k = 0; k < 3; k++)
        in->rider_velocity[k] = (float)v[k];
    memcpy(in->head_point, d->rider_head_point, sizeof in->head_point);
    memcpy(in->shoulders[0], d->rider_shoulder_left, sizeof in->shoulders[0]);
    memcpy(in->shoulders[1], d->rider_shoulder_right, sizeof in->shoulders[1]);
    memcpy(in->hips[0], d->rider_hip_left, sizeof in->hips[0]);
    memcpy(in->hips[1], d->rider_hip_right, sizeof in->hips[1]);
    memcpy(in->grips[0], d->bar_grip_left, sizeof in->grips[0]);
    memcpy(in->grips[1], d->bar_grip_right, sizeof in->grips[1]);
    in->upper_arm_length = d->upper_arm_length;
    in->forearm_length = d->forearm_length;
    in->thigh_length = d->thigh_length;
    in->shin_length = d->shin_length;
    in->throttle = bike->throttle;
    in->foot_weights[0] = in->foot_weights[1] = 0;
    // The pose solver only reads the bike.
    rider_pose_solve((bike_record *)bike, in->feet[0], &in->foot_weights[0], in->feet[1], &in->foot_weights[1]);
}

void solve_two_bone(float out[3], const float root[3], float first_length, const float end[3],
                    float second_length, const float pole[3], const float side[3])
{
    float e[3], u[3], q[3], w[3];
    vec3_sub(e, end, root);
    float reach = vec3_length(e);
    unit_or(u, e, side);
    float d = fminf(reach, 0.95f * (first_length + second_length));
    if (d < 1e-6f)
        d = 1e-6f;
    // Nearer than |first - second| the bones cannot meet in a triangle: the first bone
    // folds straight along the line and keeps its length.
    float m = (d * d + first_length * first_length - second_length * second_length) / (2 * d);
    m = fmaxf(-first_length, fminf(first_length, m));
    float h2 = first_length * first_length - m * m;
    float h = h2 > 0 ? sqrtf(h2) : 0;
    vec3_sub(q, pole, root);
    perpendicular_unit(w, u, q, side, side);
    for (int k = 0; k < 3; k++)
        out[k] = root[k] + m * u[k] + h * w[k];
}

void rider_elbow_poles(const rider_pose_input *in, float poles[2][3])
{
    float ls[3], rs[3], shoulders_across[3], lg[3], rg[3], grips_across[3];
    point_pair(in->rider_position, in->rider_rotation, in->shoulders, ls, rs, shoulders_across);
    point_pair(in->steering_position, in->steering_rotation, in->grips, lg, rg, grips_across);
    float dy = shoulders_across[1];
    float left_hint[3] = {in->shoulders[0][0] - 0.5f, in->shoulders[0][1] - (1.0f + 1.5f * fmaxf(0.0f, dy)),
                          in->shoulders[0][2] + 2.0f};
    float right_hint[3] = {in->shoulders[1][0] + 0.5f,
                           in->shoulders[1][1] - (0.9f + 1.5f * fmaxf(0.0f, -dy) + 0.125f * in->throttle),
                           in->shoulders[1][2] + 2.0f};
    rider_point(in, left_hint, poles[0]);
    rider_point(in, right_hint, poles[1]);
    for (int k = 0; k < 3; k++) {
        poles[0][k] -= grips_across[k];
        poles[1][k] += grips_across[k];
    }
}

void pose_rider_arms(const rider_pose_input *in, float translations[9][3], float rotations[9][9])
{
    float x[3], y[3], z[3];
    rider_axes(in, x, y, z);
    float up[3], shoulder_mid[3], hip_mid[3];
    rider_mid_point(in, in->shoulders[0], shoulder_mid);
    rider_mid_point(in, in->hips[0], hip_mid);
    vec3_sub(up, shoulder_mid, hip_mid);
    float poles[2][3];
    rider_elbow_poles(in, poles);
    float across[3], lg[3], rg[3];
    point_pair(in->steering_position, in->steering_rotation, in->grips, lg, rg, across);

    for (int right = 0; right < 2; right++) {
        float s[3], g[3], elbow[3];
        rider_point(in, in->shoulders[right], s);
        memcpy(g, right ? rg : lg, sizeof g);
        solve_two_bone(elbow, s, in->upper_arm_length, g, in->forearm_length, poles[right], x);

        // Upper arm: its rest x runs outward from the shoulder, so on the left it points
        // from the elbow back to the shoulder and on the right from the shoulder out; c
        // is across the arm and the body's up.
        float v[3], side[3];
        if (right)
            vec3_sub(v, elbow, s);
        else
            vec3_sub(v, s, elbow);
        vec3_cross(side, v, up);
        put_bone(translations, rotations, right ? bone_right_upper_arm : bone_left_upper_arm, s, 0, v, x, 2, side, z,
                 y);

        // Forearm: the same outward rule toward the grip, its b across the bars.
        if (right)
            vec3_sub(v, g, elbow);
        else
            vec3_sub(v, elbow, g);
        float p[3];
        vec3_scale(p, across, right ? 1.0f : -1.0f);
        vec3_cross(side, p, v);
        put_bone(translations, rotations, right ? bone_right_forearm : bone_left_forearm, elbow, 0, v, x, 1, side, y,
                 z);
    }
}

void pose_rider_legs(const rider_pose_input *in, float translations[9][3], float rotations[9][9])
{
    float x[3], y[3], z[3];
    rider_axes(in, x, y, z);
    float lh[3], rh[3], across[3];
    point_pair(in->rider_position, in->rider_rotation, in->hips, lh, rh, across);

    for (int right = 0; right < 2; right++) {
        const float *hip = right ? rh : lh, *foot = in->feet[right];
        float hint[3] = {in->hips[right][0] + (right ? 0.5f : -0.5f), in->hips[right][1], in->hips[right][2] - 2.0f};
        float pole[3], knee[3];
        rider_point(in, hint, pole);
        solve_two_bone(knee, hip, in->thigh_length, foot, in->shin_length, pole, x);

        // Thigh: rest y runs from the knee up to the hip, c across the hips.
        float v[3], side[3];
        vec3_sub(v, hip, knee);
        vec3_cross(side, across, v);
        put_bone(translations, rotations, right ? bone_right_thigh : bone_left_thigh, hip, 1, v, y, 2, side, z, x);

        // Shin: its side follows the leg's own bending plane as the foot leaves the peg.
        float to_hip[3], to_foot[3], n[3], p[3];
        vec3_sub(v, knee, foot);
        vec3_sub(to_hip, hip, knee);
        vec3_sub(to_foot, foot, knee);
        vec3_cross(n, to_hip, to_foot);
        float k = in->foot_weights[right];
        for (int i = 0; i < 3; i++)
            p[i] = vec3_dot(n, n) >= 0.001f ? across[i] + (n[i] - across[i]) * k : across[i];
        vec3_cross(side, p, v);
        put_bone(translations, rotations, right ? bone_right_shin : bone_left_shin, knee, 1, v, y, 2, side, z, x);
    }
}

void pose_rider_torso(const rider_pose_input *in, float translations[9][3], float rotations[9][9])
{
    float x[3], y[3], z[3], h[3], s[3], v[3];
    rider_axes(in, x, y, z);
    rider_mid_point(in, in->hips[0], h);
    rider_mid_point(in, in->shoulders[0], s);
    vec3_sub(v, s, h);
    // a is the body's x itself; b runs up the back (within the body's y-z plane).
    put_bone(translations, rotations, bone_torso, h, 0, x, x, 1, v, y, z);
}

void rider_head_pose(const rider_pose_input *in, float position_out[3], float rotation_out[9])
{
    rider_point(in, in->head_point, position_out);
    float X[3], Y[3], Z[3];
    rider_axes(in, X, Y, Z);

    // Backward motion does not turn the head.
    float v[3] = {in->rider_velocity[0], in->rider_velocity[1], in->rider_velocity[2]};
    float vz = vec3_dot(v, Z);
    if (vz >= 0)
        for (int k = 0; k < 3; k++)
            v[k] -= vz * Z[k];
    float zv[3];
    vec3_sub(zv, Z, v);
    float wx = zv[0], wz = zv[2];
    float zv2 = vec3_dot(zv, zv);
    if (zv2 < 1024) {
        float f = sqrtf(zv2) / 32;
        wx = Z[0] + (wx - Z[0]) * f;
        wz = Z[2] + (wz - Z[2]) * f;
    }
    float h = sqrtf(wx * wx + wz * wz);
    float e = fmaxf(0.0f, (60 - h) * h * 0.0058333f) + 0.25f * h;
    float l_raw[3] = {wx, e, wz}, L[3];
    unit_or(L, l_raw, Z);

    float A[3], C[3];
    for (int k = 0; k < 3; k++) {
        A[k] = 0.5547002f * (1.5f * Y[k] - Z[k]);
        C[k] = 0.5547002f * (1.5f * Y[k] + Z[k]);
    }
    float U[3] = {0, 1, 0}, d[3];
    vec3_sub(d, U, A);
    float du = vec3_length(d);
    if (du > 0.5f)
        for (int k = 0; k < 3; k++)
            U[k] = A[k] + d[k] * 0.5f / du;
    float M[3], la = vec3_dot(L, A);
    for (int k = 0; k < 3; k++)
        M[k] = L[k] + 2 * la * A[k];
    vec3_sub(d, M, C);
    float dm = vec3_length(d);
    if (dm > 0.75f)
        for (int k = 0; k < 3; k++)
            M[k] = C[k] + d[k] * 0.75f / dm;
    float ma = vec3_dot(M, A);
    for (int k = 0; k < 3; k++)
        M[k] -= (2.0f / 3.0f) * ma * A[k];

    float hz[3], hx[3], hy[3], side[3];
    unit_or(hz, M, Z);
    vec3_cross(side, U, hz);
    perpendicular_unit(hx, hz, side, X, Y);
    vec3_cross(hy, hz, hx);
    for (int i = 0; i < 3; i++) {
        rotation_out[3 * i] = hx[i];
        rotation_out[3 * i + 1] = hy[i];
        rotation_out[3 * i + 2] = hz[i];
    }
}
