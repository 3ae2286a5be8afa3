// Race progress on a made-up layout of N0 = 3 and N = 5: lap numbers, lap times, the end
// of a rider's race, the slow-section rule and who is out of the race.
#include "lap_layout_fixture.h"

typedef FakeRace RaceProgress;

TEST_F(RaceProgress, LapNumberByPosition)
{
    const struct {
        int position, lap;
    } cases[] = {{0, 0}, {2, 0}, {3, 1}, {7, 1}, {8, 2}, {12, 2}, {13, 3}};
    bike_record *bike = rider(0, 0, {});
    for (const auto &c : cases) {
        bike->gate_position = c.position;
        EXPECT_EQ(c.lap, bike_lap_number(bike)) << "position " << c.position;
    }
}

TEST_F(RaceProgress, LapTimesRunFromLapEndToLapEnd)
{
    race_session.gate_drop_tick = 64;
    // Crossings at 128 (p + 1): lap 1 ends at position 2, lap 2 at 7, lap 3 at 12.
    bike_record *bike = rider(0, 0, every(13, 128));
    const struct {
        int lap;
        float seconds;
    } cases[] = {{1, (384 - 64) / 128.0f}, {2, 5}, {3, 5}, {-1, 5}, {0, 0}, {4, 0}};
    for (const auto &c : cases)
        EXPECT_FLOAT_EQ(c.seconds, bike_lap_time(bike, c.lap)) << "lap " << c.lap;

    bike->gate_position = 2;
    EXPECT_EQ(0, bike_lap_time(bike, -1)) << "no lap completed yet";
}

TEST_F(RaceProgress, SkippedLapEndVoidsBothLapsThatShareIt)
{
    std::vector<int> ticks = every(13, 128);
    ticks[7] = -1;
    bike_record *bike = rider(0, 0, ticks);
    EXPECT_EQ(0, bike_lap_time(bike, 2));
    EXPECT_EQ(0, bike_lap_time(bike, 3));
    EXPECT_NE(0, bike_lap_time(bike, 1));
}

TEST_F(RaceProgress, ResetCutsTheListAndClearsTheFinishOnlyWhenMovingBack)
{
    bike_record *bike = rider(0, 0, every(8, 100));
    bike->finished = 1;
    bike->rider_down = 1;
    bike_reset_gate_position(bike, 8);
    EXPECT_EQ(1, bike->finished);
    EXPECT_EQ(0, bike->rider_down);
    bike_reset_gate_position(bike, 5);
    EXPECT_EQ(0, bike->finished);
    EXPECT_EQ(5, bike->gate_ticks.count);
    EXPECT_EQ(-1, bike_gate_tick(bike, 5));
    EXPECT_EQ(500, bike_gate_tick(bike, 4));
    bike_store_gate_tick(bike, 7, 900);
    EXPECT_EQ(-1, bike_gate_tick(bike, 6)) << "a gap reads as skipped";
    EXPECT_EQ(900, bike_gate_tick(bike, 7));
    EXPECT_EQ(-1, bike_gate_tick(bike, -1));
}

// Two laps: the final position is 7. The leader crosses it at tick 1000.
TEST_F(RaceProgress, RidersFinishAtTheirFirstLapEndAfterTheLeader)
{
    bike_record *leader = rider(0, 2, every(9, 125));
    bike_record *in_lap_one = rider(1, 2, every(2, 100));
    bike_record *in_lap_two = rider(2, 2, every(5, 100));
    std::vector<int> skipped = every(8, 120);
    skipped[7] = -1;
    bike_record *skipper = rider(3, 2, skipped);
    update_standings();
    ASSERT_EQ(0, running_order[0].slot);

    EXPECT_EQ(1, bike_check_race_end(leader));
    EXPECT_EQ(0, bike_check_race_end(in_lap_one));
    EXPECT_EQ(0, bike_check_race_end(in_lap_two)) << "its lap began before the leader finished";
    EXPECT_EQ(0, bike_check_race_end(skipper)) << "a skipped lap end ends no race";

    cross(in_lap_one, {1100});  // completes lap 1
    cross(in_lap_two, {1200});  // position 5 is not a lap end
    EXPECT_EQ(1, bike_check_race_end(in_lap_one));
    EXPECT_EQ(0, bike_check_race_end(in_lap_two));
    cross(in_lap_two, {1300, 1400});  // completes lap 2 at position 7
    EXPECT_EQ(1, bike_check_race_end(in_lap_two));
    EXPECT_EQ(1, in_lap_two->finished);
}

