// Hand-made rider poses for the drawing tests: the default bike in its design pose
// (catalogue points, bodies at their design positions, feet on the pegs) and small
// helpers to move it.
#pragma once

#include "sim/rider_bones.h"

#include <math.h>
#include <string.h>

namespace {


inline float dist(const float a[3], const float b[3])
{
    float d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
    return sqrtf(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
}

inline void world_point(const float pos[3], const float r[9], const float p[3], float out[3])
{
    for (int i = 0; i < 3; i++)
        out[i] = pos[i] + r[3 * i] * p[0] + r[3 * i + 1] * p[1] + r[3 * i + 2] * p[2];
}

// Rotation about a world axis (unit) by an angle, row-major.
inline void axis_rotation(const float axis[3], float angle, float r[9])
{
    float c = cosf(angle), s = sinf(angle), t = 1 - c, x = axis[0], y = axis[1], z = axis[2];
    float m[9] = {t * x * x + c,     t * x * y - s * z, t * x * z + s * y, t * x * y + s * z, t * y * y + c,
                  t * y * z - s * x, t * x * z - s * y, t * y * z + s * x, t * z * z + c};
    memcpy(r, m, sizeof m);
}

inline void multiply(const float a[9], const float b[9], float out[9])
{
    float m[9];
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            m[3 * i + j] = a[3 * i] * b[j] + a[3 * i + 1] * b[3 + j] + a[3 * i + 2] * b[6 + j];
    memcpy(out, m, sizeof m);
}

// The default bike in its design pose: the rider seated, bars straight, feet on the pegs.
inline rider_pose_input design_pose()
{
    rider_pose_input in = {};
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const float rider[3] = {0, 4.5f, 4.12f}, steering[3] = {0, 2.9f, 2.16f};
    memcpy(in.rider_position, rider, sizeof rider);
    memcpy(in.rider_rotation, identity, sizeof identity);
    memcpy(in.steering_position, steering, sizeof steering);
    memcpy(in.steering_rotation, identity, sizeof identity);
    const float head[3] = {0, 0.808383f, -0.94336945f};
    memcpy(in.head_point, head, sizeof head);
    for (int s = 0; s < 2; s++) {
        float sign = s ? 1.0f : -1.0f;
        float shoulder[3] = {sign * 0.556f, 0.5803751f, -0.65451413f};
        float hip[3] = {sign * 0.269f, -0.57088673f, 0.67060673f};
        float grip[3] = {sign * 1.097f, 1.145f, 0.753f};
        memcpy(in.shoulders[s], shoulder, sizeof shoulder);
        memcpy(in.hips[s], hip, sizeof hip);
        memcpy(in.grips[s], grip, sizeof grip);
        float peg[3] = {sign * 0.6f, 1.98f - 0.557f, 3.6f + 0.584f};
        memcpy(in.feet[s], peg, sizeof peg);
    }
    in.upper_arm_length = 0.9f;
    in.forearm_length = 1.15f;
    in.thigh_length = 1.328f;
    in.shin_length = 1.701f;
    return in;
}

// Turns the whole bike (rider, bars and feet) about a world axis through a point.
inline void turn_bike(rider_pose_input *in, const float axis[3], float angle, const float about[3])
{
    float r[9];
    axis_rotation(axis, angle, r);
    auto move = [&](float p[3]) {
        float d[3] = {p[0] - about[0], p[1] - about[1], p[2] - about[2]}, q[3];
        const float zero[3] = {0, 0, 0};
        world_point(zero, r, d, q);
        for (int k = 0; k < 3; k++)
            p[k] = about[k] + q[k];
    };
    move(in->rider_position);
    move(in->steering_position);
    move(in->feet[0]);
    move(in->feet[1]);
    multiply(r, in->rider_rotation, in->rider_rotation);
    multiply(r, in->steering_rotation, in->steering_rotation);
}

}  // namespace
