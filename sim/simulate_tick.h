// One fixed step of the world: every rider, the race's progress, the demos, the ground.
// The race start sets the tick's state below.
#pragma once

#include "world/track.h"

extern int false_start_penalty;  // ticks the local rider is still held
extern float start_point[3];     // the local rider's frame position at the race start
extern int erosion_level;        // wheel erosion, 1024 = full; 0 or less: none
// Per start gate: fall fraction (1 up, 0 down) and fall speed (fraction per second).
extern float start_gate_fall[track_max_start_gates];
extern float start_gate_fall_speed[track_max_start_gates];
extern int time_trial_best_lap, time_trial_last_lap;  // ticks, 0: none

void simulate_tick(void);

// The race start's part: every start gate up and at rest.
void start_gates_raise(void);
