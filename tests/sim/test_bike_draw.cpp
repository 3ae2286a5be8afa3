// Drawing bikes: the rider's lean toward the bars.
#include "rider_pose_fixture.h"
#include "sim/bike_draw.h"
#include "sim/rider_bones.h"

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

// Moves the rider along the line from the left grip to the left shoulder (both taken at
// x = 0) until they are the given distance apart.
static void set_shoulder_to_grip(rider_pose_input *in, float distance)
{
    const float s_mid[3] = {0, in->shoulders[0][1], in->shoulders[0][2]};
    const float g_mid[3] = {0, in->grips[0][1], in->grips[0][2]};
    float s[3], g[3];
    world_point(in->rider_position, in->rider_rotation, s_mid, s);
    world_point(in->steering_position, in->steering_rotation, g_mid, g);
    float d = dist(s, g);
    for (int k = 0; k < 3; k++)
        in->rider_position[k] += (s[k] - g[k]) * (distance / d - 1);
}

TEST(RiderLean, PitchesBackAboutTheHip)
{
    struct {
        float distance;
        float tilt;  // radians
    } cases[] = {
        {2.0f, 0}, {1.2501f, 0}, {1.0f, atanf(0.375f * 0.25f)}, {0.75f, atanf(0.1875f)},
        {0.25f, atanf(0.375f)}, {0.1f, atanf(0.375f)},
    };
    for (const auto &c : cases)
        for (float turn : {0.0f, 0.8f}) {
            rider_pose_input in = design_pose();
            const float axis[3] = {0.3f, 0.9f, -0.3f}, about[3] = {0, 2, 3};
            float len = sqrtf(0.99f);
            const float unit[3] = {axis[0] / len, axis[1] / len, axis[2] / len};
            turn_bike(&in, unit, turn, about);
            set_shoulder_to_grip(&in, c.distance);
            rider_pose_input before = in;
            float hip[3], hip_after[3];
            world_point(in.rider_position, in.rider_rotation, in.hips[0], hip);

            float w = rider_lean_pitch(&in);
            EXPECT_NEAR(fminf(1, fmaxf(0, 1.25f - c.distance)), w, 1e-5) << c.distance;
            if (c.tilt == 0) {
                EXPECT_EQ(0, memcmp(&before, &in, sizeof in)) << c.distance << ": no lean, nothing changes";
                continue;
            }
            const float *r0 = before.rider_rotation, *r = in.rider_rotation;
            float y0[3] = {r0[1], r0[4], r0[7]}, z0[3] = {r0[2], r0[5], r0[8]};
            float y[3] = {r[1], r[4], r[7]};
            float cos_tilt = y0[0] * y[0] + y0[1] * y[1] + y0[2] * y[2];
            EXPECT_NEAR(c.tilt, acosf(fminf(1, cos_tilt)), 1e-4) << c.distance;
            EXPECT_GT(y[0] * z0[0] + y[1] * z0[1] + y[2] * z0[2], 0) << c.distance << ": up leans back";
            for (int k = 0; k < 3; k++)
                EXPECT_FLOAT_EQ(r0[3 * k], r[3 * k]) << c.distance << ": x stays";
            float det = r[0] * (r[4] * r[8] - r[5] * r[7]) - r[1] * (r[3] * r[8] - r[5] * r[6]) +
                        r[2] * (r[3] * r[7] - r[4] * r[6]);
            EXPECT_NEAR(1, det, 1e-5) << c.distance;
            world_point(in.rider_position, in.rider_rotation, in.hips[0], hip_after);
            EXPECT_LT(dist(hip, hip_after), 1e-5) << c.distance << ": the left hip stays";
        }
}
