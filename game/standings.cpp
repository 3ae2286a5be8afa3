// The running order's storage, and its rebuilding from the bikes' gate positions and
// crossing ticks whenever a crossing is counted, sorted with heap_sort; the keys never
// tie (the slot decides last), so its instability never shows.
#include "game/standings.h"
#include "core/heap_sort.h"
#include "game/race_progress.h"
#include "sim/bike_record.h"

standing_row running_order[rider_slot_count];
int running_order_rows;

void standings_clear(void)
{
    running_order_rows = 0;
}

int standings_row(int row, int *slot, int *entries_passed)
{
    if (row < 0 || row >= running_order_rows || row >= rider_slot_count)
        return 0;
    *slot = running_order[row].slot;
    *entries_passed = running_order[row].entries_passed;
    return 1;
}

static int compare_rows(const void *a, const void *b)
{
    const standing_row *x = (const standing_row *)a, *y = (const standing_row *)b;
    if (x->entries_passed != y->entries_passed)
        return x->entries_passed < y->entries_passed ? 1 : -1;
    if (x->last_crossing_tick != y->last_crossing_tick)
        return x->last_crossing_tick > y->last_crossing_tick ? 1 : -1;
    return x->slot > y->slot ? 1 : x->slot < y->slot ? -1 : 0;
}

void update_standings(void)
{
    int rows = 0;
    for (int slot = 0; slot < rider_slot_count; slot++) {
        const bike_record *bike = rider_slots[slot];
        if (!bike)
            continue;
        standing_row *row = &running_order[rows++];
        row->slot = slot;
        row->entries_passed = bike->gate_position;
        row->last_crossing_tick = bike_gate_tick(bike, bike->gate_position - 1);
    }
    running_order_rows = rows;
    heap_sort(running_order, rows, sizeof(standing_row), compare_rows);
}
