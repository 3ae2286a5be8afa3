// The race services the simulation calls while the race sits above it: the crossing
// list of a bike and the standings. The race installs them at start-up (and a test that
// runs the race progress does the same); a hook left empty is skipped.
#pragma once

struct bike_record;

struct race_hooks_record {
    // The tick the bike crossed gate-sequence position i at; -1 outside its list or
    // when it skipped that entry.
    int (*bike_gate_tick)(const bike_record *bike, int position);
    // Grows the crossing list to position + 1 entries (new ones -1) and stores the tick.
    void (*bike_store_gate_tick)(bike_record *bike, int position, int tick);
    // Rebuilds and sorts the running order.
    void (*update_standings)(void);
};
extern race_hooks_record race_hooks;
