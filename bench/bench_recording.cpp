// The recording's per-frame costs: one 1280x720 video frame read back and written as a
// PPM image to a null sink (a 30 fps recording needs well under 33 ms), and one frame
// of a 12-round, 21-rider series page. Both need an OpenGL window; run under a display.
#include "assets/fonts.h"
#include "core/vfile.h"
#include "game/points_series.h"
#include "game/recording.h"
#include "game/screenshots.h"
#include "platform/tova_gl_window.h"

#include <GL/gl.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static void BM_VideoFrame1280x720(benchmark::State &state)
{
    tova_window *window = tova_open_gl_window("bench", 1280, 720, 32, 8, 16, 0, 0);
    int sink = open("/dev/null", O_WRONLY);
    for (auto _ : state) {
        uint8_t *rgb = read_frame_rgb(1280, 720);
        if (rgb)
            write_ppm_frame(sink, rgb, 1280, 720);
        free(rgb);
    }
    state.SetLabel(window ? "read back and written" : "no OpenGL window");
    close(sink);
    if (window)
        tova_close_gl_window(window);
}
BENCHMARK(BM_VideoFrame1280x720)->Unit(benchmark::kMillisecond);

static void BM_SeriesPage12Rounds21Riders(benchmark::State &state)
{
    setenv("VK_HOME", VK_BENCH_DATA_DIR, 0);
    tova_window *window = tova_open_gl_window("bench", 1280, 720, 32, 8, 16, 0, 0);
    if (window)
        load_fonts();
    static series_event events[12];
    static points_series series;
    series.name = "Bench Cup";
    series.events = events;
    series.event_count = 12;
    series.rider_count = 20;
    for (int i = 0; i < 20; i++)
        series.rider_numbers[i] = 20 + i;
    for (int e = 0; e < 12; e++) {
        events[e].name = "Moto";
        for (int p = 0; p < 40; p++)
            events[e].moto_points[p] = events[e].round_points[p] = 40 - p;
        for (int i = 0; i <= 20; i++)
            events[e].moto_place[i] = (i + e) % 21;
    }
    series.completed = 12;
    compute_round_ranks(&series);
    series_list = &series;
    series_count = 1;
    series_shown = 0;
    // One frame's drawing, finished on the GPU, without the swap's wait for the display.
    tova_frame *frame = window ? tova_begin_frame(window) : NULL;
    for (auto _ : state) {
        draw_series_page();
        if (frame)
            glFinish();
    }
    if (frame)
        tova_end_frame(window);
    series_list = NULL;
    series_count = 0;
    state.SetLabel(window ? "drawn" : "no OpenGL window: tables built only");
    if (window)
        tova_close_gl_window(window);
}
BENCHMARK(BM_SeriesPage12Rounds21Riders)->Unit(benchmark::kMillisecond);
