// Points series over series files written into a per-user folder made for the test, the
// generated "pebble_cup" series and hand-built records: reading and dropping, standings,
// round ranks, recording a race, the standings order and the gate picks.
#include "core/console.h"
#include "core/vfile.h"
#include "game/frame_loop.h"
#include "game/menu.h"
#include "game/points_series.h"
#include "game/race_session.h"
#include "game/standings.h"
#include "game/startup.h"
#include "game/track_list.h"
#include "sim/bike_record.h"
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>
#include <string>
#include <vector>

namespace {

std::string zeros(int n, int first = 0)
{
    std::string s;
    for (int i = 0; i < n; i++)
        s += std::to_string(i == 0 ? first : 0) + " ";
    return s;
}

// A series of R riders numbered 1..R and the given event lines.
std::string series_text(int riders, const std::string &klass, const std::vector<std::string> &events)
{
    std::string s = "\"Test Cup\" " + std::to_string(riders) + " " + klass + "\n";
    for (int i = 0; i < riders; i++)
        s += std::to_string(i + 1) + " ";
    // With no events the text ends in "0" and a newline, which the "E = -1" row relies on when it
    // replaces the last character but one.
    s += "\n" + std::to_string(events.size()) + "\n";
    for (const std::string &e : events)
        s += e + "\n";
    return s;
}

// One event line: quoted name, track folder, minutes, laps, 40 moto points from 40 down to 1, then
// 40 round points of which only the first may differ from 0. An event with round points closes a
// round.
std::string event_text(const std::string &track = "pebble", int round_first = 10)
{
    std::string moto;
    for (int i = 0; i < 40; i++)
        moto += std::to_string(40 - i) + " ";
    return "\"Moto\" " + track + " 0 2 " + moto + zeros(40, round_first);
}

class PointsSeries : public ::testing::Test, protected game_data_roots {
protected:

