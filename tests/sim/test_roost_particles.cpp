// The roost particle pool: emission until it is empty, flight until below the ground,
// sprite growth and fade, and the race start's emptying.
#include "roost_fixture.h"

#include <set>

// Drives the fixed particle pool through its two linked lists, roost_active and roost_free. The
// tests emit particles of a type built by plain_roost, advance them with roost_particles_step,
// then look at the lists and at the billboards the particles draw. An emitted particle leaves the
// free list; landing or a reset puts it back and sets its sprite's texture to 0.
class RoostPool : public RoostGround {};

TEST_F(RoostPool, TwoThousandParticlesThenNone)
{
    roost_type type = plain_roost(1);
    type.size = 0.4f;
    type.r = 10, type.g = 20, type.b = 30, type.a = 40;
    for (int i = 0; i < roost_particle_count; i++) {
        float p[3] = {(float)i, ground + 1, 3}, v[3] = {0, 1, 0};
        ASSERT_EQ(1, roost_particle_emit(p, v, &type)) << i;
    }
    float p[3] = {0, ground + 1, 0}, v[3] = {0, 0, 0};
    EXPECT_EQ(0, roost_particle_emit(p, v, &type));
    EXPECT_EQ(roost_particle_count, roost_particles_live());
    EXPECT_EQ(nullptr, roost_free);
    // Newest first; each particle drew its own sprite with the type's look.
    EXPECT_EQ(&roost_particles[roost_particle_count - 1], roost_active);
    // Emission i started at x = i, so x 1234 on billboard 1234 shows that a fresh pool hands out
    // particles and sprites in index order.
    const billboard *b = track_billboard(1234);
    EXPECT_EQ(1234.0f, b->x);
    EXPECT_EQ(ground + 1, b->y);
    EXPECT_EQ(0.4f, b->size);
    EXPECT_EQ(7u, b->texture);
    EXPECT_EQ(10, b->colour[0]);
    EXPECT_EQ(40, b->colour[3]);
}

TEST_F(RoostPool, RisingParticleStaysUntilItFallsBelowTheGround)
{
    roost_type type = plain_roost(1);
    // Without drag the flight is a plain parabola, so its height and length can be worked out
    // below.
    type.drag = 0;
    float p[3] = {100, ground + 0.5f, 100}, v[3] = {3, 150, 0};
    ASSERT_EQ(1, roost_particle_emit(p, v, &type));
    const roost_particle *particle = roost_active;
    float highest = 0;
    int ticks = 0;
    while (roost_particles_live() == 1 && ticks < 4000) {
        // Level with the ground on the way up, and far above it later: still live.
        highest = fmaxf(highest, particle->y);
        roost_particles_step();
        ticks++;
    }
    EXPECT_EQ(0, roost_particles_live());
    // The peak is 150 * 150 / (2 * 32), about 351 above the start, so 300 leaves a margin.
    EXPECT_GT(highest, ground + 300) << "a high flight is no reason to end";
    EXPECT_LT(particle->y, ground);
    // It comes down at about 150 a second, or 1.2 a tick, so the last step can't overshoot by 2.
    EXPECT_GT(particle->y, ground - 2.0f) << "it ended at the ground, not at height 0";
    // Up and down under gravity 32 takes 150 * 2 / 32 = 9.375 seconds, or 1200 ticks at 128 a
    // second.
    EXPECT_NEAR(150.0 * 2 / 32 * 128, ticks, 3);
    EXPECT_EQ(particle, roost_free);
    EXPECT_EQ(0u, track_billboard(particle->billboard)->texture);
}

TEST_F(RoostPool, SpriteGrowsAndFadesWithinItsByteRange)
{
    roost_type type = plain_roost(1);
    type.drag = 0;
    type.grow = 2;
    type.size = 0.5f;
    type.a = 255, type.fade_a = -2;
    type.r = 250, type.fade_r = 3;
    float p[3] = {10, ground + 1, 10}, v[3] = {0, 100, 0};
    ASSERT_EQ(1, roost_particle_emit(p, v, &type));
    const billboard *b = track_billboard(roost_active->billboard);
    for (int tick = 1; tick <= 140; tick++) {
        roost_particles_step();
        // Fades are per tick and clamp at both ends: alpha is 1 at tick 127 and would be -1 at
        // 128, while red goes 250, 253 and then 255 instead of 256.
        int alpha = tick < 128 ? 255 - 2 * tick : 0;
        ASSERT_EQ(alpha, b->colour[3]) << tick;
        ASSERT_EQ(tick == 1 ? 253 : 255, b->colour[0]) << tick;
        ASSERT_EQ(roost_active->y, b->y);
    }
    // Growth is per second, unlike the fades: 0.5 + 2 * 140 / 128 = 2.6875.
    EXPECT_NEAR(0.5 + 2.0 * 140 / 128, b->size, 1e-4);
    EXPECT_EQ(1, roost_particles_live()) << "a faded particle still flies until it lands";
}

TEST_F(RoostPool, ResetChainsThePoolInOrderAndHidesEverySprite)
{
    // This billboard's index lies beyond the pool's sprites, so a reset that ran too far would
    // wipe its texture.
    int tree = create_billboard(5, 0, 5, 3, 1, NULL);
    track_billboard(tree)->texture = 99;
    roost_type type = plain_roost(1);
    for (int i = 0; i < 300; i++) {
        float p[3] = {(float)i, ground + 1, 1}, v[3] = {0, (float)(i % 7), 0};
        roost_particle_emit(p, v, &type);
    }
    for (int t = 0; t < 20; t++)
        roost_particles_step();
    ASSERT_GT(roost_particles_live(), 0);

    roost_particles_reset();
    EXPECT_EQ(nullptr, roost_active);
    EXPECT_EQ(0, roost_particles_live());
    int i = 0;
    for (const roost_particle *p = roost_free; p; p = p->next, i++)
        ASSERT_EQ(&roost_particles[i], p);
    EXPECT_EQ(roost_particle_count, i);
    for (int k = 0; k < track_particle_sprites; k++)
        ASSERT_EQ(0u, track_billboard(k)->texture) << k;
    EXPECT_EQ(99u, track_billboard(tree)->texture) << "scenery is not the pool's";
    // The first emission after the reset takes particle 0 again.
    float p[3] = {0, ground + 1, 0}, v[3] = {0, 0, 0};
    ASSERT_EQ(1, roost_particle_emit(p, v, &type));
    EXPECT_EQ(&roost_particles[0], roost_active);
}

TEST_F(RoostPool, WithoutSpritesParticlesStillFlyAndLand)
{
    // A track whose sprites were never made (the table is short): the pool still works.
    track_objects_free_tables();
    track_objects_create_tables();
    roost_type type = plain_roost(1);
    float p[3] = {1, ground + 1, 1}, v[3] = {0, 10, 0};
    ASSERT_EQ(1, roost_particle_emit(p, v, &type));
    EXPECT_GE(steps_until_landed(1000), 1);
}
