// The editor's object tools on the generated track: one tile-painting segment whose brush
// covers the whole 256 x 256 tile map (painting dirt and grass in turn, so that every cell
// and its neighbours change), and one step of a decal trail, a copy stamped at the mouse,
// with 10,000 decals on the ground. A fixed step is 7.8 ms; the tile cadence paints one
// segment every four steps.
#include "editor/decal_tools.h"
#include "editor/editor_panel.h"
#include "editor/editor_state.h"
#include "editor/tile_paint.h"
#include "world/decal_index.h"
#include "world/terrain_field.h"

#include "editor_track.h"

#include <benchmark/benchmark.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

static terrain_field *editor_on_default_track()
{
    terrain_field *field = editor_track_loaded();
    zoom_slider.value = 1;
    return field;
}

static void BM_tile_paint_whole_map(benchmark::State &state)
{
    terrain_field *field = editor_on_default_track();
    float middle = field->field_size / 2;
    int type = 0;
    for (auto _ : state) {
        tile_slider.value = type;
        tile_paint_segment(middle - 10, middle, middle + 10, middle, field->field_size);
        type ^= 1;
    }
}
BENCHMARK(BM_tile_paint_whole_map)->Unit(benchmark::kMillisecond);

// Takes out decal i again, as a deletion does, so that every stamp finds the same list.
static void remove_decal(terrain_field *field, int i)
{
    decal_cells_remove(field, i);
    decal *base = (decal *)field->decals.data;
    memmove(base + i, base + i + 1, (size_t)(field->decals.count - i - 1) * sizeof(decal));
    field->decals.count--;
    decal_cells_shift(field, i + 1, -1);
}

// Level Over Current with one kind scans the whole list and appends; Bottom moves every
// decal and every cell entry.
static void BM_decal_trail_step(benchmark::State &state)
{
    terrain_field *field = editor_on_default_track();
    if (!field->decals.data || field->decals.count == 0)
        abort();
    decal model = *(decal *)field->decals.data;
    model.size = 4, model.aspect = 1;
    while (field->decals.count > 0)
        remove_decal(field, field->decals.count - 1);
    for (int i = 0; i < 10000; i++) {
        decal d = model;
        d.x = 20 + (float)(i % 100) * 9.8f, d.z = 20 + (float)(i / 100) * 9.8f;
        d.heading = (float)(i % 7) - 3;
        d.sin_heading = sinf(d.heading), d.cos_heading = cosf(d.heading);
        growable_array_append(&field->decals, &d);
        decal_cells_add(field, field->decals.count - 1);
    }
    level_choice.current = (int)state.range(0);
    orientation_choice.current = decal_orient_flow;
    editor_state.decal_selection.count = 0;
    float x = 300, z = 300;
    for (auto _ : state) {
        editor_state.selected_decal = 0;
        decal_duplicate_at(0, x, z);
        state.PauseTiming();
        remove_decal(field, editor_state.selected_decal);
        x = x > 700 ? 300 : x + 3;
        state.ResumeTiming();
    }
    state.SetLabel(state.range(0) == decal_level_bottom ? "Bottom" : "Over Current");
}
BENCHMARK(BM_decal_trail_step)->Arg(decal_level_over_current)->Arg(decal_level_bottom)->Unit(benchmark::kMillisecond);
