// The simulation tick's rules on small fixtures: the order of its stages, the start
// gates' fall, the online false start and contact filters, erosion, the time-trial
// ghost restart and the suspension telemetry.
#include "tick_fixture.h"

#include "core/alloc.h"
#include "sim/bike_control.h"
#include "world/terrain_field.h"

#include <math.h>
#include <string.h>
#include <sys/stat.h>

// Runs simulate_tick on a handful of bikes and checks what it called and what it left in the
// shared race state. Tests seat bikes with put, and record_stages makes the tick's stages write
// their names to events, which is compared whole or filtered by prefix with only. A test that
// needs its own version of a stage installs it after record_stages. The tick counter, slots, gates
// and penalty are shared state that carries over from one simulate_tick to the next, so
// table-driven tests set them again for each case. OnlineTick and TimeTrial add the state for a
// network race and for a ghost lap on top of TickWorld.
typedef std::vector<std::string> texts;

static void set_speed(bike_record *bike, float speed)
{
    // Only the frame body gets the speed; that is enough to decide which bike comes first in a
    // pair.
    dBodySetLinearVel(bike->bodies[bike_frame], 0, 0, -speed);
}

TEST_F(TickWorld, StagesRunInTheirOrder)
{
    start_gate_statues gates(1);
    put(0, 0);
    // Slot 0 stands still, so the robot in slot 2 is the faster and leads the pair.
    set_speed(put(2, 2), 5);
    put(5, 1);
    record_stages();
    // The level counts in 1024ths, so 512 is the 0.5 in the erode entry.
    erosion_level = 512;
    tick = 4;
    simulate_tick();
    // Roost starts at entry (4 + 0) mod 3 of slots 0, 2, 5; history-driven slot 5 gets
    // no contacts and no ruts; the faster robot comes first in the pair.
    texts expected = {"history 5 at 4", "prestep 0", "prestep 2", "pair 2 0", "roost 2", "roost 5 remote",
                      "roost 0",        "world",     "ruts 0",    "ruts 2",   "erode 0.500000",
                      "step 0",         "progress 0", "robot 2",  "step 2",   "progress 2",
                      "step 5",         "progress 5", "particles", "record 0 at 5", "play"};
    // The whole list is compared, so an extra or a missing call fails as well as a wrong order.
    // History is placed at tick 4 but the recording says 5: the counter moves on between those two
    // stages.
    EXPECT_EQ(expected, events);
    EXPECT_EQ(5, tick);
}

TEST_F(TickWorld, RoostStartsAtAnEntryThatRotatesWithTheTick)
{
    put(0, 0), put(2, 2), put(5, 1);
    record_stages();
    const struct {
        int tick;
        texts roost;
    } cases[] = {
        {0, {"roost 0", "roost 2", "roost 5 remote"}},
        {1, {"roost 2", "roost 5 remote", "roost 0"}},
        {2, {"roost 5 remote", "roost 0", "roost 2"}},
        {3, {"roost 0", "roost 2", "roost 5 remote"}},
    };
    // simulate_tick advances the counter itself, so each case sets it afresh. Tick 3 is back at
    // the first entry because 3 mod 3 is 0.
    for (const auto &c : cases) {
        events.clear();
        tick = c.tick;
        simulate_tick();
        EXPECT_EQ(c.roost, only("roost")) << "tick " << c.tick;
    }
}

TEST_F(TickWorld, ErosionLevelIsAFractionOf1024AndTheGroundIsUnlockedOnlyForIt)
{
    terrain_field *field = (terrain_field *)tracked_calloc(1, sizeof(terrain_field));
    track_state.terrain = field;
    put(0, 0);
    record_stages();
    // The note gains " locked" if the ground is still locked during the call, so the plain strings
    // expected below prove that it was unlocked by then.
    tick_stages.erode_apply_queue = [](const float *position, float amount, int32_t) {
        note("erode " + std::to_string(amount) + (track_state.terrain->locked ? " locked" : "") +
             (position ? " at rider" : ""));
    };
    // Level 1 is 1 / 1024, printed as 0.000977. Zero and negative levels must not reach the
    // erosion stage at all.
    const struct {
        int level;
        texts erode;
    } cases[] = {
        {512, {"erode 0.500000 at rider"}},
        {1024, {"erode 1.000000 at rider"}},
        {1, {"erode 0.000977 at rider"}},
        {0, {}},
        {-5, {}},
    };
    for (const auto &c : cases) {
        events.clear();
        field->locked = 1;
        erosion_level = c.level;
        simulate_tick();
        EXPECT_EQ(c.erode, only("erode")) << "level " << c.level;
        // The lock is back after every case, including those that skip erosion.
        EXPECT_EQ(1, field->locked);
    }
    // The global pointer is cleared before the field is freed, so that nothing run later can
    // follow it to freed memory.
    track_state.terrain = NULL;
    tracked_free(field);
}

