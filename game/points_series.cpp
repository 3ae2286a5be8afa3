// Points series. Every ".series" file of the game data is read once at start-up, after
// the track list, in file-list order: the name, the robot count R and class, R rider
// numbers, the event count E and E events (name, track folder, minutes and laps, 40
// moto points by place, 40 round points by round rank). Any unreadable token or value
// out of range drops the whole series with one log line naming the file and why.
//
// Each series keeps the 1-based moto places of its completed events in a standings file
// beside it, one line of R + 1 numbers per event (the player last). Reading stops at the
// first event without R + 1 readable places in 1..R + 1, so only whole lines count; the
// next recorded race rewrites the file whole, through a temporary file renamed over it.
//
// Round ranks are recomputed from the moto places after reading and after every
// recorded race: moto points add up until a scoring event (round points for rank 1 not
// zero) ranks the field on them, ties to the better place in that event, then the lower
// rider index. Places and ranks are 0-based and always within 0..R.
#include "game/points_series.h"

#include "assets/texture_manager.h"
#include "core/alloc.h"
#include "core/console.h"
#include "core/string_pool.h"
#include "core/vfile.h"
#include "game/race_progress.h"
#include "game/race_session.h"
#include "game/standings.h"
#include "game/track_list.h"
#include "platform/tova_log.h"
#include "sim/bike_control.h"

#include <ctype.h>
#include <stdio.h>
#include <string.h>

points_series *series_list;
int series_count;
int series_shown, series_entered = -1, entered_round = -1;

enum { token_size = 1024 };

// A text in double quotes (1..1023 characters) or a single word: 1, or 0 with why.
static int read_token(vfile *file, char *out, const char **why)
{
    int c = vfile_getc(file);
    while (c != -1 && isspace(c))
        c = vfile_getc(file);
    if (c == -1) {
        *why = "missing text";
        return 0;
    }
    int n = 0;
    if (c == '"') {
        while ((c = vfile_getc(file)) != '"') {
            if (c == -1) {
                *why = "unterminated quote";
                return 0;
            }
            if (n == token_size - 1) {
                *why = "text too long";
                return 0;
            }
            out[n++] = (char)c;
        }
        if (n == 0) {
            *why = "empty text";
            return 0;
        }
    } else {
        for (; c != -1 && !isspace(c); c = vfile_getc(file)) {
            if (n == token_size - 1) {
                *why = "word too long";
                return 0;
            }
            out[n++] = (char)c;
        }
    }
    out[n] = 0;
    return 1;
}

static int read_number(vfile *file, int *value, const char **why)
{
    if (vfile_scanf(file, "%d", value) == 1)
        return 1;
    *why = "missing number";
    return 0;
}

static int read_event(vfile *file, series_event *event, const char **why)
{
    char name[token_size], folder[token_size];
    if (!read_token(file, name, why) || !read_token(file, folder, why))
        return 0;
    event->name = intern_string(name);
    event->track_index = track_list_find(folder);
    if (event->track_index < 0) {
        *why = "unknown track folder";
        return 0;
    }
    if (!read_number(file, &event->minutes, why) || !read_number(file, &event->laps, why))
        return 0;
    if (event->minutes < 0 || event->laps < 0) {
        *why = "negative minutes or laps";
        return 0;
    }
    for (int i = 0; i < series_points_read; i++)
        if (!read_number(file, &event->moto_points[i], why))
            return 0;
    for (int i = 0; i < series_points_read; i++)
        if (!read_number(file, &event->round_points[i], why))
            return 0;
    if (debug_level >= 1)
        tova_log("  event %s (%s)\n", folder, name);
    return 1;
}

static int read_series_body(vfile *file, const char *name, points_series *series, const char **why)
{
    char text[token_size];
    if (!read_token(file, text, why))
        return 0;
    series->name = intern_string(text);
    if (debug_level >= 1)
        tova_log("series %s (%s)\n", name, text);
    if (vfile_scanf(file, "%d %1023s", &series->rider_count, text) != 2) {
        *why = "missing rider count or class";
        return 0;
    }
    if (series->rider_count < 0 || series->rider_count + 1 > series_rider_slots) {
        *why = "rider count out of range";
        return 0;
    }
    series->robot_class = !strcmp(text, "Novice") ? 0 : !strcmp(text, "Amateur") ? 1 : 2;
    for (int i = 0; i < series->rider_count; i++)
        if (!read_number(file, &series->rider_numbers[i], why))
            return 0;
    if (!read_number(file, &series->event_count, why))
        return 0;
    if (series->event_count < 0 || series->event_count > series_event_limit) {
        *why = "event count out of range";
        return 0;
    }
    series->events = (series_event *)tracked_calloc((size_t)series->event_count + 1, sizeof(series_event));
    if (!series->events) {
        *why = "out of memory";
        return 0;
    }
    for (int e = 0; e < series->event_count; e++)
        if (!read_event(file, &series->events[e], why))
            return 0;
    return 1;
}

static void free_series(points_series *series)
{
    tracked_free(series->events);
    tracked_free(series->standings_file);
    series->events = NULL;
    series->standings_file = NULL;
}

int read_series_file(const char *name, points_series *series)
{
    memset(series, 0, sizeof *series);
    char path[token_size + 16];
    snprintf(path, sizeof path, "@%s", name);
    vfile *file = vfile_open(path, "rb");
    if (!file) {
        console_printf("Series '%s' left out: can't open it\n", name);
        return 0;
    }
    const char *why = "";
    int ok = read_series_body(file, name, series, &why);
    vfile_close(file);
    if (!ok) {
        console_printf("Series '%s' left out: %s\n", name, why);
        free_series(series);
        return 0;
    }
    size_t size = strlen(path) + sizeof "_standings";
    series->standings_file = (char *)tracked_malloc(size);
    snprintf(series->standings_file, size, "%s_standings", path);
    return 1;
}

