// The race progress with the front wheel placed by hand on a track of five checkpoints,
// the line choice of robots on hand-made lines, and the start sequence at the gate.
#include "robot_fixture.h"
#include "game/standings.h"
#include "sim/robot_control.h"
#include "sim/robot_driver.h"
#include "sim/robot_personality.h"

#include "core/random.h"
#include "platform/tova_log.h"

namespace {

// Checkpoints 0..4 at x = 0, 50, .. 200 (radius 10, crossed on their +x side); both laps
// run 0 1 2 3 4, so positions 4, 9, 14 end laps.
class RaceProgress : public RobotTrack {
protected:
    void SetUp() override
    {
        RobotTrack::SetUp();
        timing("0 1 2 3 4", "0 1 2 3 4");
    }
    void timing(const std::string &first, const std::string &normal)
    {
        timing_gates_free();
        put("tt/timing_gates", "checkpoints:\n10 [0 0 0] [1 0 0]\n10 [50 0 0] [1 0 0]\n10 [100 0 0] [1 0 0]\n"
                               "10 [150 0 0] [1 0 0]\n10 [200 0 0] [1 0 0]\nfirstlap:\n" +
                                   first + "\nnormallap:\n" + normal + "\n");
        read_timing_gates("@tt/timing_gates");
    }
    static void at(bike_record *b, int position, const std::vector<int32_t> &crossings)
    {
        b->gate_position = position;
        b->gate_ticks.count = 0;
        for (int32_t t : crossings)
            growable_array_append(&b->gate_ticks, &t);
    }
    // The front wheel just past checkpoint c (-1: nowhere near one).
    static void wheel_at(bike_record *b, int c)
    {
        dBodySetPosition(b->bodies[bike_front_wheel], c < 0 ? 25.0f : 50.0f * c + 1, 0.5f, 0);
    }
    static std::vector<int32_t> crossings(const bike_record *b)
    {
        std::vector<int32_t> out;
        for (int i = 0; i < b->gate_ticks.count; i++)
            out.push_back(ticks(b, i));
        return out;
    }
};

TEST_F(RaceProgress, CrossingSearch)
{
    const int T = 900;
    struct {
        const char *what;
        int position;
        std::vector<int32_t> before;
        int checkpoint;
        int after;
        std::vector<int32_t> expected;
    } cases[] = {
        {"the next entry", 0, {}, 0, 1, {T}},
        {"nothing crossed", 1, {5}, -1, 1, {5}},
        {"one skipped records -1", 0, {}, 1, 2, {-1, T}},
        {"two skipped", 1, {5}, 3, 4, {5, -1, -1, T}},
        {"the skipped one taken back", 2, {-1, 5}, 0, 1, {T, 5}},
        {"a crossing 2 back is ignored", 3, {1, 2, 3}, 1, 3, {1, 2, 3}},
        {"a crossing 3 back is ignored", 3, {1, 2, 3}, 0, 3, {1, 2, 3}},
        {"back is taken when one was missed", 3, {1, -1, 3}, 1, 2, {1, T, 3}},
        {"an uncrossed lap end stops the search", 4, {1, 2, 3, 4}, 0, 4, {1, 2, 3, 4}},
        {"the lap end itself", 4, {1, 2, 3, 4}, 4, 5, {1, 2, 3, 4, T}},
        {"into the normal lap", 5, {1, 2, 3, 4, 5}, 1, 7, {1, 2, 3, 4, 5, -1, T}},
    };
    bike_record *b = bike(0);
    race_session.current_tick = T;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        at(b, c.position, c.before);
        wheel_at(b, c.checkpoint);
        bike_progress_tick(b);
        EXPECT_EQ(c.after, b->gate_position);
        EXPECT_EQ(c.expected, crossings(b));
        EXPECT_EQ(0, b->finished);
    }
}

