// A rider's progress through the race's gate sequence: its position (entries passed),
// its crossing ticks, the lap numbers and lap times made of them, the end of its race,
// and the two activity rules (a section ridden too slowly, a rider out of the race).
#pragma once

struct bike_record;

// The activity rule's scale of the reference section time (the bias is the network
// client's off_course_bias).
extern float off_course_scale;

int bike_gate_position(bike_record *bike);
// The tick stored for position i; -1 when i < 0, past the list, or skipped.
int bike_gate_tick(const bike_record *bike, int position);
// Grows the list to i + 1 entries (new entries -1), then stores the tick at i; nothing
// for i < 0 or when the list cannot grow.
void bike_store_gate_tick(bike_record *bike, int position, int tick);
// Moves the bike back (or on) to position p: the list cut to p entries, the finish
// cleared when it moved back, the rider up.
void bike_reset_gate_position(bike_record *bike, int position);
// Completed laps: 0 below the first lap's end or on a track without lap timing.
int bike_lap_number(bike_record *bike);
// Lap k's time in seconds (k < 0: the last completed lap); 0 when a tick is missing.
float bike_lap_time(bike_record *bike, int lap);
// The position that ends lap k (k >= 1).
int lap_end_position(int lap);
// The lap number of a row's entries passed, as bike_lap_number counts it.
int lap_number_of_entries(int entries);
// The line-splitting entries among gate-sequence positions 0 .. p - 1.
int count_timing_gates_to(int position);
// 1 once the rider's race has ended (sets finished).
int bike_check_race_end(bike_record *bike);
// 1 when the rider took too long for the section that ends at position i.
int section_too_slow(bike_record *bike, int position);
// 1 when the slot's rider is neither drawn nor heard.
int race_rider_is_out(int slot);
// Hands the race down to the scene and the simulation at start-up: the race clock, the
// rider slots, the running order, the network client's state, the crossing list and
// the standings update.
void race_progress_install(void);
