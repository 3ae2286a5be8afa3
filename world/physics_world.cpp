// The simulation's ODE world. ODE integrates the bodies; the contacts are found by the
// world's own geometry, so ODE's collision detection is never set up beyond what its
// initialisation requires. Every contact joint lives for one step only: it is created
// in contact_group before dWorldStep and the group is emptied right after it.
#include "world/physics_world.h"
#include "platform/tova_log.h"

#include <time.h>

dWorldID physics_world;
dJointGroupID contact_group;

static const double physics_step = 1.0 / 128.0;
static int ode_started;
double physics_step_seconds;

static double monotonic_seconds(void)
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (double)now.tv_sec + now.tv_nsec * 1e-9;
}

int physics_world_create(void)
{
    if (!ode_started) {
        if (!dInitODE2(0)) {
            tova_log("Can't initialise ODE\n");
            return 0;
        }
        ode_started = 1;
    }
    if (physics_world)
        physics_world_destroy();
    physics_world = dWorldCreate();
    dWorldSetGravity(physics_world, 0, -32, 0);
    contact_group = dJointGroupCreate(0);
    return 1;
}

void physics_world_destroy(void)
{
    if (contact_group)
        dJointGroupDestroy(contact_group);
    if (physics_world)
        dWorldDestroy(physics_world);
    contact_group = 0;
    physics_world = 0;
}

void physics_world_step(void)
{
    if (!physics_world)
        return;  // before start-up made the world, or after shut-down
    double start = monotonic_seconds();
    dWorldStep(physics_world, physics_step);
    physics_step_seconds += monotonic_seconds() - start;
    dJointGroupEmpty(contact_group);
}

void physics_close(void)
{
    physics_world_destroy();
    if (ode_started)
        dCloseODE();
    ode_started = 0;
}
