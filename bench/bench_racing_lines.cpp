// The racing lines' costs at race start and at a robot's pick: pruning a crowded
// first-lap segment (45 lines of 100 samples that all cross), the whole analysis of a
// lap of 12 full segments (45 lines each, the three best-lap chains), and one robot's
// transition table over 8 segments. The track is the generated "rabbithill", its
// segments filled up with copies of its own lines moved a little sideways.
#include "core/alloc.h"
#include "core/vfile.h"
#include "game/startup.h"
#include "sim/line_analysis.h"
#include "sim/racing_lines.h"
#include "world/timing_gates.h"
#include "world/track.h"
#include "world/track_loader.h"
#include "world/track_objects.h"

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <string.h>
#include <vector>

static void load_rabbithill(void)
{
    static int loaded = 0;
    if (loaded)
        return;
    setenv("VK_HOME", VK_BENCH_DATA_DIR, 1);
    setenv("XDG_DATA_HOME", "/nonexistent/varnak-bench", 1);
    startup_register_hooks();
    track_objects_create_tables();
    track_set_folder("rabbithill");
    read_timing_gates("@rabbithill/timing_gates");
    loaded = 1;
}

static void copy_line(line_slot *to, const line_slot *from, float scale)
{
    line_slot_make_empty(to);
    to->samples = (line_sample *)xmalloc((size_t)from->sample_count * sizeof(line_sample));
    for (int i = 0; i < from->sample_count; i++) {
        line_sample s = from->samples[i];
        s.x = 512 + (s.x - 512) * scale;
        s.z = 512 + (s.z - 512) * scale;
        to->samples[i] = s;
    }
    to->sample_count = from->sample_count;
    to->segment_ticks = from->segment_ticks;
    to->line_id = ++track_state.next_line_id;
}

// Every segment holds 45 lines, tested a few times each.
static void fill_segments(void)
{
    load_rabbithill();
    reset_lines_database();
    read_racing_lines(2);
    for (int g = 0; g < lines_segment_count(); g++) {
        line_slot *slots = lines_segment_slots(g);
        int have = 0;
        while (have < line_slots_per_segment && slots[have].sample_count > 0)
            have++;
        for (int k = have; k < line_slots_per_segment; k++)
            copy_line(&slots[k], &slots[k % have], 1.0f + 0.002f * (k / have));
        for (int k = 0; k < line_slots_per_segment; k++) {
            slots[k].times_tested = 5 + k % 7;
            slots[k].sum_tested_ticks_to_middle = slots[k].times_tested * (700 + k);
            slots[k].sum_tested_segment_ticks = slots[k].times_tested * (1500 + k);
            slots[k].failures = k % 3;
        }
    }
}

// 45 lines of 100 samples fanned across one another in segment 0.
static void crowd_segment_zero(void)
{
    line_slot *slots = lines_segment_slots(0);
    for (int k = 0; k < line_slots_per_segment; k++) {
        line_slot_make_empty(&slots[k]);
        slots[k].samples = (line_sample *)xmalloc(100 * sizeof(line_sample));
        for (int i = 0; i < 100; i++)
            slots[k].samples[i] = {2.0f * i, 1.0f, 2.0f * k + (90.0f - 4.0f * k) * i / 99, 40.0f, 0.0f};
        slots[k].sample_count = 100;
        slots[k].segment_ticks = 1500 + k;
    }
}

static void BM_prune_crowded_segments(benchmark::State &state)
{
    load_rabbithill();
    for (auto _ : state) {
        state.PauseTiming();
        reset_lines_database();
        crowd_segment_zero();
        state.ResumeTiming();
        prune_crowded_segments();
    }
}
BENCHMARK(BM_prune_crowded_segments)->Unit(benchmark::kMillisecond);

static void BM_analyze_lines(benchmark::State &state)
{
    fill_segments();
    for (auto _ : state)
        analyze_lines();
    benchmark::DoNotOptimize(track_state.best_lap_chains[0]);
}
BENCHMARK(BM_analyze_lines)->Unit(benchmark::kMillisecond);

static void BM_compute_line_transitions_pick(benchmark::State &state)
{
    fill_segments();
    std::vector<uint8_t> choice(7 * 45 * 45);
    int cost[45 * 45];
    int first = 0;
    for (auto _ : state) {
        compute_line_transitions(choice.data(), cost, first, 8, 0);
        benchmark::DoNotOptimize(cost[0]);
        first = (first + 1) % 12;
    }
}
BENCHMARK(BM_compute_line_transitions_pick)->Unit(benchmark::kMicrosecond);
