// One frame of the editor view of the generated track at 1280 x 720, in Raise (ground,
// statues, brush outline, panel), Gradient Edit (a gradient with a curved profile
// graph over it) and Decals (the texture ring in use and the decal glyphs). Each frame
// ends with glFinish so the software renderer's work is counted. A frame at 60 Hz has
// 16.7 ms. Run under Xvfb; on Mesa's llvmpipe the numbers are the software renderer's.
#include "assets/fonts.h"
#include "assets/gl_caps.h"
#include "editor/editor_draw.h"
#include "editor/editor_panel.h"
#include "editor/editor_state.h"
#include "editor/gradient.h"
#include "editor/gradient_ops.h"
#include "game/frame_loop.h"
#include "platform/tova_gl_window.h"
#include "world/scene_render.h"
#include "world/track.h"
#include "world/track_loader.h"

#include <GL/gl.h>
#include <benchmark/benchmark.h>
#include <stdlib.h>

static const int width = 1280, height = 720;

static bool ready()
{
    static tova_window *window;
    static bool loaded;
    if (!window) {
        setenv("VK_HOME", VK_BENCH_DATA_DIR, 0);
        window = tova_open_gl_window("bench", width, height, 32, 8, 24, 0, 0);
        if (!window)
            return false;
        gl_probe();
        load_fonts();
        track_front_end.window = window;
        track_set_folder("rabbithill");
        loaded = load_track() == 1;
        if (!loaded)
            return false;
        editor_init(window, track_state.terrain);
        // A 120-foot gradient across the view with a curved profile.
        editor_new_gradient();
        gradient *g = current_gradient_record();
        if (!g)
            return false;
        g->x0 = 450, g->z0 = 560, g->x1 = 570, g->z1 = 560;
        gradient_clear_points(g);
        float heights[] = {0, 6, 2, 9, 4};
        for (int k = 0; k < 5; k++)
            gradient_append_point(g, 30.0f * k, heights[k], segment_curve);
        editor_state.selected_point = 2;
    }
    return loaded;
}

static void BM_editor_frame(benchmark::State &state)
{
    if (!ready()) {
        state.SkipWithError("no window or no track");
        return;
    }
    editor_state.mode = (int)state.range(0);
    editor_state.camera_x = 512, editor_state.camera_z = 512;
    zoom_slider.value = 1;
    mouse_position[0] = 800, mouse_position[1] = 300;
    setup_projection(width, height, 90);
    for (int i = 0; i < 30; i++)  // the ring catches up with the mouse
        editor_draw();
    glFinish();
    for (auto _ : state) {
        editor_draw();
        glFinish();
    }
    state.SetLabel(editor_mode_labels[state.range(0)]);
}
BENCHMARK(BM_editor_frame)->Arg(mode_raise)->Arg(mode_gradient_edit)->Arg(mode_decals)
    ->Unit(benchmark::kMillisecond);
