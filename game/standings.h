// The running order: one row per rider in the race, rebuilt on every standings update
// and sorted by more gate entries passed, then the earlier last crossing, then the slot.
#pragma once

#include "game/race_session.h"

struct standing_row {
    int slot;
    int entries_passed;
    int last_crossing_tick;
};
extern standing_row running_order[rider_slot_count];
extern int running_order_rows;

// Row r of the running order: 1 with its slot and entries passed, 0 past the end.
int standings_row(int row, int *slot, int *entries_passed);
// Empties the running order.
void standings_clear(void);
// Rebuilds the running order from every slot that holds a bike and sorts it with
// heap_sort: more entries passed first, then the earlier last crossing, then the lower
// slot. (Only this until the race's standings are built.)
void update_standings(void);