TEST_F(TickWorld, StartGatesStandUntilTheDropAndFallUnlessTouched)
{
    start_gate_statues gates(2);
    record_stages();
    drop = 100;
    float expected = 1;
    // The loop has no increment because simulate_tick advances the shared counter; t keeps the
    // value that the tick ran with.
    for (tick = 0; tick <= drop + 40;) {
        int t = tick;
        // Before the drop the gate is knocked down to 0.3 each time, so reading 1 afterwards shows
        // that the tick raises it and does not merely leave it alone.
        start_gate_fall[0] = t < drop ? 0.3f : start_gate_fall[0];  // the raise puts it back
        simulate_tick();
        if (t <= drop) {
            EXPECT_FLOAT_EQ(1, start_gate_fall[0]) << t;
            EXPECT_FLOAT_EQ(0, start_gate_fall_speed[0]) << t;
        } else {
            int n = t - drop;
            // The speed rises by 0.25 a tick and is applied in the same tick, so after n ticks the
            // gate has fallen 0.25 * n * (n + 1) / 2 / 128. That is 0.969 at n = 31 and 1.031 at n
            // = 32, where the floor at 0 takes over.
            expected = fmaxf(0, expected - 0.25f * n / 128);
            EXPECT_NEAR(expected, start_gate_fall[0], 1e-5) << t;
            // The speed stays at 8, the 0.25 * 32 it had when the gate reached the ground.
            EXPECT_FLOAT_EQ(n < 32 ? 0.25f * n : 8, start_gate_fall_speed[0]) << t;
            EXPECT_EQ(n >= 32, start_gate_fall[0] == 0) << t;
        }
        // The gate's z axis is raised by its fraction of 3 pi / 16.
        EXPECT_NEAR(sinf(start_gate_fall[0] * 0.5890486225f), track_statue(0)->orientation[5], 1e-6) << t;
        EXPECT_EQ(start_gate_fall[0], start_gate_fall[1]);
    }
}

TEST_F(TickWorld, ATouchedGateStopsForThatTickAndFallsAgainFromRest)
{
    start_gate_statues gates(1);
    put(0, 0);
    record_stages();
    // Static because the stage below is a plain function pointer, so its lambda can't capture a
    // local.
    static int touch_tick;
    touch_tick = 110;
    tick_stages.bike_prestep_contacts = [](bike_record *) {
        // The hit is stamped during the contact stage of tick 110, so the gate's fall has to look
        // at it later in that same tick.
        if (*tick_links.current_tick == touch_tick)
            track_statue(0)->hit_tick = touch_tick;
    };
    drop = 100;
    while (tick < touch_tick)
        simulate_tick();
    // Nine ticks of falling, 101 to 109, have gone by: the gate is at 1 - 0.25 * 45 / 128, about
    // 0.912, so a freeze can be told from both ends of its travel.
    float before = start_gate_fall[0], orientation = track_statue(0)->orientation[5];
    simulate_tick();
    EXPECT_EQ(before, start_gate_fall[0]);
    EXPECT_EQ(0, start_gate_fall_speed[0]);
    EXPECT_EQ(orientation, track_statue(0)->orientation[5]);
    simulate_tick();
    // The fall starts over at 0.25; had the speed survived the touch it would be 0.25 * 11 = 2.75
    // at tick 111.
    EXPECT_FLOAT_EQ(0.25f, start_gate_fall_speed[0]);
    EXPECT_NEAR(before - 0.25f / 128, start_gate_fall[0], 1e-6);
}

// Puts the fixture into a network race: a socket of 0 or more means online and -1 offline.
// Participation holds the slot being ridden, here 0, or tick_no_slot for a client that only
// watches.
class OnlineTick : public TickWorld {
  protected:
    void SetUp() override
    {
        TickWorld::SetUp();
        socket = 3;
        own_slot = 0;
        participation = 0;
    }
};

