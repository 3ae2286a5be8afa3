// Demo seek: rewinding along the record chain, skipping by stepping the world or by
// moving to a fixed frame, files that cannot be positioned, race progress taken back,
// and the cases in which nothing moves.
#include "demo_fixture.h"
#include "game/demo_seek.h"
#include "game/standings.h"
#include "sim/bike_roost.h"
#include "sim/simulate_tick.h"

#include <vector>

namespace {

// The index of the slot's oldest entry, -1 when it has none.
int oldest_index(int slot)
{
    // Walks back from the newest entry, with the index wrapping from 0 to history_entries - 1. An
    // entry tick of -1 marks an unused place and ends the walk; the bound on n ends it when the
    // ring is full, where no such mark exists.
    int i = history_head(slot), oldest = -1;
    for (int n = 0; n < history_entries && history_entry_tick(slot, i) != -1; n++) {
        oldest = i;
        i = (i + history_entries - 1) % history_entries;
    }
    return oldest;
}

// The slot must hold at least one entry, since the -1 of an empty history would be passed on as an
// index.
int oldest_tick(int slot)
{
    return history_entry_tick(slot, oldest_index(slot));
}

// One rider's record every 16 ticks from 0 to last.
std::string every_sixteenth(int last)
{
    // The last value of each entry is its record number, tick / 16, so the record at tick 4800
    // carries 300.
    demo_builder d(demo_header(1));
    for (int tick = 0; tick <= last; tick += 16)
        d.record(tick, 1, demo_builder::entry(0, tick, tick / 16));
    return d.bytes;
}

// A version 5 demo whose frame k is filled with the byte k, so a stored state tells which frame it
// was read from. The byte wraps at 256: frame 305 looks like frame 49, so the tick has to be
// checked along with it.
std::string fixed_frames(int frames)
{
    std::string out = demo_header(1, "rabbithill", 5);
    for (int k = 0; k < frames; k++)
        out += std::string(packed_state_bytes, (char)k);
    return out;
}

// Steps seen by the hook below, and those of them that ran while roost_frequency was not zero.
int roost_steps, roost_steps_with_rate;
void count_roost_step(void)
{
    roost_steps++;
    roost_steps_with_rate += roost_frequency != 0;
}

} // namespace

// Puts one bike in slot 5 with kind 1, the kind with which the tests below expect a seek to work;
// kinds 0 and 2 block it.
class DemoSeek : public DemoWorld {
  protected:
    bike_record *rider = NULL;
    void SetUp() override
    {
        DemoWorld::SetUp();
        rider = make();
        place(rider, 100, 100, 0.5);
        rider_slots[5] = rider;
        rider_slot_kind[5] = 1;
        accurate_skip = 0;
        roost_steps = roost_steps_with_rate = 0;
    }
    void TearDown() override
    {
        // The stage table is global, so a counting hook left in it would run in later tests too.
        tick_stages_default();
        DemoWorld::TearDown();
    }
    // Opens the demo at tick 0 and plays it up to the given tick. The demo's rider 0 is tied to
    // slot 5 after the opening and before the first tick is played, so that the first record
    // already reaches the bike.
    void open_and_play(const std::string &bytes, int until, const char *name = "seek.vkdemo")
    {
        race_session.current_tick = 0;
        ASSERT_TRUE(open_demo(bytes, name));
        demo_rider_tables[0].slot = 5;
        demo_play_tick();
        play_until(until);
    }
};

TEST_F(DemoSeek, RewindWalksTheChainBackToARecordEarlyEnough)
{
    // A rewind aims 129 ticks back and ends one tick after its target. From 5000 the target is
    // 4871, and the walk looks for a record at least 64 ticks earlier, at or before 4807; with
    // records every 16 ticks that is 4800. From 100 the target would be negative and becomes 0.
    const struct {
        int at, tick_after, oldest;
    } cases[] = {
        {100, 1, 0},        // the target is 0: the demo plays from its start
        {5000, 4872, 4800}, // target 4871: the last record at or before 4807
    };
    for (const auto &c : cases) {
        // Entries left from the previous case would otherwise be taken for the oldest one.
        clear_state_history();
        open_and_play(every_sixteenth(6000), c.at);
        demo_seek(-1);
        EXPECT_EQ(c.tick_after, race_session.current_tick) << c.at;
        EXPECT_EQ(c.oldest, oldest_tick(5)) << c.at;
        demo_play_close();
    }
}

TEST_F(DemoSeek, SkipStepsAVersionSixDemoWithoutRoost)
{
    open_and_play(every_sixteenth(2000), 300);
    tick_stages.roost_particles_step = count_roost_step;
    roost_frequency = 7;
    demo_seek(+1);
    // 300 + 128: the skip runs the world for each tick, so the hook is called 128 times. The rate
    // is zero during these steps and gets its value of 7 back afterwards.
    EXPECT_EQ(428, race_session.current_tick);
    EXPECT_EQ(128, roost_steps);
    EXPECT_EQ(0, roost_steps_with_rate);
    EXPECT_EQ(7, roost_frequency);
}

