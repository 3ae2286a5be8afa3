// The HUD's two layers at 1280 x 720 on the default track with 40 robots on the grid:
// the instruments, the pit board and the map with every rider, then the text layer
// with the time, speed and render-statistics read-outs and ten console lines. Run
// under a display (llvmpipe in CI); glFinish closes every frame so the GL work counts.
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

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <vector>

static void HudBothLayers(benchmark::State &state)
{
    static char user[] = "/tmp/vk_bench_hud_XXXXXX";
    static bool made = false;
    made = made || mkdtemp(user) != NULL;
    if (!made) {
        state.SkipWithError("no temporary folder");
        return;
    }
    setenv("XDG_DATA_HOME", user, 1);
    setenv("VK_HOME", VK_BENCH_DATA_DIR, 1);
    file_system_shutdown();
    tova_window *window = tova_open_gl_window("bench hud", 1280, 720, 32, 8, 16, 0, 0);
    if (!window) {
        state.SkipWithError("no window");
        return;
    }
    gl_probe();
    physics_world_create();
    std::vector<race_fixture_robot> robots;
    for (int i = 0; i < 40; i++)
        robots.push_back({i, "otter"});
    if (race_fixture_start(robots.data(), 40, 2, 3, 1792, 1) != 1) {
        state.SkipWithError("race did not start");
    } else {
        load_fonts();
        update_standings();
        followed_slot = 0;
        draw_time = draw_speed = 1;
        draw_render_stats = 1;
        for (int i = 0; i < 10; i++)
            console_printf("Console line %d", i);
        console_ring.visible_lines = 10;
        for (auto _ : state) {
            tova_begin_frame(window);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            setup_projection(1280, 720, 110);
            hud_draw(0);
            hud_text_overlay(0);
            glFinish();
            tova_end_frame(window);
        }
        free_fonts();
        race_fixture_stop();
    }
    physics_world_destroy();
    purge_textures(1);
    purge_models(1);
    free_shape_cache();
    file_system_shutdown();
    tova_close_gl_window(window);
}
BENCHMARK(HudBothLayers)->Unit(benchmark::kMillisecond);