TEST_F(OnlineTick, RollingFromTheStartPointBeforeTheDropIsHeldFor15SecondsFromIt)
{
    drop = 100;
    const struct {
        float moved;
        // The hold ends 15 * 128 = 1920 ticks after the drop. Caught at tick 50 with the drop at
        // 100, the rider also serves the 50 ticks that remain before it. The limit is a distance
        // of 3, which itself counts as rolling.
        int penalty;
    } cases[] = {{2.9f, 0}, {3.0f, 1920 + 50}};
    for (const auto &c : cases) {
        bike_record *bike = put(0, 0);
        record_stages();
        const dReal *p = dBodyGetPosition(bike->bodies[bike_frame]);
        // The bike's own position becomes the start point, so the distance moved is exactly the
        // case's value.
        for (int i = 0; i < 3; i++)
            start_point[i] = (float)p[i];
        console_clear();
        false_start_penalty = 0;
        int held = 0;
        // The hold runs from tick 51 to 2020; 2300 ticks leave room to see the controls given
        // back.
        for (tick = 0; tick < drop + 2200;) {
            if (tick == 50)
                dBodySetPosition(bike->bodies[bike_frame], start_point[0] + c.moved, start_point[1], start_point[2]);
            // All controls are set again before each tick because a hold overwrites them. A
            // throttle of 0 afterwards therefore means that this very tick was held.
            bike_set_throttle(bike, 1);
            bike_set_front_brake(bike, 0);
            bike_set_rear_brake(bike, 0);
            bike_set_clutch(bike, 1);
            bike_set_dab(bike, 0);
            int t = tick;
            simulate_tick();
            if (t == 50) {
                EXPECT_EQ(c.penalty, false_start_penalty);
            }
            if (t <= drop) {
                // Up to and including the drop the dab is forced on, with or without a penalty.
                EXPECT_EQ(1, bike->dab_request) << t;
            }
            if (bike->throttle == 0) {
                EXPECT_EQ(1, bike->front_brake);
                EXPECT_EQ(1, bike->rear_brake);
                EXPECT_EQ(0, bike->clutch);
                EXPECT_EQ(1, bike->dab_request);
                // Held ticks must follow one another from 51 on: with held at 0 this is tick 51,
                // with 1 it is 52. A gap anywhere breaks the sum.
                EXPECT_EQ(t, 50 + 1 + held) << "held only in one run of ticks";
                held++;
            }
        }
        EXPECT_EQ(c.penalty, held);
        EXPECT_EQ(c.penalty ? 1 : 0, console_count("15 second false start penalty"));
        // The next case seats a new bike in slot 0, so the old one is destroyed and its slot
        // emptied first.
        destroy_bike(bike);
        slots[0] = NULL;
    }
}

TEST_F(OnlineTick, NetworkRidersDecayOnlyTheOwnBikeProgressesAndStandingsRefreshEvery512Ticks)
{
    put(0, 0), put(3, 1);
    record_stages();
    tick_services.update_standings = [] { note("standings"); };
    const struct {
        int tick;
        bool standings;
    } cases[] = {{509, false}, {510, true}, {511, false}, {1022, true}, {1023, false}};
    // The refresh comes in the ticks that start at 510 and 1022, which are 512 apart and leave the
    // counter at 511 and 1023.
    for (const auto &c : cases) {
        events.clear();
        tick = c.tick;
        simulate_tick();
        texts per_slot;
        for (const std::string &e : events)
            if (e.rfind("step", 0) == 0 || e.rfind("progress", 0) == 0 || e.rfind("decay", 0) == 0)
                per_slot.push_back(e);
        // The network rider in slot 3 decays before its step and makes no progress here, while the
        // own bike does the reverse.
        EXPECT_EQ((texts{"step 0", "progress 0", "decay 3", "step 3"}), per_slot);
        EXPECT_EQ(c.standings, only("standings").size() == 1) << "after tick " << c.tick;
    }
}

TEST_F(OnlineTick, AWatchingClientPlacesHistoryAndLowersTheGates127TicksLate)
{
    start_gate_statues gates(1);
    put(0, 0), put(3, 1);
    record_stages();
    // With no slot of its own the client watches, which switches on the delay of 127 ticks.
    participation = tick_no_slot;
    drop = 100;
    // Running tick 373 must place the history of 373 - 127 = 246.
    tick = 500 - 127;
    simulate_tick();
    EXPECT_EQ(texts{"history 3 at 246"}, only("history"));
    for (tick = 0; tick <= drop + 128;) {
        int t = tick;
        simulate_tick();
        // With the drop at 100 the gate still stands after tick 227 and has begun to fall after
        // tick 228, the last one in the loop.
        EXPECT_EQ(t <= drop + 127, start_gate_fall[0] == 1) << t;
    }
    // Closing the socket removes the delay. The expected number is tick - 1 because simulate_tick
    // has already advanced the counter when the string is built.
    socket = -1;
    events.clear();
    simulate_tick();
    EXPECT_EQ(texts{"history 3 at " + std::to_string(tick - 1)}, only("history"));
}

TEST_F(TickWorld, OfflinePairsAreTriedFastestFirstAndOnlyWhereTheBikesCanMeet)
{
    set_speed(put(0, 0), 1);
    record_stages();
    // A lone bike has nobody to be paired with.
    simulate_tick();
    EXPECT_EQ(texts{}, only("pair"));

    set_speed(put(1, 2), 9);
    set_speed(put(4, 2), 5);
    events.clear();
    simulate_tick();
    // Speeds 9, 5 and 1 put the slots in the order 1, 4, 0, and each bike is paired with the
    // slower ones after it.
    EXPECT_EQ((texts{"pair 1 4", "pair 1 0", "pair 4 0"}), only("pair"));

    // Moving slot 4 out of reach takes away both of its pairs and leaves 1 with 0.
    bike_move(slots[4], 0, 0, 40);
    EXPECT_FALSE(bikes_may_touch(slots[4], slots[0]));
    EXPECT_TRUE(bikes_may_touch(slots[1], slots[0]));
    events.clear();
    simulate_tick();
    EXPECT_EQ(texts{"pair 1 0"}, only("pair"));

    // A thrown rider far from its frame still counts for its bike.
    dBodySetPosition(slots[4]->bodies[bike_rider], 0, 2, 0);
    EXPECT_TRUE(bikes_may_touch(slots[4], slots[0]));
}