// Two laps: the race's final entry is position 9. A bike finishes when its own second lap
// ends, or on completing any lap once the leader has passed position 9.
TEST_F(RaceProgress, FinishingOnTheOwnLapOrBehindTheLeader)
{
    struct {
        const char *what;
        int position;
        int leader_passed;  // entries passed by running-order row 0
        int checkpoint;
        int finished;
    } cases[] = {
        {"end of lap 1, leader still racing", 4, 9, 4, 0},
        {"end of lap 1, leader has finished", 4, 10, 4, 1},
        {"mid-lap after the leader finished", 3, 10, 3, 0},
        {"end of lap 2", 9, 9, 4, 1},
    };
    bike_record *b = bike(0);
    race_session.current_tick = 3000;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<int32_t> before;
        for (int i = 0; i < c.position; i++)
            before.push_back(100 + i);
        at(b, c.position, before);
        b->finished = 0;
        running_order[0] = {5, c.leader_passed, 2000};
        running_order_rows = 1;
        wheel_at(b, c.checkpoint);
        bike_progress_tick(b);
        EXPECT_EQ(c.position + 1, b->gate_position);
        EXPECT_EQ(c.finished, b->finished);
    }
    // A finished bike gains nothing more.
    wheel_at(b, 0);
    bike_progress_tick(b);
    EXPECT_EQ(10, b->gate_position);
}

TEST_F(RaceProgress, FinishedRobotSlowsDownAlongTheRestOfItsPath)
{
    bike_record *b = bike(1);
    path(b, straight_path(0, 0, 10, 40));
    at(b, 9, {1, 2, 3, 4, 5, 6, 7, 8, 9});
    wheel_at(b, 4);
    race_session.current_tick = 3000;
    bike_progress_tick(b);
    ASSERT_EQ(1, b->finished);
    const line_sample *s = (const line_sample *)b->robot_path.data;
    EXPECT_FLOAT_EQ(40, s[0].speed);
    for (int i = 1; i < 10; i++)
        EXPECT_LT(s[i].speed, s[i - 1].speed);
    EXPECT_NEAR(40 * (0.25f + 0.75f / 10), s[9].speed, 1e-4);
}

// Counting crossings and finishing divide by the normal lap's length; a track whose normal
// lap is empty has no lap timing, and nothing moves.
TEST_F(RaceProgress, NoNormalLapMeansNoProgress)
{
    timing("0 1 2 3 4", "");
    bike_record *b = bike(0);
    wheel_at(b, 0);
    race_session.current_tick = 100;
    bike_progress_tick(b);
    EXPECT_EQ(0, b->gate_position);
    EXPECT_EQ(0, b->gate_ticks.count);
}

TEST_F(RaceProgress, StandingsFollowTheCrossings)
{
    tick_services.update_standings = update_standings;
    bike_record *a = bike(0, 0, 0, 3), *b = bike(0, 0, 0, 1);
    at(a, 2, {10, 20});
    at(b, 2, {10, 30});
    race_session.current_tick = 40;
    wheel_at(b, 2);
    bike_progress_tick(b);
    ASSERT_EQ(2, running_order_rows);
    EXPECT_EQ(1, running_order[0].slot);
    EXPECT_EQ(3, running_order[0].entries_passed);
    EXPECT_EQ(40, running_order[0].last_crossing_tick);
    EXPECT_EQ(3, running_order[1].slot);
}

// Line choice on "tt" (laps "0 1" and "2": segments 0, 1 and then 2 every lap). The gate
// drop is far off, so the robots hold at the gate after choosing.
class LineChoice : public RobotTrack {
protected:
    void SetUp() override
    {
        RobotTrack::SetUp();
        race_session.gate_drop_tick = 1000000;
        for (int g = 0; g < lines_segment_count(); g++)
            for (int k = 0; k < line_slots_per_segment; k++)
                slot(g, k)->tick_last_picked = -1000000;
    }
    static int picked(const bike_record *b, int interval) { return b->line_ids[interval & 3]; }
};

