/*
 * Checks how shapes made of spheres are read from text files, cached and instanced, and how they
 * collide with each other, with a tyre and with terrain. A load gives a shared cached shape, while
 * an instance has its own spheres, which the collision calls move into the world. The mode
 * argument picks the outcome of a touch: a contact record, forces on the bodies, or contact
 * joints. The physics world and the joint group are global, so an ode_bodies must outlive the
 * bodies a test uses. Tests that swap data folders set the environment first and then shut the
 * file system down.
 */
#include "core/alloc.h"
#include "core/data_digests.h"
#include "core/vfile.h"
#include "game/shape_check.h"
#include "terrain_fixture.h"
#include "support/test_support.h"
#include "world/collision_primitives.h"
#include "world/collision_shapes.h"
#include "world/physics_world.h"

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>
#include <string>

static const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

// The generated game data as the only game-data root, with an empty per-user folder.
struct generated_roots {
    // Members are built in this order, so the folder exists before its path goes into the
    // environment, and both variables are set before the constructor body runs.
    temp_folder user;
    scoped_env xdg{"XDG_DATA_HOME", user.path.c_str()};
    scoped_env home{"VK_HOME", generated_data_dir().c_str()};
    generated_roots() { file_system_shutdown(); }
    // The destructor body runs before the members unwind, so the file system shuts down while the
    // folder and both variables are still in place.
    ~generated_roots() { file_system_shutdown(); }
};

TEST(ShapeFiles, GeneratedShapesLoadAndPassTheStartUpCheck)
{
    generated_roots roots;
    const char *names[] = {"@generic_frame.shp", "@generic_fork_upper.shp", "@generic_fork_lower.shp",
                           "@generic_swingarm.shp", "@front_wheel.shp", "@rear_wheel.shp", "@generic_rider.shp",
                           "@startgate.shp", "@statues/startgate.shp", "@statues/fence.shp", "@statues/ramp.shp"};
    for (const char *name : names) {
        collision_shape *shape = load_shape(name);
        ASSERT_NE(shape, nullptr) << name;
        EXPECT_STREQ(shape_name(shape), name);
        EXPECT_GT(shape->sphere_count, 0) << name;
        // Loose bounds in feet that catch a shape read at the wrong scale without fixing its exact
        // size.
        EXPECT_GT(shape_bounding_radius(shape), 0.3f) << name;
        EXPECT_LT(shape_bounding_radius(shape), 7.0f) << name;
        // Pointers are compared, so the second load must return the very same object and not an
        // equal copy.
        EXPECT_EQ(load_shape(name), shape) << name << ": cached";
    }
    // The front wheel's spheres sit on its rim, 0.83 ft out, with the tyre's radius.
    collision_shape *wheel = load_shape("@front_wheel.shp");
    float centre[3], radius;
    ASSERT_EQ(shape_get_sphere(wheel, 0, centre, &radius), 1);
    EXPECT_NEAR(vec3_length(centre), 0.8333f, 1e-3f);
    EXPECT_NEAR(radius, 0.3333f, 1e-3f);
    // Valid indices run from 0 to sphere_count - 1; the first index past the end and a negative
    // one both return 0.
    EXPECT_EQ(shape_get_sphere(wheel, wheel->sphere_count, centre, &radius), 0);
    EXPECT_EQ(shape_get_sphere(wheel, -1, centre, &radius), 0);
    // Names that differ in case are different cache entries.
    collision_shape *other_case = load_shape("@Front_Wheel.shp");
    // The other spelling must load as well, and still give a separate object: the cache compares
    // names exactly.
    ASSERT_NE(other_case, nullptr);
    EXPECT_NE(other_case, wheel);

    verify_collision_shapes();
    EXPECT_EQ(shapes_verified, 1);
    // Forty hex digits and the terminating null.
    char digest[41];
    collision_shapes_digest(digest);
    EXPECT_STREQ(digest, expected_shapes_digest);
}

TEST(ShapeFiles, WithoutTheShapesTheCheckFails)
{
    // Both variables point at empty folders, so there is no shape file to be found through them.
    // The shutdown again follows the change of environment, and the one at the end comes before
    // the folders are removed.
    temp_folder user, data;
    scoped_env xdg{"XDG_DATA_HOME", user.path.c_str()};
    scoped_env home{"VK_HOME", data.path.c_str()};
    file_system_shutdown();
    verify_collision_shapes();
    EXPECT_EQ(shapes_verified, 0);
    char digest[41];
    collision_shapes_digest(digest);
    EXPECT_STREQ(digest, "9c1185a5c5e9fc54612808977ee8f548b2258d31") << "the digest of no bytes";
    file_system_shutdown();
}

