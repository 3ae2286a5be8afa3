// The robot riders' racing lines: per line segment of the track's lap structure up to
// 45 recorded lines with their timing statistics. Only the database's records and its
// making and freeing are here so far; the track's timing reader makes it and the track
// unloader frees it. Reading, recording and testing lines come with the robot riders.
#pragma once

#include <stdint.h>

enum { line_slots_per_segment = 45, line_slot_empty_ticks = 1000000 };

// One sample per 32 ticks of riding.
struct line_sample {
    float x, y, z;  // the frame body's position, ft
    float speed;    // ft/s, negated while neither wheel touches the ground
    float lean;     // radians
};

struct line_slot {
    line_sample *samples;  // owned by the slot; null when empty
    int32_t sample_count;  // 0: empty
    int32_t ticks_to_middle;
    int32_t segment_ticks;
    int32_t times_tested;
    int32_t best_tested_ticks_to_middle;
    int32_t best_tested_segment_ticks;
    int32_t sum_tested_ticks_to_middle;
    int32_t sum_tested_segment_ticks;
    int32_t failures;
    int32_t tick_last_picked;
    int32_t line_id;       // 0: none
};

// Makes the empty database of a track: segments x 45 empty slots (tick last picked 0)
// and the best-lap table of 3 x segments ids. Running out of memory is fatal.
void lines_database_create(int segments, line_slot **database, int **best_lap_chains);
// Frees the samples of every slot and both blocks.
void lines_database_free(line_slot *database, int segments, int *best_lap_chains);
// The empty state of one slot (its tick last picked is not touched).
void line_slot_make_empty(line_slot *slot);
