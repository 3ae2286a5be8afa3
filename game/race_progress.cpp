// Race progress. Counting the line-splitting gates is the track timing's own arithmetic
// (the robots' line steps below the game need it too); the race asks it here. A bike's
// crossing list holds one tick per gate-sequence position it has reached, -1 where it
// skipped the entry; every lookup outside it reads -1 as well.
#include "game/race_progress.h"
#include "game/standings.h"
#include "sim/bike_record.h"
#include "sim/tick_links.h"
#include "world/timing_gates.h"

int count_timing_gates_to(int position)
{
    return timing_line_splits_before(position);
}

int bike_gate_tick(const bike_record *bike, int position)
{
    if (position < 0 || position >= bike->gate_ticks.count)
        return -1;
    return *(const int32_t *)growable_array_at(&bike->gate_ticks, position);
}

void bike_store_gate_tick(bike_record *bike, int position, int tick)
{
    if (position < 0)
        return;
    const int32_t skipped = -1;
    while (bike->gate_ticks.count <= position)
        if (!growable_array_append(&bike->gate_ticks, &skipped))
            return;
    *(int32_t *)growable_array_at(&bike->gate_ticks, position) = tick;
}

void race_progress_install(void)
{
    tick_services.bike_gate_tick = bike_gate_tick;
    tick_services.bike_store_gate_tick = bike_store_gate_tick;
    tick_services.update_standings = update_standings;
}
