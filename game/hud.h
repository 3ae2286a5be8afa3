// The in-race HUD: the instruments and the overlay texts of the followed rider. The
// texts and the geometry come from the builders below, which read nothing but their
// arguments; the drawing calls them with the race state.
#pragma once

#include <stddef.h>

// "--draw-render-stats": the renderer's counts on screen.
extern int draw_render_stats;

// Switches the render statistics on and forgets their maxima ("renderstats").
void hud_reset_render_maxima(void);

void hud_draw(int slot);
// The pit board of a slot with a bike (hud_draw calls it).
void pit_board_draw(int slot);
void hud_text_overlay(int slot);

// Drawing routines in the current modelview. Angles are radians clockwise from straight
// up; colours RGBA.
void draw_arc_band(float a0, float a1, float inner_radius, float outer_radius, const float inner_colour[4],
                   const float outer_colour[4]);
// The outline of the square -1..1 with a line through its middle.
void draw_graph_frame(void);
// count samples of a ring from start (oldest first) across x -1..1, y = clamped
// scale x value; with weights each sample's colour goes from colour a to colour b.
void draw_graph_line(const float *values, const float *weights, const float colour_a[4], const float colour_b[4],
                     int count, int start, float scale);

// "%d minutes + %d laps", "%d minutes" or "%d laps" for a time limit in ticks (0: none).
void hud_race_length_text(char *out, size_t size, int time_limit_ticks, int laps);
// The race length of the session being run.
void race_length_text(char *destination, size_t size);

// The needle's clockwise turn from straight up, in degrees: -135 at 0 rpm, 135 at 16000.
float hud_needle_angle(float rpm);
// The "!@shifter.png" cell of a gear index (0 = first).
void hud_shifter_cell(int gear, int *column, int *row);
// Where a world point lies on the map: the map square runs from (-1, -1) to (0, 0).
void hud_map_point(float x, float z, float field_size, float out[2]);
// The ring element drawn i-th of count from start (the next write index, which may
// equal count before the first sample).
int hud_graph_sample_index(int start, int i, int count);

// A rider's crossings as the pit board and the warnings compare them.
struct hud_crossings {
    const int *ticks;  // tick of each gate-sequence entry passed
    int entries;
};
// The gap in ticks to the compared rider (positive: ahead of it); 0 unless both ticks
// are positive.
int hud_gap_ticks(const hud_crossings *own, const hud_crossings *other);

// The pit board's lines.
struct pit_board_text {
    char place[32];  // "L%d P%d" or "P%d"
    char gap[32];    // "%+.1f "
    char last[48];   // "Last - m:ss.t " or empty
    char best[48];   // "Best - m:ss.t" or empty
};
// lap: the rider's lap number (race); place: its row (0 leads); lap times in seconds,
// 0 for none.
void hud_pit_board_text(int single_rider, int lap, int place, int gap_ticks, float last_lap, float best_lap,
                        pit_board_text *out);

// One results row's cells: row number, rider number, lap, delay, best lap and its lap.
struct results_cells {
    char row[16], number[16], lap[16], delay[24], best_time[32], best_lap[16];
};
void hud_results_cells(int row, const char *number, int lap, float delay_seconds, float best_lap_seconds,
                       int best_lap_number, results_cells *out);
// The frame rate the text layer shows for a frame time: 1 / time, truncated; 0 for none.
int hud_frames_per_second(double frame_seconds);
// "Ping - %dms (%dms offset)": the own lag and the server's tick estimate less the local
// race tick, both in milliseconds.
void hud_ping_text(char *out, size_t size, unsigned lag_ticks, int server_minus_local_ticks);
// "<number> penalized [<n> lap(s) ]<s> seconds for cutting track".
void hud_penalty_line(char *out, size_t size, const char *number, int laps_taken, float seconds_added);

// The riders ahead about to lap the followed one, each as " %.5s (%.1f) "; empty when
// none. N0 and N are the first and the normal lap's entries: with N = 0 no one laps.
struct hud_lapping_rider {
    const char *number;
    hud_crossings crossings;
};
void hud_lapping_warning(char *out, size_t size, const hud_crossings *own, const hud_lapping_rider *ahead,
                         int ahead_count, int first_lap_entries, int normal_lap_entries);
