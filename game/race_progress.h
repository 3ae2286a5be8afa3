// A rider's progress through the race's gate sequence: its crossing ticks and the
// counting of line-splitting gates.
#pragma once

struct bike_record;

// The line-splitting entries among gate-sequence positions 0 .. p - 1.
int count_timing_gates_to(int position);
// The tick stored for position i; -1 when i < 0, past the list, or skipped.
int bike_gate_tick(const bike_record *bike, int position);
// Grows the list to i + 1 entries (new entries -1), then stores the tick at i; nothing
// for i < 0 or when the list cannot grow.
void bike_store_gate_tick(bike_record *bike, int position, int tick);
// Hands the race down to the scene and the simulation at start-up: the race clock, the
// rider slots, the running order, the network client's state, the crossing list and
// the standings update.
void race_progress_install(void);
