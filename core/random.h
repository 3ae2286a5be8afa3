// The system's one random number generator, MT19937, seeded at each race start.
#pragma once

#include <stdint.h>

void random_seed(uint32_t seed);
uint32_t random_next(void);

// A second, small generator for what wants numbers 0..32767 (simulated packet loss, the
// editor's scatter): its own state, so it never disturbs the race's sequence.
void rand15_seed(uint32_t seed);
int rand15_next(void);
