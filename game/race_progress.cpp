// Race progress. A race is the gate sequence: the first lap's N0 entries, then the
// normal lap's N entries repeated. A bike's position counts the entries it passed and
// its crossing list holds one tick per position, -1 where it skipped the entry; every
// lookup outside the list reads -1 as well. Lap 1 ends at position N0 - 1, lap k at
// (k - 1) N + N0 - 1. A track without lap timing (which includes an empty normal lap)
// has no laps at all: every lap query gives 0, so nothing here divides by N = 0.
//
// The activity rules read the running order (row 0 leads) and, online, the network
// client's state ticks: a rider whose states are more than a second from now, or who
// rode a section far slower than the riders ahead, is left out of drawing and sound.
#include "game/race_progress.h"
#include "game/standings.h"
#include "game/demo_files.h"
#include "game/state_history.h"
#include "net/net_client.h"
#include "sim/bike_record.h"
#include "game/race_session.h"
#include "sim/race_rules.h"
#include "sim/tick_links.h"
#include "world/scene_render.h"
#include "world/timing_gates.h"
#include "world/track.h"

// Turns the crossing ticks stored per bike into lap numbers, lap times, the end of the race and
// the decision to leave a rider out. bike_store_gate_tick fills a bike's list and
// bike_reset_gate_position cuts it back; the queries read it through bike_gate_tick against the
// lap lengths in track_state. The race end and slow section tests also compare a bike with others
// in the running order, so they depend on that order being current. race_progress_install passes
// the functions and the addresses of the shared state to other modules, and has to run before they
// use them.
float off_course_scale = 1.5f;

static int first_lap_entries(void) { return track_state.first_lap_count; }
static int normal_lap_entries(void) { return track_state.normal_lap_count; }

int bike_gate_position(bike_record *bike)
{
    return bike->gate_position;
}

int bike_gate_tick(const bike_record *bike, int position)
{
    if (position < 0 || position >= bike->gate_ticks.count)
        return -1;
    return *(const int32_t *)growable_array_at(&bike->gate_ticks, position);
}

// Pads the list with -1 up to the position, then overwrites that entry: with 2 ticks stored,
// position 4 appends three entries and sets the last. If an append fails the tick is dropped, and
// the position still reads -1.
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

void bike_reset_gate_position(bike_record *bike, int position)
{
    // Only a move backwards reopens a finished race for the bike.
    if (bike->gate_position > position)
        bike->finished = 0;
    // Position is a count, so cutting to 6 keeps entries 0 to 5. A position beyond the list leaves
    // it short, and the gap reads as skipped.
    if (position >= 0 && position < bike->gate_ticks.count)
        bike->gate_ticks.count = position;
    else if (position < 0)
        bike->gate_ticks.count = 0;
    bike->gate_position = position;
    bike->rider_down = 0;
}

int lap_number_of_entries(int entries)
{
    int N0 = first_lap_entries(), N = normal_lap_entries();
    if (!track_has_lap_timing() || entries < N0)
        return 0;
    // With N0 = 5 and N = 4, 5 to 8 entries give lap 1 and 9 give lap 2.
    return (entries - N0) / N + 1;
}

int bike_lap_number(bike_record *bike)
{
    return lap_number_of_entries(bike->gate_position);
}

int lap_end_position(int lap)
{
    return (lap - 1) * normal_lap_entries() + first_lap_entries() - 1;
}

// A negative lap asks for the latest completed one. The result is in seconds at 128 ticks each,
// and 0 when the lap is not completed or either of its ends has no tick.
float bike_lap_time(bike_record *bike, int lap)
{
    if (!track_has_lap_timing())
        return 0;
    int completed = bike_lap_number(bike);
    if (lap < 0)
        lap = completed;
    if (lap < 1 || lap > completed)
        return 0;
    // Lap 1 has no lap end before it, so it is timed from the gate drop.
    int start = lap == 1 ? race_session.gate_drop_tick : bike_gate_tick(bike, lap_end_position(lap - 1));
    int end = bike_gate_tick(bike, lap_end_position(lap));
    if (start == -1 || end == -1)
        return 0;
    return (float)(end - start) / 128.0f;
}

int count_timing_gates_to(int position)
{
    return timing_line_splits_before(position);
}

static bike_record *leader_bike(void)
{
    if (running_order_rows < 1)
        return NULL;
    int slot = running_order[0].slot;
    return slot >= 0 && slot < rider_slot_count ? rider_slots[slot] : NULL;
}

// A bike finishes at its first lap end at or after the tick when the leader completed the final
// lap, so a lapped rider need not ride the full distance. The answer is kept in bike->finished,
// and later calls return it without looking at the order again.
int bike_check_race_end(bike_record *bike)
{
    if (!track_has_lap_timing())
        return 0;
    if (bike->finished)
        return 1;
    int final_position = race_session.total_laps > 0 ? lap_end_position(race_session.total_laps) : 0;
    if (running_order_rows < 1 || running_order[0].entries_passed <= final_position)
        return 0;
    bike_record *leader = leader_bike();
    int leader_tick = leader ? bike_gate_tick(leader, final_position) : -1;
    // Raising a missing tick to 0 keeps a bike whose own lap end was skipped (-1) from passing the
    // comparison below.
    if (leader_tick == -1)
        leader_tick = 0;
    int N0 = first_lap_entries(), N = normal_lap_entries();
    // The last lap end the bike has passed: with N0 = 5, N = 4 and position 10 this is entry 8.
    // Before the first lap end, entry 0 stands in.
    int lap_start = bike->gate_position >= N0 ? N0 + N * ((bike->gate_position - N0) / N) - 1 : 0;
    if (bike_gate_tick(bike, lap_start) < leader_tick)
        return 0;
    bike->finished = 1;
    return 1;
}

