// The race's hooks into the simulation; empty until the race hands them down.
#include "sim/race_hooks.h"

// Wraps a table of race pointers so that simulation code gets a neutral answer while an entry is
// null; static storage starts them all null.
race_hooks_record race_hooks;

static int read_or_zero(const int *value) { return value ? *value : 0; }

int race_current_tick(void) { return read_or_zero(race_hooks.current_tick); }
int race_ready_tick(void) { return read_or_zero(race_hooks.ready_tick); }
int race_gate_drop_tick(void) { return read_or_zero(race_hooks.gate_drop_tick); }
int race_total_laps(void) { return read_or_zero(race_hooks.total_laps); }

bike_record *race_rider(int slot)
{
    if (!race_hooks.rider_slots || slot < 0 || slot >= race_rider_slots)
        return 0;
    return race_hooks.rider_slots[slot];
}

int race_rider_kind(int slot)
{
    // Kind 0 also means local player, so only race_rider tells an empty slot apart.
    if (!race_hooks.rider_slot_kind || slot < 0 || slot >= race_rider_slots)
        return 0;
    return race_hooks.rider_slot_kind[slot];
}

int race_order_row(int row, int *slot, int *entries_passed)
{
    // Without the hook neither output is written, so check the result before reading them.
    return race_hooks.order_row ? race_hooks.order_row(row, slot, entries_passed) : 0;
}

int race_bike_gate_tick(const bike_record *bike, int position)
{
    // 0 could be a real tick, hence -1.
    return race_hooks.bike_gate_tick ? race_hooks.bike_gate_tick(bike, position) : -1;
}