void read_series_standings(points_series *series)
{
    series->completed = 0;
    vfile *file = vfile_open(series->standings_file, "rb");
    if (!file)
        return;
    int riders = series->rider_count + 1;
    for (int e = 0; e < series->event_count; e++) {
        series_event *event = &series->events[e];
        int i = 0;
        for (; i < riders; i++) {
            int place;
            if (vfile_scanf(file, "%d", &place) != 1 || place < 1 || place > riders)
                break;
            event->moto_place[i] = place - 1;
        }
        if (i < riders)
            break;
        series->completed = e + 1;
    }
    vfile_close(file);
}

void compute_round_ranks(points_series *series)
{
    int riders = series->rider_count + 1;
    int totals[series_rider_slots] = {0};
    for (int e = 0; e < series->completed; e++) {
        series_event *event = &series->events[e];
        for (int i = 0; i < riders; i++)
            totals[i] += event->moto_points[event->moto_place[i]];
        if (event->round_points[0] == 0)
            continue;
        int ranked[series_rider_slots] = {0};
        for (int rank = 0; rank < riders; rank++) {
            int best = -1;
            for (int i = 0; i < riders; i++) {
                if (ranked[i])
                    continue;
                if (best < 0 || totals[i] > totals[best] ||
                    (totals[i] == totals[best] && event->moto_place[i] < event->moto_place[best]))
                    best = i;
            }
            ranked[best] = 1;
            event->round_rank[best] = rank;
        }
        memset(totals, 0, sizeof totals);
    }
}

int read_points_series(const char *const *files)
{
    free_points_series();
    int capacity = 0;
    for (const char *const *f = files; f && *f; f++)
        capacity++;
    series_list = (points_series *)xmalloc(((size_t)capacity + 1) * sizeof(points_series));
    for (const char *const *f = files; f && *f; f++) {
        size_t length = strlen(*f);
        if (length < 7 || strcmp(*f + length - 7, ".series") != 0)
            continue;
        points_series *series = &series_list[series_count];
        if (!read_series_file(*f, series))
            continue;
        read_series_standings(series);
        compute_round_ranks(series);
        series_count++;
    }
    series_shown = 0;
    series_entered = -1;
    entered_round = -1;
    series_list_page = 0;
    fill_series_rows();
    return series_count;
}

int write_series_standings(const points_series *series)
{
    const char *name = series->standings_file;
    char temporary[token_size + 32];
    snprintf(temporary, sizeof temporary, "%s.part", name);
    vfile *file = vfile_open(temporary, "wb");
    int ok = file != NULL;
    if (file) {
        for (int e = 0; e < series->completed; e++) {
            for (int i = 0; i <= series->rider_count; i++)
                vfile_printf(file, "%d ", series->events[e].moto_place[i] + 1);
            vfile_putc(file, '\n');
        }
        ok = vfile_end(file) == 0;
        tracked_free(file);
    }
    if (ok && vfile_rename(temporary, name))
        return 1;
    vfile_remove(temporary);
    console_printf("Can't write '%s'\n", name + 1);
    return 0;
}

// The player counts as finished only with no shortfall over skipped checkpoints.
static int player_placed(bike_record *bike, int final_results)
{
    if (final_results)
        return 1;
    return bike_check_race_end(bike) && cutting_penalty(bike) == 0;
}

void series_record_race(void)
{
    if (series_entered < 0 || series_entered >= series_count)
        return;
    points_series *series = &series_list[series_entered];
    if (series->completed != entered_round || series->completed >= series->event_count) {
        series_entered = entered_round = -1;
        return;
    }
    series_event *event = &series->events[series->completed];
    int riders = series->rider_count + 1, final_results = race_session.results_final;
    const standing_row *order = final_results ? final_order : running_order;
    int placed[series_rider_slots] = {0};
    for (int i = 0; i < riders; i++)
        event->moto_place[i] = series->rider_count;
    int k = 0;
    for (int r = 0; r < running_order_rows; r++) {
        int slot = order[r].slot;
        if (slot < 0 || slot >= rider_slot_count || !rider_slots[slot])
            continue;
        bike_record *bike = rider_slots[slot];
        if (rider_slot_kind[slot] == 0) {
            if (player_placed(bike, final_results))
                event->moto_place[series->rider_count] = k++;
            continue;
        }
        if (rider_slot_kind[slot] != 2)
            continue;
        // A robot row only, and each series rider once, so places stay within 0..R.
        const char *number = bike_number(bike);
        for (int i = 0; i < series->rider_count; i++) {
            char text[16];
            snprintf(text, sizeof text, "%d", series->rider_numbers[i]);
            if (!placed[i] && !strcmp(text, number)) {
                placed[i] = 1;
                event->moto_place[i] = k++;
                break;
            }
        }
    }
    series->completed++;
    compute_round_ranks(series);
    series_entered = entered_round = -1;
    write_series_standings(series);
}

void free_points_series(void)
{
    for (int s = 0; s < series_count; s++)
        free_series(&series_list[s]);
    tracked_free(series_list);
    series_list = NULL;
    series_count = 0;
    series_list_page = 0;
    fill_series_rows();
    series_shown = 0;
    series_entered = entered_round = -1;
}

const char *series_event_name(void)
{
    if (series_entered < 0 || series_entered >= series_count)
        return NULL;
    const points_series *series = &series_list[series_entered];
    int event = entered_round >= 0 ? entered_round : series->completed;
    return event >= 0 && event < series->event_count ? series->events[event].name : NULL;
}
