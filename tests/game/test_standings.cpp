// Standings on the made-up layout (N0 = 3, N = 5): the order, a timed race's laps, the
// end of the race, the cutting penalty and the results file.
#include "lap_layout_fixture.h"

#include "core/console.h"
#include "core/vfile.h"
#include "support/test_support.h"

#include <sys/stat.h>

// Results go to a per-user folder of the test's own.
class Standings : public FakeRace {
  protected:
    temp_folder user;
    std::string user_root = user.file("Varnak/");
    scoped_env xdg{"XDG_DATA_HOME", user.path.c_str()};

    void SetUp() override
    {
        FakeRace::SetUp();
        file_system_shutdown();
        make_folders(user_root.c_str());
        console_clear();
    }
    void TearDown() override
    {
        file_system_shutdown();
        FakeRace::TearDown();
    }
    // Every rider in the list has finished (the leader's final is passed).
    void finish_all()
    {
        for (bike_record *bike : bikes)
            bike->finished = 1;
    }
};

TEST_F(Standings, OrderByEntriesThenEarlierCrossingThenSlot)
{
    rider(7, 2, {100, 200});
    rider(3, 2, {100, 200});
    rider(5, 2, {100, 150});
    rider(1, 2, {100, 200, 300});
    rider(0, 2, {});
    update_standings();
    ASSERT_EQ(5, running_order_rows);
    const int expected[] = {1, 5, 3, 7, 0};
    for (int r = 0; r < 5; r++)
        EXPECT_EQ(expected[r], running_order[r].slot) << "row " << r;
    EXPECT_EQ(0, running_order[4].last_crossing_tick) << "no crossing yet";
    EXPECT_EQ(300, running_order[0].last_crossing_tick);
}

// Between updates riders overtake, drop out and join; the order is rebuilt from the
// previous one each time and must match a fresh sort.
TEST_F(Standings, OrderFollowsOvertakesBetweenUpdates)
{
    bike_record *a = rider(2, 2, {100}), *b = rider(5, 2, {110}), *c = rider(9, 2, {120});
    update_standings();
    cross(c, {130, 140});  // c passes both
    cross(b, {150});
    update_standings();
    const int first[] = {9, 5, 2};
    for (int r = 0; r < 3; r++)
        EXPECT_EQ(first[r], running_order[r].slot) << "row " << r;
    rider_slots[5] = NULL;  // b leaves; a newcomer arrives
    rider(0, 2, {90, 95, 99});
    cross(a, {105, 106, 107});
    update_standings();
    const int second[] = {2, 0, 9};
    ASSERT_EQ(3, running_order_rows);
    for (int r = 0; r < 3; r++)
        EXPECT_EQ(second[r], running_order[r].slot) << "row " << r;
    rider_slots[5] = b;
}

// Ten minutes, then two laps. Laps end every 13000 ticks: lap 5 at 65000, lap 6 at
// 78000, after the limit of 76800.
TEST_F(Standings, TimedRaceRunsTheLapTimeRanOutInPlusItsLaps)
{
    race_session.time_limit = 76800;
    race_session.laps = 2;
    race_session.total_laps = race_session.half_time_lap = 1000000;
    std::vector<int> ticks;
    for (int p = 0; p < 28; p++) {
        int lap = p < 3 ? 1 : (p - 3) / 5 + 2, first = p < 3 ? 0 : 3 + (lap - 2) * 5;
        int size = p < 3 ? 3 : 5;
        ticks.push_back((lap - 1) * 13000 + (p - first + 1) * 13000 / size);
    }
    // At half time (tick 38400) the leader has passed 12 entries: it is in lap 3.
    bike_record *leader = rider(0, 2, std::vector<int>(ticks.begin(), ticks.begin() + 12));
    race_session.current_tick = 38400;
    update_standings();
    EXPECT_EQ(3, race_session.half_time_lap);

    race_session.current_tick = 76800;
    cross(leader, std::vector<int>(ticks.begin() + 12, ticks.begin() + 23));  // lap 5 ends at 65000
    update_standings();
    EXPECT_EQ(1000000, race_session.total_laps) << "lap 6 not yet completed by anyone";

    race_session.current_tick = 78000;
    cross(leader, std::vector<int>(ticks.begin() + 23, ticks.end()));
    ASSERT_EQ(78000, ticks[27]);
    update_standings();
    EXPECT_EQ(8, race_session.total_laps);
}

