// Least body until the roost particles are built: the pool is always empty.
#include "sim/roost_particles.h"

void roost_particles_step(void)
{
}