TEST(ShapeFiles, DamagedFilesAreRefused)
{
    temp_folder folder;
    struct file_case {
        const char *file;
        const char *text;
        int spheres;  // -1: refused
    };
    // A file is a sphere count followed by seven numbers for each sphere: the centre, the radius,
    // a fifth value that may not be negative, the spring and the damper. Text after the last
    // number is ignored. A zero count, a zero radius and a zero spring beside a positive damper
    // are all accepted.
    const file_case cases[] = {
        {"two.shp", "2\n0 1 0  0.5 0.8 1000 50\n1 0 0 0.25 0.8 1000 50 trailing words\n", 2},
        {"none.shp", "0\n", 0},
        {"negative.shp", "-3\n0 0 0 1 1 1 1\n", -1},
        {"huge.shp", "2000000000\n0 0 0 1 1 1 1\n", -1},
        {"short.shp", "2\n0 1 0  0.5 0.8 1000 50\n1 0 0 0.25\n", -1},
        {"words.shp", "spheres: 2\n", -1},
        {"empty.shp", "", -1},
        // Spheres the contacts cannot use: no stiffness at all (an infinite mixing term),
        // negative values, numbers too large for a float.
        {"limp.shp", "2\n0 1 0  0.5 0.8 1000 50\n1 0 0 0.25 0.8 0 0\n", -1},
        {"pure_damper.shp", "1\n0 0 0 0.5 0.8 0 50\n", 1},
        {"point.shp", "1\n0 0 0 0 0.8 1000 50\n", 1},
        {"inside_out.shp", "1\n0 0 0 -0.5 0.8 1000 50\n", -1},
        {"slippery.shp", "1\n0 0 0 0.5 -1 1000 50\n", -1},
        {"springy.shp", "1\n0 0 0 0.5 0.8 1000 -50\n", -1},
        {"far.shp", "1\n1e39 0 0 0.5 0.8 1000 50\n", -1},
        {"vast.shp", "1\n0 0 0 1e39 0.8 1000 50\n", -1},
    };
    for (const file_case &k : cases) {
        std::string path = folder.file(k.file);
        write_bytes(path, k.text);
        collision_shape *shape = load_shape(path.c_str());
        // A refused file gives null, so there is no shape to look into.
        if (k.spheres < 0) {
            EXPECT_EQ(shape, nullptr) << k.file;
            continue;
        }
        ASSERT_NE(shape, nullptr) << k.file;
        EXPECT_EQ(shape->sphere_count, k.spheres) << k.file;
    }
    collision_shape *two = load_shape(folder.file("two.shp").c_str());
    // The bounding radius is the largest distance from the origin to a sphere's far side: 1 + 0.5
    // = 1.5 for the first sphere against 1 + 0.25 = 1.25 for the second.
    EXPECT_FLOAT_EQ(two->bounding_radius, 1.5f);
    EXPECT_FLOAT_EQ(two->spheres[1].radius, 0.25f);
    EXPECT_FLOAT_EQ(two->spheres[1].damper, 50.0f);
    collision_shape *none = load_shape(folder.file("none.shp").c_str());
    EXPECT_EQ(none->bounding_radius, 0.0f);
    // A failed load is not cached: once mended, the file loads.
    write_bytes(folder.file("short.shp"), "1\n0 0 0 0.5 1 1 1\n");
    EXPECT_NE(load_shape(folder.file("short.shp").c_str()), nullptr);
    EXPECT_EQ(load_shape(folder.file("missing.shp").c_str()), nullptr);

    // A gzip file cut short in its last sphere: what decodes may still parse, but the
    // stream says it is damaged.
    const char *one = "1\n0 0 0 0.5 0.8 1000 50";
    // Only the .gz file is on disk, while the load asks for the name without that ending.
    write_bytes(folder.file("packed.shp.gz"), gzip_of(one));
    EXPECT_NE(load_shape(folder.file("packed.shp").c_str()), nullptr);
    write_bytes(folder.file("cut.shp.gz"), gzip_cut_short(one));
    EXPECT_EQ(load_shape(folder.file("cut.shp").c_str()), nullptr);
}

