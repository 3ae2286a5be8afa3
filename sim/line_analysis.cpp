// Line analysis. A line of segment a leads into a line of segment b when b's line starts
// on the circle a's line ends on (fitted through its last three samples), runs along it
// and starts no more than 15 ft/s slower. Over such transitions a dynamic programme
// finds, for every first line k and every line j of the segment after the stretch, the
// cheapest chain from k to j; each step is 45 x 45 x 45 additions. Costs come from each
// line's tested times (modes 0-2) or from how little it has been tried (mode 3).
//
// Costs are added in 64 bits and held at 100000000, the impossible transition, so lines
// with hostile statistics from a file cannot wrap a chain's sum round to a small one.
// The best-lap table holds, per mode, the normal lap's cheapest closed chain and the
// first lap's cheapest chain into it, with only lines tested more than 4 times named.
#include "sim/line_analysis.h"
#include "assets/texture_manager.h"
#include "core/alloc.h"
#include "platform/tova_log.h"
#include "sim/racing_lines.h"
#include "world/timing_gates.h"
#include "world/track.h"

#include <math.h>
#include <string.h>

enum { slots = line_slots_per_segment, table_size = slots * slots };

static const double tick_seconds = 1.0 / 128;

void circle_centre_xz(float out[3], const float p1[3], const float p2[3], const float p3[3])
{
    double d1x = (double)p2[0] - p1[0], d1z = (double)p2[2] - p1[2];
    double h2x = ((double)p3[0] - p2[0]) / 2, h2z = ((double)p3[2] - p2[2]) / 2;
    double m1x = ((double)p1[0] + p2[0]) / 2, m1z = ((double)p1[2] + p2[2]) / 2;
    double m2x = p2[0] + h2x, m2z = p2[2] + h2z;
    double den = d1z * h2x - d1x * h2z;
    double s = fabs(den) < 1e-6 ? 1e6 : ((m2x * h2x + m2z * h2z) - (m1x * h2x + m1z * h2z)) / den;
    out[0] = (float)(m1x + s * d1z);
    out[1] = p1[1];
    out[2] = (float)(m1z - s * d1x);
}

static double horizontal_distance(const float c[3], const line_sample *p)
{
    return hypot((double)p->x - c[0], (double)p->z - c[2]);
}

void line_transition_flags(uint8_t flags[table_size], const line_slot *from, const line_slot *to)
{
    memset(flags, 0, table_size);
    for (int i = 0; i < slots; i++) {
        const line_slot *a = &from[i];
        int n = a->sample_count;
        if (n < 3)
            continue;
        float centre[3];
        circle_centre_xz(centre, &a->samples[n - 3].x, &a->samples[n - 2].x, &a->samples[n - 1].x);
        double r = horizontal_distance(centre, &a->samples[n - 1]);
        double end_speed = fabs(a->samples[n - 1].speed);
        double inner = r - 2.5 > 0 ? r - 2.5 : 0, outer = r + 2.5;
        for (int j = 0; j < slots; j++) {
            const line_slot *b = &to[j];
            if (b->sample_count < 2)
                continue;
            double d0 = horizontal_distance(centre, &b->samples[0]);
            double d1 = horizontal_distance(centre, &b->samples[1]);
            flags[i * slots + j] = fabs(b->samples[0].speed) + 15 >= end_speed && inner * inner <= d0 * d0 &&
                                   d0 * d0 <= outer * outer && fabs(d1 - d0) <= 2.0;
        }
    }
}

static double clamp01(double v)
{
    return v < 0 ? 0 : v > 1 ? 1 : v;
}

static int bit_length(int64_t v)
{
    int bits = 0;
    while (v > 0) {
        bits++;
        v >>= 1;
    }
    return bits;
}

int line_cost(const line_slot *slot, int mode)
{
    int64_t t = slot->times_tested, f = slot->failures;
    if (mode == 3) {
        if (t + f > 5 && f > 4 * t)
            return 100000;
        int64_t tries = t + 4 * f;
        return tries == 0 ? 0 : 1000 * (bit_length(tries) + 4);
    }
    if (t < (mode == 2 ? 1 : 5))
        return line_cost_untested;
    double average = (double)slot->sum_tested_ticks_to_middle / (double)t;
    double unreliable = (double)f / (double)(t + f);
    if (mode == 1)
        unreliable *= (double)1.1428572f;
    else if (mode == 2)
        unreliable *= 4;
    double cost = average + clamp01(unreliable) * line_penalty_ticks;
    return cost >= line_cost_impossible ? line_cost_impossible : (int)cost;
}

