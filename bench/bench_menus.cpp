// One frame of the busiest menu pages at 1280x720: the New Race page (47 items: buttons,
// choices, sliders and the 40 gates), the console page (50 lines and the input line), the
// Bike Setup page (25 items), Suspension and Gearing (20 sliders with their captions) and
// Advanced Graphics (12 settings and two availability boxes),
// each cleared, drawn and finished on the GPU within one frame (the swap, the same for
// every page, is left out).
#include "assets/fonts.h"
#include "assets/gl_caps.h"
#include "core/console.h"
#include "game/console_page.h"
#include "game/menu.h"
#include "game/startup.h"
#include "platform/tova_gl_window.h"
#include "platform/tova_window.h"
#include "world/scene_render.h"

#include <GL/gl.h>
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>

static const int width = 1280, height = 720;

static tova_window *menu_window(void)
{
    static tova_window *window;
    if (!window) {
        setenv("VK_HOME", VK_BENCH_DATA_DIR, 0);
        window = tova_open_gl_window("bench", width, height, 32, 8, 24, 0, 0);
        if (!window)
            return NULL;
        gl_probe();
        load_fonts();
        char line[100];
        for (int i = 0; i < 60; i++) {
            snprintf(line, sizeof line, "Console line %d with a few words to draw in it", i);
            console_print(line);
        }
    }
    return window;
}

static void draw_page_frames(benchmark::State &state, void (*draw)(void))
{
    tova_window *window = menu_window();
    if (!window) {
        state.SkipWithError("no window");
        return;
    }
    frame_size[0] = width;
    frame_size[1] = height;
    if (!tova_begin_frame(window)) {
        state.SkipWithError("no frame");
        return;
    }
    glViewport(0, 0, width, height);
    setup_projection((float)width, (float)height, 70);
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        draw();
        glFinish();
    }
    tova_end_frame(window);
}

static void BM_NewRacePage(benchmark::State &state)
{
    menu_cursor = 4;
    draw_page_frames(state, draw_new_race_page);
}
BENCHMARK(BM_NewRacePage)->Unit(benchmark::kMillisecond);

static void BM_ConsolePage(benchmark::State &state)
{
    draw_page_frames(state, draw_console_page);
}
BENCHMARK(BM_ConsolePage)->Unit(benchmark::kMillisecond);

static void BM_BikeSetupPage(benchmark::State &state)
{
    menu_cursor = 10;
    draw_page_frames(state, draw_bike_setup_page);
}
BENCHMARK(BM_BikeSetupPage)->Unit(benchmark::kMillisecond);

static void BM_SuspensionPage(benchmark::State &state)
{
    draw_page_frames(state, draw_suspension_page);
}
BENCHMARK(BM_SuspensionPage)->Unit(benchmark::kMillisecond);

static void BM_AdvancedGraphicsPage(benchmark::State &state)
{
    draw_page_frames(state, draw_advanced_graphics_page);
}
BENCHMARK(BM_AdvancedGraphicsPage)->Unit(benchmark::kMillisecond);
