// Restoring bikes from states: the angular velocity between two orientations, the
// sleeping path (velocities from neighbouring states, the lift out of the ground, the
// feet and the dab), the awake blend (its capped pull and the controls it takes), and
// what an unknown layout leaves alone.
#include "sim/bike_activity.h"
#include "sim/bike_restore.h"
#include "state_fixture.h"

#include <vector>

// Copies element by element because ODE's dQuaternion holds dReal, which may be float or double,
// while the states use double. ODE scales the axis to unit length itself, so rows such as (1, 2,
// 3) need no normalising.
static void quaternion_about(double q[4], double x, double y, double z, double angle)
{
    dQuaternion r;
    dQFromAxisAndAngle(r, x, y, z, angle);
    for (int i = 0; i < 4; i++)
        q[i] = r[i];
}

TEST(AngularVelocityBetween, SmallTurnsGiveTheirRate)
{
    const double s = sqrt(0.5);
    const struct {
        double start[4];       // axis and angle of q0
        double turn[4];        // axis and angle of the world turn from q0 to q1
    } cases[] = {
        {{0, 1, 0, 0}, {0, 1, 0, 0.01}},
        {{0, 1, 0, 0}, {0, 1, 0, -0.01}},
        {{0, 1, 0, 0}, {1, 0, 0, 0.02}},
        {{0, 1, 0, 0}, {0, 0, 1, -0.03}},
        {{1, 2, 3, 1.1}, {s, s, 0, 0.015}},
        {{0, 0, 1, 3.0}, {0.2, -1, 0.4, 0.05}},
        {{1, 0, 0, -2.0}, {0, 1, 0, 0}},
    };
    for (const auto &c : cases) {
        double q0[4], r[4], q1[4];
        quaternion_about(q0, c.start[0], c.start[1], c.start[2], c.start[3]);
        quaternion_about(r, c.turn[0], c.turn[1], c.turn[2], c.turn[3]);
        // The turn stands on the left, so it is applied after q0 and about world axes. With the
        // operands swapped it would turn about q0's own axes, and the rows whose start is not the
        // identity would expect the wrong rate.
        dQMultiply0(q1, r, q0);
        float w[3];
        angular_velocity_between(w, q0, q1);
        // The table's axes are not all unit vectors, so the expected rate is the unit axis times
        // the angle times 128 ticks a second. A turn of 0.01 about y gives 1.28 rad/s; the row
        // with axis (0.2, -1, 0.4), length 1.095, and angle 0.05 gives -5.84 about y.
        double length = sqrt(c.turn[0] * c.turn[0] + c.turn[1] * c.turn[1] + c.turn[2] * c.turn[2]);
        for (int i = 0; i < 3; i++)
            EXPECT_NEAR(c.turn[i] / length * c.turn[3] * 128, w[i], 1e-4) << c.turn[3] << " axis " << i;
    }
    double q[4] = {0.5, 0.5, -0.5, 0.5};
    // Starts at 9 so that a function returning early for equal orientations without writing its
    // output is caught. The zeros are compared exactly: no rounding residue may be left as a slow
    // spin.
    float w[3] = {9, 9, 9};
    angular_velocity_between(w, q, q);
    EXPECT_EQ(0, w[0]);
    EXPECT_EQ(0, w[1]);
    EXPECT_EQ(0, w[2]);
}