TEST_F(Standings, RaceEndsOnlyWhenEveryRiderIsDone)
{
    rider(0, 2, every(8, 100));
    bike_record *robot = rider(1, 2, every(6, 100));
    rider(2, 1, every(3, 100));  // a demo rider without states
    update_standings();
    EXPECT_EQ(0, race_session.results_final);
    robot->finished = 1;
    update_standings();
    EXPECT_EQ(1, race_session.results_final);
    // Frozen from now on.
    cross(robot, {900});
    update_standings();
    EXPECT_EQ(6, running_order[1].entries_passed);
}

// Lap-periodic section times: 800 ticks a section, 960 into the fourth entry of the
// normal lap, so positions 8 to 11 take 2560 ticks (20 s).
static std::vector<int> field_ticks(int n)
{
    std::vector<int> ticks;
    int t = 0;
    for (int p = 0; p < n; p++) {
        t += p >= 3 && (p - 3) % 5 == 3 ? 960 : 800;
        ticks.push_back(t);
    }
    return ticks;
}

// Three laps (final position 12). The cutter skips positions 9 and 10 of lap 3 and
// takes 12 s from 8 to 11: 2560 + 128 - 1536 = 1152 ticks of penalty.
TEST_F(Standings, CuttingPenaltyIsTheFieldsMeanPlusASecondBeyondTheRidersTime)
{
    race_session.total_laps = 3;
    rider(0, 2, field_ticks(13));
    rider(1, 2, field_ticks(13));
    std::vector<int> cut = field_ticks(13);
    cut[9] = cut[10] = -1;
    int gained = cut[11] - (cut[8] + 1536);
    for (int p = 11; p < 13; p++)
        cut[p] -= gained;
    rider(2, 2, cut);
    finish_all();
    update_standings();
    ASSERT_EQ(1, race_session.results_final);
    EXPECT_EQ(2560, average_section_ticks(NULL, 8, 11));
    ASSERT_EQ(3, running_order_rows);
    const standing_row *row = NULL;
    for (int r = 0; r < 3; r++)
        if (final_order[r].slot == 2)
            row = &final_order[r];
    ASSERT_NE(nullptr, row);
    EXPECT_EQ(cut[12] + 1152, row->last_crossing_tick);
    EXPECT_EQ(13, row->entries_passed);
    // What the results table's penalty lines show: only the cutter has one.
    for (int r = 0; r < 3; r++) {
        int laps = -1, ticks = -1;
        EXPECT_EQ(final_order[r].slot == 2, standings_penalty(r, &laps, &ticks) == 1) << r;
        EXPECT_EQ(0, laps) << r;
        EXPECT_EQ(final_order[r].slot == 2 ? 1152 : 0, ticks) << r;
    }
    int laps, ticks;
    EXPECT_EQ(0, standings_penalty(3, &laps, &ticks)) << "past the rows";
}

// Four laps (final 17); the best lap is 4160 ticks. Skipping positions 9 to 15 and
// arriving at 16 100 ticks after 8 against the field's 6720 gives 6720 + 128 - 100 =
// 6748 ticks: one best lap's worth costs a lap, 2588 ticks are added.
TEST_F(Standings, PenaltyBeyondTheBestLapCostsWholeLaps)
{
    race_session.total_laps = 4;
    rider(0, 2, field_ticks(18));
    rider(1, 2, field_ticks(18));
    std::vector<int> cut = field_ticks(18);
    for (int p = 9; p <= 15; p++)
        cut[p] = -1;
    cut[16] = cut[8] + 100;
    cut[17] = cut[16] + 800;
    bike_record *cutter = rider(2, 2, cut);
    finish_all();
    update_standings();
    ASSERT_EQ(1, race_session.results_final);
    EXPECT_EQ(6720, average_section_ticks(NULL, 8, 16));
    EXPECT_FLOAT_EQ(4160 / 128.0f, bike_lap_time(cutter, 2));
    EXPECT_EQ(2, final_order[2].slot);
    EXPECT_EQ(13, final_order[2].entries_passed);
    EXPECT_EQ(cut[17] + 2588, final_order[2].last_crossing_tick);
    int laps, ticks;
    EXPECT_EQ(1, standings_penalty(2, &laps, &ticks));
    EXPECT_EQ(1, laps);
    EXPECT_EQ(2588, ticks);
}

