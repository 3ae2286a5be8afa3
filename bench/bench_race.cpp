// The standings' costs: one update of the running order for 160 riders 50 laps into a
// race (every crossing list some 350 entries long), the final order of such a field with
// a cutting penalty for every rider and the results file written, and a pack of 160
// riders crossing one checkpoint in the same tick, one update each. The lap layout is
// made up (seven entries a lap) and the bikes are bare records with crossing lists.
#include "core/growable_array.h"
#include "core/vfile.h"
#include "game/race_progress.h"
#include "game/race_session.h"
#include "game/standings.h"
#include "sim/bike_record.h"
#include "world/track.h"

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <string.h>
#include <vector>

enum { lap_entries = 7, laps_ridden = 50, riders = 160 };

static checkpoint checkpoints[lap_entries];
static int sequence[2 * lap_entries];
static std::vector<bike_record *> field;

// 160 robots 50 laps in, each a little slower than the slot before; with skip every
// seventh rider misses two checkpoints in each lap.
static void make_field(int skip)
{
    for (bike_record *bike : field) {
        growable_array_free(&bike->gate_ticks);
        delete bike;
    }
    field.clear();
    memset(&track_state, 0, sizeof track_state);
    for (int i = 0; i < 2 * lap_entries; i++)
        sequence[i] = i % lap_entries;
    track_state.checkpoints = checkpoints;
    track_state.checkpoint_count = lap_entries;
    track_state.lap_sequence = sequence;
    track_state.first_lap_count = track_state.normal_lap_count = lap_entries;
    track_state.first_lap_splits = track_state.normal_lap_splits = lap_entries;
    static char folder[] = "bench";
    track_state.track_folder = folder;
    race_session = race_session_record{0, 640, 1700, 0, laps_ridden, 1000000, laps_ridden, 0, 0};
    int positions = laps_ridden * lap_entries;
    for (int slot = 0; slot < riders; slot++) {
        bike_record *bike = new bike_record();
        growable_array_init(&bike->gate_ticks, (int)sizeof(int32_t));
        bike->slot = slot;
        bike->definition.model = "gx125";
        snprintf(bike->number, sizeof bike->number, "%d", slot);
        for (int p = 0; p < positions; p++) {
            int tick = 1700 + (p + 1) * (300 + slot);
            bike_store_gate_tick(bike, p, skip && slot % 7 == 0 && p % lap_entries >= 3 && p % lap_entries < 5 ? -1 : tick);
        }
        bike->gate_position = positions;
        rider_slots[slot] = bike;
        rider_slot_kind[slot] = 2;
        field.push_back(bike);
    }
    race_session.current_tick = 1700 + (positions + 1) * 300;
}

static void BM_UpdateStandings160Riders50Laps(benchmark::State &state)
{
    make_field(0);
    race_session.total_laps = laps_ridden + 10;  // the race goes on
    for (auto _ : state)
        update_standings();
    benchmark::DoNotOptimize(running_order[0]);
}
BENCHMARK(BM_UpdateStandings160Riders50Laps);

static void BM_FinalOrderWithPenalties(benchmark::State &state)
{
    setenv("XDG_DATA_HOME", "/tmp/varnak-bench-race", 1);
    file_system_shutdown();
    make_field(1);
    for (bike_record *bike : field)
        bike->finished = 1;
    for (auto _ : state) {
        race_session.results_final = 0;
        update_standings();
    }
    benchmark::DoNotOptimize(final_order[0]);
    file_system_shutdown();
}
BENCHMARK(BM_FinalOrderWithPenalties)->Unit(benchmark::kMillisecond);

// Every rider crosses the next checkpoint in the same tick, each crossing followed by
// its update, as the world step does.
static void BM_PackCrossingInOneTick(benchmark::State &state)
{
    make_field(0);
    race_session.total_laps = laps_ridden + 10;
    for (auto _ : state) {
        for (bike_record *bike : field) {
            bike_store_gate_tick(bike, bike->gate_position, race_session.current_tick);
            bike->gate_position++;
            update_standings();
        }
        state.PauseTiming();
        for (bike_record *bike : field)
            bike_reset_gate_position(bike, bike->gate_position - 1);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PackCrossingInOneTick)->Unit(benchmark::kMicrosecond);