// Per slot: what the race services answer in the off-course cases.
static int finished_of[tick_rider_slots], position_of[tick_rider_slots], slow_of[tick_rider_slots];

TEST_F(OnlineTick, OtherRidersGetContactsOnlyWithFreshStatesAndOnCourse)
{
    put(0, 0), put(3, 1);
    record_stages();
    // The three services read the tables above by slot, since plain function pointers can't
    // capture the case being run.
    tick_services.bike_check_race_end = [](bike_record *b) { return finished_of[slot_of(b)]; };
    tick_services.bike_gate_position = [](bike_record *b) { return position_of[slot_of(b)]; };
    tick_services.section_too_slow = [](bike_record *b, int k) { return slow_of[slot_of(b)] == k ? 1 : 0; };
    // With the drop at 0 the tick number is also the time since the drop.
    drop = 0;
    // The cases up to tick 1000 test freshness: a state 1000 - 873 = 127 ticks old passes and one
    // of 128, a full second, does not. Those at 2000 test the course: the other rider is dropped
    // if finished, before the first gate or slow in section 5 - 3 = 2, but slow in section 1 is
    // too far back to matter. This applies only while the own bike is itself on course and there
    // are two rows. The last two show it starting at tick 1280, 10 seconds after the drop.
    const struct {
        const char *name;
        int tick;
        int64_t newest;  // the slot's newest state tick, as the client stores it (u32)
        int rows;
        int own_finished, own_position, own_slow;
        int other_finished, other_position, other_slow;
        bool listed;
    } cases[] = {
        {"fresh", 1000, 1000, 2, 0, 5, 0, 0, 5, 0, true},
        {"127 ticks old", 1000, 873, 2, 0, 5, 0, 0, 5, 0, true},
        {"1 s old", 1000, 872, 2, 0, 5, 0, 0, 5, 0, false},
        {"stamped ahead of the tick", 1000, 1005, 2, 0, 5, 0, 0, 5, 0, true},
        {"stamped ahead across the u32 wrap", 3, 4294967290LL, 2, 0, 5, 0, 0, 5, 0, true},
        {"on course", 2000, 2000, 2, 0, 5, 0, 0, 5, 0, true},
        {"other finished", 2000, 2000, 2, 0, 5, 0, 1, 5, 0, false},
        {"other before its first gate", 2000, 2000, 2, 0, 5, 0, 0, 0, 0, false},
        {"other slow 3 sections back", 2000, 2000, 2, 0, 5, 0, 0, 5, 2, false},
        {"other slow 4 sections back", 2000, 2000, 2, 0, 5, 0, 0, 5, 1, true},
        {"own finished", 2000, 2000, 2, 1, 5, 0, 0, 5, 5, true},
        {"own before its first gate", 2000, 2000, 2, 0, 0, 0, 0, 5, 5, true},
        {"own slow", 2000, 2000, 2, 0, 5, 4, 0, 5, 5, true},
        {"one row", 2000, 2000, 1, 0, 5, 0, 0, 5, 5, true},
        {"before the bias", 1279, 1279, 2, 0, 5, 0, 0, 5, 5, true},
        {"at the bias", 1280, 1280, 2, 0, 5, 0, 0, 5, 5, false},
    };
    for (const auto &c : cases) {
        events.clear();
        tick = c.tick;
        // The case keeps the value in 64 bits because 4294967290 doesn't fit an int. Modulo 2^32
        // it lies 9 ticks before tick 3, although as a plain number it is far larger.
        newest_state[3] = (uint32_t)c.newest;
        rows = c.rows;
        finished_of[0] = c.own_finished, position_of[0] = c.own_position, slow_of[0] = c.own_slow;
        finished_of[3] = c.other_finished, position_of[3] = c.other_position, slow_of[3] = c.other_slow;
        // Full activity rules out the other reason for missing contacts, so the result depends on
        // the case alone.
        bike_set_activity(slots[3], 1);
        simulate_tick();
        texts expected = {"prestep 0"};
        if (c.listed)
            expected = {"prestep 0", "pair 0 3", "prestep 3"};
        // Presteps and pairs are filtered separately and the pair is put in after the first
        // prestep, so this checks which calls were made and not how the two kinds interleave. The
        // own bike's prestep gives the insertion its place.
        texts seen = only("prestep");
        for (const std::string &e : only("pair"))
            seen.insert(seen.begin() + 1, e);
        EXPECT_EQ(expected, seen) << c.name;
    }
}

static int hit_other;