// A two-sphere test shape written to a temporary file, loaded and instanced.
struct shape_files {
    temp_folder folder;
    std::string write(const char *name, const char *text)
    {
        std::string path = folder.file(name);
        write_bytes(path, text);
        return path;
    }
};

// Owns the global physics world for one test. Bodies from make are not destroyed singly, since ODE
// destroys a world's bodies along with it.
struct ode_bodies {
    ode_bodies() { EXPECT_EQ(physics_world_create(), 1); }
    ~ode_bodies() { physics_world_destroy(); }
    dBodyID make(double x, double y, double z)
    {
        dBodyID body = dBodyCreate(physics_world);
        dMass m;
        // A total mass of 1 spread as a sphere gives the same inertia about every axis.
        dMassSetSphereTotal(&m, 1.0, 0.5);
        dBodySetMass(body, &m);
        dBodySetPosition(body, x, y, z);
        return body;
    }
};

TEST(SpherePair, TouchingOverlappingConcentricAndForces)
{
    ode_bodies ode;
    dBodyID a_body = ode.make(0, 0, 0), b_body = ode.make(1, 0, 0);
    struct pair_case {
        const char *what;
        float b_centre[3];
        int result;
        float depth;  // 0: no contact record
    };
    // The radii are 1 and 0.5, so the spheres meet at a distance of 1.5: there the depth is 0 and
    // counts as no hit, while 1.2 gives 0.3. Concentric spheres do hit, but have no direction for
    // a normal, so nothing is recorded.
    const pair_case cases[] = {
        {"surfaces just touching", {1.5f, 0, 0}, 0, 0},
        {"overlapping", {1.2f, 0, 0}, 1, 0.3f},
        {"concentric", {0, 0, 0}, 1, 0},
    };
    for (const pair_case &k : cases) {
        shape_sphere a = {{0, 0, 0}, 1.0f, 0.8f, 2000, 100};
        shape_sphere b = {{k.b_centre[0], k.b_centre[1], k.b_centre[2]}, 0.5f, 0.6f, 1000, 200};
        shape_contact out;
        // Cleared for each case, so a depth of 0 afterwards shows that the call wrote no contact.
        memset(&out, 0, sizeof out);
        EXPECT_EQ(collide_sphere_pair(&a, a_body, &b, b_body, shape_mode_test, &out), k.result) << k.what;
        EXPECT_NEAR(out.depth, k.depth, 1e-6f) << k.what;
        if (k.depth > 0) {
            // The normal points from the first sphere to the second. Their facing surfaces lie at
            // x = 1.0 and 1.2 - 0.5 = 0.7, which puts the middle at 0.85.
            EXPECT_NEAR(out.normal[0], 1.0f, 1e-6f);
            EXPECT_NEAR(out.contact_point[0], 1.0f - 0.15f, 1e-6f) << "halfway between the surfaces";
        }
        // Force mode must cope with spheres that have no body and with a null record, and return
        // the same result.
        EXPECT_EQ(collide_sphere_pair(&a, 0, &b, 0, shape_mode_forces, nullptr), k.result) << k.what;
    }

    // Force mode: depth 0.3 at kp 1000 (the smaller) pushes 300 lb apart; a disabled body
    // gets nothing while the other still does.
    shape_sphere a = {{0, 0, 0}, 1.0f, 0.8f, 2000, 100};
    shape_sphere b = {{1.2f, 0, 0}, 0.5f, 0.6f, 1000, 200};
    dBodyDisable(a_body);
    EXPECT_EQ(collide_sphere_pair(&a, a_body, &b, b_body, shape_mode_forces, nullptr), 1);
    // Both bodies are at rest, so no damping enters the figure.
    EXPECT_NEAR(dBodyGetForce(b_body)[0], 300.0, 1e-3);
    EXPECT_EQ(dBodyGetForce(a_body)[0], 0.0);
    // The concentric pair pushes nothing.
    dBodyEnable(a_body);
    // ODE adds forces up until a step clears them, and no step is taken here, so the 300 from
    // above has to be removed by hand.
    dBodySetForce(b_body, 0, 0, 0);
    b.centre[0] = 0;
    EXPECT_EQ(collide_sphere_pair(&a, a_body, &b, b_body, shape_mode_forces, nullptr), 1);
    EXPECT_EQ(dBodyGetForce(b_body)[0], 0.0);
    EXPECT_EQ(dBodyGetForce(a_body)[0], 0.0);
    // Deep overlap: the force stops at 1000.
    b.centre[0] = 0.1f;
    b.spring = 1e6f;
    a.spring = 1e6f;
    // The depth is 1.5 - 0.1 = 1.4, and a spring of 1e6 would push with 1.4 million; the limit
    // holds for both bodies, in opposite directions.
    collide_sphere_pair(&a, a_body, &b, b_body, shape_mode_forces, nullptr);
    EXPECT_NEAR(dBodyGetForce(b_body)[0], 1000.0, 1e-3);
    EXPECT_NEAR(dBodyGetForce(a_body)[0], -1000.0, 1e-3);
}

