/*
 * Tests how wheels and spheres meet the terrain, from the ODE mode bits and soft contact numbers
 * up to bodies that fall, rest, slide and roll. The ground tests build a contact_ground, which
 * sets up a small field with two tile types together with the global physics world, and place ODE
 * bodies or bare spheres on it. Some tests ask only for the contact point, while others add
 * contacts and step the world, because a joint acts only during a step. The friction and rolling
 * tests first overwrite a tile's tables, in which a key of 0 ends the list.
 */
#include "terrain_fixture.h"
#include "world/collision_primitives.h"
#include "world/collision_shapes.h"
#include "world/ground_contacts.h"
#include "world/physics_world.h"

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

TEST(ContactModes, BitsAreOdesOwnAndTheApproximationLeavesRollingAlone)
{
    EXPECT_EQ(contact_mode_mu2, dContactMu2);
    EXPECT_EQ(contact_mode_fdir1, dContactFDir1);
    EXPECT_EQ(contact_mode_soft_erp, dContactSoftERP);
    EXPECT_EQ(contact_mode_soft_cfm, dContactSoftCFM);
    // The friction limit follows the normal force in both sliding directions, but the matching bit
    // for rolling friction stays clear.
    EXPECT_EQ(contact_mode_approx1, dContactApprox1_1 | dContactApprox1_2);
    EXPECT_EQ(contact_mode_approx1 & dContactApprox1_N, 0);
    // The approximation gives 0x3000, soft CFM 0x10 and soft ERP 0x08. Adding mu2 (1) and fdir1
    // (2) makes the 0x301B below.
    EXPECT_EQ(contact_mode_basic, 0x3018);
    EXPECT_EQ(contact_mode_basic | contact_mode_mu2 | contact_mode_fdir1, 0x301B);
}

TEST(ContactModes, SoftParametersFromSpringAndDamper)
{
    // Worked by hand over the step of 1/128 s: h*kp = 19.53125 for 2500, so CFM is
    // 1/269.53125 and ERP 19.53125/269.53125.
    struct soft_case {
        // ERP is h*kp/(h*kp + kd) and CFM is 1/(h*kp + kd). For 1000 and 200, h*kp is 7.8125, so
        // ERP is 7.8125/207.8125 and CFM 1/207.8125. Ten times both inputs keeps ERP and divides
        // CFM by ten; with no damper ERP is 1.
        float kp, kd;
        float erp, cfm;
    };
    const soft_case cases[] = {
        {2500, 250, 0.0724637657f, 0.0037101449f},
        {1000, 200, 0.0375939831f, 0.00481203012f},
        {25000, 2500, 0.0724637657f, 0.000371014496f},
        {25000, 0, 1.0f, 0.00512f},
    };
    for (const soft_case &k : cases) {
        float erp, cfm;
        soft_contact_params(k.kp, k.kd, &erp, &cfm);
        EXPECT_FLOAT_EQ(erp, k.erp) << k.kp << " " << k.kd;
        EXPECT_FLOAT_EQ(cfm, k.cfm) << k.kp << " " << k.kd;
    }
}

TEST(ContactModes, PairsWithoutStiffnessMakeNoJoint)
{
    ASSERT_EQ(physics_world_create(), 1);
    dBodyID body = dBodyCreate(physics_world);
    const float point[3] = {0, 0, 0}, up[3] = {0, 1, 0};
    struct refused_case {
        float kp, kd;
    };
    // In each pair h*kp + kd is not a positive finite number: 0, then -10 + 5 = -5, infinity, NaN
    // and minus infinity. CFM divides by that sum.
    const refused_case cases[] = {{0, 0}, {-1280, 5}, {INFINITY, 0}, {NAN, 100}, {2500, -INFINITY}};
    for (const refused_case &k : cases)
        EXPECT_EQ(soft_contact_create(body, 0, contact_mode_basic, 1, 0, NULL, k.kp, k.kd, point, up, 0.1f), nullptr)
            << k.kp << " " << k.kd;
    // A refused pair must not leave a joint attached to the body either.
    EXPECT_EQ(dBodyGetNumJoints(body), 0);
    EXPECT_NE(soft_contact_create(body, 0, contact_mode_basic, 1, 0, NULL, 0, 250, point, up, 0.1f), nullptr)
        << "a damper alone still makes a joint";
    physics_world_destroy();
}

