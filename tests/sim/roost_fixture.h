// A flat ground of one tile type as the loaded track, with the particle sprites the
// track loader makes, an empty roost pool and a world for wheel bodies.
#pragma once

#include "world/terrain_fixture.h"
#include "core/random.h"
#include "sim/roost_particles.h"
#include "world/ground_materials.h"
#include "world/physics_world.h"
#include "sim/tick_links.h"
#include "world/track.h"
#include "world/track_objects.h"

#include <gtest/gtest.h>
#include <math.h>

class RoostGround : public ::testing::Test {
  protected:
    static constexpr float ground = 50.0f;  // ft; not 0, so the ground is really asked
    terrain_field *field = NULL;

    void SetUp() override
    {
        field = make_test_field(7, 2.0f, [](int, int) { return ground; });
        track_state.terrain = field;
        track_objects_create_tables();
        for (int i = 0; i < track_particle_sprites; i++)
            create_billboard(0, 0, 0, 1, 1, NULL);
        roost_particles_reset();
        ASSERT_TRUE(physics_world_create());
        tick_links_default();
        *tick_links.current_tick = 0;
        random_seed(12345);
    }
    void TearDown() override
    {
        roost_particles_reset();
        physics_world_destroy();
        track_objects_free_tables();
        track_state.terrain = NULL;
        free_test_field(field);
    }

    // A roost type with the reader's defaults, one particle a tick and a texture of its
    // own, so the drawing can tell it was set.
    static roost_type plain_roost(int kind)
    {
        roost_type t;
        roost_type_defaults(&t);
        t.kind = kind;
        t.texture = 7;
        t.count = 1;
        return t;
    }
    // Steps until the pool is full again, at most ticks times; the ticks it took, or -1.
    static int steps_until_landed(int ticks)
    {
        for (int t = 0; t < ticks; t++) {
            if (roost_particles_live() == 0)
                return t;
            roost_particles_step();
        }
        return roost_particles_live() == 0 ? ticks : -1;
    }
};