TEST(SpherePair, SpringOnlyAgainstDamperOnlyMakesNoJoint)
{
    // Each sphere passes the shape check, but the pair's smaller spring and smaller damper
    // are both 0: its CFM would be infinite.
    ode_bodies ode;
    dBodyID a_body = ode.make(0, 0, 0), b_body = ode.make(1, 0, 0);
    shape_sphere spring_only = {{0, 0, 0}, 1.0f, 0.8f, 2000, 0};
    shape_sphere damper_only = {{1.2f, 0, 0}, 0.5f, 0.6f, 0, 200};
    // The overlap is still reported as a hit; only the joint is left out.
    EXPECT_EQ(collide_sphere_pair(&spring_only, a_body, &damper_only, b_body, shape_mode_joints, nullptr), 1);
    EXPECT_EQ(dBodyGetNumJoints(a_body), 0);
    EXPECT_EQ(dBodyGetNumJoints(b_body), 0);
    // Now the smaller spring is 1000 while the smaller damper is still 0: one of the two is enough
    // for a joint.
    shape_sphere both = {{1.2f, 0, 0}, 0.5f, 0.6f, 1000, 200};
    EXPECT_EQ(collide_sphere_pair(&spring_only, a_body, &both, b_body, shape_mode_joints, nullptr), 1);
    EXPECT_EQ(dBodyGetNumJoints(b_body), 1);
}

TEST(ShapePair, OverlappingShapesGiveContactsApartNone)
{
    ode_bodies ode;
    shape_files files;
    std::string path = files.write("pair.shp", "2\n-0.5 0 0 0.5 0.8 5000 100\n0.5 0 0 0.5 0.8 5000 100\n");
    shape_instance *a = instance_shape(path.c_str());
    shape_instance *b = instance_shape(path.c_str());
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->base_shape, load_shape(path.c_str()));
    // The instance needs its own sphere array, because collision calls overwrite the centres with
    // world positions.
    EXPECT_NE(a->spheres, a->base_shape->spheres);
    EXPECT_FLOAT_EQ(a->bounding_radius, 1.0f);

    dBodyID body_a = ode.make(0, 5, 0), body_b = ode.make(0, 5, 0.8);
    float pa[3] = {0, 5, 0}, pb[3] = {0, 5, 0.8f};
    // b turned a quarter round y: its spheres lie along z.
    const float turned[9] = {0, 0, 1, 0, 1, 0, -1, 0, 0};
    // The turn puts b's spheres at z = 1.3 and 0.3. The nearer one is sqrt(0.25 + 0.09) = 0.58
    // from each of a's spheres, within the radius sum of 1, while the farther one is 1.39 away and
    // misses.
    EXPECT_EQ(collide_shape_pair(a, body_a, pa, identity, b, body_b, pb, turned, shape_mode_joints), 1);
    EXPECT_NEAR(b->spheres[0].centre[2], 0.8f + 0.5f, 1e-6f) << "instance centres moved to the world";
    EXPECT_NEAR(b->base_shape->spheres[0].centre[0], -0.5f, 1e-6f) << "the cached shape is untouched";
    EXPECT_GT(dBodyGetNumJoints(body_a), 0);
    // A contact joint ties the two bodies together, so both must count the same number.
    EXPECT_EQ(dBodyGetNumJoints(body_a), dBodyGetNumJoints(body_b));
    // The joints live in the shared group until it is emptied; without this the count of 0 below
    // would fail.
    dJointGroupEmpty(contact_group);

    float apart[3] = {0, 5, 2.5f};
    // At 2.5 apart the shapes are beyond the sum of their bounding radii, 1 + 1. The positions
    // passed in decide this, as body_b itself has not moved.
    EXPECT_EQ(collide_shape_pair(a, body_a, pa, identity, b, body_b, apart, identity, shape_mode_joints), 0);
    EXPECT_EQ(dBodyGetNumJoints(body_a), 0);

    // A shape without spheres never collides.
    std::string empty = files.write("empty.shp", "0\n");
    shape_instance *nothing = instance_shape(empty.c_str());
    ASSERT_NE(nothing, nullptr);
    EXPECT_EQ(collide_shape_pair(a, body_a, pa, identity, nothing, 0, pa, identity, shape_mode_test), 0);
    // The caller owns its instances and frees them; the cached shape behind them is not freed
    // here.
    tracked_free(a);
    tracked_free(b);
    tracked_free(nothing);
}

