// The editor's shared state: built by editor_init for a freshly loaded track, freed by
// editor_shutdown before the track goes. editor_init allocates the undo ring and the
// stroke baseline, stores the loaded ground as the first undo level, sets the Tile
// slider's range, reads the track's gradients and ends with the change flags at 0.
// editor_update runs once per fixed step: the change check, the hovered widget, panning,
// then the held button's work by mode.
#include "editor/editor_state.h"

#include "core/alloc.h"
#include "editor/editor_brush.h"
#include "editor/editor_panel.h"
#include "editor/editor_save.h"
#include "editor/editor_undo.h"
#include "editor/gradient.h"
#include "editor/gradient_ops.h"
#include "editor/object_strokes.h"
#include "game/frame_loop.h"
#include "platform/tova_window.h"
#include "world/terrain_field.h"

#include <math.h>
#include <string.h>

// The single instance, with static storage, so every pointer in it is null until editor_init runs.
// editor_update relies on that and does nothing while terrain or stroke_baseline is null.
editor_state_record editor_state;

// Indexed by the mode number, so the order must follow the mode enum in editor_state.h. A mode
// added there without a label here leaves a null entry.
const char *const editor_mode_labels[editor_mode_count] = {
    "Raise", "Lower", "Smooth", "Smudge", "Snap", "Gradient Linear Paint", "Gradient Linear Add",
    "Gradient Radial Paint", "Gradient Radial Add", "Gradient Placement", "Gradient Edit", "Timing Gate",
    "Billboards", "Statues", "Tilemap Edit", "Decals",
};

// Counts the leading tile descriptors whose bits 8 to 15 and bits 16 to 23 both equal their own
// index, stopping at the first that differs. Pairs of 0/0, 1/1, 2/5 give 2, even if later entries
// would match again.
static int plain_tile_count(const terrain_field *terrain)
{
    int count = 0;
    while (count < terrain->tile_count && count < tile_type_max) {
        uint32_t d = terrain->tile_descriptors[count];
        if (((d >> 16) & 255) != (uint32_t)count || ((d >> 8) & 255) != (uint32_t)count)
            break;
        count++;
    }
    return count;
}

void editor_init(tova_window *window, terrain_field *terrain)
{
    editor_state_record *e = &editor_state;
    e->button = 0, e->panning = 0;
    e->window = window, e->terrain = terrain;
    e->anchor_x = -1, e->anchor_z = -1;
    e->camera_x = terrain->field_size * 0.5f, e->camera_z = terrain->field_size * 0.5f;
    e->step_counter = 0;
    e->mode = mode_raise;
    e->current_gradient = -1;
    growable_array_init(&e->gradients, sizeof(gradient));
    e->selected_gate = -1, e->selected_point = -1;
    e->selected_billboard = 0, e->selected_statue = 0, e->selected_decal = 0;
    growable_array_init(&e->decal_selection, sizeof(int));
    e->painted_billboard = -1;
    e->drag_part = 0;

    // The cast comes before the multiplication so that the product is formed in size_t. Shading
    // and normals take three bytes per vertex, heights one float.
    size_t vertices = (size_t)terrain->n * terrain->n;
    for (int i = 0; i < editor_undo_levels; i++) {
        undo_slot *slot = &e->undo_slots[i];
        slot->shade = (uint8_t *)xmalloc(vertices * 3);
        slot->normals = terrain->normal_light ? (uint8_t *)xmalloc(vertices * 3) : NULL;
        slot->heights = (float *)xmalloc(vertices * sizeof(float));
    }
    e->ring_index = 0, e->level_count = 0;
    e->stroke_baseline = (float *)xmalloc(vertices * sizeof(float));
    e->status = "OK";

    // editor_commit returns at once unless changed is set, so it is forced here. The commit fills
    // the baseline and slot 0, leaving one level in the ring, and editor_undo needs two before it
    // can step back.
    e->changed = 1;
    editor_commit();

    int plain = plain_tile_count(terrain);
    // The slider holds a tile index, so 12 plain tiles give a maximum of 11. With none the range
    // collapses to 0.
    tile_slider.max = plain > 0 ? plain - 1 : 0;
    // The value may name a tile of the previous track that this one lacks.
    if (tile_slider.value > tile_slider.max)
        tile_slider.value = tile_slider.max;

    // The gradient list must already be initialised, because each line read adds to it. Status and
    // flags are reset afterwards so that loading never shows up as an unsaved edit.
    read_edinfo();
    e->status = "OK";
    terrain->modified_flags = 0;
}

