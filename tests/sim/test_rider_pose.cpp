// The lean of a body, the horizontal pull, the dab pose and the free feet of a crash.
#include "sim/rider_pose.h"
#include "sim/ride_fixture.h"

#include <math.h>

namespace {
const float pi_f = 3.14159265358979f;

// A free body in the world turned by R.
struct loose_body {
    dBodyID body;
    explicit loose_body(const dMatrix3 r)
    {
        body = dBodyCreate(physics_world);
        dMass m;
        dMassSetSphereTotal(&m, 1, 1);
        dBodySetMass(body, &m);
        dBodySetPosition(body, 10, 5, 10);
        dBodySetRotation(body, r);
    }
    ~loose_body() { dBodyDestroy(body); }
};
}  // namespace

TEST_F(FlatGround, LeanAngleOfTurnedBodies)
{
    struct {
        const char *name;
        float axis[3];
        float angle;
        float lean;
    } cases[] = {
        {"upright", {0, 0, 1}, 0, 0},
        {"rolled to its right", {0, 0, 1}, -0.3f, -0.3f},
        {"rolled to its left", {0, 0, 1}, 0.5f, 0.5f},
        {"on its right side", {0, 0, 1}, -pi_f / 2, -pi_f / 2},
        {"on its left side", {0, 0, 1}, pi_f / 2, pi_f / 2},
        {"turned about y only", {0, 1, 0}, 1.0f, 0},
        // Forward axis straight up or down: no heading to lean across.
        {"nose straight up", {1, 0, 0}, pi_f / 2, 0},
        {"nose straight down", {1, 0, 0}, -pi_f / 2, 0},
    };
    for (const auto &c : cases) {
        dMatrix3 r;
        dRFromAxisAndAngle(r, c.axis[0], c.axis[1], c.axis[2], c.angle);
        loose_body b(r);
        float lean = bike_lean_angle(b.body);
        EXPECT_TRUE(std::isfinite(lean)) << c.name;
        EXPECT_NEAR(c.lean, lean, 2e-3f) << c.name;
    }
}

TEST_F(FlatGround, PullForceDeadBand)
{
    dMatrix3 r;
    dRSetIdentity(r);
    struct {
        float off;       // ft/s along x off the target
        float fraction;  // of the strength pushed back
    } cases[] = {{0.2f, 0}, {0.25f, 0}, {0.5f, 0.2f}, {1.0f, 0.6f}, {1.5f, 1}, {4, 1}};
    const float target[3] = {3, 0, 0};
    for (const auto &c : cases) {
        loose_body b(r);
        dBodySetLinearVel(b.body, 3 + c.off, 0, 0);
        bike_pull_force(b.body, 100, target);
        const dReal *f = dBodyGetForce(b.body);
        EXPECT_NEAR(-100 * c.fraction, f[0], 1e-3) << c.off;
        EXPECT_EQ(0, f[1]) << c.off;
    }
    // A vertical difference counts toward the speed but is never pushed.
    loose_body falling(r);
    dBodySetLinearVel(falling.body, 3, -7, 0);
    bike_pull_force(falling.body, 100, target);
    EXPECT_EQ(0, dBodyGetForce(falling.body)[0]);
    EXPECT_EQ(0, dBodyGetForce(falling.body)[1]);
}

TEST_F(FlatGround, DabLowersTheFeetOnTheLeaningSide)
{
    struct {
        float lean;
        int left_down, right_down;
    } cases[] = {{-0.05f, 1, 1}, {0.2f, 1, 0}, {-0.2f, 0, 1}};
    for (const auto &c : cases) {
        bike_record *bike = make();
        bike_reset_bodies(bike);
        rotate_bike_bodies(bike, 0, 0, 1, c.lean);
        bike_move(bike, 256, 0.25f, 256);
        ASSERT_NEAR(c.lean, bike_lean_angle(bike->bodies[bike_frame]), 1e-4f);
        bike->dab_amount = 1;
        float left[3], right[3], lw = -1, rw = -1;
        rider_pose_solve(bike, left, &lw, right, &rw);
        EXPECT_EQ((float)c.left_down, lw) << c.lean;
        EXPECT_EQ((float)c.right_down, rw) << c.lean;
        // A foot put down stands 0.125 ft above the ground; one on its peg well above.
        EXPECT_EQ(c.left_down, fabsf(left[1] - 0.125f) < 1e-3f) << c.lean;
        EXPECT_EQ(c.right_down, fabsf(right[1] - 0.125f) < 1e-3f) << c.lean;
    }
}

TEST_F(FlatGround, FootReachSnapsBackToTheSphere)
{
    dMatrix3 r;
    dRSetIdentity(r);
    loose_body b(r);
    dBodySetLinearVel(b.body, 1, 2, 3);
    const float hip[3] = {10, 5, 10};
    float inside[3] = {10, 3, 10}, inside_v[3] = {0, -4, 0};
    foot_reach_limit(b.body, hip, 3, inside, inside_v);
    EXPECT_EQ(3, inside[1]);
    EXPECT_EQ(-4, inside_v[1]);
    float far[3] = {10, 0, 10}, far_v[3] = {5, -4, 0};
    foot_reach_limit(b.body, hip, 3, far, far_v);
    EXPECT_NEAR(2, far[1], 1e-5f);
    EXPECT_EQ(10, far[0]);
    // Along the reach the foot now moves with the hip; across it keeps its own speed.
    EXPECT_NEAR(2, far_v[1], 1e-5f);
    EXPECT_EQ(5, far_v[0]);
}

TEST_F(FlatGround, FreeFeetComeToRestAboveTheGround)
{
    bike_record *bike = standing();
    // Low enough for the legs to reach the ground; the world does not step here.
    bike_move(bike, 0, -1.5f, 0);
    bike->crash_timer = 400;
    float start[2][3];
    rider_pose_solve(bike, start[0], NULL, start[1], NULL);
    for (int i = 0; i < 3; i++) {
        bike->left_foot[i] = start[0][i];
        bike->right_foot[i] = start[1][i];
        bike->left_foot_velocity[i] = bike->right_foot_velocity[i] = 0;
    }
    for (int t = 0; t < 128; t++)
        bike_feet_step(bike);
    EXPECT_NEAR(0.25f, bike->left_foot[1], 1e-5f);
    EXPECT_NEAR(0.25f, bike->right_foot[1], 1e-5f);
    EXPECT_EQ(0, bike->left_foot_velocity[1]);
    EXPECT_EQ(0, bike->right_foot_velocity[1]);
    EXPECT_EQ(0, bike->dab_amount);
}
