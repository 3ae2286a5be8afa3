// The system's one random number generator, MT19937, seeded at each race start.
#pragma once

#include <stdint.h>

void random_seed(uint32_t seed);
uint32_t random_next(void);
