// The points series pages: the list of series twenty a page, and the shown series' page
// with its buttons and standings tables; their rules: the standings order, the gate picks
// that follow the previous event's result, and starting the next event as a local race.
// Both pages draw their widgets first and take keys after, as every menu page does.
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

// Ranks by total, highest first; equal totals go to the lower tie value, which build_series_table
// sets to the rider's rank in the last scored round it counted. Before any scoring event is
// complete each row is 0 and 0, so the order is whatever heap_sort leaves.
int compare_series_rows(const void *a, const void *b)
{
    const series_row *x = (const series_row *)a, *y = (const series_row *)b;
    if (x->total != y->total)
        return y->total - x->total;
    return x->tie - y->tie;
}

// Gate index, from 0, for the k-th pick. rider_count leaves out the player, so k runs from 0 to
// rider_count and the lineup needs one place more than there are robots.
int series_gate_pick(int rider_count, int k)
{
    // Small fields take every second gate from 6: picks 0, 1, 2 give 6, 8, 10, and 14 robots plus
    // the player end at 34.
    if (rider_count <= 14)
        return 6 + 2 * k;
    // The alternating picks use up gates 0 to 20 exactly (k = 19 gives 0, k = 20 gives 20), so
    // from 21 on the pick number is itself the next free gate.
    if (k > 20)
        return k;
    // 10, 9, 11, 8, 12, ... alternating outwards from the middle gate.
    return k % 2 ? 10 - (k + 1) / 2 : 10 + k / 2;
}

// Fills lineup, which must hold rider_slot_count ints, for the event at index completed. 0 means
// an empty gate, 1 the player and 1000 plus the number a robot. Returns 0 and leaves lineup
// untouched once the series is over.
int series_next_lineup(const points_series *series, int *lineup)
{
    if (series->completed >= series->event_count)
        return 0;
    int riders = series->rider_count;
    memset(lineup, 0, sizeof(int) * rider_slot_count);
    // With no earlier result the robots take gates 0 upwards in list order and the player the one
    // after them; series_gate_pick is not used here.
    if (series->completed == 0) {
        for (int i = 0; i < riders; i++)
            lineup[i] = 1000 + series->rider_numbers[i];
        lineup[riders] = 1;
        return 1;
    }
    const series_event *previous = &series->events[series->completed - 1];
    int k = 0;
    // Walks the place values from the largest down and hands out pick k as it meets them, so place
    // 0 picks last. With two robots placed 0 and 2 and the player 1, the second robot gets gate 6,
    // the player 8 and the first robot 10. Robots sharing a place keep their list order.
    for (int v = riders; v >= 0; v--) {
        // Places above riders are clamped to riders; otherwise v would never equal them and that
        // robot would be left out of the lineup.
        for (int i = 0; i < riders; i++)
            if ((previous->moto_place[i] < riders ? previous->moto_place[i] : riders) == v)
                lineup[series_gate_pick(riders, k++)] = 1000 + series->rider_numbers[i];
        // The player's result is stored behind the robots', at index riders. It is tested after
        // them, so in a tie the player picks later.
        int player = previous->moto_place[riders];
        if ((player < riders ? player : riders) == v)
            lineup[series_gate_pick(riders, k++)] = 1;
    }
    return 1;
}

// Shared by entering and practising. Returns 1 when a session was started, 0 when no valid series
// is shown or its events are used up; in that case the track choice and any server connection are
// left as they were.
int series_start_next_event(void)
{
    if (series_shown < 0 || series_shown >= series_count)
        return 0;
    const points_series *series = &series_list[series_shown];
    int lineup[rider_slot_count];
    if (!series_next_lineup(series, lineup))
        return 0;
    const series_event *event = &series->events[series->completed];
    // Overwrites the player's own Track choice with the event's track before the session starts.
    track_choice.current = event->track_index;
    leave_server();
    // Minutes become world steps at 128 a second, the rate that also follows from 88320 Hz at 690
    // frames a step. Ten minutes give 76800; the cast drops a fraction of a step.
    menu_start_session(lineup, 0, record_demo_choice.current, (int)(event->minutes * 60.0 * 128), event->laps,
                  series->robot_class);
    return 1;
}

// Starts the next event as one that counts. series_entered and entered_round are set only after a
// successful start and note which series and which event index the session belongs to. A series
// already entered is not started again, and the menu then stays open.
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
    // The rank picks the points, so riders with the same rank show the same points. The value is
    // printed only in the branches that require done.
    int done = e < series->completed, points = ev->round_points[ev->round_rank[i]];
    // A round of m events ends at e, so it began at e - m + 1: e = 5 and m = 2 give event 4.
    // Places are stored from 0 and printed from 1, so places 2 and 0 with 22 points show as "22
    // (3-1)". A two-event round with only its first run shows "- (3-)"; an unfinished round of
    // another length shows "-".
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

