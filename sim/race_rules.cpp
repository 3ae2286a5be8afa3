// The race's ticks as the scene's links give them, and the least race-end rule until
// the race front end installs its own.
#include "sim/race_rules.h"
#include "sim/bike_record.h"
#include "world/scene_render.h"

race_rules_record race_rules = {least_bike_check_race_end};

int race_current_tick(void) { return *scene_links.current_tick; }
int race_gate_drop_tick(void) { return *scene_links.gate_drop_tick; }

int least_bike_check_race_end(bike_record *bike)
{
    return bike->finished ? 1 : 0;
}
