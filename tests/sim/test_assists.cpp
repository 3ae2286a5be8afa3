// The drift correction, the dab assist's speed limits, auto align and its aim point.
#include "sim/assists.h"
#include "sim/racing_lines.h"
#include "sim/ride_fixture.h"

#include <math.h>

namespace {
const float pi_f = 3.14159265358979f;

// A bike lying over by lean on the flat field, both wheels down.
bike_record *leaning(FlatGround *, bike_record *bike, float lean)
{
    bike_reset_bodies(bike);
    rotate_bike_bodies(bike, 0, 0, 1, lean);
    bike_move(bike, 256, 0.5f, 256);
    bike->front_contact.depth = bike->rear_contact.depth = 0.1f;
    return bike;
}
}  // namespace

TEST_F(FlatGround, DriftCorrectionCancelsTheJointsNetForce)
{
    struct {
        int tick;
        int detach_rider;
        int acts;
    } cases[] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 1}, {500, 0, 1}, {500, 1, 0}};
    for (const auto &c : cases) {
        bike_record *bike = standing();
        race_clock.tick = c.tick;
        if (c.detach_rider)
            dJointAttach(bike->joints[bike_rider_joint], 0, 0);
        for (dJointFeedback &fb : bike->joint_feedback) {
            memset(&fb, 0, sizeof fb);
            fb.f1[1] = 3;
            fb.f2[1] = -1;  // each joint leaves 2 lbf upward
        }
        dBodySetForce(bike->bodies[bike_frame], 0, 0, 0);
        joint_drift_correction(bike);
        EXPECT_NEAR(c.acts ? -2.0 * bike_joint_count : 0.0, dBodyGetForce(bike->bodies[bike_frame])[1], 1e-4)
            << "tick " << c.tick;
    }
}

TEST_F(FlatGround, DabAssistSpeedLimits)
{
    struct {
        float speed, aggression, lean;
        int rear_only;
        int dabs;
    } cases[] = {
        {10, 0, 0.1f, 0, 1},
        {18, 0, 0.1f, 0, 0},  // above 15 ft/s only leaning hard
        {18, 0, 0.7f, 0, 1},
        {18, 0, 0.7f, 1, 0},  // and on both wheels
        {25, 0, 0.7f, 0, 0},  // above the max dab speed
        {70, 0, 0.7f, 0, 0},
        {70, -600, 0.7f, 0, 1},  // a protected bike dabs up to 75 ft/s
        {76, -600, 0.7f, 0, 0},
    };
    for (const auto &c : cases) {
        bike_record *bike = leaning(this, make(), c.lean);
        bike_set_max_dab_speed(bike, 20);
        bike->aggression = c.aggression;
        const float v[3] = {0, 0, -c.speed};
        launch_bike(bike, v);
        if (c.rear_only)
            bike->front_contact.depth = 0;
        bike->dab_request = 1;
        bike->dab_amount = 0;
        bike_dab_assist(bike);
        EXPECT_EQ(c.dabs, bike->dab_amount > 0) << c.speed << " ft/s, aggression " << c.aggression;
        dJointGroupEmpty(contact_group);
    }
}

TEST_F(FlatGround, NothingWithoutTheDabAskedForButAlwaysWhileCrashed)
{
    bike_record *bike = leaning(this, make(), 0.5f);
    bike->dab_request = 0;
    bike_dab_assist(bike);
    EXPECT_EQ(0, bike->dab_amount);
    bike->crash_timer = 10;
    bike_dab_assist(bike);
    EXPECT_EQ(8.0f / 128, bike->dab_amount);
}

TEST_F(FlatGround, AutoAlignTurnsTowardTheRobotsNextSample)
{
    struct {
        float aim_x;       // relative to the frame, ft; the bike faces -z
        float velocity;    // of the motor about the world's y axis
    } cases[] = {{20, -3.14159265f / 2}, {-20, 3.14159265f / 2}};
    for (const auto &c : cases) {
        bike_record *bike = leaning(this, make(), 0.6f);
        bike->dab_request = 1;
        bike_set_auto_align(bike, 1);
        bike->robot_personality = 1;
        float p[3];
        body_position(bike->bodies[bike_frame], p);
        line_sample sample = {p[0] + c.aim_x, 0, p[2], 0, 0};
        ASSERT_TRUE(growable_array_append(&bike->robot_path, &sample));
        bike->path_target = 0;
        bike_dab_assist(bike);
        dJointID motor = first_joint_of_type(bike->bodies[bike_frame], dJointTypeAMotor);
        ASSERT_NE(nullptr, motor) << c.aim_x;
        EXPECT_NEAR(c.velocity, dJointGetAMotorParam(motor, dParamVel), 1e-6) << c.aim_x;
        EXPECT_NEAR(320 * bike->total_mass, dJointGetAMotorParam(motor, dParamFMax), 1e-3) << c.aim_x;
        dJointGroupEmpty(contact_group);
    }
}

TEST_F(FlatGround, WithoutAnAimPointOnlyTheLeanSupportRuns)
{
    // The flat field has no timing and no lines: a human rider has nowhere to aim.
    bike_record *bike = leaning(this, make(), 0.6f);
    float aim[3];
    EXPECT_EQ(0, steering_aim_point(bike, aim, 0));
    bike->dab_request = 1;
    bike_set_auto_align(bike, 1);
    dBodySetForce(bike->bodies[bike_frame], 0, 0, 0);
    bike_dab_assist(bike);
    EXPECT_EQ(nullptr, first_joint_of_type(bike->bodies[bike_frame], dJointTypeAMotor));
    const dReal *f = dBodyGetForce(bike->bodies[bike_frame]);
    EXPECT_GT(fabs(f[0]) + fabs(f[1]) + fabs(f[2]), 0) << "the lean support pushes";
}

TEST_F(FlatGround, LeanSupportPushesBackTowardUpright)
{
    // At rest the allowance is 0: a lean of 0.3 gets the full 400 whatever the steering.
    for (float lean : {0.3f, -0.3f}) {
        bike_record *bike = leaning(this, make(), lean);
        bike->dab_request = 1;
        bike_set_auto_align(bike, 0);
        dBodySetForce(bike->bodies[bike_frame], 0, 0, 0);
        bike_dab_assist(bike);
        // A push along the frame's x 4 ft up, toward upright (right for a left lean), and
        // an eighth of it lifting.
        float x[3], f[3];
        body_axis(bike->bodies[bike_frame], 0, x);
        vec3_from_ode(f, dBodyGetForce(bike->bodies[bike_frame]));
        float tau = lean > 0 ? 400 : -400;
        EXPECT_NEAR(tau * x[0], f[0], 0.01f) << lean;
        EXPECT_NEAR(50 + tau * x[1], f[1], 0.01f) << lean;
    }
}
