// The points series pages' rules: the standings order, the gate picks that follow the
// previous event's result, and starting the shown series' next event as a local race.
// A field of more than 14 robots picks from the middle gate outwards, 10, 9, 11, ...,
// 0, 20, then 21 upwards to the 160th slot, so no pick falls outside the lineup.
#include "game/points_series.h"

#include "game/menus.h"
#include "game/race_session.h"
#include "game/settings.h"

#include <string.h>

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
