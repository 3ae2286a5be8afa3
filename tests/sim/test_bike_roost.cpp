// Roost emission on a flat fixture ground: the density cap, fractional counts, the
// spray's reach round the tyre, the splash's two sides, the simple contact of bikes
// driven from states, the numbers that once went astray, and the order of the ruts.
#include "roost_fixture.h"
#include "sim/bike_record.h"
#include "sim/bike_roost.h"
#include "sim/body_math.h"
#include "world/erosion_messages.h"
#include "world/collision_primitives.h"
#include "world/ground_contacts.h"

#include <memory>
#include <vector>

namespace {

const float ring = 0.95f, tyre = 0.3f;
// A wheel standing on the ground has its axle 0.95 + 0.3 = 1.25 ft up, and this is also the radius
// for rolling without slip: 20 ft/s needs a spin of 20 / 1.25 = 16 rad/s.
const float rolling = ring + tyre;  // axle to the tyre's lowest point

// The tests never step physics. They set wheel positions and velocities by hand, call touch() to
// fill in the contact, emit, and then read the global particle list. Forward is -z, the axle lies
// along x, and a negative spin rolls the tyre forward.
class BikeRoost : public RoostGround {
  protected:
    std::unique_ptr<bike_record> bike{new bike_record()};

    void SetUp() override
    {
        RoostGround::SetUp();
        for (wheel_contact *w : {&bike->front_contact, &bike->rear_contact}) {
            w->body = dBodyCreate(physics_world);
            dMass mass;
            dMassSetSphereTotal(&mass, 0.5, ring);
            dBodySetMass(w->body, &mass);
            // With the axle along x, the x component of the body's angular velocity is the wheel's
            // spin, which is why move() sets nothing else.
            w->axle[0] = 1;
            w->wheel_radius = ring;
            w->tyre_radius = tyre;
        }
        erode_recorder_reset(&bike->front_ruts);
        erode_recorder_reset(&bike->rear_ruts);
        // The front wheel sits 4 ft ahead of the rear one, towards -z. Both are sunk 0.05 ft so
        // that the contact query finds a depth above zero.
        place(&bike->front_contact, 100.3f, 100.7f, 0.05f);
        place(&bike->rear_contact, 100.3f, 104.7f, 0.05f);
        roost_frequency = 1000;
    }
    void TearDown() override
    {
        // The frequency and the tick are globals that the tests overwrite, so they are put back
        // here and do not leak into the next test.
        roost_frequency = 1000;
        *tick_links.current_tick = 0;
        RoostGround::TearDown();
    }