    void SetUp() override
    {
        file_system_shutdown();
        console_clear();
        make_folders((user_root + "series/").c_str());
        // The track list has to exist before a series is read, since each event's folder is looked
        // up in it and an unknown one drops the series.
        const char *tracks[] = {"pebble/terrain.hf", "rabbithill/terrain.hf", NULL};
        build_track_list(tracks);
    }
    void TearDown() override
    {
        free_points_series();
        free_track_and_demo_lists();
        file_system_shutdown();
    }
    void write(const std::string &name, const std::string &text) { write_bytes(user_root + name, text); }
    int read_only(const char *name)
    {
        // The terrain file is there to be passed over: the count returned covers series files
        // alone.
        const char *files[] = {name, "pebble/terrain.hf", NULL};
        return read_points_series(files);
    }
};

TEST_F(PointsSeries, GeneratedSeriesReads)
{
    ASSERT_EQ(1, read_only("series/pebble_cup.series"));
    const points_series &s = series_list[0];
    EXPECT_STREQ("Pebble Cup", s.name);
    EXPECT_EQ(20, s.rider_count);
    EXPECT_EQ(0, s.robot_class);
    ASSERT_EQ(4, s.event_count);
    EXPECT_EQ(0, s.completed);
    // Events 0 and 2 are first motos, which carry no round points; 1 and 3 are the second motos
    // that close the two rounds.
    EXPECT_EQ(0, s.events[0].round_points[0]);
    EXPECT_NE(0, s.events[1].round_points[0]);
    EXPECT_EQ(0, s.events[2].round_points[0]);
    EXPECT_NE(0, s.events[3].round_points[0]);
    EXPECT_EQ(track_list_find("pebble"), s.events[0].track_index);
    EXPECT_EQ(track_list_find("rabbithill"), s.events[3].track_index);
    EXPECT_STREQ("@series/pebble_cup.series_standings", s.standings_file);
    EXPECT_EQ(-1, series_entered);
}

TEST_F(PointsSeries, ClassWords)
{
    // The comparison minds upper and lower case, and a word that matches nothing falls to class 2.
    // That is why "novice" gives 2 and not 0.
    const struct {
        const char *word;
        int klass;
    } cases[] = {{"Novice", 0}, {"Amateur", 1}, {"Expert", 2}, {"expert", 2}, {"novice", 2}, {"Pro", 2}};
    for (const auto &c : cases) {
        write("series/a.series", series_text(3, c.word, {event_text()}));
        ASSERT_EQ(1, read_only("series/a.series")) << c.word;
        EXPECT_EQ(c.klass, series_list[0].robot_class) << c.word;
    }
}

TEST_F(PointsSeries, BadSeriesDroppedWithALogLine)
{
    std::string ok = event_text();
    // The text ends in "0 0 ", so cutting four characters takes two numbers away and leaves 78 of
    // the 80.
    std::string cut = ok.substr(0, ok.size() - 4);
    // Each text breaks one rule, and the log must name that rule. The 1001 row has 0 riders, which
    // passes the rider check, and only one event follows, so the count is refused before the
    // events run short.
    const struct {
        const char *what;
        std::string text;
        const char *reason;
    } cases[] = {
        {"R = 160", series_text(160, "Novice", {ok}), "rider count out of range"},
        {"R = -1", "\"X\" -1 Novice 1 " + ok, "rider count out of range"},
        {"E = -1", series_text(2, "Novice", {}).replace(series_text(2, "Novice", {}).size() - 2, 1, "-1"),
         "event count out of range"},
        {"E = 1001", "\"X\" 0 Novice 1001 " + ok, "event count out of range"},
        {"unknown track", series_text(2, "Novice", {event_text("nowhere")}), "unknown track folder"},
        {"missing token", series_text(2, "Novice", {cut}), "missing number"},
        {"unterminated quote", "\"Test Cup 2 Novice 1 2 1", "unterminated quote"},
        {"negative laps", series_text(2, "Novice", {"\"M\" pebble 0 -1 " + zeros(80)}), "negative minutes or laps"},
    };
    for (const auto &c : cases) {
        // Cleared for each row, so a count of 1 means this file logged its reason exactly once.
        console_clear();
        write("series/bad.series", c.text);
        EXPECT_EQ(0, read_only("series/bad.series")) << c.what;
        EXPECT_EQ(1, console_count(std::string("Series 'series/bad.series' left out: ") + c.reason)) << c.what;
    }
    // 159 robots is the largest field accepted; with the player it makes 160 riders.
    write("series/r159.series", series_text(159, "Novice", {ok}));
    EXPECT_EQ(1, read_only("series/r159.series"));
}

TEST_F(PointsSeries, StandingsCountWholeLinesOfValidPlaces)
{
    // A full line for 20 robots and the player holds 21 places, counted from 1.
    std::string line;
    for (int i = 1; i <= 21; i++)
        line += std::to_string(i) + " ";
    line += "\n";
    // Reading stops at the first line that is short or has a place outside 1 to 21, and the good
    // lines before it count. The bad rows swap the leading "1" for "0" or "22". Five good lines
    // for four events count as 4.
    const struct {
        const char *what;
        std::string file;
        int completed;
    } cases[] = {
        {"none", "", 0},
        {"two lines of 21", line + line, 2},
        {"partial last line", line + line + "1 2 3\n", 2},
        {"place 0", line + "0" + line.substr(1), 1},
        {"place R + 2", line + "22" + line.substr(1), 1},
        {"more lines than events", line + line + line + line + line, 4},
    };
    std::string events[4] = {event_text(), event_text(), event_text(), event_text()};
    for (const auto &c : cases) {
        write("series/s.series", series_text(20, "Novice", {events[0], events[1], events[2], events[3]}));
        // Written before the read, because reading the series also loads the standings that lie
        // beside it.
        write("series/s.series_standings", c.file);
        ASSERT_EQ(1, read_only("series/s.series")) << c.what;
        EXPECT_EQ(c.completed, series_list[0].completed) << c.what;
    }
}

// Three riders (two robots and the player); moto points 40 - place.
points_series two_moto_round()
{
    // Static, since the returned series points at it after the call. Each call wipes the same
    // array, so only the latest result may be in use.
    static series_event events[2];
    points_series s;
    memset(&s, 0, sizeof s);
    memset(events, 0, sizeof events);
    s.rider_count = 2;
    s.event_count = 2;
    s.events = events;
    for (int e = 0; e < 2; e++)
        for (int p = 0; p < 40; p++)
            events[e].moto_points[p] = 40 - p;
    // Only the second event has round points, which joins the two into one round.
    events[1].round_points[0] = 25;
    return s;
}

TEST_F(PointsSeries, RoundRanksBySumThenSecondMotoThenIndex)
{
    // Places count from 0 and are worth 40, 39 and 38. In the second row riders 0 and 1 both have
    // 79, and in the third everyone has 78. In the last, riders 0 and 1 have 40 + 38 = 78 and
    // rider 2 has 39 + 40 = 79, so rider 2 ranks first.
    const struct {
        int first[3], second[3], ranks[3];
    } cases[] = {
        {{0, 1, 2}, {0, 1, 2}, {0, 1, 2}},
        {{0, 1, 2}, {1, 0, 2}, {1, 0, 2}},  // 0 and 1 tie on the sum; 1 won the second moto
        {{2, 1, 0}, {0, 1, 2}, {0, 1, 2}},  // all tie; the second moto decides
        {{0, 0, 1}, {2, 2, 0}, {1, 2, 0}},  // 0 and 1 tie on sum and place; the lower index
    };
    for (const auto &c : cases) {
        points_series s = two_moto_round();
        memcpy(s.events[0].moto_place, c.first, sizeof c.first);
        memcpy(s.events[1].moto_place, c.second, sizeof c.second);
        s.completed = 2;
        compute_round_ranks(&s);
        // The ranks are stored with the event that closes the round, not with its first moto.
        for (int i = 0; i < 3; i++)
            EXPECT_EQ(c.ranks[i], s.events[1].round_rank[i]) << i;
    }
}

// A race of hand-made bikes in the running or final order.
class SeriesRecord : public PointsSeries {
protected:
    bike_record bikes[4];
    void SetUp() override
    {
        // The base set-up comes first: the write below needs its series folder, and the read needs
        // its track list.
        PointsSeries::SetUp();
        memset(bikes, 0, sizeof bikes);
        write("series/r.series", series_text(3, "Novice", {event_text(), event_text()}));
        ASSERT_EQ(1, read_only("series/r.series"));
    }
    void TearDown() override
    {
        // The slots point at this fixture's bikes, so they are emptied before the bikes go away.
        for (int s = 0; s < rider_slot_count; s++)
            rider_slots[s] = NULL;
        standings_clear();
        race_session.results_final = 0;
        PointsSeries::TearDown();
    }
    // Rows in order: a number for a robot, "P" for the player.
    void race(const std::vector<const char *> &rows, int final_results)
    {
        running_order_rows = (int)rows.size();
        for (size_t r = 0; r < rows.size(); r++) {
            int slot = (int)r;
            rider_slots[slot] = &bikes[r];
            // Kind 0 marks the player and 2 a robot.
            rider_slot_kind[slot] = strcmp(rows[r], "P") == 0 ? 0 : 2;
            // The player also rides as number 3, the same as one robot, so a result matched by
            // number alone would mix the two up.
            snprintf(bikes[r].number, sizeof bikes[r].number, "%s", strcmp(rows[r], "P") ? rows[r] : "3");
            // Both orders get equal rows, so a difference in the recorded places comes from
            // results_final and not from the order read.
            standing_row row = {slot, 10, 100};
            running_order[r] = row;
            final_order[r] = row;
        }
        race_session.results_final = final_results;
        series_entered = 0;
        // Recording goes ahead only while this still equals the series' completed count.
        entered_round = series_list[0].completed;
    }
    std::vector<int> places(int e)
    {
        const series_event &ev = series_list[0].events[e];
        // Robots numbered 1 to 3 sit at indexes 0 to 2 and the player at 3, hence four places.
        return std::vector<int>(ev.moto_place, ev.moto_place + 4);
    }
};

TEST_F(SeriesRecord, FinalAndRunningOrders)
{
    // Number 2 came first, the player second, 3 third and 1 last. By rider index that is 3, 0, 2,
    // 1, and the file holds the same places plus one.
    race({"2", "P", "3", "1"}, 1);
    series_record_race();
    EXPECT_EQ((std::vector<int>{3, 0, 2, 1}), places(0)) << "the player's number 3 matches no robot row twice";
    EXPECT_EQ(1, series_list[0].completed);
    EXPECT_EQ(-1, series_entered);
    EXPECT_EQ("4 1 3 2 \n", read_bytes(user_root + "series/r.series_standings"));

    // The first call set series_entered to -1, so this one has nothing to record.
    series_record_race();
    EXPECT_EQ(1, series_list[0].completed) << "only the first call records";

    race({"P", "3", "1", "2"}, 0);  // unfinished: no lap timing without a track
    series_record_race();
    EXPECT_EQ((std::vector<int>{1, 2, 0, 3}), places(1)) << "robots keep their places, the player last";
    // The second race is added below the first line, which stays as it was.
    EXPECT_EQ("4 1 3 2 \n2 3 1 4 \n", read_bytes(user_root + "series/r.series_standings"));
}

TEST_F(SeriesRecord, NothingRecordedAfterResetPoints)
{
    race({"1", "2", "3", "P"}, 1);
    // The entered round no longer matches the completed count. The race is then not recorded, but
    // the entry is still given up.
    series_list[0].completed = 0;
    entered_round = 1;  // entered at round 1, then reset
    series_record_race();
    EXPECT_EQ(0, series_list[0].completed);
    EXPECT_EQ(-1, series_entered);
    EXPECT_FALSE(file_exists(user_root + "series/r.series_standings"));
}

TEST_F(SeriesRecord, UnwritableFolderKeepsTheOldStandings)
{
    write("series/r.series_standings", "1 2 3 4 \n");
    // Read again because the set-up read the series before it had standings. The one line makes
    // completed 1, and the race takes it to 2.
    read_only("series/r.series");
    race({"1", "2", "3", "P"}, 1);
    // A read-only folder stops everyone but root; a folder in the temporary file's place
    // stops root too.
    chmod((user_root + "series").c_str(), 0555);
    if (geteuid() == 0)
        make_folders((user_root + "series/r.series_standings.part/").c_str());
    series_record_race();
    // Write permission comes back before the checks, so the folder can be emptied again whatever
    // they find.
    chmod((user_root + "series").c_str(), 0755);
    EXPECT_EQ(2, series_list[0].completed) << "the records in memory stay updated";
    EXPECT_EQ("1 2 3 4 \n", read_bytes(user_root + "series/r.series_standings"));
    EXPECT_TRUE(console_has("Can't write 'series/r.series_standings'"));
}

TEST(SeriesRows, HigherTotalThenBetterLatestRank)
{
    // Each row is rider, total and latest rank. Riders 0 and 2 tie on 10, and the lower rank of 1
    // puts rider 2 ahead. Rider 3 has the best rank but no points and stays last, since the total
    // is compared first.
    series_row rows[] = {{0, 10, 3}, {1, 20, 5}, {2, 10, 1}, {3, 0, 0}};
    qsort(rows, 4, sizeof rows[0], compare_series_rows);
    EXPECT_EQ(1, rows[0].rider);
    EXPECT_EQ(2, rows[1].rider);
    EXPECT_EQ(0, rows[2].rider);
    EXPECT_EQ(3, rows[3].rider);
}

TEST(SeriesGates, PickTables)
{
    // In a field of 14 robots and the player, pick k gets gate 6 + 2k, from 6 up to 34.
    const int small[] = {6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30, 32, 34};
    for (int k = 0; k < 15; k++)
        EXPECT_EQ(small[k], series_gate_pick(14, k));
    // With 20 robots the picks start at gate 10 and spread to both sides: 9, 11, 8, 12 and so on.
    // The low side runs out at gate 0 on pick 19, and from there the gates go up one at a time.
    const int large[] = {10, 9, 11, 8, 12, 7, 13, 6, 14, 5, 15, 4, 16, 3, 17, 2, 18, 1, 19, 0, 20, 21, 22};
    for (int k = 0; k < 23; k++)
        EXPECT_EQ(large[k], series_gate_pick(20, k));
    for (int k = 0; k < 160; k++) {
        // The pick is used as an index into a lineup of rider_slot_count gates, so the largest
        // field must stay inside it as well.
        int g = series_gate_pick(159, k);
        EXPECT_TRUE(g >= 0 && g < rider_slot_count) << k;
    }
}

TEST(SeriesGates, LineupFollowsThePreviousResult)
{
    static series_event events[2];
    points_series s;
    memset(&s, 0, sizeof s);
    memset(events, 0, sizeof events);
    s.events = events;
    s.event_count = 2;
    // Indexed by gate: 0 for an empty gate, 1 for the player, and 1000 plus the rider number for a
    // robot.
    int lineup[rider_slot_count];
    for (int riders : {20, 50}) {
        s.rider_count = riders;
        for (int i = 0; i < riders; i++) {
            s.rider_numbers[i] = 100 + i;
            events[0].moto_place[i] = i;
        }
        events[0].moto_place[riders] = riders;  // the player last, every robot ahead
        // With no event run there is no result to follow, and riders stand in index order: robot
        // 100 at gate 0 and the player after the last robot.
        s.completed = 0;
        ASSERT_EQ(1, series_next_lineup(&s, lineup));
        EXPECT_EQ(1000 + 100, lineup[0]);
        EXPECT_EQ(1, lineup[riders]);
        // With one result the picks go from last place to first. The first pick is gate 10 in both
        // field sizes, so the player lands there.
        s.completed = 1;
        ASSERT_EQ(1, series_next_lineup(&s, lineup));
        EXPECT_EQ(1, lineup[10]) << "the last-placed player picks first";
        // Two riders given the same gate, or one left out, would make this fall short of the
        // field.
        int count = 0;
        for (int g = 0; g < rider_slot_count; g++)
            count += lineup[g] != 0;
        EXPECT_EQ(riders + 1, count) << "every rider within the table";
        EXPECT_EQ(1000 + 100, lineup[series_gate_pick(riders, riders)]) << "the winner picks last";
        // Both events are done, so there is no next lineup and the call returns 0.
        s.completed = 2;
        EXPECT_EQ(0, series_next_lineup(&s, lineup));
    }
}

}  // namespace

