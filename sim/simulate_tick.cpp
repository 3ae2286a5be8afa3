// Least body until the world step is built: there are no bikes to step. The tick's
// state is here already, since the race start writes it.
#include "sim/simulate_tick.h"

int false_start_penalty;
float start_point[3];
int erosion_level;
float start_gate_fall[track_max_start_gates];
float start_gate_fall_speed[track_max_start_gates];
int time_trial_best_lap, time_trial_last_lap;

void simulate_tick(void)
{
}

void start_gates_raise(void)
{
    for (int g = 0; g < track_max_start_gates; g++) {
        start_gate_fall[g] = 1.0f;
        start_gate_fall_speed[g] = 0.0f;
    }
}