TEST_F(OnlineTick, AHitNudgesTheOtherRiderWhoGetsContactsOnlyWhileActive)
{
    put(0, 0), put(3, 1);
    newest_state[3] = 0;
    record_stages();
    // A hit is reported only if the tick passes the online flag, so the nudge also proves that the
    // flag is set.
    tick_stages.bike_bike_collision = [](bike_record *, bike_record *, int online) { return online ? hit_other : 0; };
    // A hit wakes a rider at 0 fully, lifts 0.2 to 0.25 and leaves 0.6 alone. Contacts go by the
    // value after the hit: 0 becomes 1 and gets them in the same tick, while 0.25 is still too
    // low.
    const struct {
        float activity;
        int hit;
        float after;
        bool contacts;
    } cases[] = {
        {0.0f, 1, 1.0f, true},
        {0.2f, 1, 0.25f, false},
        {0.6f, 1, 0.6f, true},
        {0.6f, 0, 0.6f, true},
        {0.2f, 0, 0.2f, false},
    };
    for (const auto &c : cases) {
        events.clear();
        // The newest state is also at tick 0, so every case counts as fresh.
        tick = 0;
        bike_set_activity(slots[3], c.activity);
        hit_other = c.hit;
        simulate_tick();
        EXPECT_NEAR(c.after, slots[3]->activity, 1e-6) << c.activity << " hit " << c.hit;
        EXPECT_EQ(c.contacts, only("prestep 3").size() == 1) << c.activity << " hit " << c.hit;
    }
    participation = tick_no_slot;  // watching: no bike-bike pass at all
    events.clear();
    simulate_tick();
    EXPECT_EQ(texts{"prestep 0"}, only("prestep"));
}

// ---- The time trial ----

static const int two_laps_of_three[] = {0, 1, 2, 0, 1, 2};
static char trial_folder[] = "tt";

// Sets up a rider one crossing short of finishing the second lap of a three-gate track, with a
// ghost in slot 1. The progress stage is replaced by one that makes the crossings on demand,
// steered by static members because a plain function pointer can't reach the fixture. Laps are
// measured between positions 2 and 5, the last gate of each lap. The demo services only note their
// calls, while the lap files are real ones in track_dir.
class TimeTrial : public TickWorld {
  protected:
    std::string track_dir = user.file("Varnak/tt/");
    static int advance_rider, ghost_to_position;
    static std::vector<int> ghost_crossings;

    void SetUp() override
    {
        TickWorld::SetUp();
        make_folders(track_dir.c_str());
        track_state.track_folder = trial_folder;
        track_state.checkpoint_count = 3;
        track_state.lap_sequence = (int *)two_laps_of_three;
        track_state.first_lap_count = track_state.normal_lap_count = 3;
        track_state.first_lap_splits = track_state.normal_lap_splits = 3;
        single_rider = 1;
        // The recorders go in before the progress stage is replaced further down; the other way
        // round they would overwrite it.
        record_stages();
        tick_services.demo_play_close = [] { note("play close"); };
        tick_services.demo_record_stop = [] { note("record stop"); };
        tick_services.demo_record_start = [] { note("record start"); };
        tick_services.update_standings = [] { note("standings"); };
        tick_services.demo_play_open = [] {
            note("play open");
            return 1;
        };
        tick_services.demo_rider_count = [] { return 2; };
        // Two ghosts are described: one with the bare model name that the restart has to rename,
        // and one whose name already carries a year and must stay.
        tick_services.demo_rider = [](int i, demo_rider_info *out) {
            *out = demo_rider_info{};
            strcpy(out->model, i == 0 ? "vz250f" : "vz250f(2017)");
            strcpy(out->number, i == 0 ? "12" : "34");
            return 1;
        };
        tick_services.demo_map_rider = [](int i, int slot) {
            note("map " + std::to_string(i) + " to " + std::to_string(slot));
        };
        // The rider crosses the lap line (position 5) at tick 1900 in the tick's progress.
        advance_rider = 1;
        ghost_to_position = -1;
        tick_stages.bike_progress_tick = [](bike_record *b) {
            int slot = slot_of(b);
            if (slot == 0 && advance_rider) {
                // Cleared at once, so the crossing happens a single time however many ticks
                // follow; a test sets it to 1 again for another.
                advance_rider = 0;
                int32_t crossing = 1900;
                growable_array_append(&b->gate_ticks, &crossing);
                b->gate_position = 6;
            }
            // -1 leaves the ghost where it is. Otherwise it gets all its crossings and its
            // position in one go, and the request is cleared.
            if (slot == 1 && ghost_to_position >= 0) {
                for (int t : ghost_crossings)
                    growable_array_append(&b->gate_ticks, &t);
                b->gate_position = ghost_to_position;
                ghost_to_position = -1;
            }
        };
    }
    // The track state is global and outlives the fixture, so the borrowed folder name and lap
    // table are taken out of it again.
    void TearDown() override
    {
        track_state.track_folder = NULL;
        track_state.checkpoint_count = 0;
        track_state.lap_sequence = NULL;
        track_state.first_lap_count = track_state.normal_lap_count = 0;
        track_state.first_lap_splits = track_state.normal_lap_splits = 0;
        TickWorld::TearDown();
    }
    // The rider in slot 0 at position 5, with crossings at positions 0..4.
    bike_record *rider(int lap_start_tick = 1000)
    {
        bike_record *bike = put(0, 0);
        // The third crossing, at position 2, starts the lap: with the default 1000 and the
        // crossing at 1900 the lap takes 900 ticks.
        for (int t : {100, 400, lap_start_tick, 1300, 1600}) {
            int32_t crossing = t;
            growable_array_append(&bike->gate_ticks, &crossing);
        }
        // The position is the next gate to cross, so it equals the number of crossings stored.
        bike->gate_position = 5;
        return bike;
    }
    bike_record *ghost(int position)
    {
        bike_record *bike = put(1, 1);
        bike->gate_position = position;
        return bike;
    }
    // A missing file reads as "none", which no test writes, so it can't be mistaken for a lap.
    std::string fastlap() { return file_exists(track_dir + "fastlap.vkdemo") ? read_bytes(track_dir + "fastlap.vkdemo") : "none"; }
};
int TimeTrial::advance_rider, TimeTrial::ghost_to_position;
std::vector<int> TimeTrial::ghost_crossings;

