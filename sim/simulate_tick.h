// One fixed step of the whole simulated world, 1/128 s: every rider slot, the ground,
// the start gates, the time-trial ghost and the suspension telemetry. The fixed-step
// loop calls simulate_tick once per step; the race start sets the tick's state below.
#pragma once

#include "world/track.h"

#include <ode/ode.h>

struct bike_record;
struct collision_shape;
typedef collision_shape shape_instance;

// The tick's state.
extern int false_start_penalty;  // ticks the local rider is still held
extern float start_point[3];     // the local rider's frame position at the race start
extern int erosion_level;        // wheel erosion, 1024 = full; 0 or less: none
// Per start gate: fall fraction (1 up, 0 down) and fall speed (fraction per second).
extern float start_gate_fall[track_max_start_gates];
extern float start_gate_fall_speed[track_max_start_gates];
extern int time_trial_best_lap, time_trial_last_lap;  // ticks, 0: none

enum { telemetry_samples = 1024 };
enum {
    telemetry_fork_travel,
    telemetry_fork_speed,
    telemetry_fork_damping,
    telemetry_shock_travel,
    telemetry_shock_speed,
    telemetry_shock_damping,
    telemetry_ring_count
};
extern int telemetry_on;
extern int telemetry_index;  // telemetry_samples until the first sample clears the rings
extern float telemetry_rings[telemetry_ring_count][telemetry_samples];

// The simulation's own stages as the tick calls them; they start as the simulation's
// functions, and a test may stand in for any of them (tick_stages_default puts them back).
struct tick_stages_record {
    void (*bike_prestep_contacts)(bike_record *bike);
    int (*bike_object_collision)(bike_record *bike, shape_instance *shape, dBodyID body, const float position[3],
                                 const float rotation[9]);
    int (*bike_bike_collision)(bike_record *a, bike_record *b, int online);
    void (*emit_bike_roost)(bike_record *bike, int simulated);
    void (*world_step)(void);
    void (*record_bike_ruts)(bike_record *bike);
    void (*erode_apply_queue)(const float *position, float amount, int32_t tick);
    void (*robot_drive)(bike_record *bike);
    void (*bike_activity_decay)(bike_record *bike);
    void (*bike_step)(bike_record *bike);
    void (*bike_progress_tick)(bike_record *bike);
    void (*roost_particles_step)(void);
};
extern tick_stages_record tick_stages;
void tick_stages_default(void);

void simulate_tick(void);

// The race start's part: every start gate up and at rest.
void start_gates_raise(void);

// heap_sort order of two bike_record pointers (pointed to): the faster frame first.
int compare_bike_speed(const void *a, const void *b);
// Travel (0 extended .. 1 compressed), speed and damping factor of the fork and the shock.
void fork_telemetry(bike_record *bike, float *travel, float *speed, float *damping);
void shock_telemetry(bike_record *bike, float *travel, float *speed, float *damping);

// 1 when a bounding sphere of a part of one bike (any shaped part or tyre, the thrown
// rider's too) meets one of the other's, so a pair that fails it cannot touch.
int bikes_may_touch(const bike_record *a, const bike_record *b);
