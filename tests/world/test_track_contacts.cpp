// Bodies on the generated default track: the ground, its materials and ODE together.
#include "core/vfile.h"
#include "support/test_support.h"
#include "world/collision_primitives.h"
#include "world/ground_contacts.h"
#include "world/physics_world.h"
#include "world/terrain_field.h"
#include "world/terrain_files.h"

#include <functional>
#include <gtest/gtest.h>
#include <math.h>
#include <random>
#include <string.h>

// Loads the generated track and a physics world for one test. Member order matters: the temporary
// folder must exist before the environment variable that takes its path, and it outlives that
// variable on the way out.
struct generated_track {
    temp_folder user;
    scoped_env xdg{"XDG_DATA_HOME", user.path.c_str()};
    scoped_env home{"VK_HOME", generated_data_dir().c_str()};
    terrain_field *field;
    generated_track()
    {
        // Shutting the file system down first drops the folders of an earlier test, so the load
        // works with the variables set above.
        file_system_shutdown();
        field = terrain_field_create();
        // A gtest ASSERT cannot be used in a constructor, so a failed load is only recorded. The
        // two resting tests therefore check n before they use the field.
        EXPECT_EQ(terrain_load(field, "@rabbithill", 1), 1);
        EXPECT_EQ(physics_world_create(), 1);
    }
    ~generated_track()
    {
        physics_world_destroy();
        terrain_unload(field);
        terrain_field_destroy(field);
        file_system_shutdown();
    }
    // The middle of the flattest tile-map cell of the given tile type.
    void flattest(int tile, float *x, float *z) const
    {
        int m = 1 << field->level;
        float best = -1;
        // The outermost ring of cells is left out, which keeps the bodies away from the field's
        // edge.
        for (int tz = 1; tz < m - 1; tz++)
            for (int tx = 1; tx < m - 1; tx++) {
                if (field->tile_map[tz * m + tx] != tile)
                    continue;
                float cx = (tx + 0.5f) * field->tile_cell, cz = (tz + 0.5f) * field->tile_cell, n[3];
                terrain_normal_at(field, cx, cz, n);
                // This is the cosine of the slope: 1 on level ground, and 0.9 at about 26 degrees.
                float level = n[1] / vec3_length(n);
                if (level > best) {
                    best = level;
                    *x = cx;
                    *z = cz;
                }
            }
        // A failure here returns from this function only, not from the calling test. If no cell
        // matched, x and z are untouched, which is why callers start them at 0.
        ASSERT_GT(best, 0.9f) << "a riding surface of tile " << tile;
    }
};

// Steps a body kept from rolling: alone on a slope a ball or wheel would roll away, and
// only its contact with the ground is under test.
static void settle(dBodyID body, int ticks, const std::function<void()> &contacts)
{
    dMatrix3 identity;
    dRSetIdentity(identity);
    // Contacts are gathered at the body's current position just before each step, after rotation
    // and spin have been reset.
    for (int t = 0; t < ticks; t++) {
        dBodySetRotation(body, identity);
        dBodySetAngularVel(body, 0, 0, 0);
        contacts();
        physics_world_step();
    }
}

TEST(TrackContacts, DroppedSphereRestsOnTheGeneratedTrackAtItsRadius)
{
    generated_track track;
    ASSERT_GT(track.field->n, 0);
    float x = 0, z = 0;
    track.flattest(0, &x, &z);
    const float radius = 0.75f;
    double ground = terrain_height_at(track.field, x, z);
    dBodyID body = dBodyCreate(physics_world);
    dMass m;
    dMassSetSphereTotal(&m, 2.0, radius);
    dBodySetMass(body, &m);
    // The centre starts 6 above the ground, so the sphere falls 5.25 before it touches.
    dBodySetPosition(body, x, ground + 6.0, z);
    float up[3] = {0, 1, 0};
    settle(body, 640, [&] {
        const dReal *p = dBodyGetPosition(body);
        float centre[3] = {(float)p[0], (float)p[1], (float)p[2]};
        sphere_terrain_contact_fdir(track.field, centre, radius, 1.0f, 0.0f, up, body);
    });
    const dReal *p = dBodyGetPosition(body);
    const dReal *v = dBodyGetLinearVel(body);
    float centre[3] = {(float)p[0], (float)p[1], (float)p[2]}, point[3], normal[3], depth;
    // The last step moved the body after its last contact was made, so the contact is measured
    // again at the final position.
    ASSERT_EQ(sphere_terrain_contact_point(track.field, centre, radius, point, normal, &depth), 1);
    EXPECT_LT(depth, 0.04f) << "on the ground, not sunk into it";
    // Straight down, the distance is the radius divided by the slope's cosine: 0.75 / 0.99 is
    // about 0.758. On the flattest cell that excess fits in the tolerance.
    EXPECT_NEAR(p[1] - terrain_height_at(track.field, centre[0], centre[2]), radius, 0.06);
    EXPECT_LT(sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]), 0.05) << "at rest";
}