namespace {

// R = 2 robots numbered 7 and 8, and the player; every place listed per event.
struct table_fixture {
    // The series points into this array, so the fixture must not be copied, and event_count may be
    // at most 12.
    series_event events[12];
    points_series series;
    table_fixture(int event_count, const int (*places)[3], int completed, bool all_scoring)
    {
        memset(events, 0, sizeof events);
        memset(&series, 0, sizeof series);
        series.events = events;
        series.event_count = event_count;
        series.rider_count = 2;
        series.rider_numbers[0] = 7;
        series.rider_numbers[1] = 8;
        for (int e = 0; e < event_count; e++) {
            for (int p = 0; p < 40; p++)
                events[e].moto_points[p] = 40 - p;
            // With all_scoring each event is a round of its own. Without it only the odd events
            // score, and each pair of motos makes a round.
            if (all_scoring || e % 2 == 1) {
                events[e].round_points[0] = 10;
                events[e].round_points[1] = 5;
                events[e].round_points[2] = 1;
            }
            // Even events take the first row of places and odd events the second.
            memcpy(events[e].moto_place, places[e % 2], sizeof places[0]);
        }
        series.completed = completed;
        // Ranks are worked out last, since they depend on the points, the places and the completed
        // count.
        compute_round_ranks(&series);
    }
};

TEST(SeriesTables, TwelveRoundsMakeTwoTablesWithTheirOwnTotals)
{
    const int places[2][3] = {{0, 1, 2}, {2, 1, 0}};
    table_fixture f(12, places, 12, true);
    static series_table table;
    build_series_table(&f.series, 0, "999", &table);
    EXPECT_EQ(0, table.first_round);
    // One table holds at most 8 rounds, so twelve rounds split into 8 and 4.
    EXPECT_EQ(8, table.rounds);
    EXPECT_EQ(0, table.last);
    ASSERT_EQ(3, table.row_count);
    // Rounds alternate a robot 7 win and a player win, 4 x 10 + 4 x 1 each, and 8 takes
    // 8 x 5; the player won round 8, so the tie goes to the player.
    EXPECT_STREQ("999", table.rows[0].number);
    EXPECT_STREQ("44", table.rows[0].total_text);
    EXPECT_STREQ("7", table.rows[1].number);
    // A round of a single moto shows its points and then the place, counted from 1.
    EXPECT_STREQ("10 (1)", table.rows[1].cells[0]);
    EXPECT_STREQ("1 (3)", table.rows[1].cells[1]);
    EXPECT_STREQ("40", table.rows[2].total_text);
    build_series_table(&f.series, 1, "999", &table);
    EXPECT_EQ(8, table.first_round);
    EXPECT_EQ(4, table.rounds);
    EXPECT_EQ(1, table.last);
    // Six wins and six third places give 6 x 10 + 6 x 1 = 66, although this table shows only four
    // rounds.
    EXPECT_STREQ("66", table.rows[0].total_text) << "totals over all twelve rounds";
}

TEST(SeriesTables, RoundCellsAndThePlayersNumber)
{
    const int places[2][3] = {{0, 1, 2}, {1, 0, 2}};
    table_fixture first_only(2, places, 1, false);
    static series_table table;
    build_series_table(&first_only.series, 0, "999", &table);
    ASSERT_EQ(1, table.rounds);
    const series_table_row *player = NULL;
    // The player is found by rider index 2, so this check doesn't depend on how the rows are
    // sorted.
    for (int k = 0; k < table.row_count; k++)
        if (table.rows[k].rider == 2)
            player = &table.rows[k];
    ASSERT_NE(nullptr, player);
    EXPECT_STREQ("999", player->number);
    // Only the first moto is done: the round has no points yet, and the place of the second moto
    // is left blank.
    EXPECT_STREQ("- (3-)", player->cells[0]);
    table_fixture both(2, places, 2, false);
    build_series_table(&both.series, 0, "999", &table);
    // Robots 7 and 8 tie on 79; 8 won the second moto.
    EXPECT_STREQ("8", table.rows[0].number);
    // Number 8 came second and then first, and takes the 10 points for winning the round.
    EXPECT_STREQ("10 (2-1)", table.rows[0].cells[0]);
    EXPECT_STREQ("5 (1-2)", table.rows[1].cells[0]);
    EXPECT_STREQ("1 (3-3)", table.rows[2].cells[0]);
    table_fixture none(2, places, 0, false);
    build_series_table(&none.series, 0, "999", &table);
    // Before any moto is run a cell is a bare dash, without brackets.
    EXPECT_STREQ("-", table.rows[0].cells[0]);
}

}  // namespace