// Flat ground at height 0 over a 256-foot field, tile 0 firm and tile 1 slick.
struct contact_ground {
    terrain_field *field;
    // The parameter is a plain function pointer, so a lambda passed here cannot capture anything.
    // Without one, the field gets an empty std::function and is flat.
    explicit contact_ground(float (*height)(int, int) = nullptr)
    {
        field = make_test_field(7, 1.0f, height ? std::function<float(int, int)>(height) : nullptr);
        for (int t = 0; t < 2; t++)
            for (int i = 0; i < tile_points_max; i++) {
                // With all keys 0 the first value holds at every speed, so friction is constant on
                // each tile until a test writes keys. The zero roll_resist pairs give no rolling
                // push.
                field->friction_key[t][i] = 0;
                field->friction_value[t][i] = t == 0 ? 1.0f : 0.1f;
                field->roll_key[t][i] = 0;
                field->roll_resist[t][i][0] = 0.0f;
                field->roll_resist[t][i][1] = 0.0f;
            }
        // Tile 1 covers x >= 128.
        int m = 1 << field->level;
        for (int tz = 0; tz < m; tz++)
            for (int tx = m / 2; tx < m; tx++)
                field->tile_map[tz * m + tx] = 1;
        // An ASSERT macro returns from its function and cannot be used in a constructor, so a
        // failure here is recorded and the test runs on.
        EXPECT_EQ(physics_world_create(), 1);
    }
    // Runs also when a failed ASSERT leaves a test early, so the global world does not leak into
    // the next test.
    ~contact_ground()
    {
        physics_world_destroy();
        free_test_field(field);
    }
};

// The radius only shapes the inertia. The body gets no collision geometry, so it falls through the
// ground unless a test adds a contact on every tick.
static dBodyID make_body(double x, double y, double z, double mass, double radius)
{
    dBodyID body = dBodyCreate(physics_world);
    dMass m;
    dMassSetSphereTotal(&m, mass, radius);
    dBodySetMass(body, &m);
    dBodySetPosition(body, x, y, z);
    return body;
}

// A wheel on the body with its axle along x: it rolls along z.
static wheel_contact wheel_along_x(dBodyID body, float R, float r)
{
    wheel_contact wheel;
    memset(&wheel, 0, sizeof wheel);
    wheel.body = body;
    wheel.axle[0] = 1;
    wheel.wheel_radius = R;
    wheel.tyre_radius = r;
    return wheel;
}

TEST(GroundContactPoint, WheelsAndSpheresOnFlatGround)
{
    contact_ground ground;
    const float R = 0.9f, r = 0.2f;
    // The centre is at height 1.0 and the wheel reaches R + r = 1.1 below it, so its lowest point
    // is at -0.1. The contact point is that lowest point, not the ground surface above it.
    dBodyID body = make_body(50.3, R + r - 0.1f, 60.7, 1, 1);
    wheel_contact wheel = wheel_along_x(body, R, r);
    float point[3], normal[3], depth;
    ASSERT_EQ(wheel_terrain_contact_point(ground.field, &wheel, point, normal, &depth), 1);
    EXPECT_NEAR(depth, 0.1f, 1e-5f);
    EXPECT_NEAR(normal[1], 1.0f, 1e-6f);
    EXPECT_NEAR(point[0], 50.3f, 1e-4f);
    EXPECT_NEAR(point[1], -0.1f, 1e-4f);
    EXPECT_NEAR(point[2], 60.7f, 1e-4f);
    ASSERT_EQ(wheel_terrain_contact_point_simple(ground.field, &wheel, point, normal, &depth), 1);
    EXPECT_NEAR(depth, 0.1f, 1e-5f);

    float centre[3] = {20.5f, 0.4f, 20.5f};
    ASSERT_EQ(sphere_terrain_contact_point(ground.field, centre, 0.5f, point, normal, &depth), 1);
    EXPECT_NEAR(depth, 0.1f, 1e-5f);
    EXPECT_NEAR(point[1], -0.1f, 1e-5f);
    // Beyond the field the border heights continue.
    float outside[3] = {-30.0f, 0.4f, 300.0f};
    ASSERT_EQ(sphere_terrain_contact_point(ground.field, outside, 0.5f, point, normal, &depth), 1);
    EXPECT_NEAR(depth, 0.1f, 1e-5f);

    dBodySetPosition(body, 50.3, R + r + 0.5, 60.7);
    // A stale depth: a wheel that finds no ground must reset it to 0, or the last touch would seem
    // to go on.
    wheel.depth = 0.3f;
    EXPECT_EQ(wheel_terrain_contact(ground.field, &wheel, 1.0f), 0);
    EXPECT_EQ(wheel.depth, 0.0f);
    float nan_centre[3] = {NAN, 0, 0};
    EXPECT_EQ(sphere_terrain_contact_point(ground.field, nan_centre, 0.5f, point, normal, &depth), 0);
}

