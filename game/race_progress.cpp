// Race progress. Counting the line-splitting gates is the track timing's own arithmetic
// (the robots' line steps below the game need it too); the race asks it here. A bike's
// crossing list holds one tick per gate-sequence position it has reached, -1 where it
// skipped the entry; every lookup outside it reads -1 as well.
#include "game/race_progress.h"
#include "game/standings.h"
#include "sim/bike_record.h"
#include "game/race_session.h"
#include "net/net_client.h"
#include "sim/tick_links.h"
#include "world/scene_render.h"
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
    scene_links.current_tick = &race_session.current_tick;
    scene_links.ready_tick = &race_session.ready_tick;
    scene_links.gate_drop_tick = &race_session.gate_drop_tick;
    scene_links.time_limit = &race_session.time_limit;
    scene_links.laps = &race_session.laps;
    scene_links.half_time_lap = &race_session.half_time_lap;
    scene_links.total_laps = &race_session.total_laps;
    scene_links.rider_slots = rider_slots;
    scene_links.rider_slot_kind = rider_slot_kind;
    scene_links.order_row = standings_row;
    tick_links = tick_links_record{&race_session.current_tick, &race_session.gate_drop_tick,
                                   &race_session.single_rider, rider_slots,
                                   rider_slot_kind,            &followed_slot,
                                   &running_order_rows,        &net_client.socket,
                                   &net_client.own_slot,       &net_client.grid_index,
                                   &net_client.off_course_bias, net_client.newest_state_tick};
    tick_services.bike_gate_tick = bike_gate_tick;
    tick_services.bike_store_gate_tick = bike_store_gate_tick;
    tick_services.update_standings = update_standings;
}
