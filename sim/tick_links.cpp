// The tick's links upward and their empty defaults.
//
// The defaults describe a machine with no race: tick 0, the gate dropped at 0, no rider
// in any slot, offline, no running order. The least race rules read the bike's own
// progress fields the way the race front end defines them: the gate position, the
// crossing ticks (-1 for a skipped or missing entry) and the lap count from the track's
// first-lap and normal-lap entry counts, 0 on a track without lap timing.
#include "sim/tick_links.h"
#include "sim/bike_record.h"
#include "world/timing_gates.h"
#include "world/track.h"

static int default_tick, default_drop_tick, default_single_rider, default_followed_slot, default_rows;
static bike_record *default_slots[tick_rider_slots];
static int default_kinds[tick_rider_slots];
static const int default_socket = -1, default_no_slot = tick_no_slot;
static const float default_off_course_bias = 10.0f;
static const uint32_t default_state_ticks[tick_rider_slots] = {};

static const tick_links_record default_links = {
    &default_tick,   &default_drop_tick, &default_single_rider, default_slots,
    default_kinds,   &default_followed_slot, &default_rows,     &default_socket,
    &default_no_slot, &default_no_slot,  &default_off_course_bias, default_state_ticks};
tick_links_record tick_links = default_links;

void tick_links_default(void)
{
    tick_links = default_links;
}

static int least_lap_number(bike_record *bike)
{
    int n0 = track_state.first_lap_count, n = track_state.normal_lap_count;
    if (!track_has_lap_timing() || n <= 0 || bike->gate_position < n0)
        return 0;
    return (bike->gate_position - n0) / n + 1;
}

static int least_gate_position(bike_record *bike)
{
    return bike->gate_position;
}

static int least_gate_tick(const bike_record *bike, int position)
{
    const int32_t *tick = (const int32_t *)growable_array_at(&bike->gate_ticks, position);
    return tick ? *tick : -1;
}

static void least_reset_gate_position(bike_record *bike, int position)
{
    if (bike->gate_position > position)
        bike->finished = 0;
    if (position < bike->gate_ticks.count)
        bike->gate_ticks.count = position < 0 ? 0 : position;
    bike->gate_position = position;
    bike->rider_down = 0;
}

static void least_store_gate_tick(bike_record *bike, int position, int tick)
{
    const int32_t skipped = -1;
    if (position < 0)
        return;
    while (bike->gate_ticks.count <= position)
        if (!growable_array_append(&bike->gate_ticks, &skipped))
            return;
    *(int32_t *)growable_array_at(&bike->gate_ticks, position) = tick;
}

static int least_race_end(bike_record *bike)
{
    return bike->finished ? 1 : 0;
}

static int never_too_slow(bike_record *bike, int position)
{
    return 0;
}

static void no_history(int slot, int tick)
{
}

static void nothing(void)
{
}

static void no_record_tick(int force)
{
}

static int no_demo(void)
{
    return 0;
}

static int no_rider(int index, demo_rider_info *out)
{
    return 0;
}

static void no_mapping(int index, int slot)
{
}

static const tick_services_record default_services = {
    no_history,     least_lap_number, least_gate_position, least_gate_tick, least_reset_gate_position,
    least_race_end, never_too_slow,   nothing,             no_record_tick,  nothing,
    nothing,        nothing,          nothing,             no_demo,         no_demo,
    no_rider,       no_mapping,       least_store_gate_tick};
tick_services_record tick_services = default_services;

void tick_services_default(void)
{
    tick_services = default_services;
}
