// The simulation tick with a full grid: one simulated local bike in slot 0 and 159
// bikes in the other slots driven from the state timeline (asleep, posed every tick by
// the history service, as the state history does). The 159 restores are also timed alone.
#include "sim/bike_restore.h"
#include "sim/simulate_tick.h"
#include "sim/tick_links.h"
#include "state_timeline.h"
#include "world/scene_render.h"

#include <benchmark/benchmark.h>

enum { driven_bikes = tick_rider_slots - 1 };

struct full_grid {
    state_timeline timeline;
    bike_record *slots[tick_rider_slots] = {};
    int kinds[tick_rider_slots] = {};
    int tick = 0, drop = 0;
    full_grid()
    {
        slots[0] = create_bike("vz250f(2017)", 0, "1", NULL, NULL, NULL, NULL);
        unpack_bike_state(slots[0], timeline.at(0), 5);  // dropped onto the track
        for (int slot = 1; slot <= driven_bikes; slot++) {
            slots[slot] = create_bike("vz250f(2017)", slot, "2", NULL, NULL, NULL, NULL);
            bike_bodies_sleep(slots[slot]);
            kinds[slot] = 1;
        }
    }
    ~full_grid()
    {
        for (bike_record *bike : slots)
            destroy_bike(bike);
    }
    // A slot's bike where the timeline is at the tick, a few ticks apart per slot, its
    // neighbouring states 4 ticks either side.
    void restore(int slot, int at)
    {
        size_t t = (size_t)at + 4 + slot;
        restore_bike_from_states(slots[slot], timeline.at(t), timeline.at(t - 4), timeline.at(t + 4), 8, 5);
    }
};

static full_grid *history_grid;

static void apply_grid_history(int slot, int tick) { history_grid->restore(slot, tick); }

static void BM_TickLocalAnd159Restored(benchmark::State &state)
{
    full_grid grid;
    history_grid = &grid;
    tick_links.rider_slots = grid.slots;
    tick_links.rider_slot_kind = grid.kinds;
    tick_links.current_tick = &grid.tick;
    tick_links.gate_drop_tick = &grid.drop;
    scene_links.current_tick = &grid.tick;
    scene_links.gate_drop_tick = &grid.drop;
    tick_services.apply_history_to_rider = apply_grid_history;
    for (auto _ : state)
        simulate_tick();
    tick_links_default();
    tick_services_default();
    scene_links_default();
}
BENCHMARK(BM_TickLocalAnd159Restored)->Unit(benchmark::kMicrosecond);

static void BM_159Restores(benchmark::State &state)
{
    full_grid grid;
    int tick = 0;
    for (auto _ : state) {
        for (int slot = 1; slot <= driven_bikes; slot++)
            grid.restore(slot, tick);
        tick++;
    }
}
BENCHMARK(BM_159Restores)->Unit(benchmark::kMicrosecond);
