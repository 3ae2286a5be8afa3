// Crashes from the ground and from statues, the knockout table, bike-bike blame, the
// rope and the rider-down flag, on the flat field with shapes made in the test.
#include "sim/bike_contacts.h"
#include "sim/ride_fixture.h"
#include "sim/rider_pose.h"

#include <math.h>
#include <string.h>

namespace {
const float pi_f = 3.14159265358979f;

// One sphere of a statue: a cached shape and its instance, as the shape cache makes them.
struct one_sphere {
    // base and instance hold pointers to the spheres and shapes in this same object. A copied
    // one_sphere would still point into the original, so it is built in place and has to outlive
    // the collision call.
    shape_sphere base_sphere, sphere;
    collision_shape base, instance;
    explicit one_sphere(float radius)
    {
        base_sphere = {{0, 0, 0}, radius, 1, 1000, 10};
        sphere = base_sphere;
        base = {(char *)"ball", 1, &base_sphere, NULL, radius};
        // The instance has its own sphere and refers back to base, while base itself has NULL in
        // that place.
        instance = {(char *)"ball", 1, &sphere, &base, radius};
    }
};

void set_rider_velocity(bike_record *bike, float vx)
{
    dBodySetLinearVel(bike->bodies[bike_rider], vx, 0, 0);
}
}  // namespace

TEST_F(FlatGround, StatueMetByTheRiderCrashesOnlyAbove20)
{
    // The limit is exclusive: 20 does not crash and 20.01 does. A rider with an aggression of -1
    // is spared even at 40.
    struct {
        float speed, aggression;
        int crashes;
    } cases[] = {{20, 0, 0}, {20.01f, 0, 1}, {40, -1, 0}, {10, 0, 0}};
    static const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (const auto &c : cases) {
        bike_record *bike = standing();
        one_sphere ball(0.5f);
        float p[3];
        // The ball is centred on the rider's own position, so the two overlap whatever the
        // standing pose is.
        body_position(bike->bodies[bike_rider], p);
        bike->aggression = c.aggression;
        set_rider_velocity(bike, c.speed);
        int bits = bike_object_collision(bike, &ball.instance, NULL, p, identity);
        // The rider's bit is reported for each touch, including those too slow to crash, so
        // callers cannot read it as a crash.
        EXPECT_TRUE(bits & bike_part_rider) << c.speed;
        EXPECT_EQ(c.crashes, bike->crash_count) << c.speed << " aggression " << c.aggression;
        // The knockout table holds zeros here, which leaves the plain 512 ticks.
        EXPECT_EQ(c.crashes ? 512 : 0, bike->crash_timer) << c.speed;
        // The contact joints made by this row are dropped before the next bike is built, so they
        // cannot add up between rows.
        dJointGroupEmpty(contact_group);
    }
}

TEST_F(FlatGround, UpsideDownRiderOnTheGroundCrashesAbove5)
{
    // Both conditions are needed. An upright rider does not crash even at 30, and an upside-down
    // one does only above 5, with 5 itself still harmless.
    struct {
        int upside_down;
        float speed;
        int crashes;
    } cases[] = {{0, 30, 0}, {1, 5, 0}, {1, 5.1f, 1}, {1, 12, 1}};
    for (const auto &c : cases) {
        bike_record *bike = make();
        bike_reset_bodies(bike);
        // Half a turn about z points the bike's up axis at the ground.
        if (c.upside_down)
            rotate_bike_bodies(bike, 0, 0, 1, pi_f);
        // The rider's shape into the ground, the rest wherever it falls.
        float p[3];
        body_position(bike->bodies[bike_rider], p);
        // Moving by -p[1] + 0.5 leaves the rider's centre at height 0.5 whichever way up the bike
        // is. With a centre at 3, for example, the shift is -2.5.
        bike_move(bike, 256, -p[1] + 0.5f, 256);
        set_rider_velocity(bike, c.speed);
        int touches = bike_ground_contact(bike);
        EXPECT_EQ(1, touches);
        // rider_down is set in each row, crash or not; the crash count is what tells them apart.
        EXPECT_EQ(1, bike->rider_down) << c.upside_down << " " << c.speed;
        EXPECT_EQ(c.crashes, bike->crash_count) << c.upside_down << " " << c.speed;
        if (c.crashes) {
            // A crash lets go of the rider: the joint that held him no longer has a body in its
            // first slot.
            EXPECT_EQ(nullptr, dJointGetBody(bike->joints[bike_rider_joint], 0));
        }
        dJointGroupEmpty(contact_group);
    }
}

