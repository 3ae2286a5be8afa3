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
#include <string.h>

struct generated_track {
    temp_folder user;
    scoped_env xdg{"XDG_DATA_HOME", user.path.c_str()};
    scoped_env home{"VK_HOME", generated_data_dir().c_str()};
    terrain_field *field;
    generated_track()
    {
        file_system_shutdown();
        field = terrain_field_create();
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
        for (int tz = 1; tz < m - 1; tz++)
            for (int tx = 1; tx < m - 1; tx++) {
                if (field->tile_map[tz * m + tx] != tile)
                    continue;
                float cx = (tx + 0.5f) * field->tile_cell, cz = (tz + 0.5f) * field->tile_cell, n[3];
                terrain_normal_at(field, cx, cz, n);
                float level = n[1] / vec3_length(n);
                if (level > best) {
                    best = level;
                    *x = cx;
                    *z = cz;
                }
            }
        ASSERT_GT(best, 0.9f) << "a riding surface of tile " << tile;
    }
};

// Steps a body kept from rolling: alone on a slope a ball or wheel would roll away, and
// only its contact with the ground is under test.
static void settle(dBodyID body, int ticks, const std::function<void()> &contacts)
{
    dMatrix3 identity;
    dRSetIdentity(identity);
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
    ASSERT_EQ(sphere_terrain_contact_point(track.field, centre, radius, point, normal, &depth), 1);
    EXPECT_LT(depth, 0.04f) << "on the ground, not sunk into it";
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
        memset(&wheel, 0, sizeof wheel);
        wheel.body = dBodyCreate(physics_world);
        dMass m;
        dMassSetSphereTotal(&m, 0.5, 1.1);
        dBodySetMass(wheel.body, &m);
        wheel.axle[0] = 1;
        wheel.wheel_radius = 0.8333333f;
        wheel.tyre_radius = 0.3333333f;
        dBodySetPosition(wheel.body, x, terrain_height_at(track.field, x, z) + 2.0, z);
        settle(wheel.body, 640, [&] { wheel_terrain_contact(track.field, &wheel, 1.0f); });
        ASSERT_GT(wheel.depth, 0.0f) << tile;
        EXPECT_LT(wheel.depth, 0.1f) << tile;
        const dReal *p = dBodyGetPosition(wheel.body);
        double under = terrain_height_at(track.field, (float)p[0], (float)p[2]);
        EXPECT_NEAR(p[1] - under, 0.8333 + 0.3333, 0.12) << tile;
        int found = ground_tile_at(track.field, wheel.contact_point[0], wheel.contact_point[2]);
        EXPECT_EQ(found, tile);
        const float *pv = wheel.point_velocity;
        EXPECT_FLOAT_EQ(ground_friction(track.field, found, vec3_dot(pv, pv)), grip[tile]) << tile;
        // The contact holds the wheel's weight.
        float force[3] = {(float)wheel.feedback.f1[0], (float)wheel.feedback.f1[1], (float)wheel.feedback.f1[2]};
        EXPECT_NEAR(vec3_length(force), 0.5 * 32.0, 2.0) << tile;
        dBodyDestroy(wheel.body);
    }
}