namespace {

TEST_F(PointsSeries, ListCursorSkipsWhatIsNotThere)
{
    std::vector<std::string> names;
    for (int i = 0; i < 25; i++) {
        names.push_back("series/s" + std::to_string(100 + i) + ".series");
        write(names.back(), series_text(1, "Novice", {event_text()}));
    }
    // The pointers are taken only after every name is in place, because a growing vector may move
    // its strings and leave earlier pointers dangling.
    std::vector<const char *> files;
    for (const std::string &n : names)
        files.push_back(n.c_str());
    files.push_back(NULL);
    ASSERT_EQ(25, read_points_series(files.data()));
    // Item 0 leaves the list, 1 is Prev Page, 2 to 21 are the twenty rows and 22 is Next Page.
    // With 25 series the second page has five rows, items 2 to 6.
    const struct {
        int page, cursor, direction, stops;
    } cases[] = {
        {0, 0, 1, 2},    // Prev Page is not there on the first page
        {0, 2, -1, 0},
        {0, 21, 1, 22},  // Next Page is
        {1, 0, 1, 1},
        {1, 6, 1, 6},    // empty rows, no Next Page on the last page: back to the last row
    };
    for (const auto &c : cases) {
        series_list_page = c.page;
        // Which items exist depends on the page, so the rows are filled again before the cursor
        // moves.
        fill_series_rows();
        EXPECT_EQ(c.stops, series_list_move(c.cursor, c.direction)) << c.page << " " << c.cursor;
    }
    series_list_page = 0;
    fill_series_rows();
    series_list_press(22);
    EXPECT_EQ(1, series_list_page);
    EXPECT_STREQ("Test Cup", series_row_names[4]);
    EXPECT_EQ(nullptr, series_row_names[5]);
    series_list_press(22);
    EXPECT_EQ(1, series_list_page) << "no page past the last";
    // Item 4 is the third row; on the second page that is series 20 + 2 = 22.
    series_list_press(4);
    EXPECT_EQ(22, series_shown);
    EXPECT_EQ(5, menu_page_id);
}

}  // namespace

