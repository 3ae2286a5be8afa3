// The world's tick with a full grid: one simulated local bike and 159 bikes driven from
// the state timeline (asleep, posed every tick), restored before the world step as the
// history does. The restores are also timed alone.
#include "sim/bike_restore.h"
#include "state_timeline.h"

#include <benchmark/benchmark.h>

enum { driven_bikes = 159 };

struct full_grid {
    state_timeline timeline;
    bike_record *local;
    std::vector<bike_record *> driven;
    full_grid()
    {
        local = create_bike("vz250f(2017)", 0, "1", NULL, NULL, NULL, NULL);
        unpack_bike_state(local, timeline.at(0), 5);
        for (int slot = 1; slot <= driven_bikes; slot++) {
            bike_record *bike = create_bike("vz250f(2017)", slot, "2", NULL, NULL, NULL, NULL);
            bike_bodies_sleep(bike);
            driven.push_back(bike);
        }
    }
    ~full_grid()
    {
        destroy_bike(local);
        for (bike_record *bike : driven)
            destroy_bike(bike);
    }
    // Every driven bike a few ticks apart along the timeline, states 4 ticks apart.
    void restore_all(size_t tick)
    {
        for (size_t k = 0; k < driven.size(); k++) {
            size_t t = tick + 4 + k;
            restore_bike_from_states(driven[k], timeline.at(t), timeline.at(t - 4), timeline.at(t + 4), 8, 5);
        }
    }
};

static void BM_TickLocalAnd159Restored(benchmark::State &state)
{
    full_grid grid;
    size_t tick = 0;
    for (auto _ : state) {
        grid.restore_all(tick++);
        physics_world_step();
        if (tick % 64 == 0) {
            state.PauseTiming();
            unpack_bike_state(grid.local, grid.timeline.at(tick), 5);  // keep it over the field
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_TickLocalAnd159Restored)->Unit(benchmark::kMicrosecond);

static void BM_159Restores(benchmark::State &state)
{
    full_grid grid;
    size_t tick = 0;
    for (auto _ : state)
        grid.restore_all(tick++);
}
BENCHMARK(BM_159Restores)->Unit(benchmark::kMicrosecond);
