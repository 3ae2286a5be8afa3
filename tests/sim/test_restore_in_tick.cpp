// A remote rider driven from its states through the simulation tick, online with the
// own bike taking part: the own bike runs into it, it wakes, runs free, is pulled back
// onto its timeline and is posed from its states again. The history is this test's: a
// straight timeline, restored before each tick as the state history does.
#include "sim/bike_activity.h"
#include "sim/bike_restore.h"
#include "sim/simulate_tick.h"
#include "sim/tick_links.h"
#include "state_fixture.h"

#include <vector>

enum { own_slot = 0, remote_slot = 1 };

// What the history stand-in and the decay watcher see, for the test to read.
static std::vector<packed_rider_state> timeline;
static bike_record *remote;
static float highest_activity_decayed;
static double force_while_free;  // the largest blend force while the activity is above 0.75

static void apply_history(int slot, int tick)
{
    if (slot != remote_slot || tick < 4 || tick + 4 >= (int)timeline.size())
        return;
    restore_bike_from_states(remote, &timeline[tick], &timeline[tick - 4], &timeline[tick + 4], 8, 5);
    if (remote->activity > 0.75f) {
        const dReal *f = dBodyGetForce(remote->bodies[bike_frame]);
        double length = sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
        force_while_free = length > force_while_free ? length : force_while_free;
    }
}

static void watch_decay(bike_record *bike)
{
    if (bike == remote && bike->activity > highest_activity_decayed)
        highest_activity_decayed = bike->activity;
    bike_activity_decay(bike);
}

class RestoreInTick : public StateWorld {
  protected:
    int tick = 0, drop = 0, single_rider = 0, followed = own_slot, rows = 1;
    int socket = 3, own = own_slot, participation = own_slot;
    float off_course_bias = 10;
    uint32_t newest_state_tick[tick_rider_slots] = {};
    bike_record *slots[tick_rider_slots] = {};
    int kinds[tick_rider_slots] = {};

    void SetUp() override
    {
        StateWorld::SetUp();
        tick_links = {&tick,  &drop,   &single_rider, slots, kinds, &followed, &rows, &socket,
                      &own,   &participation, &off_course_bias, newest_state_tick};
        tick_services_default();
        tick_services.apply_history_to_rider = apply_history;
        tick_stages_default();
        tick_stages.bike_activity_decay = watch_decay;
        highest_activity_decayed = 0;
        force_while_free = 0;
    }
    void TearDown() override
    {
        tick_links_default();
        tick_services_default();
        tick_stages_default();
        timeline.clear();
        remote = NULL;
        StateWorld::TearDown();
    }
    double gap_to_state(int at) const
    {
        double p[3], q[4];
        packed_state_frame(&timeline[at], p, q);
        const dReal *f = dBodyGetPosition(remote->bodies[bike_frame]);
        return sqrt((f[0] - p[0]) * (f[0] - p[0]) + (f[1] - p[1]) * (f[1] - p[1]) + (f[2] - p[2]) * (f[2] - p[2]));
    }
};

TEST_F(RestoreInTick, HitRemoteRiderWakesRunsFreeAndSleepsOnItsTimeline)
{
    double x0 = side / 4, z = side / 2;
    bike_record *source = make();
    for (int t = 0; t < 300; t++) {
        place(source, x0 + t * 0.25, z, 3);  // 32 ft/s along x, 3 ft up
        timeline.push_back(pack(source));
    }
    remote = make();
    bike_bodies_sleep(remote);
    slots[remote_slot] = remote;
    kinds[remote_slot] = 1;
    // The own bike stands in the remote rider's way, 8 ft ahead of where it is at tick 20.
    bike_record *mine = make();
    place(mine, x0 + 20 * 0.25 + 8, z, 3);
    slots[own_slot] = mine;
    kinds[own_slot] = 0;

    int hit = -1;
    for (tick = 4; tick < 260;) {
        int t = tick;
        newest_state_tick[remote_slot] = (uint32_t)t;
        if (hit >= 0 && t == hit + 96) {
            EXPECT_FALSE(bike_is_active(remote)) << "asleep 96 ticks after the hit";
            EXPECT_LT(gap_to_state(t), 2) << "pulled back onto its timeline";
        }
        simulate_tick();
        ASSERT_EQ(t + 1, tick);
        if (hit < 0 && remote->activity > 0) {
            hit = t;
            EXPECT_EQ(1, highest_activity_decayed) << "woken to 1";
            // The own bike rides off and touches it no more.
            bike_move(mine, 0, 0, 40);
        }
        if (hit < 0 || t > hit + 96) {
            EXPECT_FALSE(bike_is_active(remote)) << t;
            EXPECT_LT(gap_to_state(t), 1e-6) << "posed from its state at tick " << t;
        } else {
            EXPECT_EQ(t < hit + 95, bike_is_active(remote) != 0) << t;
        }
    }
    ASSERT_GE(hit, 0) << "the own bike never touched the remote rider";
    EXPECT_GT(hit, 20);
    EXPECT_EQ(0, force_while_free) << "no pull while it runs free";
    EXPECT_EQ(0, remote->activity);
}
