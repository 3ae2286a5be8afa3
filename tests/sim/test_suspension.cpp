// The force laws of fork, shock, rider seat and arcade steering.
#include "sim/suspension.h"
#include "sim/handling.h"
#include "sim/ride_fixture.h"

#include <math.h>

TEST_F(FlatGround, ForkForceFadesInAndHoldsItsAirSpring)
{
    bike_record *bike = make("trf450(2018)");
    ASSERT_EQ(1.0f, bike->definition.fork_travel);
    ASSERT_NEAR(0.4166667f, bike->fork_oil_level, 1e-6f);
    EXPECT_EQ(0, fork_force(bike, 0, 0));
    // Fully compressed: the air gap is a 3.4th of its volume.
    float air = fork_force(bike, -1, 0) - (bike->fork_preload + 1) * bike->fork_spring_rate;
    EXPECT_NEAR(374.966f, air, 0.01f);
    // Half the unfaded force at 1/64 ft; all of it from 1/32 ft on.
    float x = -1.0f / 64, ratio = 1.4166667f / (1.4166667f - 1.0f / 64);
    float unfaded = (float)(pow(ratio, 1.4f) * 82.4616928100586 - 82.4616928100586) +
                    (bike->fork_preload - x) * bike->fork_spring_rate;
    EXPECT_NEAR(0.5f * unfaded, fork_force(bike, x, 0), 1e-3f);
    // A fork at rest at full extension leaves its motor with no force.
    bike_fork_step(bike);
    EXPECT_EQ(0, dJointGetSliderParam(bike->joints[bike_fork_slider], dParamFMax));
}

TEST_F(FlatGround, DampingHasNoForceAtRestAndStaysWithinItsBand)
{
    bike_record *bike = make("trf450(2018)");
    bike_set_fork(bike, 1, 1, 1, 1, 0.5f, 0.5f, 0);
    float x = -0.5f, spring = fork_force(bike, x, 0);
    struct {
        float v;
        float expected_damping;
    } cases[] = {
        // Compression (v < 0): b = -v × 60, plus the slow 60, at most 8b.
        {-0.01f, 8 * 0.6f},
        {-1.0f, 60 + 60},
        // Rebound (v > 0): b = -v × 32, less the slow 30, at least 8b.
        {0.01f, 8 * -0.32f},
        {1.0f, -32 - 30},
    };
    for (const auto &c : cases)
        EXPECT_NEAR(c.expected_damping, fork_force(bike, x, c.v) - spring, 1e-3f) << c.v;
}

TEST_F(FlatGround, ShockLinkageIsContinuousAtItsKnot)
{
    bike_record *bike = make("trf450(2018)");
    const bike_catalogue_entry *def = &bike->definition;
    float s, k;
    linkage_curve(def, 0, &s, &k);
    EXPECT_EQ(0, s);
    linkage_curve(def, 0.75f, &s, &k);
    EXPECT_NEAR(0.28365156f, s, 1e-6f);
    linkage_curve(def, 1, &s, &k);
    EXPECT_NEAR(0.41338584f, s, 1e-6f);
    // The shock torque either side of the knot.
    float knot = -def->knot_position * def->swingarm_travel;
    float below = shock_torque(bike, knot * 0.9999f, 0), above = shock_torque(bike, knot * 1.0001f, 0);
    EXPECT_NEAR(below, above, 0.01f * fabsf(below));
    EXPECT_EQ(0, shock_torque(bike, 0, 0));
}

TEST_F(FlatGround, VerticalRiderContactNeedsSpringOrDamping)
{
    struct {
        float spring, damping;
        int contacts;  // the fore-and-aft contact (spring 0.5) is always made
    } cases[] = {{0, 0, 1}, {0, 0.5f, 2}, {0.5f, 0, 2}, {0.5f, 0.5f, 2}};
    for (const auto &c : cases) {
        bike_record *bike = make();
        bike_set_rider_springs(bike, c.spring, 0.5f);
        bike_set_rider_damping(bike, c.damping, 0.5f);
        bike_rider_springs(bike);
        EXPECT_EQ(c.contacts, joints_of_type(bike->bodies[bike_rider], dJointTypeContact))
            << c.spring << " " << c.damping;
        dJointGroupEmpty(contact_group);
    }
}

TEST_F(FlatGround, ArcadeBikeHighInTheAirOnlyCentresItsBars)
{
    bike_record *bike = standing();
    bike_set_arcade(bike, 1);
    bike_move(bike, 0, 20, 0);
    bike->front_contact.depth = 0;
    bike_set_steer(bike, 0.5f);
    bike_arcade_steering(bike);
    EXPECT_EQ(0, joints_of_type(bike->bodies[bike_frame], dJointTypeAMotor));
    EXPECT_NEAR(1.5f * bike->steering_strength * 0.5f * bike->direct_steering, steering_torque_on_front_wheel(bike),
                1e-3f);
    // Near the ground the lean servo takes over.
    bike_move(bike, 0, -20, 0);
    bike_arcade_steering(bike);
    EXPECT_EQ(1, joints_of_type(bike->bodies[bike_frame], dJointTypeAMotor));
    dJointGroupEmpty(contact_group);
}

TEST_F(FlatGround, FrontWheelDampingLeavesTheSpinAlone)
{
    bike_record *bike = standing();
    dBodySetAngularVel(bike->bodies[bike_front_wheel], 20, 0, 0);
    bike_front_wheel_damping(bike);
    const dReal *t = dBodyGetTorque(bike->bodies[bike_front_wheel]);
    EXPECT_NEAR(0, t[0], 1e-4);
    dBodySetAngularVel(bike->bodies[bike_front_wheel], 20, 2, 0);
    bike_front_wheel_damping(bike);
    EXPECT_NEAR(-2 * bike->steering_damping, t[1], 1e-3);
    EXPECT_NEAR(2 * bike->steering_damping, dBodyGetTorque(bike->bodies[bike_frame])[1], 1e-3);
}

TEST_F(FlatGround, BikeSetDownInItsDesignPoseSettlesOnItsSuspension)
{
    // Set down with fork and swingarm at full extension, the bike falls onto its wheels
    // and the springs take its weight.
    bike_record *bike = standing();
    for (int t = 0; t < 256; t++)
        tick_bike(bike);
    float fork = (float)dJointGetSliderPosition(bike->joints[bike_fork_slider]);
    float swing = (float)dJointGetHingeAngle(bike->joints[bike_swingarm_pivot]);
    EXPECT_LT(fork, -0.05f);
    EXPECT_GT(fork, -bike->definition.fork_travel);
    EXPECT_LT(swing, -0.05f);
    EXPECT_GT(bike->front_contact.depth, 0);
    EXPECT_LT(bike->front_contact.depth, 0.3f);
    EXPECT_LT(frame_speed_of(bike), 0.5f);
}