TEST_F(LineChoice, AtTheStartTheLineBeginningUnderTheBikeWins)
{
    set_straight(slot(0, 0), 0, 200, 0, 100);
    set_straight(slot(0, 1), 300, 0, 300, -80, 9);  // starts under the bike
    set_straight(slot(0, 2), 300, 50, 300, -30);    // 50 ft off
    for (int k = 0; k < 3; k++)
        slot(0, k)->line_id = 11 + k;
    bike_record *b = bike(1, 300, 0);
    race_session.current_tick = 1;
    robot_drive(b);
    EXPECT_EQ(12, picked(b, 0));
    EXPECT_EQ(1, b->next_line_interval);
    EXPECT_EQ(5 + 9, b->robot_path.count);
    EXPECT_EQ(1, slot(0, 1)->tick_last_picked);
    // The first line of the race: the target is the first sample more than 10 ft from the
    // path's first (the five copies and the line's second sample, 10 ft on, are not: its
    // third, index 7, is), and no recovery for 30 s.
    EXPECT_EQ(7, b->path_target);
    EXPECT_EQ(30 * 128, b->last_advance_tick);
    // The join from the bike to the line is smooth: every step of the path is short.
    const line_sample *s = (const line_sample *)b->robot_path.data;
    for (int i = 1; i < b->robot_path.count; i++)
        EXPECT_LT(hypotf(s[i].x - s[i - 1].x, s[i].z - s[i - 1].z), 11) << i;
}

// Three lines of segment 1 start where the robots' paths end; lines 0 and 1 end at the
// same spot. The first robot takes line 0, which makes 0 and 1 less attractive for 3 s,
// so a robot arriving soon after takes line 2.
TEST_F(LineChoice, RobotsArrivingWithin3sSpreadOverLines)
{
    set_straight(slot(1, 0), 0, -50, 0, -90);
    set_straight(slot(1, 1), 0, -50, 0, -90);
    set_line(slot(1, 2), {{0, -50}, {0, -60}, {0, -70}, {10, -80}, {30, -90}});
    for (int k = 0; k < 3; k++)
        slot(1, k)->line_id = 21 + k;
    struct {
        double later;  // s after the first robot's pick
        int second_pick;
    } cases[] = {{0, 23}, {1.5, 23}, {2.9, 23}, {3.5, 21}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.later);
        for (int k = 0; k < 3; k++)
            slot(1, k)->tick_last_picked = -1000000;
        bike_record *first = bike(1, 0, 0, 2), *second = bike(1, 0, 0, 3);
        for (bike_record *b : {first, second}) {
            path(b, straight_path(0, 0, 5, 30));
            b->next_line_interval = 1;
        }
        race_session.current_tick = 2000;
        robot_drive(first);
        race_session.current_tick = 2000 + (int)(c.later * 128);
        robot_drive(second);
        EXPECT_EQ(21, picked(first, 1));
        EXPECT_EQ(c.second_pick, picked(second, 1));
    }
}

// Line 0 lies on the best lap's chain but its tested times are worse than line 1's. Line 1
// was picked 2.7 s ago, so it scores 0.9 of its weight: before 40 s of race time the better
// but recently picked line still beats the chain's, from 60 s on the chain's line wins.
TEST_F(LineChoice, NoChainBonusBefore40Seconds)
{
    for (int g = 1; g < 3; g++) {
        set_straight(slot(g, 0), 0, -50.0f - 100 * (g - 1), 0, -140.0f - 100 * (g - 1), 10);
        set_straight(slot(g, 1), 0, -50.0f - 100 * (g - 1), 0, -140.0f - 100 * (g - 1), 10);
        for (int k = 0; k < 2; k++) {
            line_slot *s = slot(g, k);
            s->line_id = 10 * g + k + 1;
            s->times_tested = 5;
            s->sum_tested_ticks_to_middle = 5 * 100;
        }
    }
    slot(1, 0)->sum_tested_ticks_to_middle = 5 * 400;
    int segments = lines_segment_count();
    track_state.best_lap_chains[0 * segments + 1] = slot(1, 0)->line_id;
    struct {
        double seconds;
        int pick;
    } cases[] = {{30, 12}, {39.9, 12}, {70, 11}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.seconds);
        int tick = (int)(c.seconds * 128);
        slot(1, 0)->tick_last_picked = -1000000;
        slot(1, 1)->tick_last_picked = tick - (int)(2.7 * 128);
        bike_record *b = bike(1, 0, 0, 4);
        path(b, straight_path(0, 0, 5, 30));
        b->next_line_interval = 1;
        race_session.current_tick = tick;
        robot_drive(b);
        EXPECT_EQ(c.pick, picked(b, 1));
    }
}