TEST(AngularVelocityBetween, ArmTurnsAboutItsAxis)
{
    // The results are rotation vectors in radians, not rates. In the first row (1, 0, 2) plus (-1,
    // 1, 0) is (0, 1, 2): seen along z, (1, 0) has gone to (0, 1), a quarter turn, and the height
    // of 2 has no part in it.
    const struct {
        double c[3], r[3], d[3], out[3];
    } cases[] = {
        // A quarter turn of x about z, the axis given long and the arm off the plane.
        {{0, 0, 4}, {1, 0, 2}, {-1, 1, 0}, {0, 0, M_PI / 2}},
        // The same change with the axis pointing the other way turns the same way.
        {{0, 0, -4}, {1, 0, 2}, {-1, 1, 0}, {0, 0, M_PI / 2}},
        {{0, 0, 1}, {1, 0, 0}, {-1, -1, 0}, {0, 0, -M_PI / 2}},
        // An arm along the axis has nothing to turn.
        {{0, 1, 0}, {0, 3, 0}, {0, 0, 1}, {0, 0, 0}},
    };
    for (const auto &c : cases) {
        double out[3];
        arm_rotation_about_axis(out, c.c, c.r, c.d);
        for (int i = 0; i < 3; i++)
            EXPECT_NEAR(c.out[i], out[i], 1e-12) << i;
    }
}

class BikeRestore : public StateWorld {
  protected:
    // A bike in its design pose, turned about y, its frame at (x, z) and height above
    // the ground, with the given control fields, packed.
    packed_rider_state state_at(double x, double z, double height, double heading = 0, int crash_timer = 0)
    {
        bike_record *bike = make();
        rotate_bike_bodies(bike, 0, 1, 0, (float)heading);
        place(bike, x, z, height);
        // Set before packing, so that the crash is part of the state and not just of the bike it
        // came from, which the tests do not restore into.
        bike->crash_timer = crash_timer;
        return pack(bike);
    }
    // Gives every body a nonzero value in each component, so a restore that skips a body or a
    // component leaves a trace the tests can see.
    static void set_velocities(bike_record *bike, double v, double w)
    {
        for (dBodyID body : bike->bodies) {
            dBodySetLinearVel(body, v, -v, v);
            dBodySetAngularVel(body, w, w, -w);
        }
    }
    static double length3(const dReal *v) { return sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }
};

TEST_F(BikeRestore, SameStatesLeaveTheBikeAtRest)
{
    packed_rider_state s = state_at(side / 2, side / 2, 3);
    bike_record *bike = make();
    bike_bodies_sleep(bike);
    // Zero and negative step counts are tried because the velocities come from a difference
    // divided by the time between the states. A 0 / 0 would give NaN, which also fails the
    // comparison with 0.
    for (int steps : {1, 0, -3}) {
        // Refilled in each round, so the zeros must come from this restore and not from the round
        // before.
        set_velocities(bike, 5, 2);
        restore_bike_from_states(bike, &s, &s, &s, steps, 5);
        for (dBodyID body : bike->bodies) {
            EXPECT_EQ(0, length3(dBodyGetLinearVel(body))) << steps;
            EXPECT_EQ(0, length3(dBodyGetAngularVel(body))) << steps;
        }
    }
}

TEST_F(BikeRestore, NeighbouringStatesGiveVelocities)
{
    double x = side / 2, z = side / 2;
    packed_rider_state before = state_at(x, z, 3), middle = state_at(x + 0.5, z, 3), after = state_at(x + 1, z, 3);
    bike_record *bike = make();
    bike_bodies_sleep(bike);
    // The outer states lie 1 ft apart along x and 4 ticks apart, so the speed is 1 / (4 / 128) =
    // 32 ft/s. The middle state gives the pose and has no share in the velocity.
    restore_bike_from_states(bike, &middle, &before, &after, 4, 5);
    // The ground under x and x + 1 differs, so y moves too: compare with the frames.
    for (dBodyID body : bike->bodies) {
        const dReal *v = dBodyGetLinearVel(body);
        EXPECT_NEAR(32, v[0], 0.01);
        EXPECT_NEAR(0, v[2], 0.01);
        EXPECT_LT(length3(dBodyGetAngularVel(body)), 0.05);
    }
    double p0[3], p1[3], q[4];
    packed_state_frame(&before, p0, q);
    packed_state_frame(&after, p1, q);
    EXPECT_NEAR((p1[1] - p0[1]) * 32, dBodyGetLinearVel(bike->bodies[bike_frame])[1], 1e-6);
    // The pose shown is the middle one.
    double p[3];
    packed_state_frame(&middle, p, q);
    EXPECT_NEAR(p[0], dBodyGetPosition(bike->bodies[bike_frame])[0], 1e-9);

    // The heading changes by 0.01 rad in one tick, which is 0.01 * 128 = 1.28 rad/s. The bodies
    // must all get it, since a bike turning as a whole has the same angular velocity everywhere.
    packed_rider_state turned = state_at(x, z, 3, 0.01);
    restore_bike_from_states(bike, &turned, &before, &turned, 1, 5);
    for (dBodyID body : bike->bodies)
        EXPECT_NEAR(1.28, dBodyGetAngularVel(body)[1], 0.02);
}

