// The timing-gates file: start gates with their statues, checkpoints, the two lap lists
// with the entry normalisation, the racing-lines database made with them, the writer's
// round trip and the refusals.
#include "track_fixture.h"
#include "sim/racing_lines.h"
#include "world/timing_gates.h"
#include "world/track_objects.h"

#include <math.h>

namespace {

// Fixture that passes scripts through the real file reading. The object tables must exist before a
// read because start gates create statues in them, and teardown frees the gates before those
// tables.
class TimingGates : public TrackFiles {
protected:
    void SetUp() override
    {
        register_library_hooks();
        TrackFiles::SetUp();
        track_objects_create_tables();
    }
    void TearDown() override
    {
        timing_gates_free();
        track_objects_free_tables();
        TrackFiles::TearDown();
    }
    // May be called several times in one test; a new read replaces the tables of the one before.
    void read(const std::string &text)
    {
        put("tt/timing_gates", text);
        read_timing_gates("@tt/timing_gates");
    }
};

// A gate row is a position, a heading and optional file names, which the first gate leaves out. A
// checkpoint row is a radius, a centre and a direction. Lap entries are checkpoint numbers; adding
// 100000 tags an entry so that it splits no line, as 100002 does for checkpoint 2.
const char full_file[] =
    "startinggate:\n"
    "[10 0.5 20] 0.25\n"
    "[12 0 20] -1.5 @gate2.qb @gate2.png @shapes/box.shp\n"
    "checkpoints:\n"
    "8 [1 2 3] [0 0 1]\n"
    "9.5 [4 5 6] [1 0 0]\n"
    "10 [7 8 9] [0 0 -1]\n"
    "firstlap:\n"
    "0 1 100002 \n"
    "normallap:\n"
    "2 0 1 \n";

TEST_F(TimingGates, ReadsEverySection)
{
    put("shapes/box.shp", one_sphere_shape(2));
    read(full_file);
    ASSERT_EQ(2, track_state.start_gate_count);
    EXPECT_FLOAT_EQ(10, track_state.start_gate_positions[0][0]);
    EXPECT_FLOAT_EQ(0.5f, track_state.start_gate_positions[0][1]);
    EXPECT_FLOAT_EQ(-1.5f, track_state.start_gate_headings[1]);
    const statue *second = track_statue(track_state.start_gate_statues[1]);
    ASSERT_TRUE(second && second->shape);
    EXPECT_STREQ("@shapes/box.shp", shape_name(second->shape));
    // Gate statues stand 3 ft behind the gate along the heading.
    EXPECT_NEAR(12 - 3 * sinf(-1.5f), second->x, 1e-5);
    EXPECT_NEAR(20 - 3 * cosf(-1.5f), second->z, 1e-5);

    ASSERT_EQ(3, track_state.checkpoint_count);
    EXPECT_FLOAT_EQ(9.5f, track_state.checkpoints[1].radius);
    EXPECT_FLOAT_EQ(6, track_state.checkpoints[1].centre[2]);
    EXPECT_FLOAT_EQ(-1, track_state.checkpoints[2].direction[2]);
    EXPECT_EQ(3, track_state.first_lap_count);
    EXPECT_EQ(3, track_state.normal_lap_count);
    // The first lap has three entries but only two splits, because 100002 is tagged.
    EXPECT_EQ(2, track_state.first_lap_splits);
    EXPECT_EQ(3, track_state.normal_lap_splits);
    // Both laps share one array: the first lap's three entries, then the normal lap's three.
    const int sequence[] = {0, 1, 100002, 2, 0, 1};
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(sequence[i], track_state.lap_sequence[i]) << i;

    // The lines database: F + N segments of empty slots.
    ASSERT_NE(nullptr, track_state.lines_database);
    ASSERT_NE(nullptr, track_state.best_lap_chains);
    // Two first-lap and three normal-lap splits make five segments, so this is the very last slot.
    // Checking it shows that the initial values reach the end of the array.
    const line_slot &last = track_state.lines_database[5 * line_slots_per_segment - 1];
    EXPECT_EQ(nullptr, last.samples);
    EXPECT_EQ(0, last.sample_count);
    EXPECT_EQ(1000000, last.segment_ticks);
    EXPECT_EQ(1000000, last.best_tested_ticks_to_middle);
    EXPECT_EQ(0, track_state.next_line_id);

    // The race's gate sequence repeats the normal lap; segments wrap over the normal lap.
    EXPECT_EQ(100002, timing_gate_sequence_entry(2));
    // Position 26 is 23 entries past the first lap, and 23 % 3 = 2 picks the third normal entry,
    // which is 1.
    EXPECT_EQ(1, timing_gate_sequence_entry(3 + 3 * 7 + 2));
    EXPECT_EQ(1, timing_line_segment(1));
    // Segments 0 and 1 belong to the first lap and 2 to 4 to the normal one. Index 9 is 7 past the
    // first lap, 7 % 3 = 1, so it lands on segment 3.
    EXPECT_EQ(2 + (9 - 2) % 3, timing_line_segment(9));
    // The line interval at a position: line-splitting entries passed, the tagged one not.
    const int splits_before[][2] = {{-1, 0}, {0, 0}, {1, 1}, {2, 2}, {3, 2}, {4, 3}, {6, 5}, {9, 8}};
    for (const auto &c : splits_before)
        EXPECT_EQ(c[1], timing_line_splits_before(c[0])) << c[0];
}

TEST_F(TimingGates, WriteThenReadGivesTheSameTables)
{
    put("shapes/box.shp", one_sphere_shape(2));
    read(full_file);
    ASSERT_EQ(1, write_timing_gates());
    std::string first = written("tt/timing_gates");
    // The writer prints six decimals, so its text differs from the input. Offset 0 means nothing
    // comes before the gate section.
    EXPECT_EQ(0u, first.find("startinggate:\n[10.000000 0.500000 20.000000] 0.250000"));
    EXPECT_NE(std::string::npos, first.find("checkpoints:\n8.000000 [1.000000 2.000000 3.000000] [0.000000 0.000000 1.000000]\n"));
    EXPECT_NE(std::string::npos, first.find("firstlap:\n0 1 100002 \nnormallap:\n2 0 1 \n"));

    // The written file read back (the per-user copy comes first) writes the same again.
    timing_gates_free();
    // Dropping the tables removes the statues of the first read, so the second read starts as a
    // fresh load would.
    track_objects_free_tables();
    track_objects_create_tables();
    read_timing_gates("@tt/timing_gates");
    EXPECT_EQ(2, track_state.start_gate_count);
    EXPECT_EQ(3, track_state.checkpoint_count);
    EXPECT_EQ(6, track_state.first_lap_count + track_state.normal_lap_count);
    ASSERT_EQ(1, write_timing_gates());
    // Equal text after a second trip shows that no value drifts when a track is saved repeatedly.
    EXPECT_EQ(first, written("tt/timing_gates"));
}

TEST_F(TimingGates, LapEntriesAreNormalised)
{
    // The number wraps by the checkpoint count and the tag survives: 100003 with two checkpoints
    // is 3 % 2 = 1, so 100001. For 299999 with five, 99999 % 5 = 4 gives 100004. A negative entry
    // becomes 0 instead of wrapping.
    struct entry_case {
        int entry, checkpoints, expected;
    } cases[] = {
        {100003, 2, 100001}, {7, 2, 1}, {-5, 2, 0}, {1, 2, 1}, {100000, 2, 100000}, {299999, 5, 100004},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.expected, timing_normalise_entry(c.entry, c.checkpoints)) << c.entry;

    read("checkpoints:\n5 [0 0 0] [1 0 0]\n5 [9 0 0] [1 0 0]\nfirstlap:\n100003 7 -5\nnormallap:\n1 0\n");
    ASSERT_EQ(5, track_state.first_lap_count + track_state.normal_lap_count);
    EXPECT_EQ(100001, track_state.lap_sequence[0]);
    EXPECT_EQ(1, track_state.lap_sequence[1]);
    EXPECT_EQ(0, track_state.lap_sequence[2]);
    // The entries became 100001, 1 and 0; the tagged one does not split, which leaves two.
    EXPECT_EQ(2, track_state.first_lap_splits);
}

TEST_F(TimingGates, TracksWithoutLapTimingKeepNone)
{
    // The normal lap repeats for the rest of a race, so its entry and split counts serve as
    // divisors and neither may be zero. In the first file the lap has two entries, but both are
    // tagged, so it has no splits. A file that fails here loses its checkpoints too, not just the
    // laps.
    const char *files[] = {
        // A normal lap of tagged entries only: N = 0.
        "checkpoints:\n5 [0 0 0] [1 0 0]\n5 [9 0 0] [1 0 0]\nfirstlap:\n0 1\nnormallap:\n100000 100001\n",
        // No normal lap at all.
        "checkpoints:\n5 [0 0 0] [1 0 0]\nfirstlap:\n0\n",
        // Laps but no checkpoints.
        "checkpoints:\nfirstlap:\n0\nnormallap:\n0\n",
        // Neither section header.
        "gates:\n5 [0 0 0] [1 0 0]\n",
    };
    for (const char *file : files) {
        read(file);
        EXPECT_EQ(0, track_has_lap_timing()) << file;
        EXPECT_EQ(0, track_state.checkpoint_count) << file;
        EXPECT_EQ(0, track_state.normal_lap_count) << file;
        EXPECT_EQ(nullptr, track_state.lap_sequence) << file;
        EXPECT_EQ(nullptr, track_state.lines_database) << file;
        // No question about the race's gate sequence divides by the empty lap.
        EXPECT_EQ(-1, timing_gate_sequence_entry(7)) << file;
        EXPECT_EQ(-1, timing_line_segment(7)) << file;
        EXPECT_EQ(0, timing_line_splits_before(7)) << file;
    }
}

TEST_F(TimingGates, StartGateSectionEdges)
{
    // No gates, then the checkpoints.
    read("startinggate:\ncheckpoints:\n5 [0 0 0] [1 0 0]\nfirstlap:\n0\nnormallap:\n0\n");
    EXPECT_EQ(0, track_state.start_gate_count);
    EXPECT_EQ(1, track_state.checkpoint_count);

    // A heading outside [-pi, pi] is wrapped; missing names are the defaults.
    read("startinggate:\n[1 0 2] 4\ncheckpoints:\n");
    ASSERT_EQ(1, track_state.start_gate_count);
    float a = track_state.start_gate_headings[0];
    // 4 is above pi, so one full turn comes off and leaves about -2.283.
    EXPECT_NEAR(4 - 2 * M_PI, a, 1e-5);
    const statue *s = track_statue(track_state.start_gate_statues[0]);
    EXPECT_NEAR(1 - 3 * sin(a), s->x, 1e-5);
    EXPECT_NEAR(2 - 3 * cos(a), s->z, 1e-5);
    // The row names no shape, so the default is looked up. This test does not supply that file,
    // and the gate counts all the same.
    EXPECT_TRUE(console_has("Warning: missing shape file @startgate.shp"));

    // A row that is not a gate ends the file: gates so far stay, nothing after is read.
    read("startinggate:\n[1 0 2] 0\nrubbish here\n[3 0 4] 0\ncheckpoints:\n5 [0 0 0] [1 0 0]\nfirstlap:\n0\n"
         "normallap:\n0\n");
    EXPECT_EQ(1, track_state.start_gate_count);
    EXPECT_EQ(0, track_state.checkpoint_count);
}

TEST_F(TimingGates, NumbersThatAreNotFiniteHaveNoPlaceOnTheTrack)
{
    const char *laps = "firstlap:\n0\nnormallap:\n0\n";
    // 1e39 is beyond the largest float, about 3.4e38, so it turns into infinity when stored. A
    // gate with such a number is passed over alone: rows one and six of the first case remain,
    // giving 2. A checkpoint with one takes the whole timing with it, even the good checkpoint
    // before it in the second case.
    struct finite_case {
        const char *gates, *checkpoints;
        int gate_count, checkpoint_count;
    } cases[] = {
        {"[1 0 2] 0\n[1e39 0 2] 0\n[3 1e39 4] 0\n[5 0 -1e39] 0\n[6 0 7] 1e39\n[8 0 9] 0.5\n", "5 [0 0 0] [1 0 0]\n", 2, 1},
        {"[1 0 2] 0\n", "5 [0 0 0] [1 0 0]\n1e39 [0 0 0] [1 0 0]\n", 1, 0},
        {"", "5 [0 1e39 0] [1 0 0]\n", 0, 0},
        {"", "5 [0 0 0] [1 -1e39 0]\n", 0, 0},
    };
    for (const finite_case &c : cases) {
        // Clearing first ensures that the message found below comes from this case and not an
        // earlier one.
        console_clear();
        read(std::string("startinggate:\n") + c.gates + "checkpoints:\n" + c.checkpoints + laps);
        EXPECT_EQ(c.gate_count, track_state.start_gate_count) << c.gates << c.checkpoints;
        EXPECT_EQ(c.checkpoint_count, track_state.checkpoint_count) << c.gates << c.checkpoints;
        // The expected checkpoint count is 1 or 0 here, so it also serves as the expected answer
        // for lap timing.
        EXPECT_EQ(c.checkpoint_count, track_has_lap_timing()) << c.gates << c.checkpoints;
        for (int i = 0; i < track_state.start_gate_count; i++) {
            EXPECT_TRUE(isfinite(track_state.start_gate_positions[i][1]));
            EXPECT_TRUE(isfinite(track_state.start_gate_headings[i]));
        }
        EXPECT_TRUE(console_has("a number that is not finite")) << c.gates << c.checkpoints;
    }
    // The kept gates are packed without a hole, so the third row lands at index 1.
    read(std::string("startinggate:\n[1 0 2] 0\n[1e39 0 2] 0\n[8 0 9] 0.5\ncheckpoints:\n") + laps);
    ASSERT_EQ(2, track_state.start_gate_count);
    EXPECT_FLOAT_EQ(8, track_state.start_gate_positions[1][0]) << "the rows after a passed-over gate keep coming";
}

TEST_F(TimingGates, MoreGatesThanRiderSlotsStillReadTheCheckpoints)
{
    std::string text = "startinggate:\n";
    for (int i = 0; i < 170; i++)
        text += "[" + std::to_string(i) + " 0 0] 0\n";
    text += "checkpoints:\n5 [0 0 0] [1 0 0]\nfirstlap:\n0\nnormallap:\n0\n";
    read(text);
    // x equals the row number, so 159 in the last slot shows that the first 160 rows were kept in
    // order. The ten surplus rows must still be consumed, or the reader would never get to the
    // checkpoints.
    EXPECT_EQ(160, track_state.start_gate_count);
    EXPECT_FLOAT_EQ(159, track_state.start_gate_positions[159][0]);
    EXPECT_EQ(1, track_state.checkpoint_count);
    EXPECT_EQ(1, track_has_lap_timing());
}

TEST_F(TimingGates, LocalPathsInGateRowsAreRefused)
{
    // The shape does exist, so the null shape checked below comes from the refused name and not
    // from a missing file.
    put("shapes/box.shp", one_sphere_shape(1));
    read("startinggate:\n[1 0 2] 0 /etc/passwd @gate.png ../shapes/box.shp\n[5 0 2] 0\ncheckpoints:\n");
    // A refused name costs the gate its model or shape, not its place, and the next row is still
    // read.
    ASSERT_EQ(2, track_state.start_gate_count);
    EXPECT_TRUE(console_has("Refused file name '/etc/passwd'"));
    EXPECT_TRUE(console_has("Refused file name '../shapes/box.shp'"));
    const statue *s = track_statue(track_state.start_gate_statues[0]);
    EXPECT_EQ(nullptr, s->model);
    EXPECT_EQ(nullptr, s->shape);
}

TEST_F(TimingGates, WriterReportsAFolderItCannotWrite)
{
    // A plain file where the track's folder would be.
    write_bytes(user_root + "blocked", "x");
    // Opening a file inside "blocked" fails because that name is a plain file, which gives the
    // writer a path it cannot create.
    track_set_folder("blocked");
    read(full_file);
    EXPECT_EQ(0, write_timing_gates());
    EXPECT_TRUE(console_has("Can't open 'timing_gates'"));
    // The track folder is shared state, so it is reset for the tests that follow.
    track_set_folder(NULL);
}

}  // namespace
