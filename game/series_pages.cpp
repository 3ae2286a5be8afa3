// The points series pages' rules: the standings order, the gate picks that follow the
// previous event's result, and starting the shown series' next event as a local race.
// A field of more than 14 robots picks from the middle gate outwards, 10, 9, 11, ...,
// 0, 20, then 21 upwards to the 160th slot, so no pick falls outside the lineup.
#include "game/points_series.h"

#include "assets/text_draw.h"
#include "core/heap_sort.h"
#include "game/menu.h"
#include "game/race_session.h"
#include "game/settings.h"
#include "game/ui_widgets.h"

#include <GL/gl.h>
#include <stdio.h>
#include <string.h>

enum { menu_series_list = 4, menu_series = 5 };

int compare_series_rows(const void *a, const void *b)
{
    const series_row *x = (const series_row *)a, *y = (const series_row *)b;
    if (x->total != y->total)
        return y->total - x->total;
    return x->tie - y->tie;
}

int series_gate_pick(int rider_count, int k)
{
    if (rider_count <= 14)
        return 6 + 2 * k;
    if (k > 20)
        return k;
    // 10, 9, 11, 8, 12, ... alternating outwards from the middle gate.
    return k % 2 ? 10 - (k + 1) / 2 : 10 + k / 2;
}

int series_next_lineup(const points_series *series, int *lineup)
{
    if (series->completed >= series->event_count)
        return 0;
    int riders = series->rider_count;
    memset(lineup, 0, sizeof(int) * rider_slot_count);
    if (series->completed == 0) {
        for (int i = 0; i < riders; i++)
            lineup[i] = 1000 + series->rider_numbers[i];
        lineup[riders] = 1;
        return 1;
    }
    const series_event *previous = &series->events[series->completed - 1];
    int k = 0;
    for (int v = riders; v >= 0; v--) {
        for (int i = 0; i < riders; i++)
            if ((previous->moto_place[i] < riders ? previous->moto_place[i] : riders) == v)
                lineup[series_gate_pick(riders, k++)] = 1000 + series->rider_numbers[i];
        int player = previous->moto_place[riders];
        if ((player < riders ? player : riders) == v)
            lineup[series_gate_pick(riders, k++)] = 1;
    }
    return 1;
}

int series_start_next_event(void)
{
    if (series_shown < 0 || series_shown >= series_count)
        return 0;
    const points_series *series = &series_list[series_shown];
    int lineup[rider_slot_count];
    if (!series_next_lineup(series, lineup))
        return 0;
    const series_event *event = &series->events[series->completed];
    track_choice.current = event->track_index;
    leave_server();
    start_session(lineup, 0, record_demo_choice.current, (int)(event->minutes * 60.0 * 128), event->laps,
                  series->robot_class);
    return 1;
}

void series_enter_next_event(void)
{
    if (series_entered == series_shown)
        return;
    menu_page_id = menu_none;
    if (series_start_next_event()) {
        series_entered = series_shown;
        entered_round = series_list[series_shown].completed;
    }
}

// The cell of rider i for the round whose scoring event is e, m events long.
static void round_cell(const points_series *series, int e, int m, int i, char *out)
{
    const series_event *ev = &series->events[e];
    int done = e < series->completed, points = ev->round_points[ev->round_rank[i]];
    const series_event *first = &series->events[e - m + 1];
    if (m == 2 && done)
        snprintf(out, series_cell_size, "%d (%d-%d)", points, first->moto_place[i] + 1, ev->moto_place[i] + 1);
    else if (m == 2 && e - 1 < series->completed)
        snprintf(out, series_cell_size, "- (%d-)", first->moto_place[i] + 1);
    else if (m == 3 && done)
        snprintf(out, series_cell_size, "%d (%d-%d-%d)", points, first->moto_place[i] + 1,
                 series->events[e - 1].moto_place[i] + 1, ev->moto_place[i] + 1);
    else if (m != 2 && m != 3 && done)
        snprintf(out, series_cell_size, "%d (%d)", points, ev->round_rank[i] + 1);
    else
        snprintf(out, series_cell_size, "-");
}

void build_series_table(const points_series *series, int t, const char *player_number, series_table *table)
{
    int riders = series->rider_count + 1, c0 = series_table_rounds * t;
    series_row rows[series_rider_slots];
    for (int i = 0; i < riders; i++)
        rows[i] = series_row{i, 0, 0};
    int scoring_seen = 0, since = 0, e = 0;
    int column_event[series_table_rounds], column_length[series_table_rounds];
    for (; e < series->event_count && scoring_seen < c0 + series_table_rounds; e++) {
        const series_event *ev = &series->events[e];
        since++;
        if (ev->round_points[0] == 0)
            continue;
        if (scoring_seen >= c0) {
            column_event[scoring_seen - c0] = e;
            column_length[scoring_seen - c0] = since;
        }
        if (e < series->completed)
            for (int i = 0; i < riders; i++) {
                rows[i].total += ev->round_points[ev->round_rank[i]];
                rows[i].tie = ev->round_rank[i];
            }
        scoring_seen++;
        since = 0;
    }
    heap_sort(rows, riders, sizeof rows[0], compare_series_rows);
    table->first_round = c0;
    table->rounds = scoring_seen > c0 ? scoring_seen - c0 : 0;
    table->row_count = riders;
    table->last = e >= series->event_count;
    for (int k = 0; k < riders; k++) {
        series_table_row *row = &table->rows[k];
        int i = rows[k].rider;
        row->rider = i;
        row->total = rows[k].total;
        if (i == series->rider_count)
            snprintf(row->number, sizeof row->number, "%s", player_number);
        else
            snprintf(row->number, sizeof row->number, "%d", series->rider_numbers[i]);
        snprintf(row->total_text, sizeof row->total_text, "%d", row->total);
        for (int c = 0; c < table->rounds; c++)
            round_cell(series, column_event[c], column_length[c], i, row->cells[c]);
    }
}