TEST_F(FlatGround, FrameAloneOnTheGroundIsNoIncident)
{
    bike_record *bike = standing();
    // Only the frame keeps its shape; it is lowered into the ground.
    shape_instance *kept[4] = {bike->fork_upper_shape, bike->fork_lower_shape, bike->swingarm_shape,
                               bike->rider_shape};
    // A part whose shape is NULL takes no part in the ground test, which leaves the frame as the
    // only one able to touch.
    bike->fork_upper_shape = bike->fork_lower_shape = bike->swingarm_shape = bike->rider_shape = NULL;
    bike_move(bike, 0, -1.9f, 0);
    // The contact is still reported, but a frame touching by itself does not mark the rider as
    // down.
    EXPECT_EQ(1, bike_ground_contact(bike));
    EXPECT_EQ(0, bike->rider_down);
    // The shapes go back without moving the bike, so the second call sees the same pose and any
    // difference comes from the restored parts.
    bike->fork_upper_shape = kept[0];
    bike->fork_lower_shape = kept[1];
    bike->swingarm_shape = kept[2];
    bike->rider_shape = kept[3];
    EXPECT_EQ(1, bike_ground_contact(bike));
    EXPECT_EQ(1, bike->rider_down) << "the swingarm and lower fork are down too";
    dJointGroupEmpty(contact_group);
}

TEST_F(FlatGround, KnockoutTableByCrashCount)
{
    // Each entry gets a value that names its own index, so the resulting timer shows which one was
    // read.
    for (int i = 0; i < crash_penalty_entries; i++)
        crash_penalty_ticks[i] = 1000 + i;
    // The timer is the table entry plus 512. A count past the end uses the last entry, so 19 reads
    // 15 and gives 1015 + 512 = 1527, and a negative count uses the first.
    struct {
        int crash_count;
        int timer;
    } cases[] = {{0, 1000 + 512}, {2, 1002 + 512}, {15, 1015 + 512}, {19, 1015 + 512}, {-3, 1000 + 512}};
    for (const auto &c : cases) {
        bike_record *bike = standing();
        bike->crash_count = c.crash_count;
        bike_start_crash(bike);
        EXPECT_EQ(c.timer, bike->crash_timer) << c.crash_count;
        // The penalty is looked up with the count from before this crash, and the count goes up
        // afterwards: a count of 2 reads entry 2 and becomes 3.
        EXPECT_EQ(c.crash_count + 1, bike->crash_count);
        EXPECT_EQ(nullptr, dJointGetBody(bike->joints[bike_rider_joint], 0));
    }
    // The table is global, so it is zeroed again here; otherwise later tests would get these long
    // timers instead of 512.
    for (int32_t &ticks : crash_penalty_ticks)
        ticks = 0;
    bike_record *bike = standing();
    bike->crash_count = 2;
    bike_start_crash(bike);
    EXPECT_EQ(512, bike->crash_timer) << "without knockout values every crash is 512 ticks";
}

TEST_F(FlatGround, CrashFeetFlyOnWithTheRider)
{
    bike_record *bike = standing();
    dBodySetLinearVel(bike->bodies[bike_rider], 7, 0, 0);
    bike_start_crash(bike);
    EXPECT_NEAR(7, bike->left_foot_velocity[0], 1e-4f);
    EXPECT_NEAR(7, bike->right_foot_velocity[0], 1e-4f);
    float left[3], right[3];
    // The timer that bike_start_crash set is cleared by hand, so the solver is given a bike that
    // is no longer crashed. The left foot it returns must then agree with the one kept in the
    // record.
    bike->crash_timer = 0;
    rider_pose_solve(bike, left, NULL, right, NULL);
    EXPECT_NEAR(left[0], bike->left_foot[0], 1e-4f);
}

TEST_F(FlatGround, RopeIsSlackUpToItsLength)
{
    bike_record *bike = standing();
    dBodyID frame = bike->bodies[bike_frame], rider = bike->bodies[bike_rider];
    const float origin[3] = {0, 0, 0};
    float a[3], b[3], d[3];
    // The rope's length is measured from the pose itself, so the test does not depend on the
    // dimensions of the model.
    body_position(frame, a);
    body_position(rider, b);
    vec3_sub(d, b, a);
    float length = vec3_length(d);
    // A taut rope shows itself as one more joint on the rider, so counting joints is enough to
    // tell slack from tight.
    int before = dBodyGetNumJoints(rider);
    rope_spring(frame, origin, rider, origin, length);
    EXPECT_EQ(before, dBodyGetNumJoints(rider)) << "exactly at its length";
    rope_spring(frame, origin, rider, origin, length * 1.01f);
    EXPECT_EQ(before, dBodyGetNumJoints(rider));
    // A rope a tenth shorter than the distance is overstretched and must pull.
    rope_spring(frame, origin, rider, origin, length * 0.9f);
    EXPECT_EQ(before + 1, dBodyGetNumJoints(rider));
    dJointGroupEmpty(contact_group);
}

