// The least race rules, answered from the track's timing tables and the bike record,
// until the race front end installs its own.
#include "sim/race_rules.h"
#include "sim/bike_record.h"
#include "world/scene_render.h"
#include "world/timing_gates.h"
#include "world/track.h"

race_rules_record race_rules = {least_count_timing_gates_to, least_bike_check_race_end};

int race_current_tick(void) { return *scene_links.current_tick; }
int race_gate_drop_tick(void) { return *scene_links.gate_drop_tick; }
int race_ready_tick(void) { return *scene_links.ready_tick; }
int race_total_laps(void) { return *scene_links.total_laps; }
int race_order_row(int row, int *slot, int *entries_passed) { return scene_links.order_row(row, slot, entries_passed); }

int least_count_timing_gates_to(int position)
{
    int count = 0;
    for (int p = 0; p < position; p++) {
        int entry = timing_gate_sequence_entry(p);
        if (entry < 0)
            return 0;
        if (entry < track_lap_entry_tag)
            count++;
    }
    return count;
}

int least_bike_check_race_end(bike_record *bike)
{
    return bike->finished ? 1 : 0;
}