TEST_F(BikeRestore, StateUnderTheGroundIsLiftedOnce)
{
    double x = side / 2, z = side / 2;
    bike_record *bike = make();
    bike_bodies_sleep(bike);
    const float ring = bike->definition.rear_rim_radius;
    for (double height : {-1.0, 0.0, 4.0}) {
        packed_rider_state s = state_at(x, z, height);
        restore_bike_from_states(bike, &s, &s, &s, 1, 5);
        dVector3 low_point;
        // The point tested is the rear wheel's centre moved by the rim radius along the frame's
        // own downward direction. The second call rotates without translating, so its result can
        // be added to a world position.
        dBodyGetRelPointPos(bike->bodies[bike_rear_wheel], 0, 0, 0, low_point);
        dVector3 down;
        dBodyVectorToWorld(bike->bodies[bike_frame], 0, -ring, 0, down);
        for (int i = 0; i < 3; i++)
            low_point[i] += down[i];
        double ground = terrain_height_at(field, (float)low_point[0], (float)low_point[2]);
        double p[3], q[4];
        packed_state_frame(&s, p, q);
        double rise = dBodyGetPosition(bike->bodies[bike_frame])[1] - p[1];
        // The two low heights must end with that point exactly on the terrain below it. At 4 ft
        // the rise must be exactly 0: a bike already clear of the ground is not shifted, not even
        // by rounding.
        if (height < 1) {
            EXPECT_GT(rise, 0) << height;
            EXPECT_NEAR(ground, low_point[1], 1e-4) << height;
        } else {
            EXPECT_EQ(0, rise) << height;
            EXPECT_GT(low_point[1], ground) << height;
        }
    }
}

TEST_F(BikeRestore, FirstCrashedStateReleasesTheFeet)
{
    double x = side / 2, z = side / 2;
    packed_rider_state riding = state_at(x, z, 3);
    packed_rider_state down0 = state_at(x, z, 3, 0, 100), down1 = state_at(x, z + 0.5, 3, 0, 100);
    bike_record *bike = make();
    bike_bodies_sleep(bike);
    // Puts the bike in a riding state first, because the feet are released on the change from
    // riding to crashed. The next restore is that change, and the one at the end of the test is
    // not.
    restore_bike_from_states(bike, &riding, &riding, &riding, 1, 5);
    ASSERT_EQ(0, bike->crash_timer);
    restore_bike_from_states(bike, &down1, &down0, &down1, 1, 5);
    ASSERT_GT(bike->crash_timer, 0);

    const bike_catalogue_entry *def = &bike->definition;
    dBodyID rider = bike->bodies[bike_rider];
    const struct {
        const float *peg, *foot, *velocity;
    } feet[] = {{def->foot_peg_left, bike->left_foot, bike->left_foot_velocity},
                {def->foot_peg_right, bike->right_foot, bike->right_foot_velocity}};
    for (const auto &f : feet) {
        dVector3 on_peg, v;
        dBodyGetRelPointPos(bike->bodies[bike_frame], f.peg[0], f.peg[1], f.peg[2], on_peg);
        // The feet are world points once free, so they go straight into dBodyGetPointVel, which
        // also counts the rider's spin about its centre. The pegs are frame coordinates and need
        // converting first.
        dBodyGetPointVel(rider, f.foot[0], f.foot[1], f.foot[2], v);
        for (int i = 0; i < 3; i++) {
            EXPECT_NEAR(on_peg[i], f.foot[i], 1e-4);
            EXPECT_NEAR(v[i], f.velocity[i], 1e-4);
        }
        // The two crashed states are 0.5 ft apart along z and one tick apart: 0.5 * 128 = 64 ft/s.
        EXPECT_NEAR(64, f.velocity[2], 0.05) << "the rider's velocity, half a foot a tick";
    }
    // Later crashed states leave the free feet alone.
    bike->left_foot[0] = bike->right_foot[0] = 1234;
    bike->left_foot_velocity[1] = bike->right_foot_velocity[1] = -5;
    restore_bike_from_states(bike, &down1, &down0, &down1, 1, 5);
    EXPECT_EQ(1234, bike->left_foot[0]);
    EXPECT_EQ(1234, bike->right_foot[0]);
    EXPECT_EQ(-5, bike->left_foot_velocity[1]);
    EXPECT_EQ(-5, bike->right_foot_velocity[1]);
}