static int capped_sum(int a, int b)
{
    int64_t sum = (int64_t)a + b;
    return sum >= line_cost_impossible ? line_cost_impossible : (int)sum;
}

void compute_line_transitions(uint8_t *choice, int *cost, int first, int count, int mode)
{
    uint8_t flags[table_size];
    int line_costs[slots];
    int next[table_size];
    for (int s = first; s < first + count; s++) {
        const line_slot *a = lines_segment_slots(timing_line_segment(s));
        const line_slot *b = lines_segment_slots(timing_line_segment(s + 1));
        if (!a || !b)
            return;
        line_transition_flags(flags, a, b);
        for (int i = 0; i < slots; i++)
            line_costs[i] = line_cost(&a[i], mode);
        if (s == first) {
            for (int k = 0; k < slots; k++)
                for (int j = 0; j < slots; j++)
                    cost[k * slots + j] = flags[k * slots + j] ? line_costs[k] : line_cost_impossible;
            continue;
        }
        uint8_t *step_choice = choice + (size_t)(s - first - 1) * table_size;
        for (int k = 0; k < slots; k++)
            for (int j = 0; j < slots; j++) {
                int best = line_cost_impossible, best_i = line_choice_none;
                for (int i = 0; i < slots; i++) {
                    if (!flags[i * slots + j])
                        continue;
                    int c = capped_sum(cost[k * slots + i], line_costs[i]);
                    if (best_i == line_choice_none || c < best) {
                        best = c;
                        best_i = i;
                    }
                }
                next[k * slots + j] = best;
                step_choice[k * slots + j] = (uint8_t)best_i;
            }
        memcpy(cost, next, sizeof next);
    }
}

// The id of a line on a best-lap chain: only lines tested more than 4 times count.
static int chain_line_id(int segment, int line)
{
    const line_slot *slot = lines_segment_slots(segment);
    if (!slot || line < 0 || line >= slots || slot[line].times_tested <= 4)
        return 0;
    return slot[line].line_id;
}

// Walks a chain back from its end line through the choice table, naming the lines of
// segments first + count - 1 down to first + 1.
static void walk_chain_back(int *row, const uint8_t *choice, int first, int count, int start, int end)
{
    int j = end;
    for (int s = count - 1; s >= 1; s--) {
        if (j != line_choice_none)
            j = choice[(size_t)(s - 1) * table_size + start * slots + j];
        row[first + s] = j == line_choice_none ? 0 : chain_line_id(first + s, j);
    }
}

static int cheapest_index(const int *cost, int column)
{
    int best = 0;
    for (int k = 1; k < slots; k++) {
        int c = cost[k * slots + (column < 0 ? k : column)];
        if (c < cost[best * slots + (column < 0 ? best : column)])
            best = k;
    }
    return best;
}

void find_best_lap_chain(int *row, int mode)
{
    int f = track_state.first_lap_splits, n = track_state.normal_lap_splits;
    if (lines_segment_count() <= 0 || f <= 0 || n <= 0)
        return;
    int steps = f > n ? f : n;
    uint8_t *choice = (uint8_t *)xmalloc((size_t)steps * table_size);
    int cost[table_size];

    compute_line_transitions(choice, cost, f, n, mode);
    int closing = cheapest_index(cost, -1);
    int normal_cost = cost[closing * slots + closing];
    walk_chain_back(row, choice, f, n, closing, closing);
    row[f] = chain_line_id(f, closing);

    compute_line_transitions(choice, cost, 0, f, mode);
    int start = cheapest_index(cost, closing);
    int first_cost = cost[start * slots + closing];
    walk_chain_back(row, choice, 0, f, start, closing);
    row[0] = chain_line_id(0, start);

    if (debug_level != 0) {
        tova_log("First lap: %f\n", first_cost * tick_seconds);
        tova_log("Normal lap: %f\n", normal_cost * tick_seconds);
    }
    tracked_free(choice);
}

void analyze_lines(void)
{
    int segments = lines_segment_count();
    if (segments <= 0 || !track_state.best_lap_chains)
        return;
    for (int mode = 0; mode < 3; mode++)
        find_best_lap_chain(track_state.best_lap_chains + mode * segments, mode);
}
