// The race's ticks as the scene's links give them, and the least race-end rule until
// the race front end installs its own.
#include "sim/race_rules.h"
#include "sim/bike_record.h"
#include "world/scene_render.h"

race_rules_record race_rules = {least_bike_check_race_end};

int race_current_tick(void) { return *scene_links.current_tick; }
int race_gate_drop_tick(void) { return *scene_links.gate_drop_tick; }
int race_ready_tick(void) { return *scene_links.ready_tick; }
int race_total_laps(void) { return *scene_links.total_laps; }
int race_order_row(int row, int *slot, int *entries_passed) { return scene_links.order_row(row, slot, entries_passed); }

int least_bike_check_race_end(bike_record *bike)
{
    return bike->finished ? 1 : 0;
}