TEST_F(BikeRestore, DabRisesWhileDownOrDabbingAndIsNeverLowered)
{
    double x = side / 2, z = side / 2;
    packed_rider_state down = state_at(x, z, 3, 0, 100), riding = state_at(x, z, 3);
    bike_record *dabbing_bike = make();
    place(dabbing_bike, x, z, 3);
    dabbing_bike->dab_amount = 0.3f;
    packed_rider_state dabbing = pack(dabbing_bike);
    // Makes sure the state really carries the dab, or the last check of this test would have
    // nothing to react to.
    ASSERT_EQ(8, dabbing.bytes[36] & 8);

    bike_record *bike = make();
    bike_bodies_sleep(bike);
    for (int tick = 1; tick <= 20; tick++) {
        restore_bike_from_states(bike, &down, &down, &down, 1, 5);
        // Each restore adds 1/16, so 1 is reached at tick 16 and the four ticks after it test the
        // cap.
        EXPECT_FLOAT_EQ(tick < 16 ? tick / 16.0f : 1, bike->dab_amount) << tick;
    }
    bike->dab_amount = 0.5f;
    restore_bike_from_states(bike, &riding, &riding, &riding, 1, 5);
    EXPECT_FLOAT_EQ(0.5f, bike->dab_amount);
    restore_bike_from_states(bike, &dabbing, &dabbing, &dabbing, 1, 5);
    // One more sixteenth on top of 0.5. The 0.3 of the bike that was packed plays no part: the
    // state says that there is a dab, not how far it has come.
    EXPECT_FLOAT_EQ(0.5625f, bike->dab_amount);
}