namespace {

// These match the codes SetUp assigns, and starting at 1000 keeps them clear of a typed letter
// such as 'a'.
const unsigned up = 1000 + key_up, down = 1000 + key_down, enter = 1000 + key_enter,
               click = 1000 + key_cursor_left, letter = 'a';

int started_races;
// Takes the place of start_session, so a press that would start a race only adds to the count.
void count_race(const int *, int, int, int, int, int)
{
    started_races++;
}

// The menu's key routing on pages 4 and 5, with the fixed inputs set directly and no
// drawing: the cursor, what a press does, and a mouse click on a row's rectangle.
class SeriesPageKeys : public PointsSeries {
  protected:
    void SetUp() override
    {
        PointsSeries::SetUp();
        for (int i = 0; i < fixed_input_count; i++)
            fixed_input_codes[i] = 1000 + i;
        menu_start_session = count_race;
        started_races = 0;
        menu_page_changed = 0;
        series_entered = entered_round = -1;
        // Off every row, and menu_hover is run at once so that no earlier mouse position decides
        // the cursor.
        mouse_position[0] = mouse_position[1] = -100;
        menu_hover();
    }
    void TearDown() override
    {
        // The hook and the page are global, so the real start function goes back in before other
        // tests run.
        menu_start_session = start_session;
        menu_page_id = menu_none;
        series_list_page = 0;
        PointsSeries::TearDown();
    }
    void read_series(int count)
    {
        names.clear();
        for (int i = 0; i < count; i++) {
            names.push_back("series/s" + std::to_string(100 + i) + ".series");
            write(names.back(), series_text(1, "Novice", {event_text(), event_text()}));
        }
        std::vector<const char *> files;
        for (const std::string &n : names)
            files.push_back(n.c_str());
        files.push_back(NULL);
        ASSERT_EQ(count, read_points_series(files.data()));
    }
    std::vector<std::string> names;
};

TEST_F(SeriesPageKeys, ListKeysSkipWhatIsNotThereAndPressTheItem)
{
    read_series(25);
    const struct {
        int list_page, cursor;
        unsigned key;
        int cursor_after, list_page_after, page_after;
    } cases[] = {
        {0, 0, down, 2, 0, menu_points_series},    // no Prev Page on the first page
        {0, 2, up, 0, 0, menu_points_series},
        {0, 1, letter, 2, 0, menu_points_series},  // any key steps off a missing item
        {0, 21, down, 22, 0, menu_points_series},
        {0, 22, enter, 22, 1, menu_points_series},
        {1, 6, down, 6, 1, menu_points_series},    // empty rows and no Next Page after row 4
        {1, 22, letter, 6, 1, menu_points_series},
        {1, 1, enter, 1, 0, menu_points_series},
        {0, 0, enter, 0, 0, menu_main},
        {1, 6, enter, 0, 1, menu_series_event},
    };
    for (const auto &c : cases) {
        // Page, rows and cursor are set afresh for each case, so these rows don't depend on each
        // other.
        series_list_page = c.list_page;
        fill_series_rows();
        menu_page_id = menu_points_series;
        menu_cursor = c.cursor;
        menu_key(c.key);
        EXPECT_EQ(c.cursor_after, menu_cursor) << c.list_page << " " << c.cursor << " " << c.key;
        EXPECT_EQ(c.list_page_after, series_list_page) << c.list_page << " " << c.cursor << " " << c.key;
        EXPECT_EQ(c.page_after, menu_page_id) << c.list_page << " " << c.cursor << " " << c.key;
    }
    // Left by the last case: item 6 is row 4 counted from 0, and 20 + 4 = 24.
    EXPECT_EQ(24, series_shown);

    series_list_page = 0;
    fill_series_rows();
    menu_page_id = menu_points_series;
    menu_cursor = 0;
    *series_list_hover[5] = ui_rect{10, 100, 300, 120};
    mouse_position[0] = 50;
    mouse_position[1] = 110;
    menu_hover();
    EXPECT_EQ(5, menu_cursor) << "the mouse highlights row 4";
    menu_key(click);
    EXPECT_EQ(menu_series_event, menu_page_id);
    // The click opens the item under the mouse: item 5 less the two items before the rows is
    // series 3.
    EXPECT_EQ(3, series_shown);
}

TEST_F(SeriesPageKeys, SeriesPageButtons)
{
    read_series(2);
    // The second series is shown, so an entered value of 1 can only come from this index and not
    // from a default of 0.
    series_shown = 1;
    // The rows run as one sequence: races is a running total, and the entered series and completed
    // count carry over. The second press on item 1 therefore finds the series entered and starts
    // nothing.
    const struct {
        int cursor;
        unsigned key;
        int cursor_after, page_after, races, entered, completed_after;
    } cases[] = {
        {0, up, 0, menu_series_event, 0, -1, 1},
        {2, down, 3, menu_series_event, 0, -1, 1},
        {3, down, 3, menu_series_event, 0, -1, 1},
        {2, enter, 2, menu_none, 1, -1, 1},         // practice: started, not entered
        {1, enter, 1, menu_none, 2, 1, 1},          // entered at round 1
        {1, enter, 1, menu_series_event, 2, 1, 1},  // already entered: nothing at all
        {3, enter, 3, menu_series_event, 2, 1, 0},  // reset points, the page stays
        {0, enter, 0, menu_points_series, 2, 1, 0},
    };
    series_list[1].completed = 1;
    for (const auto &c : cases) {
        menu_page_id = menu_series_event;
        menu_cursor = c.cursor;
        menu_key(c.key);
        EXPECT_EQ(c.cursor_after, menu_cursor) << c.cursor << " " << c.key;
        EXPECT_EQ(c.page_after, menu_page_id) << c.cursor << " " << c.key;
        EXPECT_EQ(c.races, started_races) << c.cursor << " " << c.key;
        EXPECT_EQ(c.entered, series_entered) << c.cursor << " " << c.key;
        EXPECT_EQ(c.completed_after, series_list[1].completed) << c.cursor << " " << c.key;
    }
    // Resetting the points put completed back to 0 but left the entered round at 1. That mismatch
    // is what keeps a race under way from being recorded.
    EXPECT_EQ(1, entered_round);
    series_list[1].completed = 2;
    // Cleared so that an entry left from the table can't be the reason no race starts.
    series_entered = -1;
    menu_page_id = menu_series_event;
    menu_cursor = 2;
    menu_key(enter);
    EXPECT_EQ(menu_none, menu_page_id) << "with every event done the menu closes";
    EXPECT_EQ(2, started_races) << "and no race starts";
}

}  // namespace
