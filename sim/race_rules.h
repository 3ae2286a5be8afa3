// What the bike code reads of the race while the race front end sits above it: the
// current and gate-drop ticks (through the links the front end hands the scene) and
// whether a bike has finished. The front end installs its race-end rule at start-up;
// until then the least rule answers from the bike's finished flag.
#pragma once

#include "sim/race_hooks.h"

struct bike_record;

struct race_rules_record {
    // 1 when the bike has finished (a set flag stays).
    int (*bike_check_race_end)(bike_record *bike);
};
extern race_rules_record race_rules;


// The least race-end rule, also for a test that wants it back.
int least_bike_check_race_end(bike_record *bike);
