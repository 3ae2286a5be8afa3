// The bike step's own rules: ejection, aggression, the crashed rider's timer, the slow
// start, the back-up mode and the auto dab's brakes.
#include "sim/bike_step.h"
#include "sim/ride_fixture.h"

#include <math.h>

namespace {
// Counts the angular motors on a body whose torque limit is exactly the given one, which shows
// whether a step added its motor. The joint type is tested first because the parameter call is
// valid only for an AMotor.
int amotors_with_max_torque(dBodyID body, float torque)
{
    int count = 0;
    for (int i = 0; i < dBodyGetNumJoints(body); i++) {
        dJointID j = dBodyGetJoint(body, i);
        count += dJointGetType(j) == dJointTypeAMotor && dJointGetAMotorParam(j, dParamFMax) == torque;
    }
    return count;
}
}  // namespace

TEST_F(FlatGround, EjectionByRelativeSpeed)
{
    struct {
        const char *name;
        int air_ticks;      // of the last jump, landed one tick ago; 0: none
        float relative;     // rider against the frame, ft/s
        int thrown;
    } cases[] = {
        {"riding", 0, 46.4f, 0},
        {"riding", 0, 46.6f, 1},
        {"just landed from 0.7 s", 90, 30.9f, 0},
        {"just landed from 0.7 s", 90, 31.1f, 1},
        {"just landed from a hop", 20, 40, 0},
    };
    for (const auto &c : cases) {
        bike_record *bike = standing();
        race_clock.tick = 1000;
        if (c.air_ticks) {
            bike->landing_tick = 999;
            // Time in the air is landing_tick minus fall_tick; for 90 ticks the fall began at 909.
            bike->fall_tick = 999 - c.air_ticks;
        }
        dBodySetLinearVel(bike->bodies[bike_rider], c.relative, 0, 0);
        // The last four ticks' velocities: no shake on top of the speed.
        for (float *v : bike->rider_velocities)
            vec3_set(v, c.relative, 0, 0);
        bike_check_ejection(bike);
        EXPECT_EQ(c.thrown, bike->crash_count) << c.name << " at " << c.relative;
    }
}

TEST_F(FlatGround, NoEjectionWhileProtectedOrArcade)
{
    for (int arcade : {0, 1}) {
        bike_record *bike = standing();
        // Each pass has one protection only: negative aggression without arcade, then arcade with
        // aggression 0. The 200 ft/s below is far over the riding limit, so either must be enough
        // alone.
        bike->aggression = arcade ? 0 : -1;
        bike_set_arcade(bike, arcade);
        dBodySetLinearVel(bike->bodies[bike_rider], 200, 0, 0);
        bike_check_ejection(bike);
        EXPECT_EQ(0, bike->crash_count) << arcade;
    }
    // A hard shake alone throws a rider who is not protected.
    bike_record *bike = standing();
    dBodySetLinearVel(bike->bodies[bike_rider], 0, -70, 0);
    bike_check_ejection(bike);
    EXPECT_EQ(1, bike->crash_count);
}

TEST_F(FlatGround, AggressionDecaysTowardZero)
{
    struct {
        float start;
        float after[4];
    } cases[] = {{3.5f, {2.5f, 1.5f, 0.5f, 0}}, {-0.8f, {0, 0, 0, 0}}, {-3, {-2, -1, 0, 0}}, {1, {0, 0, 0, 0}}};
    for (const auto &c : cases) {
        bike_record *bike = standing();
        bike->aggression = c.start;
        for (float expected : c.after) {
            bike_step(bike);
            EXPECT_EQ(expected, bike->aggression) << c.start;
        }
        // The step leaves contact joints in this group, and no physics tick follows to clear them,
        // so the test does it before the next bike.
        dJointGroupEmpty(contact_group);
    }
}

TEST_F(FlatGround, CrashTimerRunsOnlyWhileTheRiderLiesStill)
{
    struct {
        float rider_speed;
        // The limit is strict: at exactly 2 ft/s the timer holds, while at 1.9 three steps take it
        // from 600 to 597.
        int timer_after;
    } cases[] = {{3, 600}, {2, 600}, {1.9f, 597}, {0, 597}};
    for (const auto &c : cases) {
        bike_record *bike = standing();
        bike_start_crash(bike);
        // Set after bike_start_crash, so the count starts from a known value whatever the crash
        // itself sets.
        bike->crash_timer = 600;
        for (int t = 0; t < 3; t++) {
            // Renewed before every step, so nothing the previous step did to the rider's velocity
            // can affect the timer.
            dBodySetLinearVel(bike->bodies[bike_rider], c.rider_speed, 0, 0);
            bike_step(bike);
            dJointGroupEmpty(contact_group);
        }
        EXPECT_EQ(c.timer_after, bike->crash_timer) << c.rider_speed;
    }
}

