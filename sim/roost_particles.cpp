// Roost particles.
//
// The pool is 2000 static records; particle i draws through billboard i, one of the
// sprites the track loader creates before any other billboard. Two singly linked lists
// run through the records: the live list, with new particles pushed at its head, and
// the free list. Emission pops the free head and pushes it on the live list; when the
// pool is empty emission fails, and the tick's rotating order of riders spreads such
// failures over all of them. Nothing is allocated at run time.
//
// Each tick, in live-list order, a particle moves by its velocity, loses the type's drag
// fraction of it, falls under gravity (32 ft/s²), and moves, grows and fades its sprite.
// A falling particle below the ground goes back to the pool with its sprite hidden
// (texture 0); one rising or level stays however high it is, so there is no age limit.
// The drag fraction is held within 0..1, so no tileinfo can flip a velocity and grow it
// without end, and a particle whose position is no longer a number goes back to the
// pool at once rather than being lost to it until the next race.
//
// The pool holds pointers into the loaded ground's roost types: the race start empties
// it after every track load, before the first tick.
#include "sim/roost_particles.h"

#include "world/ground_materials.h"
#include "world/terrain_field.h"
#include "world/track.h"

#include <math.h>

roost_particle roost_particles[roost_particle_count];
roost_particle *roost_active;
roost_particle *roost_free;

static int live_count;
static int pool_ready;

static void chain_pool(void)
{
    for (int i = 0; i < roost_particle_count; i++) {
        roost_particles[i].billboard = i;
        roost_particles[i].next = i + 1 < roost_particle_count ? &roost_particles[i + 1] : NULL;
    }
    roost_free = &roost_particles[0];
    roost_active = NULL;
    live_count = 0;
    pool_ready = 1;
}

void roost_particles_reset(void)
{
    chain_pool();
    for (int i = 0; i < roost_particle_count; i++) {
        billboard *b = track_billboard(roost_particles[i].billboard);
        if (b)
            b->texture = 0;
    }
}

int roost_particles_live(void)
{
    return live_count;
}

int roost_particle_emit(const float position[3], const float velocity[3], const roost_type *type)
{
    if (!pool_ready)
        chain_pool();
    if (!roost_free || !type)
        return 0;
    roost_particle *p = roost_free;
    roost_free = p->next;
    p->type = type;
    p->x = position[0];
    p->y = position[1];
    p->z = position[2];
    p->vx = velocity[0];
    p->vy = velocity[1];
    p->vz = velocity[2];
    billboard *b = track_billboard(p->billboard);
    if (b) {
        b->size = type->size;
        b->texture = type->texture;
        b->x = p->x;
        b->y = p->y;
        b->z = p->z;
        b->colour[0] = type->r;
        b->colour[1] = type->g;
        b->colour[2] = type->b;
        b->colour[3] = type->a;
    }
    p->next = roost_active;
    roost_active = p;
    live_count++;
    return 1;
}

static unsigned char faded(unsigned char value, int fade)
{
    int v = value + fade;
    return (unsigned char)(v < 0 ? 0 : (v > 255 ? 255 : v));
}

void roost_particles_step(void)
{
    const float dt = 1.0f / 128.0f;
    const terrain_field *field = track_state.terrain;
    roost_particle **link = &roost_active;
    while (roost_particle *p = *link) {
        const roost_type *type = p->type;
        p->x += p->vx * dt;
        p->y += p->vy * dt;
        p->z += p->vz * dt;
        float k = dt * type->drag;
        // Written so that a drag that is not a number gives no drag.
        k = k > 1.0f ? 1.0f : (k > 0.0f ? k : 0.0f);
        p->vx -= p->vx * k;
        p->vy -= p->vy * k;
        p->vz -= p->vz * k;
        p->vy -= 32.0f * dt;

        billboard *b = track_billboard(p->billboard);
        if (b) {
            b->x = p->x;
            b->y = p->y;
            b->z = p->z;
            b->size += dt * type->grow;
            b->colour[0] = faded(b->colour[0], type->fade_r);
            b->colour[1] = faded(b->colour[1], type->fade_g);
            b->colour[2] = faded(b->colour[2], type->fade_b);
            b->colour[3] = faded(b->colour[3], type->fade_a);
        }

        int lost = !isfinite(p->x) || !isfinite(p->y) || !isfinite(p->z);
        if (!lost && (p->vy >= 0.0f || !(p->y < terrain_height_at(field, p->x, p->z)))) {
            link = &p->next;
            continue;
        }
        *link = p->next;
        p->next = roost_free;
        roost_free = p;
        live_count--;
        if (b)
            b->texture = 0;
    }
}
