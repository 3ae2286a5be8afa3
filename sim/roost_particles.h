// The roost particles: the fixed pool of thrown dirt, moved once per tick.
#pragma once

void roost_particles_step(void);