// Section i runs from entry i - 1 to entry i. The bike's time over it is held against the first
// rider in running order who has ticks at both ends.
int section_too_slow(bike_record *bike, int i)
{
    int t0 = race_session.gate_drop_tick;
    // Skipped entries have no tick, so the start may come from up to three entries back, or else
    // from the gate drop.
    for (int p = i - 1; p >= i - 3 && p >= 0; p--)
        if (bike_gate_tick(bike, p) != -1) {
            t0 = bike_gate_tick(bike, p);
            break;
        }
    // A section still being ridden is measured up to now, so a stopped bike becomes too slow
    // without crossing anything.
    int t1 = race_session.current_tick;
    for (int p = i; p < bike->gate_position; p++)
        if (bike_gate_tick(bike, p) != -1) {
            t1 = bike_gate_tick(bike, p);
            break;
        }
    int reference = -1;
    for (int r = 0; r < running_order_rows && reference < 0; r++) {
        int slot = running_order[r].slot;
        bike_record *other = slot >= 0 && slot < rider_slot_count ? rider_slots[slot] : NULL;
        if (!other)
            continue;
        // A rider met before any reference is found who has not passed entry i ends the test in
        // the bike's favour.
        if (other->gate_position <= i)
            return 0;
        int a = bike_gate_tick(other, i - 1), b = bike_gate_tick(other, i);
        if (a != -1 && b != -1)
            reference = b - a;
    }
    if (reference < 0)
        return 0;
    const float s = 1.0f / 128.0f;
    // With a reference of 256 ticks (2 s), a scale of 1.5 and a bias of 5, the section is too slow
    // from 8 s on.
    return t0 * s + off_course_scale * (reference * s) + net_client.off_course_bias <= t1 * s;
}

// Finished, not yet past a checkpoint, or too slow over one of its last sections.
static int lost_in_race(bike_record *bike)
{
    if (bike_check_race_end(bike) || bike->gate_position <= 0)
        return 1;
    // At position 10 this tests sections 7 to 10, the last being the one now ridden; section 0 is
    // left out because it has no entry before it.
    int from = bike->gate_position - 3 > 1 ? bike->gate_position - 3 : 1;
    for (int p = from; p <= bike->gate_position; p++)
        if (section_too_slow(bike, p))
            return 1;
    return 0;
}

int race_rider_is_out(int slot)
{
    if (slot < 0 || slot >= rider_slot_count || !rider_slots[slot])
        return 1;
    int now = race_session.current_tick;
    int online = net_client.socket >= 0;
    if (online && net_client.grid_index == net_no_slot && rider_slot_kind[slot] == 0 && slot != followed_slot)
        return 1;
    // The remaining rules apply to kind 1 alone, the riders placed from the state history.
    if (rider_slot_kind[slot] != 1)
        return 0;
    int older, newer;
    if (!history_find_pair(slot, now, &older, &newer))
        return 1;
    if (now < history_entry_tick(slot, older) - 128 || now > history_entry_tick(slot, newer) + 128)
        return 1;
    int own = net_client.own_slot;
    if (own < 0 || own >= rider_slot_count || !rider_slots[own])
        return 0;
    if (slot != own && now - (int)net_client.newest_state_tick[slot] >= 128)
        return 1;
    // No one is judged on pace until the bias, in seconds, has passed since the gate drop.
    if (running_order_rows < 2 || (now - race_session.gate_drop_tick) / 128 < net_client.off_course_bias)
        return 0;
    // While the own bike is itself finished or lost, the others stay in.
    if (lost_in_race(rider_slots[own]))
        return 0;
    return lost_in_race(rider_slots[slot]);
}

void race_progress_install(void)
{
    rider_is_out = race_rider_is_out;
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
    race_rules.bike_check_race_end = bike_check_race_end;
    // The values are matched to the record's fields by position, so their order must follow its
    // declaration.
    tick_links = tick_links_record{&race_session.current_tick, &race_session.gate_drop_tick,
                                   &race_session.single_rider, rider_slots,
                                   rider_slot_kind,            &followed_slot,
                                   &running_order_rows,        &net_client.socket,
                                   &net_client.own_slot,       &net_client.grid_index,
                                   &net_client.off_course_bias, net_client.newest_state_tick};
    tick_services.bike_lap_number = bike_lap_number;
    tick_services.bike_gate_position = bike_gate_position;
    tick_services.bike_gate_tick = bike_gate_tick;
    tick_services.bike_reset_gate_position = bike_reset_gate_position;
    tick_services.bike_check_race_end = bike_check_race_end;
    tick_services.section_too_slow = section_too_slow;
    tick_services.bike_store_gate_tick = bike_store_gate_tick;
    net_services.bike_store_gate_tick = bike_store_gate_tick;
    tick_services.update_standings = update_standings;
    demo_services_install();
}
