// Standings. The running order is made afresh from the bikes' gate positions and
// crossing ticks on every update; the keys never tie (the slot decides last), so there
// is one sorted order, whatever sorts it, and heap_sort's instability never shows.
//
// An update runs in this order: the running order; half time of a timed race; once the
// time is up, the laps the race runs (the lap during which time ran out, plus the race's
// laps, counted from the first rider to end a lap after the limit); whether every rider
// is done; and when they are, the final order once: each rider's cutting penalty (the
// field's mean time over a run of skipped checkpoints, plus a second, beyond what the
// rider took), whole laps off for each best lap's worth of penalty, the rest added to
// its time, sorted again. Then the results file is written and the standings freeze
// until the next session start. Without lap timing (an empty normal lap included) no
// lap is ever counted, so no loop here can divide by or step by N = 0.
//
// "@results.txt" is written to a temporary file and renamed into place, so a failed
// write keeps the previous results.
#include "game/standings.h"
#include "core/alloc.h"
#include "core/console.h"
#include "core/heap_sort.h"
#include "core/vfile.h"
#include "game/points_series.h"
#include "game/race_progress.h"
#include "game/state_history.h"
#include "net/net_client.h"
#include "sim/bike_record.h"
#include "world/timing_gates.h"
#include "world/track.h"

standing_row running_order[rider_slot_count];
int running_order_rows;
standing_row final_order[rider_slot_count];
// The final order's rows as they stood before the penalty, by slot.
static standing_row unpenalized[rider_slot_count];

static time_t calendar_now(void)
{
    return time(NULL);
}
time_t (*results_clock)(void) = calendar_now;

enum { laps_unknown = 1000000, no_measure_ticks = 7680 };

void standings_clear(void)
{
    running_order_rows = 0;
}

int standings_row(int row, int *slot, int *entries_passed)
{
    if (row < 0 || row >= running_order_rows || row >= rider_slot_count)
        return 0;
    *slot = running_order[row].slot;
    *entries_passed = running_order[row].entries_passed;
    return 1;
}

int compare_running_order(const standing_row *a, const standing_row *b)
{
    if (a->entries_passed != b->entries_passed)
        return b->entries_passed - a->entries_passed;
    if (a->last_crossing_tick != b->last_crossing_tick)
        return a->last_crossing_tick - b->last_crossing_tick;
    return a->slot - b->slot;
}

static int compare_rows(const void *a, const void *b)
{
    return compare_running_order((const standing_row *)a, (const standing_row *)b);
}

static bike_record *row_bike(const standing_row *row)
{
    return row->slot >= 0 && row->slot < rider_slot_count ? rider_slots[row->slot] : NULL;
}

static void fill_row(standing_row *row, int slot)
{
    const bike_record *bike = rider_slots[slot];
    row->slot = slot;
    row->entries_passed = bike->gate_position;
    row->last_crossing_tick = bike->gate_position == 0 ? 0 : bike_gate_tick(bike, bike->gate_position - 1);
}

// One row per slot holding a bike, in slot order, sorted with heap_sort.
static int build_order(standing_row *rows)
{
    int count = 0;
    for (int slot = 0; slot < rider_slot_count; slot++)
        if (rider_slots[slot])
            fill_row(&rows[count++], slot);
    heap_sort(rows, count, sizeof(standing_row), compare_rows);
    return count;
}

// The running order afresh, starting from the previous one's order and moving each row
// back into place. No two rows compare equal (the slot decides last), so this is the one
// order heap_sort gives, found in a few comparisons when few riders changed places, as
// when a pack crosses a checkpoint rider by rider.
static int rebuild_running_order(void)
{
    char listed[rider_slot_count] = {};
    int count = 0;
    for (int r = 0; r < running_order_rows; r++) {
        int slot = running_order[r].slot;
        if (slot >= 0 && slot < rider_slot_count && rider_slots[slot] && !listed[slot]) {
            listed[slot] = 1;
            fill_row(&running_order[count++], slot);
        }
    }
    for (int slot = 0; slot < rider_slot_count; slot++)
        if (rider_slots[slot] && !listed[slot])
            fill_row(&running_order[count++], slot);
    for (int i = 1; i < count; i++) {
        standing_row row = running_order[i];
        int j = i;
        for (; j > 0 && compare_running_order(&running_order[j - 1], &row) > 0; j--)
            running_order[j] = running_order[j - 1];
        running_order[j] = row;
    }
    return count;
}

static int own_rider_absent_online(void)
{
    return net_client.socket >= 0 && net_client.grid_index == net_no_slot;
}