TEST_F(BikeRestore, BlendPullIsHeldTo2500)
{
    double x = side / 2, z = side / 2;
    packed_rider_state near_state = state_at(x, z, 3), far_state = state_at(x + 300, z - 200, 40, 2.5);
    // Serves as the earlier neighbour, 300 ft behind the near state. One step apart that means 300
    // * 128 = 38400 ft/s, so even a bike already in place is asked for an enormous correction.
    packed_rider_state runaway = state_at(x - 300, z, 3);
    const struct {
        float activity;
        int steps;
        bool pulls, twists;  // whether the far state saturates the force and the torque
    } cases[] = {{0.26f, 1, true, true}, {0.4f, 4, true, true},   {0.5f, 0, true, true},   {0.6f, 2, true, true},
                 {0.74f, -1, true, false}, {0.8f, 1, false, false}, {1.0f, 0, false, false}};
    bike_record *bike = make();
    place(bike, x, z, 3);
    for (const auto &c : cases) {
        for (const packed_rider_state *s : {&near_state, &far_state}) {
            bike_set_activity(bike, c.activity);
            dBodyID frame = bike->bodies[bike_frame];
            // ODE adds up forces until a world step clears them and none is run here, so without
            // this the pull of the previous case would count toward the next. The velocities are
            // zeroed to give every case the same start.
            dBodySetForce(frame, 0, 0, 0);
            dBodySetTorque(frame, 0, 0, 0);
            dBodySetLinearVel(frame, 0, 0, 0);
            dBodySetAngularVel(frame, 0, 0, 0);
            restore_bike_from_states(bike, s, &runaway, s, c.steps, 5);
            double force = length3(dBodyGetForce(frame)), torque = length3(dBodyGetTorque(frame));
            // Tested before the limits, with step counts of 0 and -1 among the cases, so a
            // division by the step count shows as such and not as a broken cap.
            ASSERT_TRUE(isfinite(force)) << c.activity << " steps " << c.steps;
            ASSERT_TRUE(isfinite(torque)) << c.activity;
            EXPECT_LE(force, 2500 + 1e-6) << c.activity;
            EXPECT_LE(torque, 2500 + 1e-6) << c.activity;
            if (s == &far_state) {
                EXPECT_EQ(c.pulls, force > 2499.999) << c.activity;
                EXPECT_EQ(c.twists, torque > 2499.999) << c.activity;
            }
        }
    }
}

TEST_F(BikeRestore, BlendTakesTheControlsFromTheState)
{
    double x = side / 2, z = side / 2;
    bike_record *source = make();
    place(source, x, z, 3);
    // The rider 0.2 ft lower and 0.4 ft further back than the seat.
    const dReal *r = dBodyGetPosition(source->bodies[bike_rider]);
    dBodySetPosition(source->bodies[bike_rider], r[0], r[1] - 0.2, r[2] + 0.4);
    source->throttle = 0.6f;
    source->gear = 2;
    source->engine_speed = 900;
    packed_rider_state plain = pack(source);
    source->dab_amount = 0.5f;
    packed_rider_state dabbing = pack(source);
    // The source keeps its dab and its 0.6 throttle here, yet the crashed row below expects 0 for
    // both: a crash overrides them.
    source->crash_timer = 50;
    packed_rider_state down = pack(source);

    bike_record *bike = make();
    place(bike, x, z, 3);
    ASSERT_EQ(1, bike->activity);
    const struct {
        const packed_rider_state *state;
        float dab_request, lean, throttle;
        bool crashed;
    } cases[] = {
        {&plain, 0, 0.5f, 0.6f, false},
        {&dabbing, 1, 0.6f, 0.6f, false},
        {&down, 0, 0, 0, true},
        {&plain, 0, 0.5f, 0.6f, false},
    };
    for (const auto &c : cases) {
        restore_bike_from_states(bike, c.state, c.state, c.state, 1, 5);
        EXPECT_FLOAT_EQ(c.dab_request, bike->dab_request);
        EXPECT_NEAR(c.lean, bike->lean, 1e-3);
        EXPECT_FLOAT_EQ(c.throttle, bike->throttle);
        EXPECT_EQ(c.crashed, bike->crash_timer > 0);
        // A thrown rider's joint is detached, and ODE then reports NULL for its body.
        EXPECT_EQ(c.crashed ? NULL : bike->bodies[bike_rider], dJointGetBody(bike->joints[bike_rider_joint], 0));
        EXPECT_EQ(2, bike->gear);
        EXPECT_NEAR(900, bike->engine_speed, 0.5);
        EXPECT_NEAR(0, bike->steer, 1e-3) << "the state steers straight, as the bike stands";
    }

    // Steering toward the state's angle, a quarter of the difference.
    packed_rider_state steered = plain;
    steered.bytes[17] = 255;
    restore_bike_from_states(bike, &steered, &steered, &steered, 1, 5);
    // From straight ahead, a quarter of the way to pi/4 is pi/16, so byte 17 at 255 means a
    // steering angle of pi/4.
    EXPECT_NEAR(M_PI / 16, bike->steer, 1e-3);
}

