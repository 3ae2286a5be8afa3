// Robots on the default track, 40 and 160 of them on the grid as the race start lays
// them out. FirstTickLinePicks times the race's first tick, in which every robot chooses
// its first line (an 8-segment chain table each). DriveAndProgress times robot_drive and
// bike_progress_tick for every robot, ticking on from 3 s after the drop to 20 s after it
// with the bikes where the grid put them (the bike step that would move them is not part
// of this program) and driven by the normal path controller, reported per robot. WorldStep times one ODE step of the world holding
// those bikes without ground contacts. Run under a display so the track's textures load.
#include "assets/gl_caps.h"
#include "assets/model_cache.h"
#include "assets/texture_manager.h"
#include "core/vfile.h"
#include "platform/tova_gl_window.h"
#include "sim/bike_record.h"
#include "sim/racing_lines.h"
#include "sim/robot_driver.h"
#include "tests/support/race_fixture.h"
#include "world/collision_shapes.h"
#include "world/physics_world.h"
#include "game/race_session.h"
#include "game/standings.h"

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <string.h>
#include <vector>

static const int drop_tick = 1792;

struct bench_race {
    tova_window *window = NULL;
    std::vector<race_fixture_robot> robots;
    bool ok = false;

    explicit bench_race(int count)
    {
        static char user[] = "/tmp/vk_bench_robots_XXXXXX";
        static bool made = false;
        if (!made)
            made = mkdtemp(user) != NULL;
        setenv("XDG_DATA_HOME", user, 1);
        setenv("VK_HOME", VK_BENCH_DATA_DIR, 1);
        file_system_shutdown();
        window = tova_open_gl_window("bench", 64, 64, 32, 8, 16, 0, 0);
        if (window)
            gl_probe();
        physics_world_create();
        static const char *const names[] = {"otter", "falcon", "badger"};
        for (int i = 0; i < count; i++)
            robots.push_back({i, names[i % 3]});
        ok = race_fixture_start(robots.data(), count, 2, 2, drop_tick, 1) == 1;
    }
    ~bench_race()
    {
        if (ok)
            race_fixture_stop();
        physics_world_destroy();
        purge_textures(1);
        purge_models(1);
        free_shape_cache();
        file_system_shutdown();
        if (window)
            tova_close_gl_window(window);
    }
    void drive_all(int tick)
    {
        race_session.current_tick = tick;
        for (const race_fixture_robot &r : robots)
            robot_drive(rider_slots[r.slot]);
        for (const race_fixture_robot &r : robots)
            bike_progress_tick(rider_slots[r.slot]);
    }
    // Back to the race start: empty paths and lines never picked.
    void forget_lines()
    {
        for (const race_fixture_robot &r : robots) {
            bike_record *b = rider_slots[r.slot];
            b->robot_path.count = 0;
            b->path_target = b->next_line_interval = 0;
        }
        for (int g = 0; g < lines_segment_count(); g++)
            for (int k = 0; k < line_slots_per_segment; k++)
                lines_segment_slots(g)[k].tick_last_picked = -1000000;
    }
};

static void BM_FirstTickLinePicks(benchmark::State &state)
{
    bench_race race((int)state.range(0));
    if (!race.ok) {
        state.SkipWithError("the track did not load");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        race.forget_lines();
        state.ResumeTiming();
        race.drive_all(0);
    }
}
BENCHMARK(BM_FirstTickLinePicks)->Arg(40)->Arg(160)->Unit(benchmark::kMillisecond);

static void BM_DriveAndProgressPerRobot(benchmark::State &state)
{
    int count = (int)state.range(0);
    bench_race race(count);
    if (!race.ok) {
        state.SkipWithError("the track did not load");
        return;
    }
    for (int tick = 0; tick < drop_tick + 3 * 128; tick++)
        race.drive_all(tick);
    int tick = drop_tick + 3 * 128;
    for (auto _ : state) {
        // Standing bikes would go over to recovery driving; a racing robot's path advanced
        // within the last 3 s, so the normal path controller is what runs.
        for (const race_fixture_robot &r : race.robots) {
            rider_slots[r.slot]->last_advance_tick = tick;
            rider_slots[r.slot]->recovery_count = 0;
        }
        race.drive_all(tick);
        if (++tick >= drop_tick + 20 * 128)
            tick = drop_tick + 3 * 128;
    }
    state.counters["per_robot_us"] =
        benchmark::Counter((double)state.iterations() * count * 1e-6,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_DriveAndProgressPerRobot)->Arg(40)->Arg(160)->Unit(benchmark::kMicrosecond);

static void BM_WorldStep(benchmark::State &state)
{
    bench_race race((int)state.range(0));
    if (!race.ok) {
        state.SkipWithError("the track did not load");
        return;
    }
    int steps = 0;
    for (auto _ : state) {
        physics_world_step();
        // Put the falling bikes back now and then, so every step is of bikes near the grid.
        if (++steps % 256 == 0) {
            state.PauseTiming();
            for (const race_fixture_robot &r : race.robots)
                race_fixture_place_on_grid(rider_slots[r.slot], r.slot);
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_WorldStep)->Arg(40)->Arg(160)->Unit(benchmark::kMicrosecond);
