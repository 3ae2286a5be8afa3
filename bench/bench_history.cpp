// The history's share of a tick with a full field: finding the pair around the tick and
// blending it for 160 history-driven riders (the restore itself is measured beside the
// packed states), and one tick of playing a 160-rider demo with a state record every 16
// ticks holding four states a rider.
#include "core/vfile.h"
#include "game/demo_files.h"
#include "game/race_session.h"
#include "game/state_history.h"
#include "state_timeline.h"

#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>
#include <string>

// The two benchmarks here share the global state history and take their states from a
// state_timeline. One fills the history directly, then looks up and blends a pair for each slot;
// the other writes a demo file to disk and times demo_play_tick as it reads the records back. Each
// clears the history before filling it, so neither measures entries left by the other.
static void BM_PlaceHistoryRiders(benchmark::State &state)
{
    state_timeline timeline;
    clear_state_history();
    // Each slot starts one state further along the timeline, so neighbouring riders hold different
    // states, at ticks 0, 4, 8 and so on.
    for (int slot = 0; slot < rider_slot_count; slot++)
        for (int k = 0; k < history_entries; k++)
            add_state_to_history(slot, timeline.at((size_t)(slot + k) % 256)->bytes, 4 * k);
    int tick = 0;
    unsigned char out[history_state_bytes];
    for (auto _ : state) {
        for (int slot = 0; slot < rider_slot_count; slot++) {
            int older, newer;
            if (!history_find_pair(slot, tick, &older, &newer))
                continue;
            int a = history_entry_tick(slot, older), b = history_entry_tick(slot, newer);
            // With entries at ticks 8 and 12, tick 9 gives t = 0.25. When both entries have the
            // same tick, t is 0, which avoids a division by zero.
            float t = b > a ? (float)(tick - a) / (float)(b - a) : 0;
            interpolate_packed_states(out, history_entry_state(slot, older), history_entry_state(slot, newer), t);
            benchmark::DoNotOptimize(out);
        }
        // The newest entry is at 4 * history_entries - 4, so the last three ticks before the wrap
        // ask for a moment beyond it.
        tick = (tick + 1) % (4 * history_entries);
    }
}
BENCHMARK(BM_PlaceHistoryRiders);

static std::string le32(uint32_t v)
{
    std::string out(4, 0);
    for (int i = 0; i < 4; i++)
        out[i] = (char)(v >> (8 * i));
    return out;
}

static void BM_DemoPlayTick160(benchmark::State &state)
{
    state_timeline timeline;
    setenv("XDG_DATA_HOME", "/tmp/varnak-bench-history", 1);
    file_system_shutdown();
    std::string demo = "VK06 160 0 2 0\nrabbithill\n";
    for (int i = 0; i < rider_slot_count; i++)
        demo += "vz250f(2017)||||\n" + std::to_string(i) + "\nRider\n\n";
    uint32_t previous = 0;
    for (int tick = 0; tick < 128 * 60; tick += 16) {
        std::string payload;
        // An entry is 44 bytes: the rider's index, a tick and 39 state bytes. The four ticks run
        // from tick - 12 to tick, so the first record holds ticks before zero, stored as wrapped
        // unsigned values.
        for (int d = 0; d < rider_slot_count; d++)
            for (int k = 0; k < 4; k++)
                payload += std::string(1, (char)d) + le32((uint32_t)(tick - 12 + 4 * k)) +
                           std::string((const char *)timeline.at((size_t)(tick / 4 + k) % 256)->bytes, 39);
        // The size is stored XORed with the previous payload's size. With 160 riders each payload
        // is 28,160 bytes, so the first record stores 28,160 and the later ones store 0.
        demo += le32((uint32_t)payload.size() ^ previous) + le32((uint32_t)tick) + std::string(1, '\1') + payload;
        previous = (uint32_t)payload.size();
    }
    make_folders("/tmp/varnak-bench-history/Varnak/demos");
    FILE *file = fopen("/tmp/varnak-bench-history/Varnak/demos/bench.vkdemo", "wb");
    fwrite(demo.data(), 1, demo.size(), file);
    fclose(file);
    demo_file_name = "@demos/bench.vkdemo";
    race_session.single_rider = 0;
    // Rewinds to the start: history and tick are reset before the file is opened, then table i is
    // tied to slot i before the first tick is played.
    auto reopen = [] {
        clear_state_history();
        race_session.current_tick = 0;
        if (!demo_play_open())
            abort();
        for (int i = 0; i < rider_slot_count; i++)
            demo_rider_tables[i].slot = i;
        demo_play_tick();
    };
    reopen();
    for (auto _ : state) {
        race_session.current_tick++;
        demo_play_tick();
        // The last record is at tick 7,664; rewinding at 7,580 keeps playback inside the demo, and
        // the reopening is left out of the timing.
        if (race_session.current_tick >= 128 * 60 - 100) {
            state.PauseTiming();
            reopen();
            state.ResumeTiming();
        }
    }
    demo_play_close();
}
BENCHMARK(BM_DemoPlayTick160);