// A timed race's laps: from the lap the leader finished last, each lap whose first
// finisher crossed before the limit adds one more.
static void settle_timed_laps(void)
{
    int limit = race_session.gate_drop_tick + race_session.time_limit;
    int k = lap_number_of_entries(running_order[0].entries_passed) - 1;
    if (k < 1)
        k = 1;
    if (k > race_session.total_laps)
        k = race_session.total_laps;
    for (;;) {
        int end = lap_end_position(k), earliest = 0;
        for (int r = 0; r < running_order_rows; r++) {
            bike_record *bike = row_bike(&running_order[r]);
            int t = bike ? bike_gate_tick(bike, end) : -1;
            if (t != -1 && (earliest == 0 || t < earliest))
                earliest = t;
        }
        if (earliest == 0)
            return;
        if (earliest >= limit) {
            if (k + race_session.laps < race_session.total_laps)
                race_session.total_laps = k + race_session.laps;
            return;
        }
        if (k + race_session.laps + 1 > race_session.total_laps)
            race_session.total_laps = k + race_session.laps + 1;
        k++;
    }
}

static int rider_done(const standing_row *row)
{
    bike_record *bike = row_bike(row);
    if (!bike)
        return 1;
    if (bike_check_race_end(bike))
        return 1;
    int now = race_session.current_tick, kind = rider_slot_kind[row->slot];
    if (net_client.socket < 0) {
        if (kind != 1)
            return 0;
        int older, newer;
        return !history_find_pair(row->slot, now, &older, &newer) || now > history_entry_tick(row->slot, newer) + 1280;
    }
    if (kind == 0 && net_client.grid_index == net_no_slot)
        return 1;
    if (row->slot == net_client.own_slot)
        return 0;
    return now - (int)net_client.newest_state_tick[row->slot] >= 128;
}

static int race_over(void)
{
    for (int r = 0; r < running_order_rows; r++)
        if (!rider_done(&running_order[r]))
            return 0;
    return 1;
}

int cutting_penalty(bike_record *bike)
{
    int penalty = 0, previous = 0, skipped = 0;
    for (int i = 0; i < bike->gate_position; i++) {
        int t = bike_gate_tick(bike, i);
        if (t == -1) {
            skipped++;
            continue;
        }
        if (skipped > 0) {
            int allowance = average_section_ticks(bike, i - skipped - 1, i) + 128;
            if (allowance > t - previous)
                penalty += allowance - (t - previous);
            skipped = 0;
        }
        previous = t;
    }
    return penalty;
}

int bike_best_lap(bike_record *bike)
{
    int laps = bike_lap_number(bike);
    if (laps < 2)
        return 0;
    int best = 2;
    for (int j = 3; j <= laps; j++) {
        float time = bike_lap_time(bike, j);
        if (bike_lap_time(bike, best) == 0 || (time != 0 && time < bike_lap_time(bike, best)))
            best = j;
    }
    return best;
}

static void apply_penalty(standing_row *row)
{
    bike_record *bike = row_bike(row);
    int penalty = cutting_penalty(bike), best = bike_best_lap(bike);
    if (best) {
        int length = bike_gate_tick(bike, lap_end_position(best)) - bike_gate_tick(bike, lap_end_position(best - 1));
        // A best lap without both crossings has no length and costs no lap.
        if (bike_lap_time(bike, best) > 0)
            while (penalty > length && row->entries_passed > track_state.first_lap_count) {
                penalty -= length;
                row->entries_passed -= track_state.normal_lap_count;
            }
    }
    row->last_crossing_tick += penalty;
}

int standings_penalty(int row, int *laps_taken, int *ticks_added)
{
    *laps_taken = *ticks_added = 0;
    if (!race_session.results_final || row < 0 || row >= running_order_rows)
        return 0;
    const standing_row *final_row = &final_order[row], *real = &unpenalized[final_row->slot];
    int n = track_state.normal_lap_count;
    *ticks_added = final_row->last_crossing_tick - real->last_crossing_tick;
    if (*ticks_added <= 0) {
        *ticks_added = 0;
        return 0;
    }
    *laps_taken = n > 0 ? (real->entries_passed - final_row->entries_passed) / n : 0;
    return 1;
}

static void print_time(vfile *file, int ms)
{
    vfile_printf(file, "%3d:%02d.%03d", ms / 1000 / 60, ms / 1000 % 60, ms % 1000);
}

// The lap that gate-sequence position p belongs to.
static int lap_of_position(int p)
{
    int N0 = track_state.first_lap_count;
    return p < N0 ? 1 : (p - N0) / track_state.normal_lap_count + 2;
}

