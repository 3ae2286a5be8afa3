// The state history: storing states in order (kept, dropped and out-of-order ones), the
// pair around a tick, the blend of two states, and posing a bike from its history.
#include "game/demo_files.h"
#include "game/race_session.h"
#include "game/state_history.h"
#include "core/console.h"
#include "sim/bike_activity.h"
#include "../sim/state_fixture.h"

#include <gtest/gtest.h>
#include <string.h>

namespace {

// Wrapping the array in a struct lets marked() return a whole state by value, which a bare array
// can't do.
struct state_bytes {
    unsigned char b[history_state_bytes];
};

// A state whose every byte is fill, with the tick in bytes 0..3 so each is told apart.
state_bytes marked(int tick)
{
    state_bytes s;
    memset(s.b, 0x80, sizeof s.b);
    memcpy(s.b, &tick, sizeof tick);
    return s;
}

// The ticks of the slot walking back from the head to the first empty entry.
std::vector<int> timeline(int slot)
{
    // An entry tick of -1 marks an empty entry and ends the walk. The limit of history_entries
    // steps ends it for a full ring, which has no empty entry to stop at.
    std::vector<int> ticks;
    int i = history_head(slot);
    for (int n = 0; n < history_entries && history_entry_tick(slot, i) != -1; n++) {
        ticks.push_back(history_entry_tick(slot, i));
        // Adding history_entries before taking one away keeps the index from going negative, so
        // entry 0 steps back to the last entry.
        i = (i + history_entries - 1) % history_entries;
    }
    return ticks;
}

class History : public ::testing::Test {
  protected:
    void SetUp() override
    {
        // The histories, the once-only slot message and the console outlive a single test, so each
        // is reset here; the message counts below depend on it.
        clear_state_history();
        history_rearm_slot_message();
        console_clear();
    }
    void add(int slot, int tick) { add_state_to_history(slot, marked(tick).b, tick); }
};

} // namespace

TEST_F(History, StoringKeepsTicksFallingFromTheHead)
{
    // In the third case 10 arrives after 16, so 16 and 12 are dropped and 10 follows 8. In the
    // fourth, 2 is older than everything stored, so nothing before it survives.
    const struct {
        const char *name;
        std::vector<int> adds;
        std::vector<int> expected;  // newest first
    } cases[] = {
        {"plain appends", {4, 8, 12}, {12, 8, 4}},
        {"a repeated tick keeps the first", {4, 8, 8}, {8, 4}},
        {"an older state drops the newer ones", {4, 8, 12, 16, 10}, {10, 8, 4}},
        {"older than all starts afresh", {4, 8, 2}, {2}},
    };
    for (const auto &c : cases) {
        clear_state_history();
        for (int tick : c.adds)
            add(3, tick);
        EXPECT_EQ(c.expected, timeline(3)) << c.name;
    }
    clear_state_history();
    add(0, 8);
    // These bytes differ from marked(8), so the comparison shows that a repeated tick leaves the
    // stored bytes alone as well as the tick.
    unsigned char other[history_state_bytes] = {1};
    add_state_to_history(0, other, 8);
    EXPECT_EQ(0, memcmp(marked(8).b, history_entry_state(0, history_head(0)), history_state_bytes));
}

TEST_F(History, TheHundredAndTwentyNinthStateDropsTheOldest)
{
    // Ticks run from 0 to 512. The last store pushes out tick 0, leaving 4 as the oldest.
    for (int k = 0; k < 129; k++)
        add(5, 4 * k);
    std::vector<int> ticks = timeline(5);
    ASSERT_EQ(128u, ticks.size());
    EXPECT_EQ(4 * 128, ticks.front());
    EXPECT_EQ(4, ticks.back());
    // The unwritten count stops at the 128 states still held, although 129 were added since the
    // clear. After marking them written, one more store counts as 1.
    EXPECT_EQ(128, history_unwritten(5));
    history_mark_written(5);
    add(5, 4 * 129);
    EXPECT_EQ(1, history_unwritten(5));
}

TEST_F(History, SlotsOutsideTheRingsAreRefusedAndSaidOncePerDemo)
{
    for (int slot : {160, -1, 1000, 160})
        add(slot, 4);
    EXPECT_EQ(1, console_count("add_state_to_history: slot out of range"));
    history_rearm_slot_message();
    add(160, 8);
    EXPECT_EQ(2, console_count("add_state_to_history: slot out of range"));
    // A refused slot number must not be wrapped or clamped into a valid one, so every real slot is
    // still empty.
    for (int slot = 0; slot < rider_slot_count; slot++)
        EXPECT_TRUE(timeline(slot).empty());
}

TEST_F(History, PairAroundATick)
{
    int older = -1, newer = -1;
    EXPECT_FALSE(history_find_pair(2, 10, &older, &newer));
    add(2, 20);
    ASSERT_TRUE(history_find_pair(2, 100, &older, &newer));
    // With a single state both indices name the same entry, whatever tick is asked for, so the
    // pair spans no time.
    EXPECT_EQ(older, newer);
    for (int tick : {24, 28, 32})
        add(2, tick);
    // A tick equal to a stored one is the newer end of its pair, as 24 gives 20 and 24, except at
    // the oldest state, which has nothing before it. Ticks outside the stored range get the
    // nearest end pair.
    const struct {
        int tick, older_tick, newer_tick;
    } cases[] = {
        {-5, 20, 24}, {0, 20, 24}, {20, 20, 24}, {22, 20, 24}, {24, 20, 24},
        {25, 24, 28}, {32, 28, 32}, {33, 28, 32}, {1000, 28, 32},
    };
    for (const auto &c : cases) {
        ASSERT_TRUE(history_find_pair(2, c.tick, &older, &newer)) << c.tick;
        EXPECT_EQ(c.older_tick, history_entry_tick(2, older)) << c.tick;
        EXPECT_EQ(c.newer_tick, history_entry_tick(2, newer)) << c.tick;
    }
}

