// Least body until the world step is built: there are no bikes to step.
#include "sim/simulate_tick.h"

void simulate_tick(void)
{
}