TEST(TrackContacts, WheelRestsAtItsRadiusWithTheTilesFriction)
{
    generated_track track;
    ASSERT_GT(track.field->n, 0);
    // The dirt of the loop (tile 0) grips with 1.05 at low speed, the grass with 0.85.
    const float grip[] = {1.05f, 0.85f};
    for (int tile = 0; tile < 2; tile++) {
        float x = 0, z = 0;
        track.flattest(tile, &x, &z);
        wheel_contact wheel;
        // Zeroed as a whole, so the fields not set below start from a known value.
        memset(&wheel, 0, sizeof wheel);
        wheel.body = dBodyCreate(physics_world);
        dMass m;
        dMassSetSphereTotal(&m, 0.5, 1.1);
        dBodySetMass(wheel.body, &m);
        // The axle lies along x, so the wheel stands upright, and settle keeps it so by resetting
        // the rotation.
        wheel.axle[0] = 1;
        wheel.wheel_radius = 0.8333333f;
        wheel.tyre_radius = 0.3333333f;
        // The outer radius is 0.833 + 0.333 = 1.167, so the wheel starts about 0.83 clear of the
        // ground.
        dBodySetPosition(wheel.body, x, terrain_height_at(track.field, x, z) + 2.0, z);
        settle(wheel.body, 640, [&] { wheel_terrain_contact(track.field, &wheel, 1.0f); });
        ASSERT_GT(wheel.depth, 0.0f) << tile;
        EXPECT_LT(wheel.depth, 0.1f) << tile;
        const dReal *p = dBodyGetPosition(wheel.body);
        double under = terrain_height_at(track.field, (float)p[0], (float)p[2]);
        EXPECT_NEAR(p[1] - under, 0.8333 + 0.3333, 0.12) << tile;
        // The tile is looked up under the contact point, which on a slope is not straight below
        // the axle.
        int found = ground_tile_at(track.field, wheel.contact_point[0], wheel.contact_point[2]);
        EXPECT_EQ(found, tile);
        const float *pv = wheel.point_velocity;
        // The friction call takes the squared speed, hence the dot product. A resting wheel is
        // close to zero, so the low-speed grip applies.
        EXPECT_FLOAT_EQ(ground_friction(track.field, found, vec3_dot(pv, pv)), grip[tile]) << tile;
        // The contact holds the wheel's weight.
        float force[3] = {(float)wheel.feedback.f1[0], (float)wheel.feedback.f1[1], (float)wheel.feedback.f1[2]};
        // The force on the body adds normal and friction parts, so its length should match mass
        // times gravity, 0.5 * 32 = 16, even on a slight slope.
        EXPECT_NEAR(vec3_length(force), 0.5 * 32.0, 2.0) << tile;
        // Both tiles share one physics world, so the first wheel is removed before the second is
        // made.
        dBodyDestroy(wheel.body);
    }
}

// The triangles of the scan under a wheel, made as the ground contacts make them: heights
// at clamped indices, the diagonal alternating by cell parity, first triangle first.
static int scan_triangles(const terrain_field *field, const float c[3], float reach, float (*out)[3][3], int room)
{
    float inv = 1.0f / field->cell;
    // The ranges hold the cells the reach overlaps. With cell size 1, centre 10.5 and reach 1.25,
    // i runs from 9 to 11. A reach ending exactly on a grid line leaves out the cell beyond it.
    int i0 = (int)floorf((c[0] - reach) * inv), i1 = (int)ceilf((c[0] + reach) * inv) - 1;
    int j0 = (int)floorf((c[2] - reach) * inv), j1 = (int)ceilf((c[2] + reach) * inv) - 1;
    int n = field->n, count = 0;
    auto vertex = [&](int i, int j, float *v) {
        // Only the height lookup is clamped; x and z keep the real index. Past the border the edge
        // heights thus continue outward.
        int ci = i < 0 ? 0 : (i > n - 1 ? n - 1 : i), cj = j < 0 ? 0 : (j > n - 1 ? n - 1 : j);
        v[0] = (float)i * field->cell, v[1] = field->heights[cj * n + ci], v[2] = (float)j * field->cell;
    };
    for (int j = j0; j <= j1; j++)
        for (int i = i0; i <= i1 && count + 2 <= room; i++) {
            // p turns the diagonal. Cell (0, 0) has p = 1 and is cut from (0, 0) to (1, 1); cell
            // (1, 0) has p = 0 and is cut from (2, 0) to (1, 1). Neighbouring cells so mirror each
            // other.
            int p = ((i ^ j) & 1) == 0;
            vertex(i, j, out[count][0]), vertex(i, j + 1, out[count][1]), vertex(i + 1, j + p, out[count][2]);
            count++;
            vertex(i + 1, j + 1, out[count][0]), vertex(i + 1, j, out[count][1]), vertex(i, j + 1 - p, out[count][2]);
            count++;
        }
    return count;
}

