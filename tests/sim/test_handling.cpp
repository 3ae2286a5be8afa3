// The steering lock, the handling torque, the landing damping and the bar-rate command.
#include "sim/handling.h"
#include "sim/ride_fixture.h"

#include <math.h>

namespace {
const float pi_f = 3.14159265358979f;

// The front wheel on the ground and spinning as at speed, the rest of the bike at rest.
void roll_front_wheel(bike_record *bike, float speed)
{
    const bike_catalogue_entry *def = &bike->definition;
    float radius = def->front_rim_radius + def->front_tyre_radius;
    const dReal *w = dBodyGetAngularVel(bike->bodies[bike_lower_fork]);
    // The spin is added to the lower fork's own rotation, so the wheel turns at speed / radius
    // relative to the fork even if the fork is already moving. It is negative about world x
    // because the bike heads toward -z.
    dBodySetAngularVel(bike->bodies[bike_front_wheel], w[0] - speed / radius, w[1], w[2]);
    bike->front_contact.depth = 0.1f;
}
}  // namespace

TEST_F(FlatGround, SteeringLockBySpeedAndGrip)
{
    bike_record *bike = standing();
    bike_set_full_lock_speed(bike, 10);
    bike_set_restricted_lock_speed(bike, 50);
    bike_set_restricted_lock(bike, 0.05f);
    // Between the two speeds the lock is blended linearly in 1 / speed, not in speed. At 20 the
    // share of the full lock is (0.05 - 0.02) / (0.1 - 0.02) = 0.375, which gives a lock of about
    // 0.326 rad.
    float inv_between = (1.0f / 20 - 1.0f / 50) / (1.0f / 10 - 1.0f / 50);
    struct {
        float friction, speed, lock;
    } cases[] = {
        {1, 0, pi_f / 4},
        {1, 10, pi_f / 4},
        {1, 50, 0.05f},
        {1, 80, 0.05f},
        {1, 20, 0.05f + (pi_f / 4 - 0.05f) * inv_between},
        // Slippery ground counts as 0.125: the restricted lock eight times over.
        {0.1f, 80, 0.4f},
        {0.01f, 80, 0.4f},
        {0.05f, 80, 0.4f},
    };
    // The speed is an argument of the lock function, so one bike at rest serves every case and
    // just the friction has to be rewritten.
    for (const auto &c : cases) {
        for (int k = 0; k < tile_points_max; k++)
            field->friction_value[0][k] = c.friction;
        EXPECT_NEAR(c.lock, bike_steering_lock(bike, c.speed), 1e-5f) << c.friction << " " << c.speed;
    }
}

TEST_F(FlatGround, DirectSteeringTorqueWithinTheForceLimit)
{
    // The first two torques, 56.25 and -112.5, lie within the limit of 400. The last two would
    // reach 150 in size and are cut to 100 with their sign kept.
    struct {
        float steer, strength, max_force;
        float torque;
    } cases[] = {{0.5f, 75, 400, 1.5f * 0.5f * 75}, {-1, 75, 400, -1.5f * 75}, {1, 100, 100, 100}, {-1, 100, 100, -100}};
    for (const auto &c : cases) {
        bike_record *bike = standing();
        bike_set_direct_steering(bike, 1);
        bike_set_steering_strength(bike, c.strength);
        bike_set_max_steering_force(bike, c.max_force);
        bike_set_steer(bike, c.steer);
        roll_front_wheel(bike, 20);
        // ODE adds up torques until the world steps, so leftovers must go first if the reading is
        // to show this one handling step.
        clear_torques(bike);
        bike_handling_step(bike);
        EXPECT_NEAR(c.torque, steering_torque_on_front_wheel(bike), 1e-3f) << c.steer;
    }
}

TEST_F(FlatGround, BarsCentreThemselvesOffTheGround)
{
    bike_record *bike = standing();
    bike_set_steer(bike, 1);
    // The depth stays 0 through the second half too, so it is the air steering setting that lets
    // the input through there.
    bike->front_contact.depth = 0;
    clear_torques(bike);
    bike_handling_step(bike);
    EXPECT_NEAR(0, steering_torque_on_front_wheel(bike), 1e-3f) << "input ignored in the air";
    // A step in the air loads the full landing damping, ready for the touchdown. The falloff test
    // below starts from this value.
    EXPECT_EQ(bike->land_damping_factor, bike->landing_damping);
    bike_set_air_steering(bike, 1);
    clear_torques(bike);
    bike_handling_step(bike);
    EXPECT_NEAR(1.5f * bike->steering_strength * bike->direct_steering, steering_torque_on_front_wheel(bike), 1e-3f);
}

