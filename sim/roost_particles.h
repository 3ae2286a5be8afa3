// The roost particles: a fixed pool of dirt and spray sprites thrown by the wheels,
// each tied for good to one of the billboards the track loader makes first.
#pragma once

#include "world/track_objects.h"

struct roost_type;

enum { roost_particle_count = track_particle_sprites };

struct roost_particle {
    float x, y, z;     // ft
    float vx, vy, vz;  // ft/s
    int billboard;     // particle i owns billboard i
    const roost_type *type;
    roost_particle *next;
};

extern roost_particle roost_particles[roost_particle_count];
// Heads of the two lists through next: live particles (newest first) and free ones.
extern roost_particle *roost_active;
extern roost_particle *roost_free;

// Takes a free particle and starts it with the type's sprite: 1, or 0 when the pool is
// empty (or there is no type to draw it with).
int roost_particle_emit(const float position[3], const float velocity[3], const roost_type *type);
// One tick of every live particle: motion, drag, gravity, sprite growth and fade, and
// the return to the pool of those that fell below the ground.
void roost_particles_step(void);
// The race start's emptying: the free list rebuilt in pool order, nothing live, every
// particle's sprite hidden.
void roost_particles_reset(void);
// How many particles are live.
int roost_particles_live(void);