// Builds table t, which shows rounds c0 to c0 + series_table_rounds - 1. Counting starts again
// from event 0 each time, so totals run up to this table's last round and include the rounds of
// earlier tables. The player is the row whose rider equals rider_count.
void build_series_table(const points_series *series, int t, const char *player_number, series_table *table)
{
    int riders = series->rider_count + 1, c0 = series_table_rounds * t;
    series_row rows[series_rider_slots];
    for (int i = 0; i < riders; i++)
        rows[i] = series_row{i, 0, 0};
    int scoring_seen = 0, since = 0, e = 0;
    int column_event[series_table_rounds], column_length[series_table_rounds];
    // Stops right after the table's last column is filled; where e stops tells later whether more
    // tables follow.
    for (; e < series->event_count && scoring_seen < c0 + series_table_rounds; e++) {
        const series_event *ev = &series->events[e];
        since++;
        // An event whose first place earns nothing is not a round of its own. It stays counted in
        // since and becomes part of the next scoring event's column: if only events 1 and 3 score,
        // the columns are events 1 and 3, each two long.
        if (ev->round_points[0] == 0)
            continue;
        if (scoring_seen >= c0) {
            column_event[scoring_seen - c0] = e;
            column_length[scoring_seen - c0] = since;
        }
        // Events still to come get their column but add nothing to the totals.
        if (e < series->completed)
            for (int i = 0; i < riders; i++) {
                rows[i].total += ev->round_points[ev->round_rank[i]];
                // Overwritten, not summed, so the tie value left at the end is from the latest
                // completed round.
                rows[i].tie = ev->round_rank[i];
            }
        scoring_seen++;
        since = 0;
    }
    // Sorting moves the rows away from their rider index, so each row carries it in rider for the
    // lookups below.
    heap_sort(rows, riders, sizeof rows[0], compare_series_rows);
    table->first_round = c0;
    // Events without points after a full table leave e short of the end, so a further table is
    // built that may have no round columns; rounds is then 0.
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

// Draws the heading at the current origin and moves down one unit for each row. The matrix is not
// restored: the origin ends at the last row, and draw_series_page places the next table from
// there.
static void draw_series_table(const points_series *series, const series_table *table)
{
    static const float player_rgba[4] = {0.75f, 0.75f, 1, 1};
    // The table's texts are queued and drawn in few calls; each box flushes the texts
    // queued before it, so it lies over them as it would.
    text_batch_begin();
    // The bars are 57 units wide because the page draws the tables at two thirds scale, and 57 x
    // 2/3 is the 38 of its heading bar.
    ui_fill_rect(0, 0, 0, 0.5f, 0, 0, 57, 1);
    draw_text_centred(1, 1, 1, 1, 0, 3, "No.");
    draw_text_centred(1, 1, 1, 1, 3, 6, "Total");
    for (int c = 0; c < table->rounds; c++) {
        char head[16];
        snprintf(head, sizeof head, "Rd %d", table->first_round + c + 1);
        // Number and total take 3 units each, then each round takes 6: the third round column
        // spans 18 to 24.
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
    text_batch_end();
}

static button_widget list_rows[series_list_rows];
static button_widget back_to_list = {"Back to Points Series List", {0, 0, 0, 0}};
static button_widget enter_button = {"Enter Next Event", {0, 0, 0, 0}};
static button_widget practice_button = {"Practice Next Event", {0, 0, 0, 0}};
static button_widget reset_button = {"Reset Points", {0, 0, 0, 0}};
// Indexed by menu_cursor, and in the same order as the items of series_page_press; a button moved
// here must move there too.
static button_widget *const page_buttons[4] = {&back_to_list, &enter_button, &practice_button, &reset_button};

// In item order: 0 back, 1 previous page, 2 to 21 the rows, then next page, closed by NULL. The
// rows are written out one by one, so a change of series_list_rows needs a change here.
ui_rect *const series_list_hover[] = {
    &back_button.rect,     &prev_page_button.rect, &list_rows[0].rect,  &list_rows[1].rect,  &list_rows[2].rect,
    &list_rows[3].rect,    &list_rows[4].rect,     &list_rows[5].rect,  &list_rows[6].rect,  &list_rows[7].rect,
    &list_rows[8].rect,    &list_rows[9].rect,     &list_rows[10].rect, &list_rows[11].rect, &list_rows[12].rect,
    &list_rows[13].rect,   &list_rows[14].rect,    &list_rows[15].rect, &list_rows[16].rect, &list_rows[17].rect,
    &list_rows[18].rect,   &list_rows[19].rect,    &next_page_button.rect, NULL};
ui_rect *const series_page_hover[] = {&back_to_list.rect, &enter_button.rect, &practice_button.rect,
                                      &reset_button.rect, NULL};

// Draws nothing when series_shown is outside the list.
void draw_series_page(void)
{
    if (series_shown < 0 || series_shown >= series_count)
        return;
    const points_series *series = &series_list[series_shown];
    ui_point cursor, scale;
    menu_page_start(series->name, &back_to_list, &cursor, &scale);
    ui_translate(&cursor, &scale, 0, -1.375f);
    const ui_colour_pair *c = menu_cursor == 1 ? &ui_action_highlight_colours : &ui_action_colours;
    ui_button_coloured(&enter_button, menu_cursor == 1, &cursor, &scale, ui_button_width, 0, c->text, c->box);
    for (int item = 2; item < 4; item++) {
        ui_translate(&cursor, &scale, 0, -1.375f);
        ui_button(page_buttons[item], menu_cursor == item, &cursor, &scale, ui_button_width, 0);
    }
    ui_translate(&cursor, &scale, 2.333334f, -2);
    ui_fill_rect(0, 0, 0, 0.5f, 0, 0, 38, 1);
    char heading[1024];
    // completed equals event_count once the series is over, and events[completed] must not be read
    // then.
    if (series->completed < series->event_count)
        snprintf(heading, sizeof heading, "Next Event: %.900s", series->events[series->completed].name);
    else
        snprintf(heading, sizeof heading, "%.900s Final Standings", series->name);
    draw_text_centred(1, 1, 1, 1, 0, 38, heading);
    glScalef(2.0f / 3, 2.0f / 3, 1);
    glTranslatef(0, -1, 0);
    // Static and refilled for each table, so its contents hold only until the next build.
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

// The cursor is moved first because it then indexes page_buttons, which has entries 0 to 3 only.
void series_page_key(unsigned key)
{
    menu_navigate(key, 3);
    if (ui_button_pressed(page_buttons[menu_cursor], key))
        series_page_press(menu_cursor);
}

// Names of the rows on the current page, NULL for a row without a series. They point at the names
// in series_list, so fill_series_rows must run again whenever the page or the list changes.
const char *series_row_names[series_list_rows];
int series_list_page;

// Rounds up, so 41 series at twenty a page give 3 pages. An empty list still counts as one page,
// which keeps both page buttons unavailable.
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

// Steps the cursor to the next available item and turns round at the ends instead of wrapping.
// With three series on a single page, down from the third row runs to the end, finds no next page
// and comes back to the same row. The guard bounds the search to two lengths of the list.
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
        // A page outside the list is ignored, so the page number stays valid for fill_series_rows.
        if (page >= 0 && page < list_pages())
            series_list_page = page;
        fill_series_rows();
    } else if (item >= 2 && item <= series_list_rows + 1 && series_row_names[item - 2]) {
        // Rows start at item 2: on page 1, item 5 is series 20 + 3 = 23.
        series_shown = series_list_page * series_list_rows + item - 2;
        menu_page_id = menu_series_event;
        // The series page has four items, so a cursor left over from the list could point past its
        // buttons.
        menu_cursor = 0;
    }
}

void series_page_press(int item)
{
    if (item == 0) {
        menu_page_id = menu_points_series;
    } else if (item == 1) {
        series_enter_next_event();
    } else if (item == 2) {
        // Practice starts the same race but leaves series_entered and entered_round alone.
        menu_page_id = menu_none;
        series_start_next_event();
    } else if (item == 3 && series_shown >= 0 && series_shown < series_count) {
        // Only the count goes back to 0. Old results stay in the events, but the standings and the
        // lineup read no event at or beyond completed.
        series_list[series_shown].completed = 0;
    }
}

void draw_series_list_page(void)
{
    const float width = 41.99667f;
    ui_point cursor, scale;
    menu_page_start("Points Series", &back_button, &cursor, &scale);
    ui_translate(&cursor, &scale, 0.33f, -2);
    // The layout moves on whether or not a button is drawn, so the rows stay in place from page to
    // page. An absent button's rect is hidden because series_list_hover still lists it.
    if (list_item_available(1))
        ui_button(&prev_page_button, menu_cursor == 1, &cursor, &scale, width, 0);
    else
        ui_rect_hide(&prev_page_button.rect);
    ui_translate(&cursor, &scale, 0, -0.125f);
    for (int row = 0; row < series_list_rows; row++) {
        ui_translate(&cursor, &scale, 0, -1.25f);
        list_rows[row].label = series_row_names[row];
        if (list_rows[row].label)
            ui_button(&list_rows[row], menu_cursor == row + 2, &cursor, &scale, width, 0);
        else
            ui_rect_hide(&list_rows[row].rect);
    }
    ui_translate(&cursor, &scale, 0, -1.375f);
    if (list_item_available(series_list_items - 1))
        ui_button(&next_page_button, menu_cursor == series_list_items - 1, &cursor, &scale, width, 0);
    else
        ui_rect_hide(&next_page_button.rect);
    ui_end();
}

// Only up and down move the cursor; any key first steps it off an item that is not there.
void series_list_key(unsigned key)
{
    int up = ui_key_is(key, key_up);
    // Other keys pass the cursor less one with direction 1, so the first item tried is the present
    // one. It stays if available; otherwise, as after turning to the last page with the next
    // button, the search moves on from there.
    menu_cursor = series_list_move(ui_key_is(key, key_down) || up ? menu_cursor : menu_cursor - 1, up ? -1 : 1);
    const button_widget *button = menu_cursor == 0   ? &back_button
                                  : menu_cursor == 1 ? &prev_page_button
                                  : menu_cursor == series_list_items - 1 ? &next_page_button
                                                                         : &list_rows[menu_cursor - 2];
    if (ui_button_pressed(button, key))
        series_list_press(menu_cursor);
}