TEST_F(DemoSeek, FixedFrameSkipJumpsAndRewindComputesTheFrame)
{
    open_and_play(fixed_frames(600), 50);
    demo_seek(+1);
    // The jump reads frame 50 + 127 = 177 and leaves the clock one past it. That 177 is also the
    // oldest entry shows that the history from before the jump is gone.
    EXPECT_EQ(50 + 127 + 1, race_session.current_tick);
    EXPECT_EQ(177, oldest_tick(5));
    EXPECT_EQ(177, history_entry_state(5, oldest_index(5))[0]);
    demo_seek(-1);
    // 178 - 129 gives frame 49, again with the clock one past it.
    EXPECT_EQ(178 - 129 + 1, race_session.current_tick);
    EXPECT_EQ(49, oldest_tick(5));
    EXPECT_EQ(49, history_entry_state(5, oldest_index(5))[0]);
}

TEST_F(DemoSeek, CompressedDemosCannotBePositioned)
{
    // Only the .gz file is written, while the demo is opened by its name without that ending.
    write_bytes(demos + "packed5.vkdemo.gz", gzip_of(fixed_frames(600)));
    race_session.current_tick = 0;
    demo_file_name = "@demos/packed5.vkdemo";
    ASSERT_TRUE(demo_play_open());
    play_until(300);
    demo_seek(-1);
    EXPECT_EQ(300, race_session.current_tick) << "a version-5 seek does nothing";
    demo_play_close();

    write_bytes(demos + "packed6.vkdemo.gz", gzip_of(every_sixteenth(2000)));
    race_session.current_tick = 0;
    demo_file_name = "@demos/packed6.vkdemo";
    ASSERT_TRUE(demo_play_open());
    demo_rider_tables[0].slot = 5;
    demo_play_tick();
    play_until(1000);
    // Taken before the seek to show that the reading place does not go back, although the clock
    // does.
    int64_t position = demo_playback.read_position;
    demo_seek(-1);
    EXPECT_EQ(1000 - 129 + 1, race_session.current_tick) << "the race is still set back";
    EXPECT_GE(demo_playback.read_position, position) << "the walk stopped where it was";
    EXPECT_GT(oldest_tick(5), 1000) << "only the records that follow";
}

TEST_F(DemoSeek, NothingMovesUnlessItIsAPurePlayback)
{
    const struct {
        const char *name;
        int kind;       // of slot 5
        int recording;
    } cases[] = {{"a local rider", 0, 0}, {"a robot", 2, 0}, {"while recording", 1, 1}};
    for (const auto &c : cases) {
        clear_state_history();
        open_and_play(every_sixteenth(2000), 500);
        // Changed only after playing to 500, so that the demo itself runs as usual and just the
        // seek is refused.
        rider_slot_kind[5] = c.kind;
        if (c.recording)
            demo_record_start();
        demo_seek(-1);
        EXPECT_EQ(500, race_session.current_tick) << c.name;
        demo_seek(+1);
        EXPECT_EQ(500, race_session.current_tick) << c.name;
        demo_record_stop();
        rider_slot_kind[5] = 1;
        demo_play_close();
    }
    // The loop has closed its last demo, so here the seek finds none open.
    race_session.current_tick = 500;
    demo_seek(-1);
    EXPECT_EQ(500, race_session.current_tick) << "no demo";
}

TEST_F(DemoSeek, RewindAcrossALapLineTakesBackLaterCrossingsAndTheFinish)
{
    open_and_play(every_sixteenth(2000), 1000);
    // With the target at 871, only the crossing at 900 is taken back: the position drops from 4 to
    // 3, and gate 2 keeps its tick 860.
    const int crossings[] = {200, 500, 860, 900};
    for (int i = 0; i < 4; i++)
        bike_store_gate_tick(rider, i, crossings[i]);
    rider->gate_position = 4;
    rider->finished = 1;
    race_session.results_final = 1;
    demo_seek(-1);  // target 871
    EXPECT_EQ(3, bike_gate_position(rider));
    EXPECT_EQ(860, bike_gate_tick(rider, 2));
    EXPECT_EQ(0, rider->finished);
    EXPECT_EQ(0, race_session.results_final);
    race_session.results_final = 1;
    rider->finished = 1;
    open_and_play(every_sixteenth(2000), 1000);
    // Three crossings, the last at 860, all lie before the target, so there is nothing to undo and
    // the results stay final.
    rider->gate_position = 3;
    demo_seek(-1);
    EXPECT_EQ(3, bike_gate_position(rider)) << "crossings before the target stay";
    EXPECT_EQ(1, race_session.results_final);
}

TEST_F(DemoSeek, AfterARewindTextPrintsAgainAndErosionIsNotAppliedTwice)
{
    // From 300 the target is 171, and the walk goes back to tick 107 or earlier. The records at
    // 100 and 110 are therefore both read a second time: the text prints again, while the erosion
    // position stays as it was. The record at 400 lies beyond the part played.
    demo_builder d(demo_header(1));
    d.record(0, 1, demo_builder::entry(0, 0, 1))
        .record(100, 2, "the gates are down")
        .record(110, 5, std::string(40, '\x01'))
        .record(400, 1, demo_builder::entry(0, 400, 2));
    open_and_play(d.bytes, 300);
    int64_t applied = demo_playback.applied_erosion_position;
    EXPECT_GT(applied, 0);
    EXPECT_EQ(1, console_count("the gates are down"));
    demo_seek(-1);
    EXPECT_EQ(2, console_count("the gates are down"));
    EXPECT_EQ(applied, demo_playback.applied_erosion_position);
}
