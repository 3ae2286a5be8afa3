// Engine torque, the automatic clutch, the brakes' release and the automatic shift.
#include "sim/drivetrain.h"
#include "sim/ride_fixture.h"

#include <math.h>

namespace {
// Engine speed is kept in radians per second, so the rpm figures in the tests pass through this
// factor: 8000 rpm becomes about 838 rad/s.
const float rad_per_rpm = 2 * 3.14159265358979f / 60;

// Gives the size of the torque ODE has accumulated on the body; direction is lost, so a caller
// checks magnitude only.
float torque_length(dBodyID body)
{
    float t[3];
    vec3_from_ode(t, dBodyGetTorque(body));
    return vec3_length(t);
}
}  // namespace

TEST_F(FlatGround, TorqueCurveEndsAndMix)
{
    bike_record *bike = make();
    const bike_catalogue_entry *def = &bike->definition;
    // The curves hold a sample every 500 rpm: 24500 rpm is sample 49, the last, and 750 rpm lies
    // halfway between samples 1 and 2. Above the last sample its value is held, and the throttle
    // blends linearly from the closed curve to the open one.
    struct {
        float rpm, throttle;
        float expected;
    } cases[] = {
        {0, 0, def->closed_throttle_torque[0]},
        {0, 0.5f, def->closed_throttle_torque[0] + (def->open_throttle_torque[0] - def->closed_throttle_torque[0]) * 0.5f},
        {24500, 1, def->open_throttle_torque[49]},
        {30000, 0, def->closed_throttle_torque[49]},
        {750, 1, (def->open_throttle_torque[1] + def->open_throttle_torque[2]) / 2},
        // Turning backwards counts as 0 rpm.
        {-2000, 1, def->open_throttle_torque[0]},
    };
    for (const auto &c : cases) {
        bike->engine_speed = c.rpm * rad_per_rpm;
        bike->throttle = c.throttle;
        EXPECT_NEAR(c.expected, engine_torque(bike), 1e-3f) << c.rpm << " rpm, throttle " << c.throttle;
    }
}

TEST_F(FlatGround, WheelieCutKeepsEngineBraking)
{
    bike_record *bike = standing();
    bike_set_stop_wheelies_mode(bike, 1);
    // A front wheel clear of the ground while the rear one presses on it is the wheelie state. The
    // contacts are written by hand and no tick follows, so they stay as set for every torque read
    // below.
    bike->front_contact.depth = 0;
    bike->rear_contact.depth = 0.1f;
    bike->engine_speed = 8000 * rad_per_rpm;
    bike->throttle = 1;
    EXPECT_EQ(0, engine_torque(bike));
    bike->engine_speed = 20000 * rad_per_rpm;
    bike->throttle = 0;
    EXPECT_LT(engine_torque(bike), 0);
    // Pitching forward already (nose going down) the drive is left on.
    bike->engine_speed = 8000 * rad_per_rpm;
    bike->throttle = 1;
    dBodySetAngularVel(bike->bodies[bike_frame], -1, 0, 0);
    EXPECT_GT(engine_torque(bike), 0);
}

TEST_F(FlatGround, AutomaticClutchPassesAQuarterAtHalfEngagement)
{
    // The cases fit c = (rpm - 2000) / 2000 held to 0..1, where 2000 is the rpm set below: 3000
    // rpm gives c = 0.5, so a quarter of F arrives.
    struct {
        float rpm;
        float engagement;  // c: the transmitted torque is c² F
    } cases[] = {{3000, 0.5f}, {4000, 1}, {6000, 1}, {1500, 0}};
    for (const auto &c : cases) {
        bike_record *bike = standing();
        bike_set_auto_clutch_rpms(bike, 2000);
        bike_set_clutch(bike, 1);
        bike->windup_angle = 0.01f;  // the axle at rest at angle 0
        bike->engine_speed = c.rpm * rad_per_rpm;
        // torque_length reads an accumulated sum, so torque left from setting the bike up would be
        // counted with the step's own.
        clear_torques(bike);
        const bike_catalogue_entry *def = &bike->definition;
        float f = def->driveline_spring * 0.01f + clampf(def->driveline_damping * bike->engine_speed, -500, 500);
        bike_drivetrain_step(bike);
        EXPECT_NEAR(c.engagement * c.engagement * f, torque_length(bike->bodies[bike_rear_wheel]), 0.01f) << c.rpm;
    }
}

TEST_F(FlatGround, BrakeReleaseOnlyWhileTheWheelSkids)
{
    // The release needs both its flag and a skid faster than some speed between 1.5 and 3 ft/s.
    // Each flag acts on its own wheel, and without flags even 10 ft/s leaves both brakes whole.
    struct {
        int front_release, rear_release;
        float contact_speed;  // of the tyre at the ground, ft/s
        float front, rear;    // share of the brake torques left
    } cases[] = {
        {1, 0, 1.5f, 1, 1}, {1, 0, 3, 0, 1}, {0, 1, 3, 1, 0}, {1, 1, 3, 0, 0}, {0, 0, 10, 1, 1},
    };
    for (const auto &c : cases) {
        bike_record *bike = standing();
        bike_set_stop_wheelies_mode(bike, 0);
        bike_set_front_brake_flag(bike, c.front_release);
        bike_set_rear_brake_flag(bike, c.rear_release);
        bike_set_front_brake(bike, 1);
        bike_set_rear_brake(bike, 0.5f);
        for (wheel_contact *w : {&bike->front_contact, &bike->rear_contact}) {
            w->depth = 0.1f;
            vec3_set(w->point_velocity, 0, 0, c.contact_speed);
        }
        bike_drivetrain_step(bike);
        // The brake acts as the axle hinge's motor, so its torque is read back as the motor's
        // force limit.
        EXPECT_EQ(c.front * bike->brake_torque, dJointGetHingeParam(bike->joints[bike_front_axle], dParamFMax))
            << c.contact_speed;
        EXPECT_EQ(c.rear * 0.5f * bike->rear_brake_torque,
                  dJointGetHingeParam(bike->joints[bike_rear_axle], dParamFMax))
            << c.contact_speed;
    }
}

TEST_F(FlatGround, AutomaticShiftStopsAtTheLastGear)
{
    for (int gears : {3, 5}) {
        bike_record *bike = standing();
        for (int t = 0; t < 128; t++)
            tick_bike(bike);  // settle: the swingarm takes the weight
        // A ratio of -1 marks a gear the bike lacks; with three gears, indices 3 to 5 are marked
        // and index 2 is the last usable one.
        for (int g = gears; g < 6; g++)
            bike->definition.gear_ratio[g] = -1;
        bike_set_auto_shift(bike, 1);
        bike->rear_contact.depth = 0;
        race_clock.tick = 1024;
        // The rear axle turning fast enough for any gear's shift-up speed.
        const dReal *w = dBodyGetAngularVel(bike->bodies[bike_swingarm]);
        // The axle's rate is the wheel's spin relative to the swingarm, so 200 rad/s is taken from
        // the swingarm's own rate.
        dBodySetAngularVel(bike->bodies[bike_rear_wheel], w[0] - 200, w[1], w[2]);
        // Eight chances to shift are more than five gears can use, so a shift past the last gear
        // would show.
        for (int shift = 0; shift < 8; shift++) {
            race_clock.tick += 32;
            bike_drivetrain_step(bike);
        }
        EXPECT_EQ(gears - 1, bike->gear) << gears << " gears";
    }
}