TEST_F(TimeTrial, TheRidersLapRestartsTheGhostFromItsFastestLap)
{
    write_bytes(track_dir + "lastlap.vkdemo", "the lap just ridden");
    bike_record *bike = rider();
    ghost(5);
    simulate_tick();
    EXPECT_EQ(900, time_trial_last_lap);
    // The best lap takes the 900 as well, so a best of 0 means that there is none yet and not an
    // unbeatable time.
    EXPECT_EQ(900, time_trial_best_lap);
    EXPECT_EQ("the lap just ridden", fastlap());
    texts expected = {"play close", "record 1 at 1", "record stop", "play open", "map 0 to 1", "map 1 to 2",
                      "record start", "record 1 at 1", "standings"};
    texts seen;
    // Only the demo calls and the standings are kept; the stages of the tick around them are not
    // at issue here.
    for (const std::string &e : events)
        if (e.compare(0, 4, "play") == 0 || e.compare(0, 6, "record") == 0 || e.compare(0, 3, "map") == 0 ||
            e == "standings")
            seen.push_back(e);
    seen.erase(seen.begin(), seen.begin() + 2);  // the tick's own "record 0" and "play"
    EXPECT_EQ(expected, seen);
    // Ghost bikes from slot 1 up, the old model name renamed, asleep, at the lap line.
    ASSERT_NE(nullptr, slots[1]);
    ASSERT_NE(nullptr, slots[2]);
    EXPECT_STREQ("vz250f(2008)", slots[1]->definition.model);
    EXPECT_STREQ("vz250f(2017)", slots[2]->definition.model);
    EXPECT_STREQ("34", slots[2]->number);
    for (int s : {1, 2}) {
        EXPECT_EQ(1, kinds[s]);
        EXPECT_EQ(0, slots[s]->activity);
        EXPECT_FALSE(dBodyIsEnabled(slots[s]->bodies[bike_frame]));
        EXPECT_EQ(2, slots[s]->gate_position);
    }
    EXPECT_EQ(nullptr, slots[3]);
    // The rider keeps the same bike, while the ghosts are put into the slots after it.
    EXPECT_EQ(bike, slots[0]);
    // The position goes back from 6 to 2 and the crossings are cut to match, so the lap line is
    // the next gate for rider and ghosts alike.
    EXPECT_EQ(2, bike->gate_position);
    EXPECT_EQ(2, bike->gate_ticks.count);
}

TEST_F(TimeTrial, TheFastestLapIsReplacedWhenNoneExistsOrTheRiderBeatTheGhost)
{
    const struct {
        const char *name;
        bool fastlap_exists;
        int lap_start_tick;  // -1: the lap start was skipped, so the lap is 0
        int ghost_position;
        // The crossing takes the rider to position 6, so a ghost at 5 is beaten, one at 6 is level
        // and one at 7 is ahead. With no fastest lap on disk the copy is made whatever the lap
        // time; otherwise it takes both a lead and a positive time.
        bool copied;
    } cases[] = {
        {"no fastest lap", false, 1000, 5, true},
        {"no fastest lap and no lap time", false, -1, 5, true},
        {"ahead of the ghost", true, 1000, 5, true},
        {"level with the ghost", true, 1000, 6, false},
        {"behind the ghost", true, 1000, 7, false},
        {"ahead without a lap time", true, -1, 5, false},
    };
    for (const auto &c : cases) {
        remove((track_dir + "fastlap.vkdemo").c_str());
        if (c.fastlap_exists)
            write_bytes(track_dir + "fastlap.vkdemo", "the old fastest lap");
        write_bytes(track_dir + "lastlap.vkdemo", "the lap just ridden");
        // The previous case used up the crossing, so it is armed again.
        advance_rider = 1;
        tick = 0;
        rider(c.lap_start_tick);
        ghost(c.ghost_position);
        simulate_tick();
        EXPECT_EQ(c.copied ? "the lap just ridden" : "the old fastest lap", fastlap()) << c.name;
        EXPECT_EQ(c.lap_start_tick < 0 ? 0 : 900, time_trial_last_lap) << c.name;
        // The restart adds ghosts of its own, so every slot is emptied and not just the two filled
        // above.
        for (bike_record *&b : slots)
            if (b)
                destroy_bike(b), b = NULL;
    }
}

