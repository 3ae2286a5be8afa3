// Activity of a bike: waking, sleeping, nudging and the decay, with what they do to the
// bodies; and turning a bike in its design pose toward a heading.
#include "bike_fixture.h"
#include "sim/bike_activity.h"

#include <math.h>

class BikeActivity : public BikeWorld {
  protected:
    // 1 when all seven bodies are enabled, 0 when all are disabled, -1 when mixed.
    static int bodies_enabled(const bike_record *bike)
    {
        int enabled = 0;
        for (dBodyID body : bike->bodies)
            enabled += dBodyIsEnabled(body) ? 1 : 0;
        return enabled == bike_body_count ? 1 : enabled == 0 ? 0 : -1;
    }
};

TEST_F(BikeActivity, DecayFallsAsleepAtAQuarter)
{
    bike_record *bike = make();
    ASSERT_EQ(1, bike->activity);
    for (int tick = 1; tick <= 130; tick++) {
        bike_activity_decay(bike);
        float expected = tick >= 128 ? 0 : 1 - tick / 128.0f;
        ASSERT_EQ(expected, bike->activity) << tick;
        EXPECT_EQ(tick >= 96 ? 0 : 1, bodies_enabled(bike)) << tick;
        EXPECT_EQ(tick < 96, bike_is_active(bike) != 0) << tick;
    }
}

TEST_F(BikeActivity, NudgeWakesOnlyFromZero)
{
    bike_record *bike = make();
    const struct {
        float before, after;
        int enabled;
    } cases[] = {{0.1f, 0.25f, 0}, {0, 1, 1}, {0.5f, 0.5f, 1}, {0.25f, 0.25f, 0}, {1, 1, 1}};
    for (const auto &c : cases) {
        bike_set_activity(bike, c.before);
        bike_bodies_nudge(bike);
        EXPECT_EQ(c.after, bike->activity) << c.before;
        EXPECT_EQ(c.enabled, bodies_enabled(bike)) << c.before;
    }
}

TEST_F(BikeActivity, WakingClearsForcesOfSleepingBodies)
{
    bike_record *bike = make();
    bike_bodies_sleep(bike);
    EXPECT_EQ(0, bike->activity);
    EXPECT_EQ(0, bodies_enabled(bike));
    for (dBodyID body : bike->bodies) {
        dBodyAddForce(body, 1, 2, 3);
        dBodyAddTorque(body, 4, 5, 6);
    }
    bike_bodies_wake(bike);
    EXPECT_EQ(1, bodies_enabled(bike));
    for (dBodyID body : bike->bodies) {
        EXPECT_EQ(0, dBodyGetForce(body)[1]);
        EXPECT_EQ(0, dBodyGetTorque(body)[2]);
    }
    // An awake bike's forces are the step's business: going to sleep from awake keeps them.
    dBodyAddForce(bike->bodies[bike_frame], 0, 7, 0);
    bike_bodies_sleep(bike);
    EXPECT_EQ(7, dBodyGetForce(bike->bodies[bike_frame])[1]);
}

TEST_F(BikeActivity, RotateThenMovePointsTheBikeAlongItsHeading)
{
    const float headings[] = {0, 0.5f, 1.5707964f, 3.0f, -2.0f};
    for (float heading : headings) {
        bike_record *bike = make();
        rotate_bike_bodies(bike, 0, 1, 0, heading);
        bike_move(bike, 100, 5, -40);
        const dReal *front = dBodyGetPosition(bike->bodies[bike_front_wheel]);
        const dReal *rear = dBodyGetPosition(bike->bodies[bike_rear_wheel]);
        double dx = front[0] - rear[0], dy = front[1] - rear[1], dz = front[2] - rear[2];
        double length = sqrt(dx * dx + dz * dz);
        EXPECT_NEAR(-sin(heading), dx / length, 1e-6) << heading;
        EXPECT_NEAR(-cos(heading), dz / length, 1e-6) << heading;
        EXPECT_NEAR(0.05, dy, 1e-6) << heading;  // the front axle stands 0.05 ft higher
        // Every body carries the turn, and the frame keeps its height plus the move.
        const dReal *r = dBodyGetRotation(bike->bodies[bike_rider]);
        EXPECT_NEAR(cos(heading), r[0], 1e-6);
        EXPECT_NEAR(1.98 + 5, dBodyGetPosition(bike->bodies[bike_frame])[1], 1e-5);
        // The joints still read their design pose.
        EXPECT_NEAR(0, dJointGetHingeAngle(bike->joints[bike_steering_hinge]), 1e-6) << heading;
        EXPECT_NEAR(0, dJointGetSliderPosition(bike->joints[bike_fork_slider]), 1e-6) << heading;
    }
}
