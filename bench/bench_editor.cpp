// The editor's brushes, commit and undo over the whole generated track (513 x 513
// vertices): one application of each brush with the view zoomed out so far that the
// brush covers the field, and a commit and an undo after such a stroke. A fixed step
// is 7.8 ms; an application is due every 32 steps (Snap every 16).
#include "editor/editor_panel.h"
#include "editor/editor_state.h"
#include "editor/editor_undo.h"
#include "game/frame_loop.h"
#include "platform/tova_window.h"
#include "world/terrain_field.h"
#include "world/terrain_files.h"
#include "world/track.h"

#include "editor_track.h"

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <string.h>

static terrain_field *editor_on_default_track()
{
    terrain_field *field = editor_track_loaded();
    zoom_slider.value = -3, radius_slider.value = 128, focus_slider.value = 0.5, strength_slider.value = 3;
    submode_choice.current = 0;
    mouse_position[0] = 512, mouse_position[1] = 384;
    return field;
}

// One application of the current mode's brush, starting a fresh stroke.
static void apply_once()
{
    editor_state.button = 1;
    editor_state.step_counter = 0;
    editor_state.anchor_x = -1, editor_state.anchor_z = -1;
    editor_update();
    editor_state.button = 0;
}

static void rebase()
{
    editor_state.changed = 1;
    editor_commit();
}

static void BM_editor_brush(benchmark::State &state)
{
    editor_on_default_track();
    editor_state.mode = (int)state.range(0);
    strength_slider.value = state.range(0) == mode_snap ? 7 : 3;
    for (auto _ : state) {
        state.PauseTiming();
        rebase();
        editor_state.smudge_x = editor_state.camera_x - 20, editor_state.smudge_z = editor_state.camera_z;
        state.ResumeTiming();
        apply_once();
    }
    state.SetLabel(editor_mode_labels[state.range(0)]);
}
BENCHMARK(BM_editor_brush)->Arg(mode_raise)->Arg(mode_smooth)->Arg(mode_smudge)->Arg(mode_snap)
    ->Unit(benchmark::kMillisecond);

// A commit after a stroke over the whole field (0), or an undo of that stroke (1).
static void BM_editor_ring(benchmark::State &state)
{
    editor_on_default_track();
    editor_state.mode = mode_raise;
    int undo = (int)state.range(0);
    for (auto _ : state) {
        state.PauseTiming();
        rebase();
        apply_once();
        if (undo)
            editor_commit();
        state.ResumeTiming();
        if (undo)
            editor_undo();
        else
            editor_commit();
    }
    state.SetLabel(undo ? "undo" : "commit");
}
BENCHMARK(BM_editor_ring)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