TEST_F(TimeTrial, AFailedCopyLeavesTheFastestLapAsItWas)
{
    // The zero byte and the 0xff, kept by the explicit length of 12, would show a file that had
    // been handled as text.
    const std::string old_lap("old\0fastest\xff", 12);
    const struct {
        const char *name;
        void (*damage)(const std::string &dir);
    } cases[] = {
        {"unreadable last lap",
         [](const std::string &dir) {
             // A gzip header and then no valid deflate data: the read fails part-way.
             write_bytes(dir + "lastlap.vkdemo.gz", std::string("\x1f\x8b\x08\0\0\0\0\0\0\x03\xff\xff\xff\xff", 14));
         }},
        {"unwritable copy",
         [](const std::string &dir) {
             write_bytes(dir + "lastlap.vkdemo", "the lap just ridden");
             // A directory of that name stops the copy from opening its temporary file for
             // writing.
             mkdir((dir + "fastlap.vkdemo.part").c_str(), 0755);
         }},
    };
    for (const auto &c : cases) {
        // Both forms of the last lap and the blocking directory are removed first, so that a case
        // sees only the damage it does itself.
        remove((track_dir + "lastlap.vkdemo").c_str());
        remove((track_dir + "lastlap.vkdemo.gz").c_str());
        rmdir((track_dir + "fastlap.vkdemo.part").c_str());
        write_bytes(track_dir + "fastlap.vkdemo", old_lap);
        c.damage(track_dir);
        console_clear();
        advance_rider = 1;
        tick = 0;
        rider();
        ghost(5);
        simulate_tick();
        EXPECT_EQ(old_lap, fastlap()) << c.name;
        EXPECT_EQ(1, console_count("Can't copy '@tt/lastlap.vkdemo' to '@tt/fastlap.vkdemo'")) << c.name;
        struct stat part;
        // The temporary file must be gone, unless it is the directory that the second case made.
        EXPECT_TRUE(stat((track_dir + "fastlap.vkdemo.part").c_str(), &part) != 0 || S_ISDIR(part.st_mode))
            << c.name << ": no half copy is left";
        for (bike_record *&b : slots)
            if (b)
                destroy_bike(b), b = NULL;
    }
}

TEST_F(TimeTrial, TheGhostsLapLowersTheBestOnlyWhenPositive)
{
    const struct {
        // The lap is the crossing at position 5 less the one at position 2: 820 - 20 = 800. A
        // result of 0, a negative 20 - 900 and a start of -1 all leave the best as it was, and 800
        // doesn't replace 700.
        int best_before;
        std::vector<int> crossings;  // positions 0..5
        int best_after;
    } cases[] = {
        {0, {0, 10, 20, 30, 40, 820}, 800},
        {900, {0, 10, 20, 30, 40, 820}, 800},
        {700, {0, 10, 20, 30, 40, 820}, 700},
        {0, {0, 10, 20, 30, 40, 20}, 0},    // a lap of 0 ticks
        {0, {0, 10, 900, 30, 40, 20}, 0},   // crossings out of order
        {0, {0, 10, -1, 30, 40, 820}, 0},   // the lap start skipped
    };
    for (const auto &c : cases) {
        time_trial_best_lap = c.best_before;
        // With no crossing by the rider, only the ghost's lap can change the best.
        advance_rider = 0;
        ghost_crossings = c.crossings;
        ghost_to_position = 6;
        tick = 0;
        ghost(0);
        simulate_tick();
        EXPECT_EQ(c.best_after, time_trial_best_lap) << c.best_before << " then " << c.crossings[5];
        destroy_bike(slots[1]);
        slots[1] = NULL;
    }
}

// ---- Telemetry ----