TEST(GroundContactPoint, SteepFacesGiveUnitNormalsOutOfTheGround)
{
    // The height jumps from 0 to 20 between neighbouring samples, which makes a nearly upright
    // face. The normal may lean far over there, but must not point down and must keep length 1.
    contact_ground ground([](int x, int) { return x >= 64 ? 20.0f : 0.0f; });
    float centre[3] = {63.6f, 5.0f, 30.2f}, point[3], normal[3], depth;
    ASSERT_EQ(sphere_terrain_contact_point(ground.field, centre, 0.5f, point, normal, &depth), 1);
    EXPECT_GE(normal[1], 0.0f);
    EXPECT_NEAR(vec3_length(normal), 1.0f, 1e-5f);
}

TEST(GroundFriction, KeysAreSpeedsInterpolatedInSquaredSpeed)
{
    contact_ground ground;
    float *keys = ground.field->friction_key[2], *values = ground.field->friction_value[2];
    // Each entry has its own value, so a lookup that lands on the wrong entry shows up in the
    // result.
    for (int i = 0; i < tile_points_max; i++)
        keys[i] = 0, values[i] = 0.7f - 0.05f * i;
    // Speeds 10 and 20 are 100 and 400 when squared, so the middle is 250 and gives (0.7 + 0.65)/2
    // = 0.675. Interpolating in plain speed would give about 0.671. Beyond the last key its value
    // holds.
    struct friction_case {
        const char *what;
        float keys[3];
        float speed;
        float mu;
    };
    const friction_case cases[] = {
        {"all keys 0: the first value", {0, 0, 0}, 30.0f, 0.7f},
        {"below the first key", {10, 20, 0}, 5.0f, 0.7f},
        {"halfway in squared speed", {10, 20, 0}, sqrtf(250.0f), 0.675f},
        {"at the last key", {10, 20, 0}, 20.0f, 0.65f},
        {"beyond the last key", {10, 20, 30}, 100.0f, 0.6f},
    };
    for (const friction_case &k : cases) {
        for (int i = 0; i < 3; i++)
            keys[i] = k.keys[i];
        EXPECT_NEAR(ground_friction(ground.field, 2, k.speed * k.speed), k.mu, 1e-5f) << k.what;
    }
}

// Takes the ground by reference, since the destructor of a copy would destroy the world and the
// field a second time.
static void run_wheel(contact_ground &ground, wheel_contact *wheel, double side_force, int ticks)
{
    dMatrix3 identity;
    dRSetIdentity(identity);
    for (int t = 0; t < ticks; t++) {
        // Hold the wheel upright: alone it would topple, and only its contact is tested.
        dBodySetRotation(wheel->body, identity);
        dBodySetAngularVel(wheel->body, 0, 0, 0);
        // The contact must come before the step that uses it, and is found anew each tick because
        // the wheel has moved. The side force is also added each tick, as ODE clears forces after
        // a step.
        wheel_terrain_contact(ground.field, wheel, 1.0f);
        dBodyAddForce(wheel->body, side_force, 0, 0);
        physics_world_step();
    }
}

TEST(GroundContactJoint, WheelRestsAtItsRadiusAndGripsByTheTile)
{
    contact_ground ground;
    const float R = 0.9f, r = 0.2f;
    const double mass = 0.5;  // slugs: 16 lb on the wheel
    struct grip_case {
        double x;
        bool slides;
    };
    // x = 60 lies on the firm tile 0 and x = 200 on the slick tile 1.
    const grip_case cases[] = {{60.0, false}, {200.0, true}};
    for (const grip_case &k : cases) {
        wheel_contact wheel;
        memset(&wheel, 0, sizeof wheel);
        wheel.body = make_body(k.x, R + r + 0.3, 40.0, mass, R + r);
        wheel.axle[0] = 1;  // the push below goes along the axle: sideways, no rolling
        wheel.wheel_radius = R;
        wheel.tyre_radius = r;
        // Two seconds at 128 steps each, enough to fall 0.3 feet and settle.
        run_wheel(ground, &wheel, 0.0, 256);
        const dReal *p = dBodyGetPosition(wheel.body);
        EXPECT_NEAR(p[1], R + r, 0.03) << k.x;
        EXPECT_GT(wheel.depth, 0.0f);
        EXPECT_NEAR(wheel.feedback.f1[1], mass * 32.0, mass * 32.0 * 0.1) << "the contact carries the weight";
        // ODE returns a pointer to the body's live position, so the start is copied before the
        // next run changes it.
        double start = p[0];
        // Half the weight sideways for a second: friction 1 holds it (but for the creep of a
        // soft contact), friction 0.1 lets it slide as (0.5 - 0.1) g would: 6.4 feet.
        run_wheel(ground, &wheel, 0.5 * mass * 32.0, 128);
        double moved = fabs(dBodyGetPosition(wheel.body)[0] - start);
        if (k.slides)
            EXPECT_NEAR(moved, 6.4, 0.3) << k.x;
        else
            EXPECT_LT(moved, 0.5) << k.x;
        dBodyDestroy(wheel.body);
    }
}

