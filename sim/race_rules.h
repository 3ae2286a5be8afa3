// What the bike code reads of the race while the race front end sits above it: the
// current and gate-drop ticks (through the links the front end hands the scene) and
// whether a bike has finished. The front end installs its race-end rule at start-up;
// until then the least rule answers from the bike's finished flag.
#pragma once

struct bike_record;

struct race_rules_record {
    // 1 when the bike has finished (a set flag stays).
    int (*bike_check_race_end)(bike_record *bike);
};
extern race_rules_record race_rules;

int race_current_tick(void);
int race_gate_drop_tick(void);
int race_ready_tick(void);
int race_total_laps(void);
// Row r of the running order: 1 with its slot and gate entries passed, 0 past the end.
int race_order_row(int row, int *slot, int *entries_passed);

// The least race-end rule, also for a test that wants it back.
int least_bike_check_race_end(bike_record *bike);
