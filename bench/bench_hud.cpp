// The HUD's two layers at 1280 x 720 on the default track with 40 robots on the grid,
// every one of them finished so the results table lists them all: the instruments, the
// pit board and the map with every rider, then the text layer with the results, the
// FPS, time, ping, speed and render-statistics read-outs and ten console lines. Run
// under a display (llvmpipe in CI).
//
// Only the HUD's own share is timed: each frame is cleared and finished first, then the
// clock runs over the layers and a glFinish that waits for their GL work, and stops
// before the swap. The argument picks the layers: 0 both, 1 the instruments, 2 the
// text, 3 the text without the results table (no rider finished). EmptyFrame times what
// the HUD's figure leaves out (clear, finish, swap).
#include "assets/fonts.h"
#include "assets/gl_caps.h"
#include "assets/model_cache.h"
#include "assets/texture_manager.h"
#include "core/console.h"
#include "core/vfile.h"
#include "game/hud.h"
#include "game/race_session.h"
#include "game/settings.h"
#include "game/standings.h"
#include "platform/tova_gl_window.h"
#include "tests/support/race_fixture.h"
#include "world/collision_shapes.h"
#include "world/physics_world.h"
#include "world/scene_render.h"

#include "net/net_client.h"
#include "net/net_socket.h"
#include "sim/bike_record.h"
#include "sim/simulate_tick.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <stdlib.h>
#include <vector>

// The race the HUD reads, in a window of its own; null (the state skipped) when none.
static tova_window *open_race(benchmark::State &state)
{
    static char user[] = "/tmp/vk_bench_hud_XXXXXX";
    static bool made = false;
    made = made || mkdtemp(user) != NULL;
    if (!made) {
        state.SkipWithError("no temporary folder");
        return NULL;
    }
    setenv("XDG_DATA_HOME", user, 1);
    setenv("VK_HOME", VK_BENCH_DATA_DIR, 1);
    file_system_shutdown();
    tova_window *window = tova_open_gl_window("bench hud", 1280, 720, 32, 8, 16, 0, 0);
    if (!window) {
        state.SkipWithError("no window");
        return NULL;
    }
    gl_probe();
    physics_world_create();
    std::vector<race_fixture_robot> robots;
    for (int i = 0; i < 40; i++)
        robots.push_back({i, "otter"});
    if (race_fixture_start(robots.data(), 40, 2, 3, 1792, 1) != 1) {
        state.SkipWithError("race did not start");
        physics_world_destroy();
        tova_close_gl_window(window);
        return NULL;
    }
    load_fonts();
    update_standings();
    for (int slot = 0; slot < rider_slot_count; slot++)
        if (rider_slots[slot])
            rider_slots[slot]->finished = 1;
    followed_slot = 0;
    draw_fps = draw_time = draw_speed = draw_ping = 1;
    draw_render_stats = 1;
    // A socket with an own slot shows the ping line; nothing is sent.
    net_client.socket = net_open();
    net_client.own_slot = 0;
    for (int i = 0; i < 10; i++)
        console_printf("Console line %d", i);
    console_ring.visible_lines = 10;
    return window;
}

static void close_race(tova_window *window)
{
    net_client_reset();
    free_fonts();
    race_fixture_stop();
    physics_world_destroy();
    purge_textures(1);
    purge_models(1);
    free_shape_cache();
    file_system_shutdown();
    tova_close_gl_window(window);
}

static void HudOwnShare(benchmark::State &state)
{
    tova_window *window = open_race(state);
    if (!window)
        return;
    int layers = (int)state.range(0);
    if (layers == 3)
        for (int slot = 0; slot < rider_slot_count; slot++)
            if (rider_slots[slot])
                rider_slots[slot]->finished = 0;
    for (auto _ : state) {
        tova_begin_frame(window);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        setup_projection(1280, 720, 110);
        glFinish();
        auto start = std::chrono::steady_clock::now();
        if (layers != 2)
            hud_draw(0);
        if (layers != 1)
            hud_text_overlay(0);
        glFinish();
        auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        tova_end_frame(window);
    }
    close_race(window);
}
BENCHMARK(HudOwnShare)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->UseManualTime()->Unit(benchmark::kMillisecond);

static void EmptyFrame(benchmark::State &state)
{
    tova_window *window = open_race(state);
    if (!window)
        return;
    for (auto _ : state) {
        tova_begin_frame(window);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        setup_projection(1280, 720, 110);
        glFinish();
        tova_end_frame(window);
    }
    close_race(window);
}
BENCHMARK(EmptyFrame)->Unit(benchmark::kMillisecond);
