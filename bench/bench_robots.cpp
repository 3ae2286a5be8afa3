// Robots on the default track, 40 and 160 of them on the grid as the race start lays
// them out, racing through the whole simulation tick. FirstTickLinePicks times the race's
// first tick, in which every robot chooses its first line (an 8-segment chain table
// each). RaceTick times the ticks of the first 20 s after the drop, and splits them into
// robot_drive with bike_progress_tick per robot, the bike step per bike and the ODE world
// step. Run under a display so the track's textures load.
#include "assets/gl_caps.h"
#include "assets/model_cache.h"
#include "assets/texture_manager.h"
#include "core/vfile.h"
#include "platform/tova_gl_window.h"
#include "sim/bike_record.h"
#include "sim/racing_lines.h"
#include "sim/bike_step.h"
#include "sim/robot_driver.h"
#include "sim/simulate_tick.h"
#include "tests/support/race_fixture.h"
#include "world/collision_shapes.h"
#include "world/physics_world.h"
#include "game/race_session.h"
#include "game/standings.h"

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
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

// Clock time spent in the tick's stages, summed over the timed ticks.
static double robot_seconds, step_seconds, world_seconds;

static double now(void)
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + t.tv_nsec * 1e-9;
}
static void timed_robot_drive(bike_record *bike)
{
    double t = now();
    robot_drive(bike);
    robot_seconds += now() - t;
}
static void timed_progress(bike_record *bike)
{
    double t = now();
    bike_progress_tick(bike);
    robot_seconds += now() - t;
}
static void timed_bike_step(bike_record *bike)
{
    double t = now();
    bike_step(bike);
    step_seconds += now() - t;
}
static void timed_world_step(void)
{
    double t = now();
    physics_world_step();
    world_seconds += now() - t;
}

// Each iteration is one tick of the race from the drop on; 2560 of them are its first
// 20 s. The counters split a tick: robot_drive and bike_progress_tick per robot, the bike
// step per bike, and the ODE world step.
static void BM_RaceTick(benchmark::State &state)
{
    int count = (int)state.range(0);
    bench_race race(count);
    if (!race.ok) {
        state.SkipWithError("the track did not load");
        return;
    }
    while (race_session.current_tick < drop_tick)
        simulate_tick();
    robot_seconds = step_seconds = world_seconds = 0;
    tick_stages.robot_drive = timed_robot_drive;
    tick_stages.bike_progress_tick = timed_progress;
    tick_stages.bike_step = timed_bike_step;
    tick_stages.world_step = timed_world_step;
    for (auto _ : state)
        simulate_tick();
    tick_stages_default();
    double ticks = (double)state.iterations();
    state.counters["robot_us"] = robot_seconds * 1e6 / (ticks * count);
    state.counters["bike_step_us"] = step_seconds * 1e6 / (ticks * count);
    state.counters["world_step_us"] = world_seconds * 1e6 / ticks;
}
BENCHMARK(BM_RaceTick)->Arg(40)->Arg(160)->Iterations(2560)->Unit(benchmark::kMicrosecond);
