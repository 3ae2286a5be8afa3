// The one editor state that every editor module shares, the sixteen editing modes, the
// view that maps window pixels to ground points, and the state's creation and release.
// The state lives from editor_init (a track loaded in editor mode) to editor_shutdown
// (that track going); all editor code runs on the game thread.
#pragma once

#include "core/growable_array.h"

#include <stdint.h>

struct tova_window;
struct terrain_field;

enum editor_mode_number {
    mode_raise,
    mode_lower,
    mode_smooth,
    mode_smudge,
    mode_snap,
    mode_gradient_linear_paint,
    mode_gradient_linear_add,
    mode_gradient_radial_paint,
    mode_gradient_radial_add,
    mode_gradient_placement,
    mode_gradient_edit,
    mode_timing_gate,
    mode_billboards,
    mode_statues,
    mode_tilemap_edit,
    mode_decals,
    editor_mode_count
};

enum { editor_undo_levels = 8, editor_widget_held = 0x10000 };

// One undo level: full copies of the ground's heights, shading and (when the terrain has
// them) normal-light entries.
struct undo_slot {
    uint8_t *shade;
    uint8_t *normals;  // null without a normal buffer
    float *heights;
};

struct editor_state_record {
    tova_window *window;
    terrain_field *terrain;
    float *stroke_baseline;  // heights of the newest undo level
    int changed;             // the next commit must store a level
    float camera_x, camera_z;
    int button;   // 0 idle, 1 stroke on the map, widget | editor_widget_held
    int panning;
    uint32_t step_counter;
    float pan_last_x, pan_last_y;
    float anchor_x, anchor_z;  // anchor_x below 0: none
    int mode;
    int selected_gate;
    int drag_part;
    float smudge_x, smudge_z;
    growable_array gradients;  // of gradient
    int selected_point;
    int current_gradient;
    int selected_billboard;
    int painted_billboard;
    int selected_statue;
    int selected_decal;
    growable_array decal_selection;  // of int
    undo_slot undo_slots[editor_undo_levels];
    int ring_index;   // slot the next commit writes
    int level_count;  // slots holding a level
    const char *status;
};

extern editor_state_record editor_state;
extern const char *const editor_mode_labels[editor_mode_count];

void editor_init(tova_window *window, terrain_field *terrain);
void editor_shutdown(void);
// Ground point of a window pixel; in may be out. With a window under one pixel high the
// output is left as it was.
void editor_screen_to_world(const float in[2], float out[2]);
// The ground point under the mouse.
void editor_mouse_ground(float out[2]);
// The live ground's height at a point, interpolated as the terrain does.
float editor_height_at(float x, float z);
// Feet per window pixel at the current zoom; 0 with a window under one pixel high.
float editor_units_per_pixel(void);
// Feet of one hundredth of the visible height, at least 1.
float editor_symbol_size(void);
// One fixed step: panning, then the held button's work.
void editor_update(void);