static void draw_series_table(const points_series *series, const series_table *table)
{
    static const float player_rgba[4] = {0.75f, 0.75f, 1, 1};
    ui_fill_rect(0, 0, 0, 0.5f, 0, 0, 57, 1);
    draw_text_centred(1, 1, 1, 1, 0, 3, "No.");
    draw_text_centred(1, 1, 1, 1, 3, 6, "Total");
    for (int c = 0; c < table->rounds; c++) {
        char head[16];
        snprintf(head, sizeof head, "Rd %d", table->first_round + c + 1);
        float x = 6 + 6.0f * (float)c;
        draw_text_centred(1, 1, 1, 1, x, x + 6, head);
    }
    for (int k = 0; k < table->row_count; k++) {
        const series_table_row *row = &table->rows[k];
        glTranslatef(0, -1, 0);
        if (k % 2)
            ui_fill_rect(1, 1, 1, 0.25f, 0, 0, 57, 1);
        if (row->rider == series->rider_count)
            draw_text_centred(player_rgba[0], player_rgba[1], player_rgba[2], player_rgba[3], 0, 3, row->number);
        else
            draw_text_centred(1, 1, 1, 1, 0, 3, row->number);
        for (int c = 0; c < table->rounds; c++) {
            float x = 6 + 6.0f * (float)c;
            draw_text_centred(1, 1, 1, 1, x, x + 6, row->cells[c]);
        }
        draw_text_centred(1, 1, 1, 1, 3, 6, row->total_text);
    }
}

void draw_series_page(void)
{
    if (series_shown < 0 || series_shown >= series_count)
        return;
    const points_series *series = &series_list[series_shown];
    ui_begin_scaled(32);
    glTranslatef(0, -1.125f, 0);
    glTranslatef(2.333334f, -2 - 1.375f * 4, 0);
    ui_fill_rect(0, 0, 0, 0.5f, 0, 0, 38, 1);
    char heading[1024];
    if (series->completed < series->event_count)
        snprintf(heading, sizeof heading, "Next Event: %.900s", series->events[series->completed].name);
    else
        snprintf(heading, sizeof heading, "%.900s Final Standings", series->name);
    draw_text_centred(1, 1, 1, 1, 0, 38, heading);
    glScalef(2.0f / 3, 2.0f / 3, 1);
    glTranslatef(0, -1, 0);
    static series_table table;
    for (int t = 0;; t++) {
        build_series_table(series, t, number_entry.buffer, &table);
        draw_series_table(series, &table);
        if (table.last)
            break;
        glTranslatef(0, -1.5f, 0);
    }
    ui_end();
}

const char *series_row_names[series_list_rows];
int series_list_page;

static int list_pages(void)
{
    return series_count > 0 ? (series_count + series_list_rows - 1) / series_list_rows : 1;
}

void fill_series_rows(void)
{
    for (int row = 0; row < series_list_rows; row++) {
        int s = series_list_page * series_list_rows + row;
        series_row_names[row] = s < series_count ? series_list[s].name : NULL;
    }
}

static int list_item_available(int item)
{
    if (item == 1)
        return series_list_page > 0;
    if (item == series_list_items - 1)
        return series_list_page < list_pages() - 1;
    if (item >= 2 && item <= series_list_rows + 1)
        return series_row_names[item - 2] != NULL;
    return 1;
}

int series_list_move(int cursor, int direction)
{
    cursor += direction;
    for (int guard = 0; guard < 2 * series_list_items; guard++) {
        if (cursor <= 0) {
            cursor = 0;
            direction = 1;
        } else if (cursor >= series_list_items - 1) {
            cursor = series_list_items - 1;
            direction = -1;
        }
        if (list_item_available(cursor))
            break;
        cursor += direction;
    }
    return cursor < 0 ? 0 : cursor > series_list_items - 1 ? series_list_items - 1 : cursor;
}

void series_list_press(int item)
{
    if (item == 0) {
        menu_page_id = menu_main;
    } else if (item == 1 || item == series_list_items - 1) {
        int page = series_list_page + (item == 1 ? -1 : 1);
        if (page >= 0 && page < list_pages())
            series_list_page = page;
        fill_series_rows();
    } else if (item >= 2 && item <= series_list_rows + 1 && series_row_names[item - 2]) {
        series_shown = series_list_page * series_list_rows + item - 2;
        menu_page_id = menu_series;
        menu_cursor = 0;
    }
}

void series_page_press(int item)
{
    if (item == 0) {
        menu_page_id = menu_series_list;
    } else if (item == 1) {
        series_enter_next_event();
    } else if (item == 2) {
        menu_page_id = menu_none;
        series_start_next_event();
    } else if (item == 3 && series_shown >= 0 && series_shown < series_count) {
        series_list[series_shown].completed = 0;
    }
}
