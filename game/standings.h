// Standings: the running order of the race, the number of laps a timed race runs, the
// end of the race, the final order with the cutting penalty, and "@results.txt".
#pragma once

#include "game/race_session.h"

#include <time.h>

struct bike_record;

struct standing_row {
    int slot;
    int entries_passed;
    int last_crossing_tick;
};
// Rebuilt on every update; row 0 leads.
extern standing_row running_order[rider_slot_count];
extern int running_order_rows;
// Built once when the race is over, penalties included; as many rows as the running order.
extern standing_row final_order[rider_slot_count];
// The Date the results file gives (tests set their own).
extern time_t (*results_clock)(void);

// More entries first, then the earlier last crossing, then the lower slot.
int compare_running_order(const standing_row *a, const standing_row *b);
// Keeps the order, settles a timed race's laps, ends the race and writes the results;
// nothing once the results are final.
void update_standings(void);
// The mean ticks the riders of the running order took from position from to position
// to (from -1: from the race start); 7680 when none measured it. bike is not used.
int average_section_ticks(const bike_record *bike, int from, int to);
// Ticks the bike gained over runs of skipped checkpoints, beyond the field's mean
// section time plus 128 ticks; 0 when it cut nothing.
int cutting_penalty(bike_record *bike);
// What the cutting penalty did to the rider of final-order row r: the laps taken away
// and the ticks added to its last crossing. 1 when its final tick is later than its real
// last crossing, 0 when it was not penalized or r is not a row.
int standings_penalty(int row, int *laps_taken, int *ticks_added);
// The best lap of a bike (laps 2 and on), 0 when none.
int bike_best_lap(bike_record *bike);

// Row r of the running order: 1 with its slot and entries passed, 0 past the end.
int standings_row(int row, int *slot, int *entries_passed);
// Empties the running order.
void standings_clear(void);
// Rebuilds the running order from every slot that holds a bike and sorts it with
// heap_sort: more entries passed first, then the earlier last crossing, then the lower
// slot. (Only this until the race's standings are built.)
void update_standings(void);
