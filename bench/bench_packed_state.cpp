// Packing a bike into its state, posing one from a state, and the restore of a sleeping
// bike from three states, as the history does for every driven rider each tick: one
// bike, and the 159 of a full grid.
#include "sim/bike_restore.h"
#include "state_timeline.h"

#include <benchmark/benchmark.h>

// Real bikes are created once for each benchmark and destroyed after it, so the loops time only
// the packing, unpacking or restoring. The states come from a state_timeline indexed by a running
// tick, which gives successive iterations different input, except in the packing benchmark, where
// one fixed pose is packed repeatedly.
static void BM_PackBikeState(benchmark::State &state)
{
    state_timeline timeline;
    bike_record *bike = create_bike("vz250f(2017)", 0, "2", NULL, NULL, NULL, NULL);
    // Poses the bike from a recorded state first, so that is what gets packed.
    unpack_bike_state(bike, timeline.at(10), 5);
    packed_rider_state out;
    for (auto _ : state) {
        pack_bike_state(bike, &out);
        benchmark::DoNotOptimize(out);
    }
    destroy_bike(bike);
}
BENCHMARK(BM_PackBikeState);

static void BM_UnpackBikeState(benchmark::State &state)
{
    state_timeline timeline;
    bike_record *bike = create_bike("vz250f(2017)", 0, "2", NULL, NULL, NULL, NULL);
    size_t tick = 0;
    for (auto _ : state) {
        unpack_bike_state(bike, timeline.at(tick++), 5);
        benchmark::ClobberMemory();
    }
    destroy_bike(bike);
}
BENCHMARK(BM_UnpackBikeState);

static void BM_SleepingRestore(benchmark::State &state)
{
    state_timeline timeline;
    bike_record *bike = create_bike("vz250f(2017)", 0, "2", NULL, NULL, NULL, NULL);
    // Done once, ahead of the loop; the iterations do not repeat it.
    bike_bodies_sleep(bike);
    // Starts at 4 because the tick is unsigned and tick - 4 would wrap below that.
    size_t tick = 4;
    for (auto _ : state) {
        // The outer states lie four before and four after the middle one, so the 8 equals their
        // distance.
        restore_bike_from_states(bike, timeline.at(tick), timeline.at(tick - 4), timeline.at(tick + 4), 8, 5);
        benchmark::ClobberMemory();
        tick++;
    }
    destroy_bike(bike);
}
BENCHMARK(BM_SleepingRestore)->Unit(benchmark::kMicrosecond);

static void BM_159SleepingRestores(benchmark::State &state)
{
    state_timeline timeline;
    std::vector<bike_record *> bikes;
    for (int slot = 1; slot < 160; slot++) {
        bikes.push_back(create_bike("vz250f(2017)", slot, "2", NULL, NULL, NULL, NULL));
        bike_bodies_sleep(bikes.back());
    }
    size_t tick = 4;
    for (auto _ : state) {
        for (size_t k = 0; k < bikes.size(); k++) {
            // Each bike is one state further on: at tick 4, bikes[10] uses states 14, 10 and 18.
            size_t t = tick + k;
            restore_bike_from_states(bikes[k], timeline.at(t), timeline.at(t - 4), timeline.at(t + 4), 8, 5);
        }
        benchmark::ClobberMemory();
        tick++;
    }
    for (bike_record *bike : bikes)
        destroy_bike(bike);
}
BENCHMARK(BM_159SleepingRestores)->Unit(benchmark::kMicrosecond);