TEST_F(LineChoice, FinishedRobotPicksNoLine)
{
    set_straight(slot(1, 0), 0, -50, 0, -90);
    slot(1, 0)->line_id = 5;
    bike_record *b = bike(1);
    path(b, straight_path(0, 0, 5, 30));
    b->next_line_interval = 1;
    b->finished = 1;
    race_session.current_tick = 2000;
    robot_drive(b);
    EXPECT_EQ(0, picked(b, 1));
    EXPECT_EQ(5, b->robot_path.count);
}

// The start sequence from the race start to the drop: held at the gate throughout, each
// personality's launch timer in drop + [min, max), the launch, then the path controller.
class StartSequence : public RobotTrack {};

TEST_F(StartSequence, LaunchWithinThePersonalitysReaction)
{
    const double drop = 1792 / 128.0;
    for (const char *name : {"otter", "falcon", "badger", "tester"}) {
        for (uint32_t seed : {1u, 2u, 3u, 99u}) {
            SCOPED_TRACE(std::string(name) + " seed " + std::to_string(seed));
            random_seed(seed);
            bike_record *b = bike(1);
            bike_set_personality(b, name);
            path(b, straight_path(0, -5, 40, 30));
            const robot_personality *p = &robot_personalities[b->robot_personality];
            bool held = true;
            for (int tick = 0; tick < race_session.gate_drop_tick; tick++) {
                race_session.current_tick = tick;
                robot_drive(b);
                held = held && b->front_brake == 1 && b->rear_brake == 1 && b->clutch == 0 && b->steer == 0;
            }
            EXPECT_TRUE(held);
            EXPECT_GE(b->start_timer, (float)(drop + p->reaction_min));
            EXPECT_LT(b->start_timer, (float)(drop + p->reaction_max));
            // Revving against the gate until the timer, then the clutch comes in.
            int launch = (int)ceil(b->start_timer * 128.0);
            race_session.current_tick = launch - 1;
            robot_drive(b);
            EXPECT_EQ(1, b->throttle);
            EXPECT_EQ(0, b->clutch);
            race_session.current_tick = launch + 16;
            robot_drive(b);
            EXPECT_EQ(0, b->front_brake);
            EXPECT_GT(b->clutch, 0.4f);
            // Two seconds on the launch is over and the path controller drives.
            race_session.current_tick = launch + 2 * 128 + 1;
            b->last_advance_tick = race_session.current_tick;
            robot_drive(b);
            EXPECT_FLOAT_EQ(50, b->restricted_lock_speed);
        }
    }
}

TEST(RobotPersonality, NamesAndTheUnknown)
{
    temp_folder folder;
    scoped_env log("TOVA_LOGFILE", folder.file("log.txt").c_str());
    tova_log_reset();
    struct {
        const char *name;
        int index;
        bool logged;
    } cases[] = {
        {"otter", 1, false}, {"falcon", 2, false}, {"badger", 3, false}, {"tester", 4, false},
        {"empty", 1, true},  {"Badger", 1, true},  {"", 1, true},
    };
    for (const auto &c : cases) {
        bike_record b;
        memset(&b, 0, sizeof b);
        bike_set_personality(&b, c.name);
        EXPECT_EQ(c.index, b.robot_personality) << c.name;
    }
    tova_log_reset();
    std::string text = read_bytes(folder.file("log.txt"));
    for (const auto &c : cases) {
        std::string line = std::string("auto pilot personality '") + c.name + "' not found";
        EXPECT_EQ(c.logged, text.find(line) != std::string::npos) << c.name;
    }
    EXPECT_EQ(0, robot_personalities[3].reaction_min);
    EXPECT_EQ(0.1f, robot_personalities[3].reaction_max);
}

}  // namespace