TEST(StateBlend, WheelsTakeTheShortWayAndTheRestBlends)
{
    // The gap of 245 is crossed through the wrap at 256: from 250 to 5 is 11 steps up, half way is
    // 255.5, and the result is 0. The gap of 200 is blended directly, giving 100.
    const struct {
        int a, b, expected;
    } wheels[] = {{250, 5, 0}, {5, 250, 0}, {0, 200, 100}, {10, 20, 15}};
    for (const auto &w : wheels) {
        unsigned char a[history_state_bytes] = {}, b[history_state_bytes] = {}, out[history_state_bytes];
        a[34] = a[35] = (unsigned char)w.a;
        b[34] = b[35] = (unsigned char)w.b;
        interpolate_packed_states(out, a, b, 0.5f);
        EXPECT_EQ(w.expected, out[34]) << w.a << " to " << w.b;
        EXPECT_EQ(w.expected, out[35]) << w.a << " to " << w.b;
    }
    unsigned char a[history_state_bytes], b[history_state_bytes], out[history_state_bytes];
    memset(a, 0x10, sizeof a);
    memset(b, 0x30, sizeof b);
    // Byte 36 is taken from the older state rather than blended: the result is 7, where a mean
    // would be 8.
    a[36] = 7;
    b[36] = 9;
    interpolate_packed_states(out, a, b, 0.5f);
    EXPECT_EQ(0x20, out[0]);
    EXPECT_EQ(0x20, out[17]);
    EXPECT_EQ(7, out[36]);
    EXPECT_EQ(0x20, out[37]);
    // Past the newer state only the position runs on, and it stays inside the field.
    interpolate_packed_states(out, a, b, 3.0f);
    // The position goes on at the same rate: 0x10 plus three times 0x20 is 0x70. Bytes 17 and 20
    // stop at the newer state's 0x30.
    EXPECT_EQ(0x70, out[2]);
    EXPECT_EQ(0x30, out[17]);
    EXPECT_EQ(0x30, out[20]);
    interpolate_packed_states(out, a, b, 100.0f);
    EXPECT_EQ(0xff, out[2]);
    // A weight of 0 must give back the older state byte for byte.
    interpolate_packed_states(out, a, b, 0.0f);
    EXPECT_EQ(0, memcmp(out, a, sizeof a));
}

// Packs one bike at two places to get two real states, then puts it in rider slot 4, where
// apply_history_to_rider finds it by number.
class HistoryPose : public StateWorld {
  protected:
    bike_record *bike = NULL;
    packed_rider_state first, second;

    void SetUp() override
    {
        StateWorld::SetUp();
        clear_state_history();
        bike = make();
        place(bike, 100, 100, 0.5);
        first = pack(bike);
        place(bike, 102, 101, 0.5);
        second = pack(bike);
        bike_bodies_sleep(bike);
        rider_slots[4] = bike;
    }
    void TearDown() override
    {
        // Emptied before the base class tears down, so the global slot doesn't keep a pointer to
        // this test's bike.
        rider_slots[4] = NULL;
        StateWorld::TearDown();
    }
    // The ground position: x and z (the restore sets the height from the ground).
    static std::string ground(const unsigned char *bytes) { return hex(bytes, 3) + " " + hex(bytes + 6, 3); }
    // Packing the bike again compares positions in their stored precision, so rounding in the
    // packed form doesn't matter.
    std::string position_bytes() { return ground(pack(bike).bytes); }
};

TEST_F(HistoryPose, EmptyOneEntryOldestNewestAndPastTheEnd)
{
    std::string untouched = hex(pack(bike).bytes, packed_state_bytes);
    apply_history_to_rider(4, 50);
    EXPECT_EQ(untouched, hex(pack(bike).bytes, packed_state_bytes)) << "empty slot";

    add_state_to_history(4, first.bytes, 40);
    apply_history_to_rider(4, 90);
    EXPECT_EQ(ground(first.bytes), position_bytes()) << "one entry";
    // One state gives no distance over time, so the bike is left standing still.
    EXPECT_NEAR(0, dLENGTH(dBodyGetLinearVel(bike->bodies[bike_frame])), 1e-9);

    add_state_to_history(4, second.bytes, 44);
    apply_history_to_rider(4, 10);
    EXPECT_EQ(ground(first.bytes), position_bytes()) << "before the oldest";
    apply_history_to_rider(4, 44);
    EXPECT_EQ(ground(second.bytes), position_bytes()) << "at the newest";
    EXPECT_GT(dLENGTH(dBodyGetLinearVel(bike->bodies[bike_frame])), 1.0) << "velocity of the last interval";

    unsigned char expected[history_state_bytes];
    // The weight counts intervals from the older state: (108 - 40) / 4 is 17. Tick 144 is 100 past
    // the newest state and would give 26 without the limit, so it must match tick 108.
    interpolate_packed_states(expected, first.bytes, second.bytes, (44 + 64 - 40) / 4.0f);
    apply_history_to_rider(4, 144);
    EXPECT_EQ(ground(expected), position_bytes()) << "extrapolated 64 ticks only";
    apply_history_to_rider(4, 108);
    EXPECT_EQ(ground(expected), position_bytes());
}