TEST_F(TickWorld, TelemetryClearsItsRingsOnTheFirstSampleAndFollowsTheSlot)
{
    bike_record *bike = put(0, 0);
    record_stages();
    // The 7 marks old contents: a slot that still holds it later was neither cleared nor written.
    for (auto &ring : telemetry_rings)
        for (float &v : ring)
            v = 7;
    telemetry_on = 1;
    simulate_tick();
    EXPECT_EQ(1, telemetry_index);
    for (int r = 0; r < telemetry_ring_count; r++) {
        // The two travel rings are not cleared and still hold 7 halfway along, but all rings,
        // these two included, get a new sample at index 0.
        bool cleared = r != telemetry_fork_travel && r != telemetry_shock_travel;
        EXPECT_EQ(cleared ? 0 : 7, telemetry_rings[r][500]) << r;
        EXPECT_NE(7, telemetry_rings[r][0]) << r;
    }
    // Slot 3 is empty, so no sample is taken and the index stays where it was put.
    followed = 3;
    telemetry_index = 5;
    simulate_tick();
    EXPECT_EQ(5, telemetry_index);
    followed = 0;
    // From the last slot the index wraps to 0 instead of running off the ring.
    telemetry_index = telemetry_samples - 1;
    simulate_tick();
    EXPECT_EQ(0, telemetry_index);
    telemetry_on = 0;
    simulate_tick();
    EXPECT_EQ(0, telemetry_index);
    (void)bike;
}

// The joint rate ODE reports for a body velocity along (or about) an axis, scaled so the
// rate comes out as wanted.
static void set_rate(dBodyID body, const dReal axis[3], bool angular, dReal (*rate)(dJointID), dJointID joint,
                     float wanted)
{
    // Both velocities are zeroed first, so that the measured rate comes from the motion along this
    // axis alone.
    dBodySetLinearVel(body, 0, 0, 0);
    dBodySetAngularVel(body, 0, 0, 0);
    (angular ? dBodySetAngularVel : dBodySetLinearVel)(body, axis[0], axis[1], axis[2]);
    // Measures what one unit of velocity gives and scales from there, so neither the joint's sign
    // convention nor the order of its bodies has to be known. If a unit gives -1 and 2 is wanted,
    // the body gets -2.
    dReal unit = rate(joint);
    // Guards the division. A failed ASSERT leaves only this helper, which is why it has to return
    // void.
    ASSERT_GT(fabs(unit), 0.1);
    dReal s = wanted / unit;
    (angular ? dBodySetAngularVel : dBodySetLinearVel)(body, axis[0] * s, axis[1] * s, axis[2] * s);
}

TEST_F(TickWorld, SuspensionTelemetryDampingFactorsOnBothSidesOfRest)
{
    bike_record *bike = put(0, 0);
    bike_catalogue_entry *d = &bike->definition;
    d->fork_high_compression = 60, d->fork_low_compression = 60, d->fork_high_rebound = 20, d->fork_low_rebound = 30;
    d->shock_high_compression = 800, d->shock_low_compression = 200, d->shock_high_rebound = 400;
    d->shock_low_rebound = 150;
    dReal axis[3];
    dJointGetSliderAxis(bike->joints[bike_fork_slider], axis);
    const struct {
        float rate;
        // The factor is low / (speed * high + low). Positive rates are rebound: 30 / (2 * 20 + 30)
        // = 0.429. Negative ones are compression: 60 / (2 * 60 + 60) = 0.333. At rest the factor
        // is 1.
        float damping;
    } fork_cases[] = {{2, 30.0f / (2 * 20 + 30)}, {-2, 60.0f / (2 * 60 + 60)}, {0, 1}};
    for (const auto &c : fork_cases) {
        set_rate(bike->bodies[bike_lower_fork], axis, false, dJointGetSliderPositionRate, bike->joints[bike_fork_slider],
                 c.rate);
        float travel, speed, damping;
        fork_telemetry(bike, &travel, &speed, &damping);
        EXPECT_NEAR(c.rate, speed, 1e-4);
        EXPECT_NEAR(c.damping, damping, 1e-5) << c.rate;
        // Only velocities are set and the world is not stepped, so the travel stays at 0.
        EXPECT_NEAR(0, travel, 1e-4);
    }
    dJointGetHingeAxis(bike->joints[bike_swingarm_pivot], axis);
    // The shock's speed is the swingarm's rate times this slope, so the hinge is driven at the
    // wanted speed divided by it.
    float slope = d->linkage_slope_start;  // at travel 0
    const struct {
        float speed;
        // The same formula as the fork with the shock's own rates: 150 / 550 = 0.273 in rebound
        // and 200 / 1000 = 0.2 in compression.
        float damping;
    } shock_cases[] = {{1, 150.0f / (400 + 150)}, {-1, 200.0f / (800 + 200)}};
    for (const auto &c : shock_cases) {
        set_rate(bike->bodies[bike_swingarm], axis, true, dJointGetHingeAngleRate, bike->joints[bike_swingarm_pivot],
                 c.speed / slope);
        float travel, speed, damping;
        shock_telemetry(bike, &travel, &speed, &damping);
        EXPECT_NEAR(c.speed, speed, 1e-4);
        EXPECT_NEAR(c.damping, damping, 1e-5) << c.speed;
        EXPECT_EQ(0, travel);
    }
}