TEST(GroundContactJoint, DroppedSphereComesToRestAtItsRadius)
{
    contact_ground ground([](int, int) { return 5.0f; });
    const float radius = 0.75f;
    dBodyID body = make_body(90.3, 20.0, 70.6, 1.0, radius);
    float up[3] = {0, 1, 0};
    // Six seconds. The centre falls from 20 to about 5.75, which takes just under one second, and
    // the rest is for settling.
    for (int t = 0; t < 768; t++) {
        const dReal *p = dBodyGetPosition(body);
        float centre[3] = {(float)p[0], (float)p[1], (float)p[2]};
        sphere_terrain_contact_fdir(ground.field, centre, radius, 1.0f, 0.0f, up, body);
        physics_world_step();
    }
    const dReal *p = dBodyGetPosition(body);
    float centre[3] = {(float)p[0], (float)p[1], (float)p[2]}, point[3], normal[3], depth;
    ASSERT_EQ(sphere_terrain_contact_point(ground.field, centre, radius, point, normal, &depth), 1);
    EXPECT_LT(depth, 0.05f) << "resting on the ground, not sunk into it";
    const dReal *v = dBodyGetLinearVel(body);
    EXPECT_LT(sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]), 0.5);
    // Without a body the test alone runs.
    EXPECT_EQ(sphere_terrain_contact_fdir(ground.field, centre, radius, 1.0f, 0.0f, up, 0), 1);
}

TEST(GroundContactJoint, RollingResistanceFollowsTheTablesSpeedAndCompression)
{
    // Tile 0: (2, 6) up to 1 ft/s, (4, 12) from 10 ft/s. The push is a + (b - a)*c with c
    // the depth over the tyre radius (at most 1), against the ground-plane velocity: as it
    // is below 1 ft/s, along its unit direction above.
    contact_ground ground;
    terrain_field *field = ground.field;
    float keys[2] = {1, 10}, pairs[2][2] = {{2, 6}, {4, 12}};
    // Later keys are still 0 from contact_ground, so the table ends after these two points.
    for (int i = 0; i < 2; i++) {
        field->roll_key[0][i] = keys[i];
        field->roll_resist[0][i][0] = pairs[i][0];
        field->roll_resist[0][i][1] = pairs[i][1];
    }
    const float R = 0.9f, r = 0.2f;
    struct roll_case {
        float speed, depth;
        float force;  // along -z
    };
    // Depth 0.001 over the tyre radius 0.2 gives c = 0.005, and 0.3 over 0.2 is cut to 1. Unlike
    // friction, the keys are interpolated in plain speed: 5.5 is midway from 1 to 10.
    const roll_case cases[] = {
        {0.5f, 0.001f, 0.5f * (2 + 4 * 0.005f)},
        {0.5f, 0.3f, 0.5f * 6},
        {5.5f, 0.3f, 9},  // halfway between the keys: (3, 9)
        {20.0f, 0.001f, 4 + 8 * 0.005f},
        {20.0f, 0.3f, 12},
    };
    for (const roll_case &k : cases) {
        dBodyID body = make_body(60.3, R + r - k.depth, 40.7, 0.5, R + r);
        dBodySetLinearVel(body, 0, 0, k.speed);
        wheel_contact wheel = wheel_along_x(body, R, r);
        ASSERT_EQ(wheel_terrain_contact(field, &wheel, 1.0f), 1);
        // No step has run, so this is only the force added directly to the body. Friction from the
        // contact joint would not appear here.
        const dReal *force = dBodyGetForce(body);
        EXPECT_NEAR(force[2], -k.force, 2e-3) << k.speed << " " << k.depth;
        EXPECT_NEAR(force[0], 0, 1e-6);
        EXPECT_NEAR(force[1], 0, 1e-6);
        // With no step between the cases, the contact joint is removed by hand before its body.
        dJointGroupEmpty(contact_group);
        dBodyDestroy(body);
    }
}