TEST_F(FlatGround, LastTickOfACrashSeatsTheRider)
{
    bike_record *bike = standing();
    bike_start_crash(bike);
    bike->crash_timer = 1;
    // Far from the bike, so the rider can only pass the seat distance check by being moved back.
    dBodySetPosition(bike->bodies[bike_rider], 250, 3, 250);
    bike_step(bike);
    EXPECT_EQ(0, bike->crash_timer);
    // The rider as the joint's first body shows that he is attached again, not merely placed on
    // the seat.
    EXPECT_EQ(bike->bodies[bike_rider], dJointGetBody(bike->joints[bike_rider_joint], 0));
    EXPECT_LT(rider_seat_distance(bike), 1e-4f);
    dJointGroupEmpty(contact_group);
}

TEST_F(FlatGround, SlowAfterTheStartMarksTheRiderDown)
{
    struct {
        int ticks_after_drop;
        float speed;
        int down;
    } cases[] = {{269, 1, 1}, {243, 1, 0}, {269, 6, 0}};
    for (const auto &c : cases) {
        bike_record *bike = standing();
        race_clock.drop = 640;
        race_clock.tick = 640 + c.ticks_after_drop;
        const float v[3] = {0, 0, -c.speed};
        launch_bike(bike, v);
        bike_step(bike);
        EXPECT_EQ(c.down, bike->rider_down) << c.ticks_after_drop << " " << c.speed;
        dJointGroupEmpty(contact_group);
    }
}

TEST_F(FlatGround, BackUpOnlyBelow5)
{
    for (float speed : {4.0f, 6.0f}) {
        bike_record *bike = standing();
        race_clock.tick = 2000 + 64;  // mid-pulse, long after the drop
        bike_set_back_up(bike, 1);
        const float v[3] = {0, 0, -speed};
        launch_bike(bike, v);
        bike_step(bike);
        // The comparison gives 1 or 0, so at 4 ft/s exactly one such motor must be on the frame,
        // and at 6 none.
        EXPECT_EQ(speed < 5, amotors_with_max_torque(bike->bodies[bike_frame], 2000)) << speed;
        EXPECT_EQ(0, bike->dab_request) << "the step's dab does not outlive it";
        dJointGroupEmpty(contact_group);
    }
}

TEST_F(FlatGround, AutoDabHoldsTheBrakesOnlyDuringTheStep)
{
    bike_record *bike = standing();
    // Half a second of full ticks settles the bike, so both wheels have contacts before the dab is
    // tested.
    for (int t = 0; t < 64; t++)
        tick_bike(bike);
    ASSERT_GT(bike->front_contact.depth, 0);
    ASSERT_GT(bike->rear_contact.depth, 0);
    bike_set_auto_dab(bike, 1);
    // The rider's own front brake is off, so the torque found on the axle can only come from the
    // dab.
    bike_set_front_brake_flag(bike, 0);
    bike_set_throttle(bike, 0);
    const float v[3] = {0, 0, -3};
    launch_bike(bike, v);
    bike_step(bike);
    // Joint limits keep their value after the step while the brake flags are cleared, so the
    // limits show that the brakes were on during it.
    EXPECT_EQ(bike->brake_torque, dJointGetHingeParam(bike->joints[bike_front_axle], dParamFMax));
    EXPECT_EQ(bike->rear_brake_torque, dJointGetHingeParam(bike->joints[bike_rear_axle], dParamFMax));
    EXPECT_EQ(0, bike->front_brake);
    EXPECT_EQ(0, bike->rear_brake);
    EXPECT_EQ(0, bike->dab_request);
    dJointGroupEmpty(contact_group);
}

TEST_F(FlatGround, SleepingBikeOnlyMovesItsFeet)
{
    bike_record *bike = standing();
    bike_bodies_sleep(bike);
    // An awake step would bring this down to 4, so an unchanged 5 shows that the rest of the step
    // was skipped.
    bike->aggression = 5;
    bike->dab_amount = 1;
    bike_step(bike);
    EXPECT_EQ(5, bike->aggression);
    // The feet move at 4 a second, 0.03125 a tick; binary floats hold this exactly, so an exact
    // comparison works.
    EXPECT_EQ(1 - 4.0f / 128, bike->dab_amount);
}

TEST_F(FlatGround, AirborneTicks)
{
    bike_record *bike = standing();
    race_clock.tick = 100;
    bike->front_contact.depth = bike->rear_contact.depth = 0;
    const float down[3] = {0, -3, 0};
    launch_bike(bike, down);
    bike_step(bike);
    EXPECT_EQ(100, bike->fall_tick);
    race_clock.tick = 150;
    launch_bike(bike, down);
    bike_step(bike);
    EXPECT_EQ(100, bike->fall_tick) << "the same descent";
    // Setting a depth by hand stands for touching down. The landing is stamped once, at tick 190,
    // giving 190 - 100 = 90 ticks in the air, and the contact still present at 191 must not move
    // it.
    bike->rear_contact.depth = 0.1f;
    race_clock.tick = 190;
    bike_step(bike);
    EXPECT_EQ(190, bike->landing_tick);
    race_clock.tick = 191;
    bike_step(bike);
    EXPECT_EQ(190, bike->landing_tick) << "the first touch-down only";
    dJointGroupEmpty(contact_group);
}