TEST_F(BikeRestore, BlendReleasesTheFeetWhenTheStateCrashes)
{
    double x = side / 2, z = side / 2;
    packed_rider_state down = state_at(x, z, 3, 0, 20);
    bike_record *bike = make();
    place(bike, x, z, 3);
    // The states stand still, so -10 can come solely from the bike's simulated bodies. The
    // sleeping path differs: there the feet get the velocity worked out from the states.
    for (dBodyID body : bike->bodies)
        dBodySetLinearVel(body, 0, 0, -10);
    restore_bike_from_states(bike, &down, &down, &down, 1, 5);
    EXPECT_GT(bike->crash_timer, 0);
    EXPECT_NEAR(-10, bike->left_foot_velocity[2], 1e-4);
    EXPECT_NEAR(-10, bike->right_foot_velocity[2], 1e-4);
    bike->left_foot_velocity[2] = 3;
    restore_bike_from_states(bike, &down, &down, &down, 1, 5);
    EXPECT_EQ(3, bike->left_foot_velocity[2]);
}

TEST_F(BikeRestore, UnknownVersionLeavesTheBikeAsItIs)
{
    // Differs from the bike in place, height, heading and crash timer, so anything taken from it
    // would show.
    packed_rider_state s = state_at(side / 3, side / 3, 30, 1.0, 80);
    for (float activity : {0.0f, 1.0f}) {
        bike_record *bike = make();
        place(bike, side / 2, side / 2, 3);
        bike_set_activity(bike, activity);
        set_velocities(bike, 1, 2);
        bike->dab_amount = 0.25f;
        bike->throttle = 0.5f;
        packed_rider_state before = pack(bike);
        for (int version : {0, 3, 7, 99}) {
            restore_bike_from_states(bike, &s, &s, &s, 1, version);
            // Called directly as well, so that the blend's own version check is tested even on the
            // sleeping bike, which the restore would not send there.
            blend_bike_toward_states(bike, &s, &s, &s, 1, version);
            EXPECT_EQ(hex(before.bytes, 39), hex(pack(bike).bytes, 39)) << version;
            EXPECT_EQ(0, length3(dBodyGetForce(bike->bodies[bike_frame])));
            EXPECT_EQ(1, dBodyGetLinearVel(bike->bodies[bike_frame])[0]);
            EXPECT_EQ(0.25f, bike->dab_amount);
            EXPECT_EQ(0, bike->crash_timer);
        }
    }
}

TEST_F(BikeRestore, VersionFourStatesRestoreWithinTheirBytes)
{
    double x = side / 2, z = side / 2;
    packed_rider_state full0 = state_at(x, z, 3), full1 = state_at(x, z + 1, 3);
    // The old layout in the first 26 bytes, the rest poisoned.
    packed_rider_state old[2];
    const packed_rider_state *full[2] = {&full0, &full1};
    for (int k = 0; k < 2; k++) {
        // A read past byte 25 would pick up 0xFF, which the checks on engine speed, crash timer
        // and pose are there to notice.
        memset(old[k].bytes, 0xFF, sizeof old[k].bytes);
        memcpy(old[k].bytes, full[k]->bytes, 20);
        old[k].bytes[20] = 0;
        old[k].bytes[21] = full[k]->bytes[34];
        old[k].bytes[22] = full[k]->bytes[35];
        // Read back below as gear 2 from the low half and throttle 3 / 15 = 0.2 from the high
        // half.
        old[k].bytes[23] = 0x32;
        old[k].bytes[24] = old[k].bytes[25] = 0;
    }
    for (float activity : {0.0f, 0.6f}) {
        bike_record *bike = make();
        place(bike, x, z, 3);
        bike_set_activity(bike, activity);
        restore_bike_from_states(bike, &old[1], &old[0], &old[1], 4, 4);
        EXPECT_EQ(2, bike->gear);
        EXPECT_FLOAT_EQ(0.2f, bike->throttle);
        EXPECT_EQ(0, bike->engine_speed);
        EXPECT_EQ(0, bike->crash_timer);
        EXPECT_TRUE(finite_pose(bike));
        EXPECT_GE(bike->lean, -1);
        EXPECT_LE(bike->lean, 1);
    }
}

