// The line steps of the race progress on a hand-set bike: its sample buffers, crossing
// ticks and line-id ring set by the test, one frame body to sample.
#include "lines_fixture.h"
#include "sim/bike_record.h"

#include <math.h>
#include <ode/ode.h>

namespace {

// Laps "0 1" and "2": every entry splits lines; intervals 0 and 1 are segments 0 and 1,
// every later one segment 2.
class LineSteps : public LinesTrack {
protected:
    dWorldID world;
    bike_record bike;

    void SetUp() override
    {
        LinesTrack::SetUp();
        // ODE must be initialised before the world is created, and TearDown closes it after the
        // world is gone.
        dInitODE2(0);
        world = dWorldCreate();
        // Zeroing comes before the arrays are set up, since it would wipe their element sizes. It
        // also leaves the cancel mask, the rider-down state and the line-id ring at 0.
        memset(&bike, 0, sizeof bike);
        // The frame is the one body that exists; the other body handles stay null, so a step
        // tested here must not reach for a wheel or the fork.
        bike.bodies[bike_frame] = dBodyCreate(world);
        growable_array_init(&bike.gate_ticks, sizeof(int32_t));
        growable_array_init(&bike.line_samples[0], sizeof(line_sample));
        growable_array_init(&bike.line_samples[1], sizeof(line_sample));
        growable_array_init(&bike.robot_path, sizeof(line_sample));
    }
    void TearDown() override
    {
        growable_array_free(&bike.gate_ticks);
        growable_array_free(&bike.line_samples[0]);
        growable_array_free(&bike.line_samples[1]);
        growable_array_free(&bike.robot_path);
        // Destroying the world also destroys the frame body in it, so the body needs no call of
        // its own.
        dWorldDestroy(world);
        dCloseODE();
        LinesTrack::TearDown();
    }
    // The bike at position p with these crossing ticks (-1: skipped).
    void at(int position, std::vector<int32_t> ticks)
    {
        // The index into the ticks is the position. Position 1 with one tick means interval 1 is
        // being ridden; with two ticks, position 1 has just been crossed and the steps for that
        // crossing are due.
        bike.gate_position = position;
        bike.gate_ticks.count = 0;
        for (int32_t t : ticks)
            growable_array_append(&bike.gate_ticks, &t);
    }
    // n samples along z at x, speed 30, into buffer b.
    void fill(int b, int n, float x = 0)
    {
        // Samples are appended, so a test that reuses a buffer must empty it first. Six samples at
        // x = 0 run from z = 0 to -50, the same path as the "duplicate" line in the storing test.
        for (int i = 0; i < n; i++) {
            line_sample s = {x, 1, -10.0f * i, 30, 0};
            growable_array_append(&bike.line_samples[b], &s);
        }
    }
    int lines(int segment)
    {
        int n = 0;
        // A sample count of 0 marks a free slot.
        for (int k = 0; k < line_slots_per_segment; k++)
            n += slot(segment, k)->sample_count > 0;
        return n;
    }
};

TEST_F(LineSteps, SamplingFillsTheBufferOfTheInterval)
{
    dBodySetPosition(bike.bodies[bike_frame], 1, 2, 3);
    dBodySetLinearVel(bike.bodies[bike_frame], 3, 0, 4);
    // The buffer follows the parity of the position, so two buffers serve a whole race: 0, 1, then
    // 0 again. The velocity (3, 0, 4) has length 5, and its sign tells ground from air.
    struct {
        int position, personality;
        float depth;
        int buffer;  // -1: no sample
        float speed;
    } cases[] = {
        {0, 0, 0.1f, 0, 5}, {1, 0, 0.1f, 1, 5}, {2, 0, 0.0f, 0, -5},  // airborne: negative
        {2, 3, 0.1f, -1, 0},                                           // robots are not sampled
    };
    for (const auto &c : cases) {
        // Both buffers are emptied for each case, so the one new sample sits at index 0, where it
        // is read below.
        bike.line_samples[0].count = bike.line_samples[1].count = 0;
        bike.gate_position = c.position;
        bike.robot_personality = c.personality;
        bike.front_contact.depth = bike.rear_contact.depth = c.depth;
        line_sampling_step(&bike);
        if (c.buffer < 0) {
            EXPECT_EQ(0, bike.line_samples[0].count + bike.line_samples[1].count);
            continue;
        }
        ASSERT_EQ(1, bike.line_samples[c.buffer].count) << c.position;
        EXPECT_EQ(0, bike.line_samples[1 - c.buffer].count);
        const line_sample *s = (const line_sample *)bike.line_samples[c.buffer].data;
        EXPECT_FLOAT_EQ(3, s->z);
        EXPECT_FLOAT_EQ(c.speed, s->speed);
        EXPECT_FLOAT_EQ(0, s->lean);
    }
    // Rolled to the right about its forward axis: a negative lean.
    dMatrix3 r;
    dRFromAxisAndAngle(r, 0, 0, 1, -0.3);
    dBodySetRotation(bike.bodies[bike_frame], r);
    // The last case left a robot personality behind, which would suppress the sample. The position
    // is still 2 and buffer 0 is empty, so the leaning sample becomes its first entry.
    bike.robot_personality = 0;
    line_sampling_step(&bike);
    const line_sample *leaning = (const line_sample *)bike.line_samples[0].data;
    EXPECT_NEAR(-0.3f, leaning->lean, 1e-5f);
}

TEST_F(LineSteps, StoringAtALineSplittingCrossing)
{
    enum { stored, kept_out };
    struct {
        const char *name;
        int d;
        std::vector<int32_t> ticks;  // positions 0 and 1
        int cancel;
        // Values 2 and 3 fill 45 and 44 slots with lines averaging 1000 ticks, faster than the new
        // line's 2600. With all 45 taken the slower line is refused; with one free it goes in
        // regardless of time.
        int segment_before;  // 0 empty, 1 the same line, 2 45 fast lines, 3 44 fast lines
        int outcome;
    } cases[] = {
        {"stored", 0, {2000, 2600}, 0, 0, stored},
        {"duplicate", 0, {2000, 2600}, 0, 1, kept_out},
        {"too slow for a full segment", 0, {2000, 2600}, 0, 2, kept_out},
        {"an empty slot takes any line", 0, {2000, 2600}, 0, 3, stored},
        {"cancelled by a crash", 0, {2000, 2600}, 1, 0, kept_out},
        {"a skipped gate", 0, {-1, 2600}, 0, 0, kept_out},
        {"the crossing skipped entries", 1, {2000, 2600}, 0, 0, kept_out},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        reset_lines_database();
        bike.line_samples[0].count = bike.line_samples[1].count = 0;
        fill(0, 6);      // interval 0, ended at position 0
        fill(1, 2, 50);  // interval 1, riding now
        // Bit 0 belongs to interval 0, the one about to be stored.
        bike.cancel_mask = c.cancel;
        if (c.segment_before == 1)
            set_straight(slot(0, 0), 0, 0, 0, -50, 6);
        for (int k = 0; c.segment_before >= 2 && k < 45 - (c.segment_before - 2); k++) {
            // These lines start at x = 100 and stand 5 ft apart, well away from the new line at x
            // = 0, so none of them can pass for its duplicate.
            set_straight(slot(0, k), 100.0f + 5 * k, 0, 100.0f + 5 * k, -50, 6);
            slot(0, k)->times_tested = 1;
            slot(0, k)->sum_tested_segment_ticks = 1000;
        }
        int before = lines(0), id = track_state.next_line_id;
        // Interval 0 is stored one crossing after it ended, because its full segment time needs
        // the tick of position 1 as well.
        at(1, c.ticks);
        line_storing_step(&bike, c.d);

        EXPECT_EQ(before + (c.outcome == stored), lines(0));
        if (c.outcome == stored) {
            // With 44 slots filled, the free one is the last, index 44.
            const line_slot *s = slot(0, c.segment_before == 3 ? 44 : 0);
            EXPECT_EQ(6, s->sample_count);
            EXPECT_EQ(2000, s->ticks_to_middle);  // interval 0 is timed from race tick 0
            EXPECT_EQ(2600, s->segment_ticks);
            EXPECT_EQ(id + 1, s->line_id);
        }
        // The ended interval's buffer is emptied whether or not its line was kept, since interval
        // 2 will sample into it. Buffer 1 holds the interval still being ridden and keeps its 2
        // samples, unless the crossing skipped entries.
        EXPECT_EQ(0, bike.line_samples[0].count);
        EXPECT_EQ(c.d != 0 ? 0 : 2, bike.line_samples[1].count);
        EXPECT_EQ(0, bike.cancel_mask & (c.d != 0 ? 0 : 1));
    }
}

TEST_F(LineSteps, StoringTimesALaterIntervalFromItsGates)
{
    fill(0, 4);
    // Interval 2 begins at the crossing of position 1, tick 2600. That gives 3300 - 2600 = 700 to
    // its middle and 3900 - 2600 = 1300 for the segment.
    at(3, {2000, 2600, 3300, 3900});  // interval 2 ended at position 2
    line_storing_step(&bike, 0);
    const line_slot *s = slot(2, 0);
    ASSERT_EQ(4, s->sample_count);
    EXPECT_EQ(700, s->ticks_to_middle);
    EXPECT_EQ(1300, s->segment_ticks);
}

TEST_F(LineSteps, CancelFlagMarksTheIntervalBeingRidden)
{
    at(1, {2000});
    line_cancel_step(&bike);
    EXPECT_EQ(0, bike.cancel_mask);
    // The value 2 is what the rider-down step leaves behind, so a fall already dealt with still
    // cancels the interval. Interval 1 sets bit 1, hence a mask of 2.
    bike.rider_down = 2;
    line_cancel_step(&bike);
    EXPECT_EQ(2, bike.cancel_mask);
}

// A robot that crossed position 1 (interval 1 ended) while following slot 0 of segment 0
// for interval 0 and slot 0 of segment 1 for interval 1.
class RobotLineSteps : public LineSteps {
protected:
    void SetUp() override
    {
        LineSteps::SetUp();
        bike.robot_personality = 1;
        set_straight(slot(0, 0), 0, 0, 0, -40, 5);
        set_straight(slot(1, 0), 0, -50, 0, -90, 5);
        slot(0, 0)->line_id = 7;
        slot(1, 0)->line_id = 8;
        bike.line_ids[0] = 7;
        bike.line_ids[1] = 8;
        // Neither slot above has id 9. It fills the ring's next entry, so a test can see whether
        // the ring was kept or cleared.
        bike.line_ids[2] = 9;
        // The path: along -z; the frame between samples 0 and 1, target 2.
        for (int i = 0; i < 5; i++) {
            line_sample s = {0, 1, -10.0f * i, 30, 0};
            growable_array_append(&bike.robot_path, &s);
        }
        // The frame at z = -5 lies between sample 0 at z = 0 and sample 1 at z = -10.
        bike.path_target = 2;
        dBodySetPosition(bike.bodies[bike_frame], 0, 1, -5);
        dBodySetLinearVel(bike.bodies[bike_frame], 0, 0, -30);
        fill(0, 3);
        fill(1, 3);
    }
};

TEST_F(RobotLineSteps, PassesAreCreditedOrCharged)
{
    // Leaving the path charges the line being ridden, in segment 1, while a skipped gate charges
    // the line of the ended interval, in segment 0. Either way the ring is cleared and no test is
    // credited.
    struct {
        const char *name;
        float x, z, speed;           // the frame's place and speed
        std::vector<int32_t> ticks;  // positions 0 and 1
        int times, failures0, failures1;
        bool ring_kept;
    } cases[] = {
        {"credit", 0, -5, 30, {2000, 2600}, 1, 0, 0, true},
        {"credit at the path's first sample", 0, 2, 30, {2000, 2600}, 1, 0, 0, true},
        {"off the path", 4.5f, -5, 30, {2000, 2600}, 0, 0, 1, false},
        {"too fast for the path", 0, -5, 33, {2000, 2600}, 0, 0, 1, false},
        {"a gate of the interval skipped", 0, -5, 30, {-1, 2600}, 0, 1, 0, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        slot(0, 0)->times_tested = slot(0, 0)->failures = slot(1, 0)->failures = 0;
        slot(0, 0)->sum_tested_segment_ticks = 0;
        // The failing cases clear the ring, so it is filled again for each case, just as the
        // counters are reset.
        bike.line_ids[0] = 7, bike.line_ids[1] = 8, bike.line_ids[2] = 9;
        dBodySetPosition(bike.bodies[bike_frame], c.x, 1, c.z);
        dBodySetLinearVel(bike.bodies[bike_frame], 0, 0, -c.speed);
        at(1, c.ticks);
        line_testing_step(&bike);
        EXPECT_EQ(c.times, slot(0, 0)->times_tested);
        EXPECT_EQ(c.failures0, slot(0, 0)->failures);
        EXPECT_EQ(c.failures1, slot(1, 0)->failures);
        if (c.times) {
            EXPECT_EQ(2000, slot(0, 0)->best_tested_ticks_to_middle);
            EXPECT_EQ(2600, slot(0, 0)->sum_tested_segment_ticks);
        }
        EXPECT_EQ(c.ring_kept ? 9 : 0, bike.line_ids[2]);
        // SetUp put 3 samples in each buffer, so the first case shows that the step empties both
        // for a robot.
        EXPECT_EQ(0, bike.line_samples[0].count + bike.line_samples[1].count);
    }
}

TEST_F(RobotLineSteps, RiderDownChargesTheLinesItWasOn)
{
    struct {
        // With the crossing at 2000, tick 2100 is 100 ticks later and still within the second;
        // tick 2200 is past it, so just the current line is charged.
        int tick;  // the crossing of position 0 was at 2000
        int failures0, failures1;
    } cases[] = {
        {2100, 1, 1},  // within 1 s of the crossing: the interval before is charged too
        {2200, 0, 1},
    };
    for (const auto &c : cases) {
        slot(0, 0)->failures = slot(1, 0)->failures = 0;
        bike.line_ids[0] = 7, bike.line_ids[1] = 8, bike.line_ids[2] = 9;
        at(1, {2000});
        // The step turns 1 into 2, so each case has to report the fall anew.
        bike.rider_down = 1;
        line_rider_down_step(&bike, c.tick);
        EXPECT_EQ(2, bike.rider_down);
        EXPECT_EQ(c.failures0, slot(0, 0)->failures) << c.tick;
        EXPECT_EQ(c.failures1, slot(1, 0)->failures) << c.tick;
        // The OR is 0 only if each of the four ring entries is 0, so the robot is left with no
        // line to be credited or charged for.
        EXPECT_EQ(0, bike.line_ids[0] | bike.line_ids[1] | bike.line_ids[2] | bike.line_ids[3]);
    }
}

}  // namespace