TEST_F(FlatGround, ArcadeGripFallsWithTheLean)
{
    // The expected values fit 1 - lean / 120 up to 45 degrees and then stay level: 30 gives 0.75,
    // 45 gives 0.625 and so does 80. The side does not matter, and without arcade mode the lean is
    // ignored.
    struct {
        int arcade;
        float lean_degrees;
        float grip;
    } cases[] = {{0, 30, 1}, {1, 0, 1}, {1, 30, 0.75f}, {1, -30, 0.75f}, {1, 45, 0.625f}, {1, 80, 0.625f}};
    for (const auto &c : cases) {
        bike_record *bike = make();
        bike_set_arcade(bike, c.arcade);
        bike_reset_bodies(bike);
        rotate_bike_bodies(bike, 0, 0, 1, c.lean_degrees * pi_f / 180);
        EXPECT_NEAR(c.grip, bike_ground_grip(bike), 1e-4f) << c.arcade << " " << c.lean_degrees;
    }
}

// Two bikes side by side or nose to nose, to blame whoever ran into whom.
class BikePair : public FlatGround {
  protected:
    // a faces -z at (256, 256); b is turned by heading and placed at offset from it.
    void place(bike_record *a, bike_record *b, float heading, float dx, float dz)
    {
        place_bike(a, 256, 256, 0);
        place_bike(b, 256 + dx, 256 + dz, heading);
    }
    // The frame's z axis points backwards, so moving forward means a negative multiple of it.
    static void move_forward(bike_record *bike, float speed)
    {
        float z[3], v[3];
        body_axis(bike->bodies[bike_frame], 2, z);
        vec3_scale(v, z, -speed);
        launch_bike(bike, v);
    }
};

TEST_F(BikePair, BlameOfContacts)
{
    // Contact alone does not bring blame. With b at only 4 neither value changes when a hits it
    // from the side, while at 6 a rises to 192 and b goes from -5 to -640, which is 128 times its
    // old value.
    struct {
        const char *name;
        float heading, dx, dz;  // b against a (the bike lengths run along z)
        float speed_a, speed_b;
        float aggression_a, aggression_b;  // before
        float expected_a, expected_b;
    } cases[] = {
        // Nose to nose: fronts meet, both at speed are to blame.
        {"head on", pi_f, 0, 0, 12, 12, 0, 0, 128, 128},
        {"head on, b slow", pi_f, 0, 0, 12, 4, 0, 0, 128, 0},
        // a's front wheel into b's engine from the side: a is to blame, a protected b
        // more so.
        {"a into b", pi_f / 2, -3.25f, -0.2f, 15, 6, 0, -5, 192, -640},
        {"a into a slow b", pi_f / 2, -3.25f, -0.2f, 15, 4, 0, -5, 0, -5},
        // b into a's side: b is to blame.
        {"b into a", pi_f / 2, 0.2f, 3.25f, 6, 15, -5, 0, -640, 192},
    };
    for (const auto &c : cases) {
        bike_record *a = make(), *b = make();
        place(a, b, c.heading, c.dx, c.dz);
        move_forward(a, c.speed_a);
        move_forward(b, c.speed_b);
        a->aggression = c.aggression_a;
        b->aggression = c.aggression_b;
        // An arbitrary tick that the records would not hold by chance. Both bikes must be stamped
        // with it, including in rows where the blame stays as it was.
        race_clock.tick = 77;
        int hits = bike_bike_collision(a, b, 0);
        EXPECT_NE(0, hits) << c.name;
        EXPECT_EQ(c.expected_a, a->aggression) << c.name;
        EXPECT_EQ(c.expected_b, b->aggression) << c.name;
        EXPECT_EQ(77, a->last_bike_contact_tick) << c.name;
        EXPECT_EQ(77, b->last_bike_contact_tick) << c.name;
        dJointGroupEmpty(contact_group);
    }
}

TEST_F(BikePair, SecondContactInATickPushesWithForces)
{
    bike_record *a = make(), *b = make();
    place(a, b, pi_f, 0, 0);
    // The clock stays at this tick for both calls, which is what makes the second contact a
    // repeat. Nose to nose, the front wheels are the parts that meet, so their joints are the ones
    // counted.
    race_clock.tick = 5;
    int joints_before = dBodyGetNumJoints(a->bodies[bike_front_wheel]);
    ASSERT_NE(0, bike_bike_collision(a, b, 0));
    int joints_first = dBodyGetNumJoints(a->bodies[bike_front_wheel]);
    EXPECT_GT(joints_first, joints_before);
    // The repeated contact must still be reported as a hit even though it adds no joint to the
    // wheel.
    ASSERT_NE(0, bike_bike_collision(a, b, 0));
    EXPECT_EQ(joints_first, dBodyGetNumJoints(a->bodies[bike_front_wheel])) << "no new joints";
    dJointGroupEmpty(contact_group);
}
