// The one ODE world of the simulation and the one contact joint group every soft
// contact and one-step motor goes into; the group is emptied right after each step.
#pragma once

#include <ode/ode.h>

extern dWorldID physics_world;
extern dJointGroupID contact_group;

// Initialises ODE once per run, then creates the world with gravity (0, -32, 0) and the
// contact group. 1, or 0 when ODE cannot start.
int physics_world_create(void);
// Destroys the group and the world (their bodies and joints with them).
void physics_world_destroy(void);
// The world destroyed and ODE closed (at shut-down).
void physics_close(void);
// One fixed step of the world, then the contact group emptied; nothing without a world.
void physics_world_step(void);
// Seconds spent inside dWorldStep since start-up (read by the benchmarks).
extern double physics_step_seconds;