// Both factors must take the same 64 ticks: the falloff sets how long the return lasts, whatever
// height it starts from.
TEST_F(FlatGround, LandingDampingReturnsInItsFalloff)
{
    for (float factor : {2.0f, 3.0f}) {
        bike_record *bike = standing();
        bike_set_land_damping_factor(bike, factor);
        bike_set_land_damping_falloff(bike, 0.5f);
        bike->front_contact.depth = 0;
        bike_handling_step(bike);
        ASSERT_EQ(factor, bike->landing_damping);
        int ticks = 0;
        // The cap of 200 ends the loop if the damping never gets back to 1.
        while (bike->landing_damping > 1 && ticks < 200) {
            roll_front_wheel(bike, 20);
            bike_handling_step(bike);
            ticks++;
        }
        EXPECT_EQ(64, ticks) << factor;
    }
}

TEST_F(FlatGround, AggressionTakesTheBalanceAwayNotTheInput)
{
    // balance_share is the part of the self-balancing torque left at that aggression: whole at 0,
    // gone at 128 and at 192.
    struct {
        float aggression;
        float balance_share;
    } cases[] = {{0, 1}, {192, 0}, {128, 0}};
    for (const auto &c : cases) {
        bike_record *bike = make();
        bike_reset_bodies(bike);
        rotate_bike_bodies(bike, 0, 0, 1, 0.2f);  // leaning left
        bike_move(bike, 256, 0.5f, 256);
        bike_set_direct_steering(bike, 1);
        bike_set_steer(bike, 0.4f);
        bike->aggression = c.aggression;
        roll_front_wheel(bike, 20);
        clear_torques(bike);
        bike_handling_step(bike);
        // The balance term is the lean of 0.2 rad times the leveling gain. The rider's 0.4 is not
        // scaled by the share, so it still arrives whole when the balance is gone.
        float balance = 0.2f * bike->leveling;
        float expected = 1.5f * (balance * c.balance_share + 0.4f * bike->steering_strength);
        EXPECT_NEAR(expected, steering_torque_on_front_wheel(bike), 0.05f) << c.aggression;
    }
}

TEST_F(FlatGround, NoLockAtSpeedGivesAFiniteFootOutDemand)
{
    // A restricted lock of 0 is a legal setting: at speed the whole lock is 0.
    bike_record *bike = standing();
    bike_set_restricted_lock(bike, 0);
    const float v[3] = {0, 0, -60};
    launch_bike(bike, v);
    bike->front_contact.depth = 0.1f;
    bike_handling_step(bike);
    // A division by the zero lock would show up here as infinity or NaN.
    EXPECT_TRUE(std::isfinite(bike->dab_assist_factor));
    EXPECT_GE(bike->dab_assist_factor, 0);
    EXPECT_LE(bike->dab_assist_factor, 1);
    // A torque that is not finite would spread into the wheel's velocity and position at the next
    // world step, so each axis is checked.
    const dReal *t = dBodyGetTorque(bike->bodies[bike_front_wheel]);
    EXPECT_TRUE(std::isfinite(t[0]) && std::isfinite(t[1]) && std::isfinite(t[2]));
}

TEST_F(FlatGround, SteeringRateCommand)
{
    bike_record *bike = standing();
    // With the bars straight the target is the whole error. For 0.1, taking off 1/32 leaves
    // 0.06875, and 0.5 * (0.55 - 1/2400) is about 0.275.
    struct {
        float target;
        float command;
    } cases[] = {
        {0, 0},
        {0.02f, 0},  // inside the dead band
        {0.1f, 0.5f * (8 * 0.06875f - 1.0f / 2400)},
        {-0.1f, -0.5f * (8 * 0.06875f - 1.0f / 2400)},
        {2, 2.0f / 3},  // the error is held to 0.25 and the result to 2/3
    };
    for (const auto &c : cases)
        EXPECT_NEAR(c.command, steering_rate_command(bike, c.target), 1e-5f) << c.target;
}

TEST_F(FlatGround, CrashedRiderHasNoFootOutDemand)
{
    bike_record *bike = standing();
    // Starting from 0.7 proves that the step itself clears the demand, rather than finding it
    // already at 0.
    bike->dab_assist_factor = 0.7f;
    bike->crash_timer = 100;
    clear_torques(bike);
    bike_handling_step(bike);
    EXPECT_EQ(0, bike->dab_assist_factor);
    EXPECT_EQ(0, steering_torque_on_front_wheel(bike));
}