TEST(ShapeWheel, ATyreMeetsShapeSpheresAndTakesTheContactOnlyOffTheGround)
{
    ode_bodies ode;
    shape_files files;
    std::string path = files.write("post.shp", "1\n0 0 0 0.5 0.8 25000 2500\n");
    shape_instance *post = instance_shape(path.c_str());
    ASSERT_NE(post, nullptr);
    wheel_contact wheel;
    memset(&wheel, 0, sizeof wheel);
    // No centre is set in the wheel record, so it has to come from the body's position.
    wheel.body = ode.make(0, 1.1, 0);
    wheel.axle[0] = 1;
    wheel.wheel_radius = 0.8f;
    wheel.tyre_radius = 0.3f;
    // The post stands just ahead of the tyre, at the wheel's centre height.
    float position[3] = {0, 1.1f, -1.5f};
    // The rim point nearest the post is at z = -0.8, 0.7 from the post's centre, and 0.3 + 0.5 -
    // 0.7 gives a depth of 0.1. The tyre's surface at -1.1 and the post's at -1.0 have their
    // middle at -1.05.
    EXPECT_EQ(collide_shape_wheel(post, 0, position, identity, &wheel, shape_mode_test), 1);
    EXPECT_NEAR(wheel.depth, 0.1f, 1e-5f);
    EXPECT_NEAR(wheel.normal[2], -1.0f, 1e-5f) << "from the tyre towards the post";
    EXPECT_NEAR(wheel.contact_point[2], -0.8f - 0.25f, 1e-5f);
    // With a ground contact already, the wheel's record stays.
    wheel.depth = 0.05f;
    wheel.normal[2] = 0;
    EXPECT_EQ(collide_shape_wheel(post, 0, position, identity, &wheel, shape_mode_test), 1);
    EXPECT_EQ(wheel.depth, 0.05f);
    float far[3] = {0, 1.1f, -3.0f};
    EXPECT_EQ(collide_shape_wheel(post, 0, far, identity, &wheel, shape_mode_test), 0);
    tracked_free(post);
}

TEST(ShapeGround, SpheresOfAShapeTouchTheGround)
{
    ode_bodies ode;
    shape_files files;
    terrain_field *field = make_test_field(7, 1.0f, [](int, int) { return 2.0f; });
    std::string path = files.write("feet.shp", "2\n0 -1 0 0.5 0.9 1000 10\n0 1 0 0.5 0.9 1000 10\n");
    shape_instance *shape = instance_shape(path.c_str());
    ASSERT_NE(shape, nullptr);
    dBodyID body = ode.make(40, 3.4, 40);
    float position[3] = {40, 3.4f, 40};
    // The ground is flat at 2. The lower sphere's centre is at 2.4, so it reaches down to 1.9, 0.1
    // deep; the upper one ends at 3.9. Raised to 4.0, the shape's lowest point is 2.5 and nothing
    // touches.
    EXPECT_EQ(shape_terrain_contacts(shape, body, position, identity, field), 1);
    EXPECT_EQ(dBodyGetNumJoints(body), 1) << "only the lower sphere reaches the ground";
    EXPECT_NEAR(shape->spheres[0].centre[1], 2.4f, 1e-5f);
    float high[3] = {40, 4.0f, 40};
    EXPECT_EQ(shape_terrain_contacts(shape, 0, high, identity, field), 0);
    tracked_free(shape);
    free_test_field(field);
}
