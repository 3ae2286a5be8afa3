// MT19937 that regenerates one state word per draw instead of all 624 at once; the
// output is the standard sequence. One instance serves the whole program.
#include "core/random.h"

enum { state_words = 624, shift_words = 397 };

static uint32_t state[state_words];
static int state_index = state_words + 1;

void random_seed(uint32_t seed)
{
    state[0] = seed;
    for (uint32_t i = 1; i < state_words; i++)
        state[i] = 1812433253u * (state[i - 1] ^ (state[i - 1] >> 30)) + i;
    state_index = state_words;
}

uint32_t random_next(void)
{
    if (state_index > state_words - 1)
        state_index = 0;
    int i = state_index;
    uint32_t y = (state[i] & 0x80000000u) | (state[(i + 1) % state_words] & 0x7FFFFFFFu);
    state[i] = state[(i + shift_words) % state_words] ^ (y >> 1) ^ ((y & 1u) ? 0x9908B0DFu : 0u);
    state_index++;
    y = state[i];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9D2C5680u;
    y ^= (y << 15) & 0xEFC60000u;
    y ^= y >> 18;
    return y;
}

// The classic linear congruential step; the high bits are the good ones.
static uint32_t rand15_state = 1;

void rand15_seed(uint32_t seed)
{
    rand15_state = seed;
}

int rand15_next(void)
{
    rand15_state = rand15_state * 1103515245u + 12345u;
    return (int)((rand15_state >> 16) & 0x7FFF);
}
