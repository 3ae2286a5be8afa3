// One fixed step of the world: every rider, the race's progress, the demos, the ground.
#pragma once

void simulate_tick(void);