TEST_F(RaceProgress, NoOneFinishesBeforeTheLeaderPassesTheFinal)
{
    bike_record *leader = rider(0, 2, every(7, 100));
    update_standings();
    EXPECT_EQ(0, bike_check_race_end(leader));
}

TEST_F(RaceProgress, LeaderIsNeverTooSlowButALaggardIs)
{
    race_session.current_tick = 20000;
    bike_record *leader = rider(0, 2, every(10, 300));
    // 300 ticks a section for the leader; the laggard needs 3000 for section 4.
    std::vector<int> slow = every(4, 300);
    slow.push_back(1200 + 3000);
    bike_record *laggard = rider(1, 2, slow);
    update_standings();
    for (int i = 1; i <= leader->gate_position; i++)
        EXPECT_EQ(0, section_too_slow(leader, i)) << "section " << i;
    EXPECT_EQ(0, section_too_slow(laggard, 3));
    EXPECT_EQ(1, section_too_slow(laggard, 4));
    // Still on the way to position 5 long after the field: too slow there as well.
    EXPECT_EQ(1, section_too_slow(laggard, 5));
}

TEST_F(RaceProgress, WhoIsOutOfTheRace)
{
    race_session.current_tick = 5000;
    rider(0, 0, {});
    rider(1, 2, {});
    rider(2, 1, {});  // no states at all
    rider(3, 1, {});
    rider(4, 1, {});
    rider(5, 1, {});
    unsigned char state[history_state_bytes] = {};
    for (int t : {4900, 5050})
        add_state_to_history(3, state, t);  // around now
    add_state_to_history(4, state, 4800);  // the newest is more than a second old
    add_state_to_history(5, state, 5200);  // the oldest lies more than a second ahead
    const struct {
        int slot, out;
    } cases[] = {{0, 0}, {1, 0}, {2, 1}, {3, 0}, {4, 1}, {5, 1}, {6, 1}, {-1, 1}, {160, 1}};
    for (const auto &c : cases)
        EXPECT_EQ(c.out, race_rider_is_out(c.slot)) << "slot " << c.slot;
}

TEST_F(RaceProgress, OnlineRidersWithoutRecentStatesAreOut)
{
    race_session.current_tick = 5000;
    net_client.socket = 1000;  // never used: the rule only asks whether one is open
    net_client.own_slot = 0;
    net_client.grid_index = 0;
    rider(0, 0, {});
    rider(1, 1, {});
    rider(2, 1, {});
    rider(3, 0, {});
    unsigned char state[history_state_bytes] = {};
    for (int slot : {1, 2})
        add_state_to_history(slot, state, 4990);
    net_client.newest_state_tick[1] = 4990;
    net_client.newest_state_tick[2] = 4872;  // 128 ticks ago
    EXPECT_EQ(0, race_rider_is_out(1));
    EXPECT_EQ(1, race_rider_is_out(2));
    EXPECT_EQ(0, race_rider_is_out(3)) << "another local rider while the own one races";

    net_client.grid_index = net_no_slot;
    followed_slot = 0;
    EXPECT_EQ(0, race_rider_is_out(0)) << "the followed slot is seen";
    EXPECT_EQ(1, race_rider_is_out(3));
    net_client.socket = -1;
}