    // The wheel's centre over (x, z), sunk into the ground by sink (negative: above it).
    static void place(wheel_contact *w, float x, float z, float sink)
    {
        // A sink of 0.05 puts the axle 1.20 above the ground; a sink of -1 puts it at 2.25, a foot
        // clear.
        dBodySetPosition(w->body, x, ground + ring + tyre - sink, z);
    }
    static void move(wheel_contact *w, float vx, float vy, float vz, float spin)
    {
        dBodySetLinearVel(w->body, vx, vy, vz);
        dBodySetAngularVel(w->body, spin, 0, 0);
    }
    // Both wheels rolling forward (toward -z) at speed.
    void roll_both(float speed)
    {
        // The spin moves the tyre's lowest point backward by speed / rolling * rolling, which
        // cancels the forward speed, so the contact point is almost at rest. It is not exactly so,
        // because the sunken wheel touches a little nearer the axle.
        move(&bike->front_contact, 0, 0, -speed, -speed / rolling);
        move(&bike->rear_contact, 0, 0, -speed, -speed / rolling);
    }
    // What the bike's own contacts leave in the record: 1 when the wheel touches.
    int touch(wheel_contact *w)
    {
        // Cleared first, so a miss leaves no depth from an earlier contact.
        w->depth = 0;
        if (!wheel_terrain_contact_point(field, w, w->contact_point, w->normal, &w->depth))
            return 0;
        // This is the velocity of the body at the contact, spin included, so move() has to come
        // before touch(); changing the spin afterwards leaves a stale value here.
        body_point_velocity_at(w->body, w->contact_point, w->point_velocity);
        return 1;
    }
    void use_roost(const roost_type &type)
    {
        // All slots are cleared before the first is filled, so the type under test is the only one
        // that can add particles to the counts.
        for (int k = 0; k < roost_types_per_tile; k++)
            field->roost_types[0][k].kind = 0;
        field->roost_types[0][0] = type;
    }
    // The live particles in the order they were thrown.
    static std::vector<const roost_particle *> thrown()
    {
        std::vector<const roost_particle *> list;
        // New particles go to the head of the active list, so inserting each at the front of the
        // vector restores the order of throwing. Tests that index by particle number depend on
        // this.
        for (const roost_particle *p = roost_active; p; p = p->next)
            list.insert(list.begin(), p);
        return list;
    }
    // How far round the axle from the contact point a particle started, positive the
    // way a tyre rolling forward turns.
    static float turned_angle(const wheel_contact *w, const roost_particle *p)
    {
        const dReal *c = dBodyGetPosition(w->body);
        // Both vectors are (y, z) offsets from the axle. With the contact at (-1.25, 0) and a
        // particle straight behind the axle at (0, 1.25), the cross product is negative, atan2f
        // gives -pi/2, and the sign change returns +pi/2. Results stay within -pi to pi, so a
        // larger turn would wrap round.
        float r0[2] = {w->contact_point[1] - (float)c[1], w->contact_point[2] - (float)c[2]};
        float r[2] = {p->y - (float)c[1], p->z - (float)c[2]};
        return -atan2f(r0[0] * r[1] - r0[1] * r[0], r0[0] * r[0] + r0[1] * r[1]);
    }
};

TEST_F(BikeRoost, DensityCapsEveryRoostTypeAndWheel)
{
    roost_type splash = plain_roost(2);
    // More than the highest cap in the table, so the density alone decides how many are thrown.
    splash.count = 20;
    use_roost(splash);
    roll_both(20);
    const struct {
        int density, low, high;
        double share_high;  // of the ticks with the higher cap (all when they are one)
    } cases[] = {{250, 2, 3, 0.5}, {0, 0, 0, 1}, {1000, 10, 10, 1}, {930, 9, 10, 0.3}, {-5, 0, 0, 1}};
    const int ticks = 600;
    for (const auto &c : cases) {
        roost_frequency = c.density;
        int high = 0;
        for (int t = 0; t < ticks; t++) {
            // Emptied every tick, so the live count is what this one call threw.
            roost_particles_reset();
            ASSERT_TRUE(touch(&bike->front_contact) && touch(&bike->rear_contact));
            emit_bike_roost(bike.get(), 1);
            int per_wheel = roost_particles_live() / 2;
            ASSERT_TRUE(per_wheel == c.low || per_wheel == c.high) << c.density << ": " << per_wheel;
            // The halving above would hide an odd total. If the wheels rounded 2.5 separately, one
            // could throw 2 and the other 3, and 5 live particles would fail here.
            ASSERT_EQ(2 * per_wheel, roost_particles_live());
            high += per_wheel == c.high;
        }
        // Over 600 ticks the standard error of a share of one half is about 0.02, so the tolerance
        // leaves roughly four of them.
        EXPECT_NEAR(c.share_high, (double)high / ticks, 0.08) << c.density;
    }
}

TEST_F(BikeRoost, FractionalCountIsAChance)
{
    move(&bike->rear_contact, 0, 0, -20, -20 / rolling);
    const struct {
        float count;
        int low, high;
        double share_high;
    } cases[] = {{0.3f, 0, 1, 0.3}, {2.5f, 2, 3, 0.5}, {0, 0, 0, 1}, {14, 10, 10, 1}};
    const int ticks = 2000;
    for (const auto &c : cases) {
        roost_type splash = plain_roost(2);
        splash.count = c.count;
        use_roost(splash);
        int high = 0;
        for (int t = 0; t < ticks; t++) {
            roost_particles_reset();
            ASSERT_TRUE(touch(&bike->rear_contact));
            emit_wheel_roost(&bike->rear_contact, 1, 10, (float)(2 * M_PI));
            int n = roost_particles_live();
            ASSERT_TRUE(n == c.low || n == c.high) << c.count << ": " << n;
            high += n == c.high;
        }
        EXPECT_NEAR(c.share_high, (double)high / ticks, 0.04) << c.count;
    }
}

TEST_F(BikeRoost, SprayReachesRoundTheTyreBySlideAndSpin)
{
    // These are the reach of a wheel that slides without spinning, then the largest angles passed
    // for a front and for a rear wheel.
    const float slide = (float)(M_PI / 64), front = (float)(M_PI / 8), back = (float)(2 * M_PI);
    const struct {
        const char *name;
        float max_angle;
        float speed, spin;  // forward ft/s and rad/s about the axle (negative rolls forward)
        float slow_speed, fast_speed;
        float reach;        // the throw angle A
    } cases[] = {
        {"locked front wheel sliding forward", front, 20, 0, 20, 64, slide},
        {"rear wheel spun past fast_speed", back, 10, -200, 20, 64, 1.2f},
        {"front wheel spun past fast_speed", front, 10, -200, 20, 64, front},
        {"rear wheel spinning at slow_speed", back, 1, -20, 20, 64, 0.2f},
        {"rear wheel halfway in squared spin", back, 1, -sqrtf(20 * 20 + 0.5f * (64 * 64 - 20 * 20)), 20, 64, 0.7f},
        {"equal speeds, spun at that speed", back, 1, -30, 30, 30, 1.2f},
        {"equal speeds, spun below it", back, 1, -29, 30, 30, 0.2f},
    };
    for (const auto &c : cases) {
        roost_type spray = plain_roost(1);
        spray.slow_angle = 0.2f;
        spray.fast_angle = 1.2f;
        spray.slow_speed = c.slow_speed;
        spray.fast_speed = c.fast_speed;
        spray.randomize = 0;
        use_roost(spray);
        // The rear contact serves the front wheel cases too; what makes a case front or rear is
        // only the max_angle handed to the emitter.
        wheel_contact *w = &bike->rear_contact;
        move(w, 0, 0, -c.speed, c.spin);
        float widest = 0;
        double forward = 0, upward = 0;
        for (int t = 0; t < 600; t++) {
            roost_particles_reset();
            ASSERT_TRUE(touch(w));
            // A cap of 1 gives one particle a tick, so the head of the active list is the one just
            // thrown.
            emit_wheel_roost(w, 1, 1, c.max_angle);
            ASSERT_EQ(1, roost_particles_live()) << c.name;
            float a = turned_angle(w, roost_active);
            ASSERT_GE(a, -1e-4f) << c.name;
            ASSERT_LE(a, c.reach + 1e-3f) << c.name;
            widest = fmaxf(widest, a);
            forward += roost_active->vz;
            upward += roost_active->vy;
        }
        // The upper bound alone would pass if everything left from the contact point. The widest
        // of 600 throws must also come within 3% of the expected reach.
        EXPECT_GT(widest, 0.97f * c.reach) << c.name;
        // Only the cases spun at 200 rad/s are checked for direction. Backward is +z, so the
        // summed vz must be positive.
        if (c.spin < -100) {
            EXPECT_GT(forward, 0) << c.name << ": thrown backward";
            EXPECT_GT(upward, 0) << c.name << ": and up";
        }
    }
}

TEST_F(BikeRoost, SplashThrowsAlternatelyLeftAndRightAt45Degrees)
{
    roost_type splash = plain_roost(2);
    splash.count = 4;
    splash.randomize = 0;
    splash.vscale = 0.5f;
    use_roost(splash);
    wheel_contact *w = &bike->front_contact;
    move(w, 0, 0, -20, -20 / rolling);
    // An even and an odd tick, because the side of the first particle depends on the tick's lowest
    // bit.
    for (int tick : {6, 7}) {
        *tick_links.current_tick = tick;
        roost_particles_reset();
        ASSERT_TRUE(touch(w));
        // Seeding before the emission and again after it lets the test replay the same random
        // numbers and predict each particle's speed.
        random_seed(77);
        emit_wheel_roost(w, 1, 10, (float)(M_PI / 8));
        random_seed(77);
        std::vector<uint32_t> draws;
        // One draw comes ahead of the particles, then four for each of the four, 17 in all. The
        // last of each four sets the speed. A change in the number or order of draws breaks this
        // prediction.
        for (int k = 0; k < 1 + 4 * 4; k++)
            draws.push_back(random_next());
        std::vector<const roost_particle *> list = thrown();
        ASSERT_EQ(4u, list.size());
        for (int j = 0; j < 4; j++) {
            const roost_particle *p = list[j];
            // The low 31 bits times 2^-31 give a fraction from 0 to 1.
            float q = (float)(draws[1 + 4 * j + 3] & 0x7fffffff) * 4.656613e-10f;
            float speed = sqrtf(p->vx * p->vx + p->vy * p->vy + p->vz * p->vz);
            // Wheel speed 20 times vscale 0.5 is 10 ft/s at most, scaled by the random fraction.
            EXPECT_NEAR(20 * 0.5f * q, speed, 1e-3f) << tick << " " << j;
            EXPECT_NEAR(0.70710678f * speed, p->vy, 1e-3f) << "45 degrees up";
            EXPECT_NEAR(0, p->vz, 1e-3f) << "square to the path";
            // +x is the rider's right; sides alternate with j and with the tick.
            float side = ((tick ^ j) & 1) ? 1.0f : -1.0f;
            EXPECT_NEAR(side * 0.70710678f * speed, p->vx, 1e-3f) << tick << " " << j;
            // Spread along the throw over the tick.
            EXPECT_NEAR(w->contact_point[0] + side * 20 * 0.70710678f * j / 128.0f / 4, p->x, 1e-4f);
        }
    }
}

TEST_F(BikeRoost, BikeDrivenFromStatesRoostsFromTheSimpleContact)
{
    roost_type splash = plain_roost(2);
    splash.count = 3;
    use_roost(splash);
    roll_both(20);
    // No physics ran: the records say nothing touches.
    emit_bike_roost(bike.get(), 1);
    EXPECT_EQ(0, roost_particles_live()) << "known contacts are taken as they are";

    // With 0 the emitter works out the contacts itself and leaves them in the wheel records, which
    // the checks below read. Three particles from each wheel make 6.
    emit_bike_roost(bike.get(), 0);
    EXPECT_EQ(6, roost_particles_live());
    for (const wheel_contact *w : {&bike->front_contact, &bike->rear_contact}) {
        EXPECT_GT(w->depth, 0);
        EXPECT_NEAR(ground, w->contact_point[1], 0.06f);
        EXPECT_NEAR(0, vec3_length(w->point_velocity), 0.1f) << "a rolling tyre's contact is still";
    }

    // Lifted off the ground: the stale depth is cleared and nothing is thrown.
    roost_particles_reset();
    place(&bike->front_contact, 100.3f, 100.7f, -1);
    place(&bike->rear_contact, 100.3f, 104.7f, -1);
    bike->front_contact.depth = bike->rear_contact.depth = 0.2f;
    emit_bike_roost(bike.get(), 0);
    EXPECT_EQ(0, roost_particles_live());
    EXPECT_EQ(0, bike->front_contact.depth);
    EXPECT_EQ(0, bike->rear_contact.depth);
}

TEST_F(BikeRoost, BadRoostNumbersStayFiniteAndLand)
{
    struct fault_case {
        const char *name;
        int kind;
        float slow_speed, fast_speed, drag;
        float speed, spin;
    };
    // Each row reaches a formula that can break down: a zero-width speed interval, a path
    // direction with no length, or drag too strong for the tick. A plain step scales velocity by 1
    // - drag / 128, which beyond 256 exceeds 1 in size and would grow with every tick.
    const fault_case cases[] = {
        {"equal slow and fast speeds, spun at that speed", 1, 30, 30, 0.5f, 1, -30},
        {"equal slow and fast speeds of 0, not spinning", 1, 0, 0, 0.5f, -3, 0},
        {"splash of a wheel standing still", 2, 0, 64, 0.5f, 0, 0},
        {"drag above 256", 1, 0, 64, 1000, 20, 0},
    };
    for (const fault_case &c : cases) {
        roost_particles_reset();
        roost_type type = plain_roost(c.kind);
        type.count = 10;
        type.slip_threshold = 0;
        type.slow_speed = c.slow_speed;
        type.fast_speed = c.fast_speed;
        type.drag = c.drag;
        use_roost(type);
        wheel_contact *w = &bike->rear_contact;
        move(w, 0, 0, -c.speed, c.spin);
        for (int t = 0; t < 8; t++) {
            ASSERT_TRUE(touch(w));
            emit_wheel_roost(w, 1, 10, (float)(2 * M_PI));
        }
        // Eight calls at 10 each; even the wheel that stands still has to throw its full count.
        ASSERT_EQ(80, roost_particles_live()) << c.name;
        int t = 0;
        for (; t < 3000 && roost_particles_live() > 0; t++) {
            // Checked before each step, so the values straight from the emitter are covered as
            // well.
            for (const roost_particle *p = roost_active; p; p = p->next) {
                float values[6] = {p->x, p->y, p->z, p->vx, p->vy, p->vz};
                for (float v : values)
                    ASSERT_TRUE(isfinite(v)) << c.name << " tick " << t;
            }
            roost_particles_step();
        }
        // The loop also ends after 3000 ticks, and a particle that never lands shows up here.
        EXPECT_EQ(0, roost_particles_live()) << c.name << ": the pool is full again";
    }
}

TEST_F(BikeRoost, AFullPoolDrawsTheSameNumbers)
{
    // What follows the roost in the race's sequence must not depend on how full the pool
    // is: emission into a full pool draws what emission into an empty one draws.
    for (int kind : {1, 2}) {
        roost_type type = plain_roost(kind);
        type.count = 3.5f;
        type.slip_threshold = 0;
        use_roost(type);
        wheel_contact *w = &bike->rear_contact;
        move(w, 0, 0, -10, -100);
        ASSERT_TRUE(touch(w));
        uint32_t next[2];
        for (int full = 0; full < 2; full++) {
            roost_particles_reset();
            float p[3] = {0, ground + 5, 0}, v[3] = {0, 1, 0};
            // The first pass skips this and starts empty; the second emits until the pool refuses.
            while (full && roost_particle_emit(p, v, &type)) {
            }
            // Seeded after the filling, so any numbers drawn there cannot shift the comparison.
            random_seed(31);
            for (int t = 0; t < 20; t++)
                emit_wheel_roost(w, 1, 10, (float)(2 * M_PI));
            // The next number reveals where the generator stands, so one draw more or less during
            // emission makes the two passes differ.
            next[full] = random_next();
        }
        EXPECT_EQ(next[0], next[1]) << "kind " << kind;
    }
}

TEST_F(BikeRoost, ParticleWithoutAPositionGoesBackToThePool)
{
    roost_type type = plain_roost(1);
    float p[3] = {NAN, ground + 1, 1}, v[3] = {0, 5, 0};
    // Emission accepts the NaN position, and it is the next step that has to remove the particle.
    // Comparisons with NaN are false, so a plain test for being below the ground would never catch
    // it.
    ASSERT_EQ(1, roost_particle_emit(p, v, &type));
    roost_particles_step();
    EXPECT_EQ(0, roost_particles_live());
    // The freed particle is expected at the head of the free list, with its billboard's texture
    // cleared.
    EXPECT_EQ(0u, track_billboard(roost_free->billboard)->texture);
}

TEST_F(BikeRoost, RutsFeedTheFrontRecorderFirst)
{
    erode_queue_reset();
    // Each recorder holds one point; off the ground, the next sample long after sends it.
    const float where[2][2] = {{100, 120}, {200, 220}};
    erode_recorder *recorders[2] = {&bike->front_ruts, &bike->rear_ruts};
    // The two recorders get positions far apart, so the order in the queue shows which was served
    // first.
    for (int k = 0; k < 2; k++) {
        erode_point *point = &recorders[k]->points[0];
        point->x = where[k][0];
        point->z = where[k][1];
        point->strength1 = 0.5f;
        point->samples = 4;
        recorders[k]->point_count = 1;
        recorders[k]->last_tick = 0;
    }
    bike->front_contact.depth = bike->rear_contact.depth = 0;
    *tick_links.current_tick = 100;
    record_bike_ruts(bike.get());
    ASSERT_EQ(2, erode_queue.count);
    for (int k = 0; k < 2; k++) {
        // The queue is a ring, so the index wraps and the test holds wherever the head stands.
        const erode_point *p = &erode_queue.points[(erode_queue.head + k) % erode_queue_size];
        EXPECT_NEAR(where[k][0], p->x, 0.1f) << k;
        EXPECT_NEAR(where[k][1], p->z, 0.1f) << k;
    }
    erode_queue_reset();
}

}  // namespace
