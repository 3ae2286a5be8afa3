// The racing-lines file: the round trip, the statistics bounds, hostile files, and the
// database's pruning and eviction rules.
#include "lines_fixture.h"

#include <limits.h>
#include <math.h>

namespace {

// Hand-written files go into the data folder through read_text, while files written by the code
// under test land in the per-user folder, at user_file().
class RacingLines : public LinesTrack {
protected:
    std::string user_file() { return user_root + "tt/lines_expert"; }
    // Reads a hand-written Expert file of the data folder.
    void read_text(const std::string &text)
    {
        // The database and the console are emptied after the file is placed and before it is read,
        // so slots and messages of an earlier case cannot be counted in this one.
        put("tt/lines_expert", text);
        reset_lines_database();
        console_clear();
        read_racing_lines(2);
    }
    int used(int segment)
    {
        int n = 0;
        // A sample count of 0 marks a free slot.
        for (int k = 0; k < line_slots_per_segment; k++)
            n += slot(segment, k)->sample_count > 0;
        return n;
    }
};

// One slot of n samples as the file writes it, then the statistics given.
std::string slot_text(int n, const char *statistics = "100 200 0 1000000 1000000 0 0 0",
                      const char *sample = "[1.5 2 3] 20 0.1")
{
    // Of the statistics, the third is the times tested, the sixth and seventh the summed ticks and
    // the last the failures; the defaults describe an untested line.
    std::string text = std::to_string(n) + " " + statistics + "\n";
    for (int i = 0; i < n; i++)
        text += std::string(sample) + "\n";
    return text;
}

TEST_F(RacingLines, RoundTripPacksSlotsAndKeepsAirborneSpeeds)
{
    // The used slots have gaps between them and hold 3, 4 and 2 samples, so after reading the
    // counts tell which line went where.
    set_straight(slot(0, 3), 0, 0, 10, 0, 3, -12.5f);  // airborne: negative speed
    set_straight(slot(0, 7), 0, 2, 10, 2, 4);
    set_straight(slot(2, 44), 5, 5, 9, 1, 2, 41.25f);
    slot(0, 7)->times_tested = 3;
    slot(0, 7)->sum_tested_segment_ticks = 3000;
    line_learning = 1;
    ASSERT_EQ(1, write_racing_lines("lines_expert"));
    std::string first = read_bytes(user_file());
    // Three segments, two used slots in segment 0, three samples in the first: free slots are not
    // written.
    EXPECT_EQ(0u, first.find("ct03 3\n2\n3 "));

    // A track load starts the ids again; reading packs the used slots from slot 0.
    use_laps("0 1", "2");
    read_racing_lines(2);
    ASSERT_EQ(3, slot(0, 0)->sample_count);
    EXPECT_FLOAT_EQ(-12.5f, slot(0, 0)->samples[1].speed);
    EXPECT_EQ(4, slot(0, 1)->sample_count);
    EXPECT_EQ(1000, slot(0, 1)->sum_tested_segment_ticks / slot(0, 1)->times_tested);
    EXPECT_EQ(0, slot(0, 2)->sample_count);
    EXPECT_EQ(2, slot(2, 0)->sample_count);
    EXPECT_EQ(1, slot(0, 0)->line_id);
    EXPECT_EQ(2, slot(0, 1)->line_id);
    EXPECT_EQ(3, slot(2, 0)->line_id);

    ASSERT_EQ(1, write_racing_lines("lines_expert"));
    // The lines now sit in other slots, yet the bytes are the same, so the file does not depend on
    // slot numbers. Positions and speeds need enough digits to come back unchanged.
    EXPECT_EQ(first, read_bytes(user_file()));
    EXPECT_FALSE(file_exists(user_file() + ".new"));
}

TEST_F(RacingLines, WritesNothingWhileNotLearning)
{
    set_straight(slot(0, 0), 0, 0, 10, 0);
    // Not learning counts as success, though no file is made.
    EXPECT_EQ(1, write_racing_lines("lines_expert"));
    EXPECT_FALSE(file_exists(user_file()));
}

TEST_F(RacingLines, FailedWriteKeepsTheOldFile)
{
    line_learning = 1;
    make_folders((user_root + "tt").c_str());
    write_bytes(user_file(), "ct03 3\n0\n0\n0\n");
    make_folders((user_file() + ".new").c_str());  // the temporary file cannot be made
    set_straight(slot(0, 0), 0, 0, 10, 0);
    EXPECT_EQ(0, write_racing_lines("lines_expert"));
    EXPECT_TRUE(console_has("Can't open 'lines_expert'"));
    EXPECT_EQ("ct03 3\n0\n0\n0\n", read_bytes(user_file()));
}

TEST_F(RacingLines, PerUserCopyIsReadFirst)
{
    put("tt/lines_expert", "ct03 3\n1\n" + slot_text(2) + "0\n0\n");
    make_folders((user_root + "tt").c_str());
    write_bytes(user_file(), "ct03 3\n1\n" + slot_text(5) + "0\n0\n");
    read_racing_lines(2);
    EXPECT_EQ(5, slot(0, 0)->sample_count);
}

TEST_F(RacingLines, SlotsBeyondFortyFiveAreReadPast)
{
    std::string text = "ct03 3\n46\n";
    // Line k has k + 1 samples, so a count names its line. The 46th gets no slot, but its samples
    // must still be consumed, or segment 1's slot count would be read from among them.
    for (int k = 0; k < 46; k++)
        text += slot_text(k + 1);
    text += "1\n" + slot_text(7) + "0\n";
    read_text(text);
    EXPECT_EQ(45, used(0));
    EXPECT_EQ(45, slot(0, 44)->sample_count);
    EXPECT_EQ(7, slot(1, 0)->sample_count);
    EXPECT_FALSE(console_has("Damaged"));
}

TEST_F(RacingLines, StatisticsAreBroughtWithinBounds)
{
    // Tests, failures and sums are halved together until the counts fit: 131072 tests become
    // 65536, still too many, then 32768. Negative numbers become 0. The sums of the last case are
    // cut to 100000000 with the test count left alone, as halving a single test would leave none.
    struct {
        const char *statistics;  // ticks to middle .. failures
        int times, failures, sum_middle, sum_segment;
    } cases[] = {
        // Halved twice: the averages (10 and 20 ticks) stay.
        {"100 200 131072 5 5 1310720 2621440 0", 32768, 0, 327680, 655360},
        {"100 200 10 5 5 500 1000 70000", 5, 35000, 250, 500},  // failures halved once, with the tests
        {"100 200 -7 5 5 -50 -60 -3", 0, 0, 0, 0},
        {"100 200 1 5 5 200000000 200000000 0", 1, 0, 100000000, 100000000},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.statistics);
        read_text("ct03 3\n1\n" + slot_text(2, c.statistics) + "0\n0\n");
        const line_slot *s = slot(0, 0);
        ASSERT_EQ(2, s->sample_count);
        EXPECT_EQ(c.times, s->times_tested);
        EXPECT_EQ(c.failures, s->failures);
        EXPECT_EQ(c.sum_middle, s->sum_tested_ticks_to_middle);
        EXPECT_EQ(c.sum_segment, s->sum_tested_segment_ticks);
    }
}

