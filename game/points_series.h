// Points series: championships of events ridden in order against a fixed field of
// numbered robots, read from ".series" files at start-up with their standings files.
#pragma once

#include "game/ui_widgets.h"

enum {
    series_rider_slots = 160,  // robots plus the player, at most
    series_points_read = 40,   // moto and round points read per event
    series_event_limit = 1000,
};

struct series_event {
    const char *name;  // interned
    int track_index;   // into the track list
    int minutes;       // time limit, 0: none
    int laps;
    int moto_points[series_rider_slots];   // by 0-based place
    int round_points[series_rider_slots];  // by 0-based round rank; [0] != 0: a scoring event
    int moto_place[series_rider_slots];    // per rider, 0-based; rider R is the player
    int round_rank[series_rider_slots];    // per rider, on completed scoring events
};

struct points_series {
    const char *name;      // interned
    char *standings_file;  // "@" + the series file's name + "_standings"
    int event_count;
    series_event *events;
    int completed;    // events 0..completed-1 have places
    int robot_class;  // 0 Novice, 1 Amateur, 2 Expert
    int rider_count;  // R robots; the player is rider R
    int rider_numbers[series_rider_slots];
};

extern points_series *series_list;
extern int series_count;
extern int series_shown;    // the series on the series page
extern int series_entered;  // the series whose next event is ridden for points, -1 none
extern int entered_round;   // its completed count when entered, -1 none

// Reads every ".series" name of a null-terminated file list, their standings and round
// ranks, in list order, and resets the shown and entered series. The number read.
int read_points_series(const char *const *files);
// Reads one series file ("@" name) into series: 1, or 0 with a log line saying why.
int read_series_file(const char *name, points_series *series);
// Reads a series' standings file and sets its completed count.
void read_series_standings(points_series *series);
// Ranks the riders of every completed scoring event by their moto points in its round.
void compute_round_ranks(points_series *series);
// Rewrites a series' standings file whole: 1, or 0 with "Can't write" on the console and
// the old file kept.
int write_series_standings(const points_series *series);
// Records the race just left into the entered series; only the first call after an
// entered race does anything.
void series_record_race(void);
// Frees every series and empties the list.
void free_points_series(void);
// The name of the event the entered series is riding, or null outside one.
const char *series_event_name(void);

// The series pages' operations that need no drawing.
struct series_row {
    int rider;
    int total;
    int tie;
};
// Higher total first, then the lower tie key (the better rank in the latest round).
int compare_series_rows(const void *a, const void *b);
// The lineup slot the k-th pick takes in a field of rider_count robots.
int series_gate_pick(int rider_count, int k);
// Fills a 160-slot lineup for the shown series' next event: robots are 1000 + their
// number, the player 1. 0 when every event is completed.
int series_next_lineup(const points_series *series, int *lineup);
// Starts the shown series' next event: 1 when a race was started, 0 when none is left.
int series_start_next_event(void);
// "Enter Next Event": starts the next event for points unless it is already entered.
void series_enter_next_event(void);

// One standings table of the series page: up to 8 round columns from first_round, its
// rows sorted, each with the cell texts a player reads.
enum { series_table_rounds = 8, series_cell_size = 48 };
struct series_table_row {
    int rider;   // R: the player
    int total;   // round points over the rounds up to this table's last column
    char number[16];
    char total_text[16];
    char cells[series_table_rounds][series_cell_size];
};
struct series_table {
    int first_round;  // 0-based column of the first round
    int rounds;       // columns in this table
    int row_count;    // R + 1
    int last;         // 1: the walk reached the end of the events
    series_table_row rows[series_rider_slots];
};
// Builds table t (rounds 8t..8t+7) of a series; the player's number is player_number.
void build_series_table(const points_series *series, int t, const char *player_number, series_table *table);
// The series page (page 5) of the shown series: its title, buttons, heading and standings
// tables; its keys (items 0..3) and its hover list.
void draw_series_page(void);
void series_page_key(unsigned key);
extern ui_rect *const series_page_hover[];

// The Points Series list page: 20 rows of series names a page (null: an empty row).
enum { series_list_rows = 20, series_list_items = 23 };
extern const char *series_row_names[series_list_rows];
extern int series_list_page;
// Refills the rows from the shown list page.
void fill_series_rows(void);
// Moves the list page's cursor one item in direction (+1 down, -1 up), past Prev Page on
// the first page, empty rows and Next Page on the last page: the item it stops on.
int series_list_move(int cursor, int direction);
// Presses an item of the list page: 0 Back, 1 Prev Page, 2..21 a row, 22 Next Page.
void series_list_press(int item);
// Presses an item of the series page: 0 Back, 1 Enter, 2 Practice, 3 Reset Points.
void series_page_press(int item);
// The list page (page 4): drawing, keys (items 0..22) and its hover list.
void draw_series_list_page(void);
void series_list_key(unsigned key);
extern ui_rect *const series_list_hover[];