static int write_result_lines(vfile *file)
{
    int gate_drop = race_session.gate_drop_tick;
    vfile_printf(file, "Time=%.2f|Laps=%d|Track=%s|Date=%ld\r\n", race_session.time_limit / 128.0, race_session.laps,
                 track_state.track_folder ? track_state.track_folder : "", (long)results_clock());
    vfile_printf(file, "%4s | %12s | %4s | %10s | %4s | %10s\r\n", "No.", "Bike", "Laps", "Total Time", "BLap",
                 "Best Time");
    for (int r = 0; r < running_order_rows; r++) {
        const standing_row *row = &final_order[r];
        bike_record *bike = row_bike(row);
        if (!bike || !bike_check_race_end(bike))
            continue;
        int best = bike_best_lap(bike);
        vfile_printf(file, "%4s | %12s | %4d | ", bike->number, bike->definition.model ? bike->definition.model : "",
                     lap_number_of_entries(row->entries_passed));
        print_time(file, (int)((float)(row->last_crossing_tick - gate_drop) / 128.0f * 1000.0f));
        vfile_printf(file, " | %4d | ", best);
        print_time(file, best ? (int)(bike_lap_time(bike, best) * 1000.0f) : 0);
        vfile_puts(file, "\r\n");
    }
    for (int r = 0; r < running_order_rows; r++) {
        bike_record *bike = row_bike(&final_order[r]);
        if (!bike || !bike_check_race_end(bike))
            continue;
        vfile_printf(file, "\r\n%d\r\n", bike->gate_position);
        for (int p = 0; p < bike->gate_position; p++) {
            int t = bike_gate_tick(bike, p);
            if (t == -1)
                vfile_printf(file, "%8d", -1);
            else
                vfile_printf(file, "%8.3f", (t - gate_drop) / 128.0);
            int ends = p == bike->gate_position - 1 || lap_of_position(p + 1) != lap_of_position(p);
            vfile_puts(file, ends ? "\r\n" : " ");
        }
    }
    return vfile_flush(file) == 0;
}

static void write_results_file(void)
{
    static const char final_name[] = "@results.txt", temporary[] = "@results.txt.part";
    vfile *file = vfile_open(temporary, "wb");
    int ok = file != NULL;
    if (file) {
        ok = write_result_lines(file);
        ok = vfile_end(file) == 0 && ok;
        tracked_free(file);
    }
    if (ok && vfile_rename(temporary, final_name))
        return;
    vfile_remove(temporary);
    console_print("Can't write 'results.txt'\n");
}

static void build_final_order(void)
{
    int rows = build_order(final_order);
    for (int r = 0; r < rows; r++) {
        unpenalized[final_order[r].slot] = final_order[r];
        apply_penalty(&final_order[r]);
    }
    heap_sort(final_order, rows, sizeof(standing_row), compare_rows);
    if (running_order_rows > 0) {
        bike_record *first = row_bike(&final_order[0]);
        if (first && bike_check_race_end(first))
            write_results_file();
    }
}

void update_standings(void)
{
    if (race_session.results_final)
        return;
    running_order_rows = rebuild_running_order();
    if (running_order_rows > 0 && race_session.half_time_lap == laps_unknown &&
        race_session.current_tick >= race_session.gate_drop_tick + race_session.time_limit / 2)
        race_session.half_time_lap = lap_number_of_entries(running_order[0].entries_passed) + 1;
    if (running_order_rows > 0 && race_session.time_limit != 0 &&
        race_session.current_tick >= race_session.gate_drop_tick + race_session.time_limit && track_has_lap_timing())
        settle_timed_laps();
    if (!race_over())
        return;
    build_final_order();
    race_session.results_final = 1;
    series_record_race();
}

// One rider's time from position from to position to, or -1 when it cannot be measured.
static int section_ticks(bike_record *bike, int from, int to)
{
    int a = from < 0 ? 0 : bike_gate_tick(bike, from), b = bike_gate_tick(bike, to);
    if (a < 0 || b < 0 || b - a < 0)
        return -1;
    for (int p = from + 1; p < to; p++)
        if (bike_gate_tick(bike, p) == -1)
            return -1;
    return b - a;
}

int average_section_ticks(const bike_record *, int from, int to)
{
    if (!track_has_lap_timing())
        return no_measure_ticks;
    int N0 = track_state.first_lap_count, N = track_state.normal_lap_count;
    long long sum = 0;
    int riders = 0;
    for (int r = 0; r < running_order_rows; r++) {
        const standing_row *row = &running_order[r];
        bike_record *bike = row_bike(row);
        if (!bike || (rider_slot_kind[row->slot] == 0 && own_rider_absent_online()))
            continue;
        if (from < N0) {
            int ticks = section_ticks(bike, from, to);
            if (ticks >= 0) {
                sum += ticks;
                riders++;
            }
            continue;
        }
        int f = N0 + (from - N0) % N, d = to - from, measured = 0;
        long long rider_sum = 0;
        for (; f + d < bike->gate_position; f += N) {
            int ticks = section_ticks(bike, f, f + d);
            if (ticks >= 0) {
                rider_sum += ticks;
                measured++;
            }
        }
        if (measured) {
            sum += rider_sum / measured;
            riders++;
        }
    }
    return riders ? (int)(sum / riders) : no_measure_ticks;
}
