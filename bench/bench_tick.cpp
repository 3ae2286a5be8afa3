// One simulation tick with 1, 40 and 160 bikes riding away from the generated track's
// start grid, throttle half open. Every 10 s of simulated time the field is put back on
// the grid outside the timing. The counters split a tick into the time inside ODE's
// world step ("world_us") and our own work ("own_us"); the floor runs the world step
// alone on the same bodies and joints, with one tick's contacts and motors rebuilt
// outside the timing. Beside them, the tick of a race under way with one local bike and
// the 159 other slots driven from a timeline of states, restored by the history service
// as the state history restores them.
#include "game/startup.h"
#include "sim/bike_activity.h"
#include "sim/bike_build.h"
#include "sim/bike_control.h"
#include "sim/bike_restore.h"
#include "sim/packed_state.h"
#include "sim/simulate_tick.h"
#include "sim/tick_links.h"
#include "tests/sim/grid_fixture.h"
#include "world/physics_world.h"
#include "world/scene_render.h"
#include "world/terrain_field.h"
#include "world/track.h"
#include "world/track_loader.h"

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <time.h>
#include <vector>

static int tick, drop;
static bike_record *slots[tick_rider_slots];
static int kinds[tick_rider_slots];

static double now(void)
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + t.tv_nsec * 1e-9;
}

static bool field_of(int bikes)
{
    static bool loaded;
    if (!loaded) {
        setenv("VK_HOME", VK_BENCH_DATA_DIR, 0);
        startup_register_hooks();
        if (!physics_world_create())
            return false;
        track_set_folder("rabbithill");
        if (!load_track())
            return false;
        loaded = true;
        tick_links.current_tick = &tick;
        tick_links.gate_drop_tick = &drop;
        tick_links.rider_slots = slots;
        tick_links.rider_slot_kind = kinds;
        scene_links.current_tick = &tick;
        scene_links.gate_drop_tick = &drop;
        scene_links.rider_slots = slots;
        scene_links.rider_slot_kind = kinds;
    }
    for (int s = 0; s < tick_rider_slots; s++) {
        if (slots[s])
            destroy_bike(slots[s]);
        slots[s] = s < bikes ? create_bike("vz250f(2017)", s, "7", NULL, NULL, NULL, NULL) : NULL;
        kinds[s] = s == 0 ? 0 : 2;
    }
    return true;
}

static void back_on_the_grid(int bikes)
{
    tick = 0;
    drop = 0;
    start_gates_raise();
    for (int s = 0; s < bikes; s++) {
        place_on_start_grid(slots[s], s);
        bike_set_throttle(slots[s], 0.5f);
        bike_set_clutch(slots[s], 1);
    }
    dJointGroupEmpty(contact_group);
}

// The benchmark's field on the grid: its size, or 0 when the track is missing.
static int ready(benchmark::State &state)
{
    int bikes = (int)state.range(0);
    if (!field_of(bikes)) {
        state.SkipWithError("no track");
        return 0;
    }
    back_on_the_grid(bikes);
    return bikes;
}

static void BM_SimulateTick(benchmark::State &state)
{
    int bikes = ready(state);
    if (!bikes)
        return;
    double world_before = physics_step_seconds, elapsed = 0;
    long long ticks = 0;
    for (auto _ : state) {
        if (tick >= 1280) {
            state.PauseTiming();
            back_on_the_grid(bikes);
            state.ResumeTiming();
        }
        double start = now();
        simulate_tick();
        elapsed += now() - start;
        ticks++;
    }
    double world = physics_step_seconds - world_before;
    state.counters["world_us"] = 1e6 * world / ticks;
    state.counters["own_us"] = 1e6 * (elapsed - world) / ticks;
}
BENCHMARK(BM_SimulateTick)->Arg(1)->Arg(40)->Arg(160)->Unit(benchmark::kMicrosecond);

static void no_world_step(void)
{
}

static void BM_WorldStepFloor(benchmark::State &state)
{
    int bikes = ready(state);
    if (!bikes)
        return;
    for (auto _ : state) {
        state.PauseTiming();
        if (tick >= 1280)
            back_on_the_grid(bikes);
        dJointGroupEmpty(contact_group);
        tick_stages.world_step = no_world_step;
        simulate_tick();  // this tick's contacts and the bikes' motors, not stepped
        tick_stages_default();
        state.ResumeTiming();
        dWorldStep(physics_world, 1.0 / 128);
    }
    dJointGroupEmpty(contact_group);
}
BENCHMARK(BM_WorldStepFloor)->Arg(1)->Arg(40)->Arg(160)->Unit(benchmark::kMicrosecond);

// A state a tick of a bike riding the loop's far straight at 32 ft/s (away from the
// start gates), and the slot's bike restored from it a few ticks apart per slot, its
// neighbouring states 4 ticks either side.
static std::vector<packed_rider_state> timeline;

static const packed_rider_state *timeline_at(size_t t) { return &timeline[t % timeline.size()]; }

static void apply_timeline(int slot, int at)
{
    size_t t = (size_t)at + 4 + slot;
    restore_bike_from_states(slots[slot], timeline_at(t), timeline_at(t - 4), timeline_at(t + 4), 8, 5);
}

// The race under way: the gates dropped more than 10 s ago (they no longer meet the
// driven bikes), the local bike back at its gate.
static void under_way(void)
{
    back_on_the_grid(1);
    tick = 1300;
}

static void BM_SimulateTickLocalAnd159Restored(benchmark::State &state)
{
    if (!field_of(tick_rider_slots)) {
        state.SkipWithError("no track");
        return;
    }
    bike_record *source = slots[1];
    timeline.clear();
    for (int t = 0; t < 256; t++) {
        float x = 400 + 0.25f * t, z = 272;
        bike_reset_bodies(source);
        rotate_bike_bodies(source, 0, 1, 0, -(float)M_PI / 2);  // facing +x
        bike_move(source, x, (float)terrain_height_at(track_state.terrain, x, z) + 1, z);
        packed_rider_state s;
        pack_bike_state(source, &s);
        timeline.push_back(s);
    }
    for (int s = 1; s < tick_rider_slots; s++) {
        bike_bodies_sleep(slots[s]);
        kinds[s] = 1;
    }
    tick_services.apply_history_to_rider = apply_timeline;
    under_way();
    for (auto _ : state) {
        if (tick >= 1300 + 1280) {
            state.PauseTiming();
            under_way();
            state.ResumeTiming();
        }
        simulate_tick();
    }
    tick_services_default();
}
BENCHMARK(BM_SimulateTickLocalAnd159Restored)->Unit(benchmark::kMicrosecond);
