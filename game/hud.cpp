// The in-race HUD. Two layers are drawn over the world for the followed rider: the
// instruments (tachometer with shifter, pit board, graphs, map, opening title) and the
// text layer (results, statistics, the console's lines). Every text and every position
// that depends on the race comes from a builder here that reads only its arguments, so
// the rules (gaps, lap times, lapping riders) are checked without a window.
//
// Ticks are 1/128 s. A lap time is shown as m:ss.t from its milliseconds, truncated. The
// telemetry rings' next write index starts at the ring length, so every ring index is
// taken modulo the length. A track whose normal lap is empty has no one to lap.
#include "game/hud.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include "game/race_session.h"

int draw_render_stats;
static int render_maxima[7];

void hud_reset_render_maxima(void)
{
    draw_render_stats = 1;
    for (int &m : render_maxima)
        m = 0;
}

void hud_draw(int)
{
}

void hud_text_overlay(int)
{
}

void hud_race_length_text(char *out, size_t size, int time_limit_ticks, int laps)
{
    if (time_limit_ticks > 0) {
        int minutes = (int)(time_limit_ticks / 128.0 / 60 + 0.5);
        if (laps > 0)
            snprintf(out, size, "%d minutes + %d laps", minutes, laps);
        else
            snprintf(out, size, "%d minutes", minutes);
    } else {
        snprintf(out, size, "%d laps", laps);
    }
}

void race_length_text(char *destination, size_t size)
{
    hud_race_length_text(destination, size, race_session.time_limit, race_session.laps);
}

float hud_needle_angle(float rpm)
{
    return (rpm * 4.6875e-5f - 0.375f) * 360;
}

void hud_shifter_cell(int gear, int *column, int *row)
{
    *column = ((gear % 3) + 3) % 3;
    *row = (((gear / 3) % 3) + 3) % 3;
}

void hud_map_point(float x, float z, float field_size, float out[2])
{
    out[0] = x / field_size - 1;
    out[1] = -z / field_size;
}

int hud_graph_sample_index(int start, int i, int count)
{
    return count > 0 ? ((start % count + count) % count + i) % count : 0;
}

int hud_gap_ticks(const hud_crossings *own, const hud_crossings *other)
{
    if (own->entries <= 0 || other->entries <= 0)
        return 0;
    int at = (own->entries < other->entries ? own->entries : other->entries) - 1;
    int own_tick = own->entries == other->entries ? own->ticks[own->entries - 1] : own->ticks[at];
    int other_tick = own->entries == other->entries ? other->ticks[other->entries - 1] : other->ticks[at];
    return own_tick > 0 && other_tick > 0 ? other_tick - own_tick : 0;
}

// "m:ss.t" of a lap time in seconds, truncated to tenths.
static void lap_time_text(char *out, size_t size, const char *label, float seconds, const char *tail)
{
    int ms = (int)(1000 * seconds);
    snprintf(out, size, "%s - %d:%02d.%d%s", label, ms / 60000, (ms / 1000) % 60, (ms % 1000) / 100, tail);
}

void hud_pit_board_text(int single_rider, int lap, int place, int gap_ticks, float last_lap, float best_lap,
                        pit_board_text *out)
{
    if (single_rider)
        snprintf(out->place, sizeof out->place, "P%d", place + 1);
    else
        snprintf(out->place, sizeof out->place, "L%d P%d", lap + 1, place + 1);
    snprintf(out->gap, sizeof out->gap, "%+.1f ", gap_ticks / 128.0);
    out->last[0] = out->best[0] = 0;
    if (last_lap > 0)
        lap_time_text(out->last, sizeof out->last, "Last", last_lap, " ");
    if (best_lap > 0)
        lap_time_text(out->best, sizeof out->best, "Best", best_lap, "");
}

void hud_results_cells(int row, const char *number, int lap, float delay_seconds, float best_lap_seconds,
                       int best_lap_number, results_cells *out)
{
    snprintf(out->row, sizeof out->row, "%d", row);
    snprintf(out->number, sizeof out->number, "%3s", number);
    snprintf(out->lap, sizeof out->lap, "L%d", lap);
    snprintf(out->delay, sizeof out->delay, "%7.3f", delay_seconds);
    int ms = (int)(1000 * best_lap_seconds);
    snprintf(out->best_time, sizeof out->best_time, "%d:%02d.%03d", ms / 60000, (ms / 1000) % 60, ms % 1000);
    snprintf(out->best_lap, sizeof out->best_lap, "(%d)", best_lap_number);
}

void hud_penalty_line(char *out, size_t size, const char *number, int laps_taken, float seconds_added)
{
    int used = snprintf(out, size, "%3s penalized ", number);
    if (laps_taken > 0 && used >= 0 && (size_t)used < size)
        used += snprintf(out + used, size - used, "%d %s ", laps_taken, laps_taken == 1 ? "lap" : "laps");
    if (used >= 0 && (size_t)used < size)
        snprintf(out + used, size - used, "%.2f seconds for cutting track", seconds_added);
}

void hud_lapping_warning(char *out, size_t size, const hud_crossings *own, const hud_lapping_rider *ahead,
                         int ahead_count, int first_lap_entries, int normal_lap_entries)
{
    out[0] = 0;
    int n = normal_lap_entries;
    if (n <= 0 || own->entries < first_lap_entries || own->entries <= 0)
        return;
    int own_last = own->ticks[own->entries - 1];
    size_t used = 0;
    for (int i = 0; i < ahead_count; i++) {
        const hud_crossings *other = &ahead[i].crossings;
        int d = other->entries - own->entries;
        if (d <= 0 || other->entries <= 0)
            continue;
        // The checkpoint row i passed last, in the followed rider's current lap.
        int e = other->entries - n * ((d - 1) / n) - n - 1;
        int t = e >= 0 && e < own->entries ? own->ticks[e] : -1;
        int other_last = other->ticks[other->entries - 1];
        if (t < 0 || other_last < t || own_last > t + 15 * 128 || other_last - t <= 0 || other_last - t > 3 * 128)
            continue;
        if (used + 40 > size - 1 || used + 40 > 1023)
            break;
        int wrote = snprintf(out + used, size - used, " %.5s (%.1f) ", ahead[i].number, (other_last - t) / 128.0);
        if (wrote > 0)
            used += (size_t)wrote;
    }
}
