// What the simulation reads of the race and asks of it while the race sits above it:
// the race clock, the rider slots, the running order, a bike's crossing list and the
// standings update. The race hands them down at start-up (a test that runs the race
// progress does the same); until then there is no race: the clock reads 0, every slot is
// empty, the running order has no rows, and a missing service is skipped.
#pragma once

struct bike_record;

struct race_hooks_record {
    const int *current_tick, *ready_tick, *gate_drop_tick, *total_laps;
    bike_record *const *rider_slots;  // 160 entries
    const int *rider_slot_kind;       // 0 local player, 1 history-driven, 2 robot
    // Row r of the running order: 1 with its slot and gate entries passed, 0 past the end.
    int (*order_row)(int row, int *slot, int *entries_passed);
    // The tick the bike crossed gate-sequence position i at; -1 outside its list or
    // when it skipped that entry.
    int (*bike_gate_tick)(const bike_record *bike, int position);
    // Grows the crossing list to position + 1 entries (new ones -1) and stores the tick.
    void (*bike_store_gate_tick)(bike_record *bike, int position, int tick);
    // Rebuilds and sorts the running order.
    void (*update_standings)(void);
};
extern race_hooks_record race_hooks;

enum { race_rider_slots = 160 };

// The race as the hooks show it.
int race_current_tick(void);
int race_ready_tick(void);
int race_gate_drop_tick(void);
int race_total_laps(void);
// The bike in a slot, or null; the slot's kind (0 without a race).
bike_record *race_rider(int slot);
int race_rider_kind(int slot);
// Row r's slot and entries passed: 1, or 0 past the end.
int race_order_row(int row, int *slot, int *entries_passed);
// The crossing tick of position i, -1 without the service.
int race_bike_gate_tick(const bike_record *bike, int position);