TEST_F(Standings, AverageWithoutMeasuresOrLapTimingIsAMinute)
{
    rider(0, 2, {100, -1, 300});
    update_standings();
    EXPECT_EQ(7680, average_section_ticks(NULL, 0, 2)) << "the one rider skipped between";
    EXPECT_EQ(100, average_section_ticks(NULL, -1, 0)) << "from the race start";

    track_state.normal_lap_count = 0;  // an empty normal lap: no lap timing at all
    EXPECT_EQ(7680, average_section_ticks(NULL, 4, 6));
    EXPECT_EQ(0, bike_lap_number(rider_slots[0]));
    EXPECT_EQ(0, count_timing_gates_to(40));
}

class ResultsFile : public Standings {
  protected:
    char folder[8] = "fake";
    time_t (*calendar_clock)(void) = results_clock;

    static time_t fixed_clock() { return 1700000000; }
    void SetUp() override
    {
        Standings::SetUp();
        results_clock = fixed_clock;
    }
    void TearDown() override
    {
        results_clock = calendar_clock;
        Standings::TearDown();
    }

    // Two laps from a gate drop at 1000; "21" rides 5 s a section, "7" 6 s and skips
    // position 5; a third rider is still out on the course (and done, having no states).
    void race()
    {
        track_state.track_folder = folder;
        race_session.gate_drop_tick = 1000;
        rider(4, 2, every(8, 640, 1000), "21", "gx125");
        std::vector<int> seven = every(8, 768, 1000);
        seven[5] = -1;
        rider(9, 2, seven, "7", "trf250(2008)");
        rider(2, 1, every(4, 900, 1000), "5", "sq125");
        rider_slots[4]->finished = rider_slots[9]->finished = 1;
    }
};

TEST_F(ResultsFile, ListsFinishedRidersByteForByte)
{
    race();
    update_standings();
    ASSERT_EQ(1, race_session.results_final);
    const std::string expected = "Time=0.00|Laps=2|Track=fake|Date=1700000000\r\n"
                                 " No. |         Bike | Laps | Total Time | BLap |  Best Time\r\n"
                                 "  21 |        gx125 |    2 |   0:40.000 |    2 |   0:25.000\r\n"
                                 "   7 | trf250(2008) |    2 |   0:48.000 |    2 |   0:30.000\r\n"
                                 "\r\n8\r\n"
                                 "   5.000   10.000   15.000\r\n"
                                 "  20.000   25.000   30.000   35.000   40.000\r\n"
                                 "\r\n8\r\n"
                                 "   6.000   12.000   18.000\r\n"
                                 "  24.000   30.000       -1   42.000   48.000\r\n";
    EXPECT_EQ(expected, read_bytes(user_root + "results.txt"));
    EXPECT_FALSE(file_exists(user_root + "results.txt.part"));
}

TEST_F(ResultsFile, AFailedWriteKeepsTheOldFileAndSaysSo)
{
    write_bytes(user_root + "results.txt", "old results\r\n");
    // A folder where the temporary file goes: nothing can be written there.
    mkdir((user_root + "results.txt.part").c_str(), 0755);
    race();
    update_standings();
    EXPECT_EQ(1, race_session.results_final) << "the standings still become final";
    EXPECT_TRUE(console_has("Can't write 'results.txt'"));
    EXPECT_EQ("old results\r\n", read_bytes(user_root + "results.txt"));
}

TEST_F(ResultsFile, NoFileWhenTheFirstRiderHasNotFinished)
{
    race_session.total_laps = 3;  // no one has passed the final
    race();
    rider_slots[4]->finished = rider_slots[9]->finished = 0;
    rider_slot_kind[4] = rider_slot_kind[9] = 1;  // gone without states: done, not finished
    update_standings();
    EXPECT_EQ(1, race_session.results_final);
    EXPECT_FALSE(file_exists(user_root + "results.txt"));
}
