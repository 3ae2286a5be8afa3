// Line analysis: the circle fit, which line may follow which, the line costs, the
// chains over segments and the best-lap table.
#include "lines_fixture.h"
#include "sim/line_analysis.h"

#include <math.h>
#include <stdint.h>

namespace {

class LineAnalysis : public LinesTrack {
protected:
    std::vector<uint8_t> choice = std::vector<uint8_t>(16 * 45 * 45);
    int cost[45 * 45];
    void tested(line_slot *s, int times, int average_middle)
    {
        s->times_tested = times;
        s->sum_tested_ticks_to_middle = times * average_middle;
        s->sum_tested_segment_ticks = times * average_middle * 2;
    }
    int *best_row(int mode) { return track_state.best_lap_chains + mode * lines_segment_count(); }
};

// Samples on the circle of radius r round (cx, cz), from angle a0 in steps of da.
std::vector<std::pair<float, float>> arc(float cx, float cz, float r, float a0, float da, int n)
{
    std::vector<std::pair<float, float>> points;
    for (int i = 0; i < n; i++)
        points.push_back({cx + r * cosf(a0 + da * i), cz + r * sinf(a0 + da * i)});
    return points;
}

TEST_F(LineAnalysis, CircleCentre)
{
    const float a[3] = {0, 7, 0}, b[3] = {1, 8, 0}, c[3] = {2, 9, 0};
    float out[3];
    circle_centre_xz(out, a, b, c);
    EXPECT_NEAR(1e6, hypot(out[0] - b[0], out[2] - b[2]), 1e3);
    EXPECT_EQ(7, out[1]);
    const float p[3] = {5, 0, 0}, q[3] = {0, 0, 5}, r[3] = {-5, 0, 0};
    circle_centre_xz(out, p, q, r);
    EXPECT_NEAR(0, out[0], 1e-5);
    EXPECT_NEAR(0, out[2], 1e-5);
}

TEST_F(LineAnalysis, TransitionFlags)
{
    static uint8_t flags[45 * 45];
    line_slot *from = slot(0, 0), *to = slot(1, 0);
    set_line(&from[0], arc(0, 0, 100, 0, 0.1f, 5));   // ends at angle 0.4 on radius 100
    set_line(&from[1], arc(0, 0, 100, 0, 0.1f, 2));   // too short to be followed
    set_line(&from[2], {{0, 0}, {0, 10}, {0, 20}});   // straight along +z at x = 0
    set_line(&to[0], arc(0, 0, 100, 0.5f, 0.1f, 2));  // the same circle on
    set_line(&to[1], arc(0, 0, 103, 0.5f, 0.1f, 2));  // 3 ft off it
    set_line(&to[2], arc(0, 0, 100, 0.5f, 0.1f, 2), 10);  // 20 ft/s slower
    set_line(&to[3], {{0, 30}, {0, 40}});                 // straight on from line 2
    set_line(&to[4], {{1, 30}, {4, 40}});                 // veers off
    line_transition_flags(flags, from, to);
    struct {
        int i, j, follows;
    } cases[] = {
        {0, 0, 1}, {0, 1, 0}, {0, 2, 0}, {1, 0, 0}, {2, 3, 1}, {2, 4, 0}, {0, 3, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.follows, flags[c.i * 45 + c.j]) << c.i << " -> " << c.j;
    // A 2-sample line may follow a longer one.
    set_line(&from[1], arc(0, 0, 100, 0, 0.1f, 5));
    line_transition_flags(flags, to, from);  // nothing in "to" has 3 samples
    for (int k = 0; k < 45 * 45; k++)
        ASSERT_EQ(0, flags[k]);
}

TEST_F(LineAnalysis, LineCosts)
{
    struct {
        int mode, times, failures, average;
        int cost;
    } cases[] = {
        {0, 4, 0, 500, line_cost_untested},
        {0, 5, 5, 500, 500 + 320},
        {1, 7, 7, 500, 500 + (int)(0.5 * (double)1.1428572f * 640)},
        {2, 1, 0, 500, 500},
        {2, 1, 1, 500, 500 + 640},  // held at one whole penalty
        {2, 0, 0, 500, line_cost_untested},
        {3, 0, 0, 0, 0},
        {3, 1, 0, 0, 5000},
        {3, 1, 5, 0, 100000},
        {3, 3, 1, 0, 1000 * (3 + 4)},  // 3 + 4 = 7: three bits
        {0, 5, 0, 2000000000 / 5, line_cost_impossible},
    };
    for (const auto &c : cases) {
        line_slot s;
        memset(&s, 0, sizeof s);
        s.times_tested = c.times;
        s.failures = c.failures;
        s.sum_tested_ticks_to_middle = c.times * c.average;
        EXPECT_EQ(c.cost, line_cost(&s, c.mode)) << c.mode << " " << c.times << " " << c.failures;
    }
}

// Three segments, each with one line straight along x: each follows the one before.
TEST_F(LineAnalysis, ChainCostsAddAndStayBelowTheCap)
{
    for (int g = 0; g < 3; g++)
        set_straight(slot(g, 0), 100.0f * g, 0, 100.0f * g + 80, 0, 9);
    tested(slot(0, 0), 5, 100);
    tested(slot(1, 0), 5, 200);
    compute_line_transitions(choice.data(), cost, 0, 2, 0);
    EXPECT_EQ(300, cost[0]);
    EXPECT_EQ(0, choice[0]);
    EXPECT_EQ(line_cost_impossible, cost[1]);
    EXPECT_EQ(line_choice_none, choice[1]);
    // Hostile averages: the sum holds at the cap instead of wrapping.
    tested(slot(0, 0), 5, 90000000);
    tested(slot(1, 0), 5, 90000000);
    compute_line_transitions(choice.data(), cost, 0, 2, 0);
    EXPECT_EQ(line_cost_impossible, cost[0]);
}

TEST_F(LineAnalysis, BestLapChainsNameWellTestedLines)
{
    // F = 1, N = 1: the normal lap's line must follow itself; it goes round a circle.
    use_laps("0", "1");
    set_line(slot(0, 0), arc(0, 0, 100, 0, 0.1f, 20));
    set_line(slot(1, 0), arc(0, 0, 100, 2.1f, 0.1f, 60));  // nearly a whole turn
    set_line(slot(1, 1), {{0, 0}, {0, 10}, {20, 0}, {30, 5}, {40, 15}});  // cannot follow itself
    tested(slot(0, 0), 5, 100);
    tested(slot(1, 0), 5, 100);
    tested(slot(1, 1), 50, 1);
    static uint8_t flags[45 * 45];
    line_transition_flags(flags, slot(1, 0), slot(1, 0));
    ASSERT_EQ(1, flags[0]);
    ASSERT_EQ(0, flags[1 * 45 + 1]);
    analyze_lines();
    for (int mode = 0; mode < 3; mode++) {
        SCOPED_TRACE(mode);
        EXPECT_EQ(slot(0, 0)->line_id, best_row(mode)[0]);
        EXPECT_EQ(slot(1, 0)->line_id, best_row(mode)[1]);
    }
    // Tested 4 times or fewer: never on the table, whatever it costs.
    slot(0, 0)->times_tested = 4;
    slot(1, 0)->times_tested = 4;
    find_best_lap_chain(best_row(2), 2);
    EXPECT_EQ(0, best_row(2)[0]);
    EXPECT_EQ(0, best_row(2)[1]);
}

TEST_F(LineAnalysis, BestLapChainWalksTheNormalLap)
{
    // F = 1, N = 3 round a circle in quarters; two lines per normal segment, the second
    // slower. Segment 3 leads back into segment 1.
    use_laps("0", "0 1 2");
    const float quarter = (float)M_PI / 2;
    set_line(slot(0, 0), arc(0, 0, 100, -quarter, 0.1f, 16));
    for (int g = 1; g <= 3; g++)
        for (int k = 0; k < 2; k++) {
            float start = (g - 1) * 2 * (float)M_PI / 3;
            set_line(slot(g, k), arc(0, 0, 100, start, 0.1f, 21));
            tested(slot(g, k), 6, k == 0 ? 100 : 400);
        }
    tested(slot(0, 0), 6, 100);
    find_best_lap_chain(best_row(0), 0);
    for (int g = 0; g <= 3; g++)
        EXPECT_EQ(slot(g, 0)->line_id, best_row(0)[g]) << g;
}

}  // namespace
