// The HUD's builders: the needle, the shifter cell, the race length, the pit board,
// the results cells, the penalty line, the lapping warning and the map point.
#include "game/hud.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

TEST(HudText, NeedleAndShifter)
{
    struct {
        float rpm, degrees;
    } needles[] = {{0, -135}, {8000, 0}, {16000, 135}};
    for (auto n : needles)
        EXPECT_NEAR(n.degrees, hud_needle_angle(n.rpm), 1e-3) << n.rpm;
    int cells[6][2] = {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}};
    for (int g = 0; g < 6; g++) {
        int column, row;
        hud_shifter_cell(g, &column, &row);
        EXPECT_EQ(cells[g][0], column) << g;
        EXPECT_EQ(cells[g][1], row) << g;
    }
}

TEST(HudText, RaceLength)
{
    struct {
        int ticks, laps;
        const char *text;
    } cases[] = {{2 * 60 * 128, 0, "2 minutes"}, {2 * 60 * 128, 3, "2 minutes + 3 laps"}, {0, 5, "5 laps"}};
    for (auto c : cases) {
        char text[64];
        hud_race_length_text(text, sizeof text, c.ticks, c.laps);
        EXPECT_STREQ(c.text, text);
    }
}

TEST(HudText, PitBoard)
{
    std::vector<int> leader = {100, 356, 612}, second = {100, 612, 868}, ahead = {100, 200, 300},
                     behind = {100, 200, 454};
    hud_crossings l{leader.data(), 3}, s{second.data(), 3}, a{ahead.data(), 3}, b{behind.data(), 3};
    hud_crossings late{second.data(), 2}, none{nullptr, 0};
    EXPECT_EQ(256, hud_gap_ticks(&l, &s));          // two seconds ahead of the second rider
    EXPECT_EQ(-154, hud_gap_ticks(&b, &a));         // 1.2 s behind the rider ahead
    EXPECT_EQ(256, hud_gap_ticks(&late, &l) * -1);  // unequal entries compare at the shorter count
    EXPECT_EQ(0, hud_gap_ticks(&l, &none));

    struct {
        int single, lap, place, gap;
        float last, best;
        const char *place_text, *gap_text, *last_text, *best_text;
    } cases[] = {
        {0, 2, 0, 256, 65.3f, 64.25f, "L3 P1", "+2.0 ", "Last - 1:05.3 ", "Best - 1:04.2"},
        {0, 1, 4, -154, 0, 0, "L2 P5", "-1.2 ", "", ""},
        {1, 0, 0, 0, 0, 0, "P1", "+0.0 ", "", ""},
        {1, 0, 0, 0, 65.3f, 0, "P1", "+0.0 ", "Last - 1:05.3 ", ""},
    };
    for (auto c : cases) {
        pit_board_text text;
        hud_pit_board_text(c.single, c.lap, c.place, c.gap, c.last, c.best, &text);
        EXPECT_STREQ(c.place_text, text.place);
        EXPECT_STREQ(c.gap_text, text.gap);
        EXPECT_STREQ(c.last_text, text.last);
        EXPECT_STREQ(c.best_text, text.best);
    }
}

TEST(HudText, ResultsAndPenalties)
{
    results_cells cells;
    hud_results_cells(3, "7", 5, 1.5f, 62.0625f, 4, &cells);
    EXPECT_STREQ("3", cells.row);
    EXPECT_STREQ("  7", cells.number);
    EXPECT_STREQ("L5", cells.lap);
    EXPECT_STREQ("  1.500", cells.delay);
    EXPECT_STREQ("1:02.062", cells.best_time);
    EXPECT_STREQ("(4)", cells.best_lap);

    struct {
        int laps;
        float seconds;
        const char *line;
    } cases[] = {{0, 9, " 12 penalized 9.00 seconds for cutting track"},
                 {1, 9, " 12 penalized 1 lap 9.00 seconds for cutting track"},
                 {2, 0.5f, " 12 penalized 2 laps 0.50 seconds for cutting track"}};
    for (auto c : cases) {
        char line[128];
        hud_penalty_line(line, sizeof line, "12", c.laps, c.seconds);
        EXPECT_STREQ(c.line, line);
    }
}

TEST(HudText, LappingWarning)
{
    // Laps of 3 entries after a first lap of 3. The leader, a lap up, passes 2 s after
    // the followed rider the checkpoint that rider passed last.
    std::vector<int> own = {1000, 2000, 3000, 4000, 5000}, leader = {500, 1000, 1500, 2000, 2500, 3000, 3500, 5256};
    hud_crossings o{own.data(), 5};
    hud_lapping_rider ahead[] = {{"17", {leader.data(), 8}}};
    char line[1024];
    hud_lapping_warning(line, sizeof line, &o, ahead, 1, 3, 3);
    EXPECT_STREQ(" 17 (2.0) ", line);
    // An empty normal lap: no one laps anyone.
    hud_lapping_warning(line, sizeof line, &o, ahead, 1, 3, 0);
    EXPECT_STREQ("", line);
    // Not yet through the first lap.
    hud_crossings short_own{own.data(), 2};
    hud_lapping_warning(line, sizeof line, &short_own, ahead, 1, 3, 3);
    EXPECT_STREQ("", line);
}

TEST(HudText, MapPointAndGraphIndex)
{
    float p[2];
    hud_map_point(0, 0, 1024, p);
    EXPECT_FLOAT_EQ(-1, p[0]);
    EXPECT_FLOAT_EQ(0, p[1]);
    hud_map_point(1024, 1024, 1024, p);
    EXPECT_FLOAT_EQ(0, p[0]);
    EXPECT_FLOAT_EQ(-1, p[1]);
    // Before the first sample the ring's write index equals its length.
    EXPECT_EQ(0, hud_graph_sample_index(1024, 0, 1024));
    EXPECT_EQ(1023, hud_graph_sample_index(1024, 1023, 1024));
    EXPECT_EQ(0, hud_graph_sample_index(1000, 24, 1024));
}

TEST(HudText, FramesPerSecondAndPing)
{
    struct {
        double seconds;
        int fps;
    } rates[] = {{0, 0}, {0.021, 47}, {0.02, 50}, {0.3, 3}, {2, 0}};
    for (auto r : rates)
        EXPECT_EQ(r.fps, hud_frames_per_second(r.seconds)) << r.seconds;
    struct {
        unsigned lag;
        int offset;
        const char *text;
    } pings[] = {{0, 0, "Ping - 0ms (0ms offset)"},
                 {13, 3, "Ping - 101ms (23ms offset)"},
                 {128, -64, "Ping - 1000ms (-500ms offset)"}};
    for (auto p : pings) {
        char text[64];
        hud_ping_text(text, sizeof text, p.lag, p.offset);
        EXPECT_STREQ(p.text, text);
    }
}