TEST_F(RacingLines, HostileFilesKeepWhatReadBeforeThem)
{
    const std::string good = slot_text(3);
    // A bad line ends the reading: the slots before it stay, and it and everything after it are
    // dropped, later segments included. Segments and lines are counted from 0 in the message. A
    // header that does not fit is turned down before any slot is read, so those cases keep
    // nothing.
    struct {
        const char *name;
        std::string text;
        int kept;             // used slots of segment 0 afterwards
        const char *message;  // null: none at all
    } cases[] = {
        {"no samples", "ct03 3\n2\n" + good + slot_text(0) + "0\n0\n", 1,
         "Damaged racing lines '@tt/lines_expert' (segment 0, line 1)"},
        {"too many samples", "ct03 3\n2\n" + good + "65537 1 2 0 5 5 0 0 0\n[1 2 3] 4 5\n0\n0\n", 1,
         "Damaged racing lines '@tt/lines_expert' (segment 0, line 1)"},
        {"negative slot count", "ct03 3\n1\n" + good + "-1\n" + good + "0\n", 1,
         "Damaged racing lines '@tt/lines_expert' (segment 1, line 0)"},
        {"huge slot count at the end", "ct03 3\n1\n" + good + "0\n2000000000\n", 1,
         "Damaged racing lines '@tt/lines_expert' (segment 2, line 0)"},
        {"not a number", "ct03 3\n2\n" + good + slot_text(2, "1 2 0 5 5 0 0 0", "[nan 2 3] 4 5") + "0\n0\n", 1,
         "Damaged racing lines '@tt/lines_expert' (segment 0, line 1)"},
        {"infinite", "ct03 3\n2\n" + good + slot_text(2, "1 2 0 5 5 0 0 0", "[1 2 3] inf 5") + "0\n0\n", 1,
         "Damaged racing lines '@tt/lines_expert' (segment 0, line 1)"},
        {"out of range", "ct03 3\n2\n" + good + slot_text(2, "1 2 0 5 5 0 0 0", "[1 2000000 3] 4 5") + "0\n0\n", 1,
         "Damaged racing lines '@tt/lines_expert' (segment 0, line 1)"},
        {"short sample line", "ct03 3\n2\n" + good + slot_text(2, "1 2 0 5 5 0 0 0", "[1 2 3] 4") + "0\n0\n", 1,
         "Damaged racing lines '@tt/lines_expert' (segment 0, line 1)"},
        {"short slot line", "ct03 3\n2\n" + good + "3 1 2 0\n0\n0\n", 1,
         "Damaged racing lines '@tt/lines_expert' (segment 0, line 1)"},
        {"cut short", "ct03 3\n1\n" + good + "0\n", 1, "Damaged racing lines '@tt/lines_expert' (segment 2, line 0)"},
        {"garbled header", "ct03 x\n1\n" + good + "0\n0\n", 0, "Racing lines '@tt/lines_expert' don't fit this track"},
        {"another lap structure", "ct03 4\n1\n" + good + "0\n0\n0\n", 0,
         "Racing lines '@tt/lines_expert' don't fit this track"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        read_text(c.text);
        EXPECT_EQ(c.kept, used(0));
        EXPECT_EQ(0, used(1) + used(2));
        EXPECT_TRUE(console_has(c.message)) << last_console_line();
        // Counts both spellings, as the damage message has a small r and the other a capital one.
        // One file may give one message, however much of it is bad.
        EXPECT_EQ(1, console_count("racing lines") + console_count("Racing lines"));
    }
}

TEST_F(RacingLines, MissingFileSaysNothing)
{
    read_racing_lines(0);
    EXPECT_EQ(0, used(0));
    EXPECT_EQ("", last_console_line());
}

TEST_F(RacingLines, ExpectedLineTime)
{
    // An untested line is expected to take 5/4 of its own ticks, a tested one the average of its
    // tests, 4000 / 4, whatever its own ticks say. Failures add to that: two without a test add
    // 640 ticks, one beside three tests adds 160. The last case has to stop at INT_MAX, since 5/4
    // of it does not fit an int.
    struct {
        int times, failures, sum_segment, segment_ticks, expected;
    } cases[] = {
        {0, 0, 0, 1000, 1250},
        {0, 2, 0, 1000, 1250 + 640},
        {4, 0, 4000, 7, 1000},
        {3, 1, 3000, 7, 1000 + 640 / 4},
        {0, 0, 0, INT_MAX, INT_MAX},  // no overflow from a file's ticks
    };
    for (const auto &c : cases) {
        line_slot s;
        memset(&s, 0, sizeof s);
        s.times_tested = c.times;
        s.failures = c.failures;
        s.sum_tested_segment_ticks = c.sum_segment;
        s.segment_ticks = c.segment_ticks;
        EXPECT_EQ(c.expected, expected_line_time(&s)) << c.times << " " << c.failures;
    }
}

TEST_F(RacingLines, EvictionPrefersSlowAndCrowdedLines)
{
    line_slot *s = slot(0, 0);
    EXPECT_EQ(-1, choose_line_slot_to_evict(s));  // nothing to evict
    set_straight(&s[0], 0, 0, 10, 0);
    set_straight(&s[1], 0, 1, 10, 1);  // starts within 2 ft of slot 0: full time
    set_straight(&s[2], 0, 50, 10, 50);
    // Untested, each line is expected to take 1250 ticks. Slots 0 and 1 crowd each other and count
    // in full; slot 2 stands alone and counts 3/4 of that, about 937.
    for (int i = 0; i < 3; i++)
        s[i].segment_ticks = 1000;
    EXPECT_EQ(0, choose_line_slot_to_evict(s));  // tie of 0 and 1: the lowest
    s[2].segment_ticks = 1400;                   // alone: 3/4 of 1750, still above 1250
    EXPECT_EQ(2, choose_line_slot_to_evict(s));
    // A line tested more often than it failed is kept while few lines are reliable.
    s[2].times_tested = 1;
    // 3/4 of 5000 is 3750, far the slowest of the three, so only the rule for reliable lines can
    // keep this one.
    s[2].sum_tested_segment_ticks = 5000;
    EXPECT_EQ(0, choose_line_slot_to_evict(s));
}

TEST_F(RacingLines, OppositeSides)
{
    const float a[3] = {0, 0, 0}, b[3] = {10, 0, 0};
    // The line runs along x, so the sign of z decides the side.
    struct {
        float p[3], q[3];
        int opposite;
    } cases[] = {
        {{5, 0, 1}, {5, 0, -1}, 1},
        {{5, 9, 1}, {6, -9, 2}, 0},  // y is not looked at
        {{5, 0, 0}, {5, 0, -1}, 1},  // on the line counts as the positive side
        {{5, 0, 0}, {5, 0, 1}, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.opposite, points_on_opposite_sides(a, b, c.p, c.q));
}

TEST_F(RacingLines, PruningRemovesTheCrossingLineAndOneMore)
{
    use_laps("0 1 2", "0 1");  // F = 3, N = 2
    for (int k = 0; k < 44; k++)
        set_straight(slot(0, k), 0, 3.0f * k, 100, 3.0f * k);
    set_straight(slot(0, 44), 50, -10, 50, 200);  // crosses all the others
    // The first lap takes segments 0 to 2, which makes 3 the first of the normal lap. It is just
    // as full, with all its lines leaving one point.
    for (int k = 0; k < 45; k++)
        set_straight(slot(3, k), 50, -10, 50 + k, 200);  // a normal-lap segment: never pruned
    prune_crowded_segments();
    EXPECT_EQ(0, slot(0, 44)->sample_count);
    // 45 lines less the crossing one and one more. 43 is already too few to thin, so the second
    // call below changes nothing.
    EXPECT_EQ(43, used(0));
    EXPECT_EQ(45, used(3));
    // A segment with too few lines to thin stays as it is.
    prune_crowded_segments();
    EXPECT_EQ(43, used(0));
}

}  // namespace