// Each gradient owns two arrays of its own, so these are released before the list that holds the
// records. The terrain pointer is left set; it is the null baseline that stops editor_update from
// working after this.
void editor_shutdown(void)
{
    editor_state_record *e = &editor_state;
    tracked_free(e->stroke_baseline);
    e->stroke_baseline = NULL;
    for (int i = 0; i < editor_undo_levels; i++) {
        undo_slot *slot = &e->undo_slots[i];
        tracked_free(slot->normals);
        tracked_free(slot->shade);
        tracked_free(slot->heights);
        memset(slot, 0, sizeof *slot);
    }
    for (int i = 0; i < e->gradients.count; i++)
        gradient_free(gradient_at(i));
    growable_array_free(&e->gradients);
    growable_array_free(&e->decal_selection);
    e->current_gradient = -1;
    e->level_count = 0, e->ring_index = 0;
}

// The visible height is the field size halved once per zoom step. A field of 4096 at zoom 2 shows
// 1024 feet, so a window 1024 pixels high gives 1 foot per pixel.
float editor_units_per_pixel(void)
{
    const tova_window *window = editor_state.window;
    if (!window || window->client_height < 1 || !editor_state.terrain)
        return 0;
    return 1.0f / (float)window->client_height * (editor_state.terrain->field_size / exp2f((float)zoom_slider.value));
}

void editor_screen_to_world(const float in[2], float out[2])
{
    const tova_window *window = editor_state.window;
    if (!window || window->client_height < 1 || !editor_state.terrain)
        return;
    float visible = editor_state.terrain->field_size / exp2f((float)zoom_slider.value);
    float w = (float)(window->client_width / 2), h = (float)(window->client_height / 2);
    float height = (float)window->client_height;
    // Both inputs are read before either output is written, which is what lets in and out be the
    // same array.
    float x = in[0], y = in[1];
    // Both axes divide by the window height, so a pixel covers the same distance in x and z and a
    // wider window just shows more ground. With 1024 feet visible over 1024 pixels, a point 256
    // pixels right of the centre lies 256 feet beyond camera_x.
    out[0] = editor_state.camera_x + (x - w) / height * visible;
    out[1] = editor_state.camera_z + (y - h) / height * visible;
}

void editor_mouse_ground(float out[2])
{
    float p[2] = {(float)mouse_position[0], (float)mouse_position[1]};
    // The camera position is the fallback, since editor_screen_to_world leaves its output alone
    // when the window has no height.
    out[0] = editor_state.camera_x, out[1] = editor_state.camera_z;
    editor_screen_to_world(p, out);
}

float editor_symbol_size(void)
{
    float s = editor_state.terrain->field_size / exp2f((float)zoom_slider.value) * 0.01f;
    return s > 1 ? s : 1;
}

float editor_height_at(float x, float z)
{
    return (float)terrain_height_at(editor_state.terrain, x, z);
}

// The camera moves against the mouse so that the grabbed ground stays under it: 10 pixels to the
// right at 1 foot per pixel lowers camera_x by 10.
static void pan_step(void)
{
    float u = editor_units_per_pixel();
    if (u <= 0)
        return;
    float mx = (float)mouse_position[0], my = (float)mouse_position[1];
    editor_state.camera_x += (editor_state.pan_last_x - mx) * u;
    editor_state.camera_z += (editor_state.pan_last_y - my) * u;
    editor_state.pan_last_x = mx, editor_state.pan_last_y = my;
}

void editor_update(void)
{
    editor_state_record *e = &editor_state;
    if (!e->terrain || !e->stroke_baseline)
        return;
    // Bit 4 marks ground changed since the last stored level. Testing changed as well means the
    // status is set once, not on every step; editor_commit clears both when it stores a level.
    if ((e->terrain->modified_flags & 4) && !e->changed) {
        e->changed = 1;
        e->status = "Update needed!";
    }
    editor_panel_track_mouse();
    if (e->panning)
        pan_step();
    if (e->button == 0)
        return;
    // A held widget is stored as its number plus the flag, so widget 5 is 0x10005. Its key action
    // repeats each step only while the mouse is still over that widget, and the return keeps a
    // panel press from also editing the map.
    if (e->button & editor_widget_held) {
        if ((e->button & ~editor_widget_held) == editor_hovered_widget)
            editor_panel_key(16);
        return;
    }
    // The tests depend on the enum order. Snap is 4 and would fall into the brush range that ends
    // at 8, so it must be tested first; 9 and 10 are gradient drags and 11 upward are object
    // strokes.
    if (e->mode == mode_snap)
        editor_snap_step();
    else if (e->mode <= mode_gradient_radial_add)
        editor_brush_step();
    else if (e->mode <= mode_gradient_edit)
        gradient_drag_step();
    else
        object_stroke_step(e->mode);
}
