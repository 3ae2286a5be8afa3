// Which racing line may follow which in the next segment, the cheapest chains of lines
// over a stretch of segments, and the best chain round a lap per cost mode.
#pragma once

#include <stdint.h>

struct line_slot;

enum {
    line_cost_untested = 1000000,
    line_cost_impossible = 100000000,
    line_choice_none = 45,
};

// The centre in the x/z plane of the circle through three points, y from p1; points in
// line give a centre 1e6 ft out.
void circle_centre_xz(float out[3], const float p1[3], const float p2[3], const float p3[3]);
// flags[i * 45 + j]: 1 when line j of one segment may follow line i of the segment
// before it.
void line_transition_flags(uint8_t flags[45 * 45], const line_slot *from, const line_slot *to);
// The cost of one line in mode 0..3.
int line_cost(const line_slot *slot, int mode);
// Fills cost[k * 45 + j] for chains over count segments from first (indices wrap round
// the normal lap) and choice[(step - 1) * 2025 + k * 45 + j] for the count - 1 later
// steps.
void compute_line_transitions(uint8_t *choice, int *cost, int first, int count, int mode);
// Fills one row of best-lap line ids (one per segment, 0 none).
void find_best_lap_chain(int *row, int mode);
// Fills the three rows of the loaded track's best-lap table.
void analyze_lines(void);
