// One step of a decal trail in Decals mode on a ground holding 10,000 decals: the held
// button with the mouse beyond Spacing x size from the current decal, so the step inserts
// a copy behind the current decal's layer (shifting the later decals and their cells). A
// fixed step is 7.8 ms. The copy is deleted again outside the timing.
#include "core/random.h"
#include "editor/decal_tools.h"
#include "editor/editor_panel.h"
#include "editor/editor_state.h"
#include "game/frame_loop.h"
#include "platform/tova_window.h"
#include "world/decal_index.h"
#include "world/terrain_field.h"

#include <benchmark/benchmark.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

static tova_window bench_window;

// A 1024-foot field with `count` decals of four kinds in runs of 25, spread at random.
static terrain_field *field_with_decals(int count)
{
    static terrain_field *field = NULL;
    if (field)
        return field;
    field = terrain_field_create();
    if (!terrain_allocate(field, 8, 2.0f) || !decal_index_init(field))
        abort();
    rand15_seed(3);
    for (int i = 0; i < count; i++) {
        decal d;
        memset(&d, 0, sizeof d);
        d.texture = (uint32_t)(1 + (i / 25) % 4);
        d.x = 16 + (float)(rand15_next() % 992), d.z = 16 + (float)(rand15_next() % 992);
        d.size = 4 + (float)(rand15_next() % 8), d.aspect = 1;
        d.heading = (float)rand15_next() / 32767 * 6.2831853f - 3.1415927f;
        d.sin_heading = sinf(d.heading), d.cos_heading = cosf(d.heading);
        if (!growable_array_append(&field->decals, &d))
            abort();
        decal_cells_add(field, field->decals.count - 1);
    }
    bench_window.client_width = 1024, bench_window.client_height = 768;
    editor_init(&bench_window, field);
    return field;
}

static void BM_decal_trail_step(benchmark::State &state)
{
    terrain_field *field = field_with_decals((int)state.range(0));
    zoom_slider.value = 1;
    decal_spacing_slider.value = 0.75;
    orientation_choice.current = 2;  // Flow
    level_choice.current = 2;        // Over Current
    hide_different_choice.current = 0;
    mouse_position[0] = 512, mouse_position[1] = 384;
    int current = field->decals.count / 2;
    for (auto _ : state) {
        state.PauseTiming();
        const decal *d = (const decal *)growable_array_at(&field->decals, current);
        editor_state.selected_decal = current;
        editor_state.decal_selection.count = 0;
        editor_state.camera_x = d->x + d->size + 0.37f, editor_state.camera_z = d->z + 0.21f;
        editor_state.mode = mode_decals, editor_state.button = 1, editor_state.drag_part = 0;
        int before = field->decals.count;
        state.ResumeTiming();
        editor_update();
        state.PauseTiming();
        if (field->decals.count != before + 1)
            abort();
        // The copy sits under the mouse: delete it (only it lies within 0 of the point).
        const decal *copy = (const decal *)growable_array_at(&field->decals, editor_state.selected_decal);
        float x = copy->x, z = copy->z;
        editor_state.selected_decal = current;
        decal_delete_near_at(0.01f, x, z);
        editor_state.button = 0;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_decal_trail_step)->Arg(10000)->Unit(benchmark::kMillisecond);