TEST(TrackContacts, SkippedTrianglesLeaveEveryWheelContactAsTheFullSearchFindsIt)
{
    // Random wheel poses over the generated track, from clear of the ground to sunk below
    // it, at any tilt: wherever the full test of a triangle finds a positive depth, the
    // contact test finds the same depth, point and normal to the bit, and it finds none
    // where the full test finds none; the wheel's contact is the deepest of them.
    generated_track track;
    const terrain_field *field = track.field;
    wheel_contact wheel;
    memset(&wheel, 0, sizeof wheel);
    wheel.body = dBodyCreate(physics_world);
    // The fixed seed repeats the same poses from run to run, so a failing pose number can be found
    // again.
    std::mt19937 random(37);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    int contacts = 0, triangles_touched = 0;
    for (int pose = 0; pose < 4000; pose++) {
        float R = 0.6f + 0.5f * unit(random), r = 0.15f + 0.3f * unit(random);
        // Staying 20 units inside the border means the clamped heights play no part here.
        float c[3] = {20 + (field->field_size - 40) * unit(random), 0, 20 + (field->field_size - 40) * unit(random)};
        // For an upright wheel the gap to the ground runs from 0.3 above to 1.3 below, so both
        // clear and deeply sunk poses occur.
        c[1] = (float)terrain_height_at(field, c[0], c[2]) + R + r - 1.6f * unit(random) + 0.3f;
        // Every fourth pose lets the axle's y part reach 1 instead of 0.2, which lays some wheels
        // nearly flat.
        float axle[3] = {unit(random) - 0.5f, (unit(random) - 0.5f) * (pose % 4 == 0 ? 2.0f : 0.4f),
                         unit(random) - 0.5f};
        float length = vec3_length(axle);
        // An axle this short has no reliable direction to scale to length 1, so the pose is
        // skipped.
        if (!(length > 0.01f))
            continue;
        vec3_scale(axle, axle, 1.0f / length);
        float tris[64][3][3];
        int count = scan_triangles(field, c, R + r, tris, 64);
        float deepest = 0;
        for (int t = 0; t < count; t++) {
            float p_full[3], n_full[3], p_fast[3], n_fast[3];
            float full = torus_triangle_depth(p_full, n_full, c, axle, R, r, tris[t]);
            float fast = torus_triangle_contact(p_fast, n_fast, c, axle, R, r, tris[t]);
            if (full > 0 || fast > 0) {
                triangles_touched++;
                // Comparing bytes demands identical floats, not close ones. It also fails when
                // only one of the tests finds a contact. Where neither does, the points and
                // normals are not compared.
                ASSERT_EQ(memcmp(&full, &fast, sizeof full), 0) << "pose " << pose << " triangle " << t;
                ASSERT_EQ(memcmp(p_full, p_fast, sizeof p_full), 0) << "pose " << pose;
                ASSERT_EQ(memcmp(n_full, n_fast, sizeof n_full), 0) << "pose " << pose;
            }
            deepest = full > deepest ? full : deepest;
        }
        // The contact search takes the wheel's centre from the body, so the body is moved to the
        // pose first.
        dBodySetPosition(wheel.body, c[0], c[1], c[2]);
        memcpy(wheel.axle, axle, sizeof axle);
        wheel.wheel_radius = R;
        wheel.tyre_radius = r;
        float point[3], normal[3], depth = 0;
        int touching = wheel_terrain_contact_point(field, &wheel, point, normal, &depth);
        ASSERT_EQ(touching, deepest > 0 ? 1 : 0) << "pose " << pose;
        if (touching) {
            contacts++;
            // Only the depth is compared, because two triangles can tie for deepest with different
            // points or normals.
            ASSERT_EQ(memcmp(&depth, &deepest, sizeof depth), 0) << "pose " << pose;
        }
    }
    EXPECT_GT(contacts, 1000) << "most poses touch the ground";
    EXPECT_LT(contacts, 3900) << "some are clear of it";
    // A wheel often touches several triangles at once, so a total no higher than the contacts
    // would mean that the comparison above saw too few.
    EXPECT_GT(triangles_touched, contacts);
}