// A driven bike hit by the own bike, one tick at a time in the world tick's order:
// restore from the timeline, the hit, the world step, the activity's decay.
TEST_F(BikeRestore, HitBikeRunsFreeIsPulledBackAndSleepsAgain)
{
    double x0 = side / 4, z = side / 2;
    std::vector<packed_rider_state> timeline;
    bike_record *source = make();
    for (int t = 0; t < 200; t++) {
        place(source, x0 + t * 0.25, z, 3);  // 32 ft/s along x
        timeline.push_back(pack(source));
    }
    bike_record *bike = make();
    bike_bodies_sleep(bike);
    const int hit = 20;
    double worst_free_gap = 0;
    // The bounds keep t - 4 and t + 4 inside the 200 states.
    for (int t = 4; t < 190; t++) {
        double p[3], q[4];
        packed_state_frame(&timeline[t], p, q);
        // ODE returns a pointer to the body's live position. The gap is therefore measured where
        // the last world step left the bike, while the checks after the restore see the new pose
        // through the same pointer.
        const dReal *at = dBodyGetPosition(bike->bodies[bike_frame]);
        double gap = sqrt((at[0] - p[0]) * (at[0] - p[0]) + (at[1] - p[1]) * (at[1] - p[1]) +
                          (at[2] - p[2]) * (at[2] - p[2]));
        // The first tick that starts asleep. The gap was taken before the restore below poses the
        // bike from the state, so it shows what the pull alone achieved.
        if (t == hit + 96) {
            EXPECT_FALSE(bike_is_active(bike)) << "asleep 96 ticks after the hit";
            EXPECT_LT(gap, 2) << "pulled back to its timeline by the time it sleeps";
        }
        // The neighbours are 4 ticks either side, hence 8 steps: 2 ft in 8 / 128 s is the 32 ft/s
        // of the timeline.
        restore_bike_from_states(bike, &timeline[t], &timeline[t - 4], &timeline[t + 4], 8, 5);
        if (!bike_is_active(bike)) {
            EXPECT_NEAR(p[0], at[0], 1e-9) << "posed from the state at tick " << t;
            EXPECT_NEAR(p[2], at[2], 1e-9) << t;
        } else if (bike->activity > 0.75f) {
            EXPECT_EQ(0, length3(dBodyGetForce(bike->bodies[bike_frame]))) << "runs free at tick " << t;
            worst_free_gap = gap > worst_free_gap ? gap : worst_free_gap;
        }
        // The hit comes after the restore, which on a sleeping bike would overwrite the shove with
        // the timeline's velocity, and before the world step that carries it out.
        if (t == hit) {
            bike_bodies_nudge(bike);
            EXPECT_EQ(1, bike->activity);
            dBodySetLinearVel(bike->bodies[bike_frame], 32, 4, 12);  // the hit's shove
        }
        physics_world_step();
        bike_activity_decay(bike);
        // The activity decays on the tick of the hit too, so the 96th decay, at tick 115, puts the
        // bike to sleep.
        EXPECT_EQ(t >= hit && t < hit + 95, bike_is_active(bike) != 0) << t;
    }
    // Without a real departure from the timeline, the check that it was pulled back would prove
    // nothing.
    EXPECT_GT(worst_free_gap, 0.5) << "the shove carried it off its timeline";
    EXPECT_EQ(0, bike->activity);
}
