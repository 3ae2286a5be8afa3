// The object tool strokes. A left press in an object mode picks or creates an object
// (gates and statues through their tools, billboards here, decals through the decal
// tools); every following simulation step of the held button then moves, turns or paints
// it with the mouse's ground point C. Gates and statues refuse every change while the
// ground is locked; painting needs a selected billboard or decal. Object edits are not
// undone; they set the change flags, so the next commit stores a level and saving writes
// them.
//
// Billboards are picked by a cyclic scan that starts after the selected one, so repeated
// clicks on stacked billboards step through them. The loader's own billboards (sprites,
// flaggers) stand below the first editable index: they can be picked, re-heighted and
// copied, never deleted. An index that no longer names a billboard or statue counts as no
// selection; a deletion moves the selection with its object, or clears it.
//
// Decals follow the current decal: dragging its centre or handle moves or turns the
// selection with it through the decal tools, and with nothing picked the held button lays
// a copy whenever the mouse is more than Spacing x size from it (with Flow2 also from the
// joint half a spacing behind it).
//
// Angles of statues: 3.25 or more is the camera-facing code and is never turned; at or
// below -2 pi the statue stands upright, and a turn keeps it there by adding -4 pi.
#include "editor/object_strokes.h"

#include "assets/texture_manager.h"
#include "editor/decal_tools.h"
#include "editor/editor_panel.h"
#include "editor/editor_state.h"
#include "editor/gate_statue_tools.h"
#include "editor/gradient.h"
#include "editor/tile_paint.h"
#include "world/decal_index.h"
#include "world/terrain_field.h"
#include "world/track.h"
#include "world/track_loader.h"
#include "world/track_objects.h"

#include <math.h>
#include <string.h>

// A heading brought into [-pi, pi).
static float wrap_angle(float a)
{
    float turns = (a + (float)M_PI) / (float)(2 * M_PI);
    return (turns - floorf(turns)) * (float)(2 * M_PI) - (float)M_PI;
}

static float pick_radius(void)
{
    return editor_symbol_size() * 0.5f;
}

static void mark_changed(void)
{
    editor_state.terrain->modified_flags = 7;
}

// ---- timing gates ----

static void gate_step(const float c[2])
{
    editor_state_record *e = &editor_state;
    if (e->terrain->locked || e->selected_gate < 0 || e->selected_gate >= track_state.checkpoint_count)
        return;
    checkpoint *g = &track_state.checkpoints[e->selected_gate];
    if (e->drag_part == 1) {
        g->centre[0] = c[0], g->centre[1] = 0, g->centre[2] = c[1];
    } else if (e->drag_part == 2) {
        g->direction[0] = c[0] - g->centre[0], g->direction[1] = 0, g->direction[2] = c[1] - g->centre[2];
        g->radius = hypotf(g->direction[0], g->direction[2]);
    } else {
        return;
    }
    mark_changed();
}

static void switch_points_replace(int from, int to)
{
    mark_changed();
    int count = track_state.first_lap_count + track_state.normal_lap_count;
    for (int i = 0; track_state.lap_sequence && i < count; i++)
        if (track_state.lap_sequence[i] == from)
            track_state.lap_sequence[i] = to;
}

void switch_point_set(void)
{
    switch_points_replace(editor_state.selected_gate + track_lap_entry_tag, editor_state.selected_gate);
}

void switch_point_clear(void)
{
    switch_points_replace(editor_state.selected_gate, editor_state.selected_gate + track_lap_entry_tag);
}

// ---- billboards ----

// The first billboard after the selected one, going once round the list, whose (x, z)
// lies strictly within radius of p; -1 for none.
static int billboard_scan(const float p[2], float radius)
{
    int count = track_state.billboards.count;
    if (count <= 0)
        return -1;
    int selected = editor_state.selected_billboard;
    selected = selected < 0 ? 0 : selected >= count ? count - 1 : selected;
    for (int k = 0; k < count; k++) {
        int i = (selected + 1 + k) % count;
        const billboard *b = track_billboard(i);
        if (hypotf(b->x - p[0], b->z - p[1]) < radius)
            return i;
    }
    return -1;
}

static void billboard_copy_at(const float c[2])
{
    const billboard *s = track_billboard(editor_state.selected_billboard);
    mark_changed();
    const char *texture = s->texture ? texture_name(s->texture) : NULL;
    unsigned char colour[3] = {s->colour[0], s->colour[1], s->colour[2]};
    int index = create_billboard(c[0], s->height_above_ground, c[1], s->size, s->aspect, texture);
    memcpy(track_billboard(index)->colour, colour, sizeof colour);
    editor_state.painted_billboard = index;
}

void billboard_press(void)
{
    float c[2];
    editor_mouse_ground(c);
    int found = billboard_scan(c, pick_radius());
    if (found >= 0) {
        editor_state.selected_billboard = found;
        editor_state.painted_billboard = -1;
        height_slider.value = track_billboard(found)->height_above_ground;
    } else if (track_billboard(editor_state.selected_billboard)) {
        billboard_copy_at(c);
    }
}

void billboard_paint_step(void)
{
    const billboard *q = track_billboard(editor_state.painted_billboard);
    if (!track_billboard(editor_state.selected_billboard) || !q)
        return;
    float c[2];
    editor_mouse_ground(c);
    float spacing = (float)billboard_spacing_slider.value * q->size * q->aspect;
    if (hypotf(c[0] - q->x, c[1] - q->z) < spacing || billboard_scan(c, spacing) >= 0)
        return;
    billboard_copy_at(c);
}

// The selection index after entry i of a list went: none when it was i, one less above.
static int index_after_removal(int index, int removed)
{
    return index == removed ? -1 : index > removed ? index - 1 : index;
}

void billboard_delete_near(void)
{
    float c[2];
    editor_mouse_ground(c);
    int i = billboard_scan(c, pick_radius());
    if (i < 0 || i < track_state.first_editable_billboard)
        return;
    growable_array *list = &track_state.billboards;
    billboard *b = track_billboard(i);
    memmove(b, b + 1, (size_t)(list->count - 1 - i) * sizeof *b);
    list->count--;
    // The drawing keeps two sort entries per billboard.
    growable_array *sort = &track_state.billboard_sort_list;
    if (sort->count >= 2)
        sort->count -= 2;
    editor_state.selected_billboard = index_after_removal(editor_state.selected_billboard, i);
    editor_state.painted_billboard = index_after_removal(editor_state.painted_billboard, i);
    mark_changed();
}

void billboard_apply_height(double height)
{
    billboard *b = track_billboard(editor_state.selected_billboard);
    if (!b)
        return;
    b->height_above_ground = (float)height;
    b->y = editor_height_at(b->x, b->z) + b->height_above_ground;
}

// ---- statues ----

// The statue angle rule: a camera-facing statue keeps its angle (0 returned); an upright
// one (at or below -2 pi) takes the heading minus 4 pi.
static int statue_turn(statue *s, float heading)
{
    if (s->angle >= 3.25f)
        return 0;
    s->angle = s->angle > (float)(-2 * M_PI) ? heading : heading - (float)(4 * M_PI);
    return 1;
}

static void statue_step(const float c[2])
{
    editor_state_record *e = &editor_state;
    statue *s = track_statue(e->selected_statue);
    if (e->terrain->locked || !s)
        return;
    if (e->drag_part == 1) {
        s->x = c[0], s->z = c[1];
        place_object_on_ground(s);
        mark_changed();
        statue_grid_rebuild();
    } else if (e->drag_part == 2) {
        if (!statue_turn(s, wrap_angle(atan2f(s->x - c[0], s->z - c[1]))))
            return;
        place_object_on_ground(s);
        mark_changed();
    }
}

void statue_snap_to_gradient(void)
{
    editor_state_record *e = &editor_state;
    statue *s = track_statue(e->selected_statue);
    const gradient *g = current_gradient_record();
    if (e->terrain->locked || !s || !g)
        return;
    float vx = s->x - g->x0, vz = s->z - g->z0, radius = hypotf(vx, vz);
    float ex = g->x1 - g->x0, ez = g->z1 - g->z0, ee = ex * ex + ez * ez;
    // On p0, or along a gradient without length, there is no direction to snap along.
    if (!(radius > 0) || !(ee > 0))
        return;
    float best = 0, error = -radius;
    for (int k = 0; k < g->points.count; k++) {
        float d = ((const gradient_point *)growable_array_at(&g->points, k))->distance;
        if (fabsf(d - radius) < fabsf(error))
            best = d, error = d - radius;
    }
    float along = (vx * ex + vz * ez) / ee, qx = ex * along, qz = ez * along;
    float heading, x, z;
    if (fabsf(error) <= hypotf(qx - vx, qz - vz)) {
        heading = atan2f(-vz, vx);
        x = g->x0 + vx * best / radius, z = g->z0 + vz * best / radius;
    } else {
        heading = atan2f(-qx, -qz);
        x = g->x0 + qx, z = g->z0 + qz;
    }
    statue_turn(s, wrap_angle(heading));
    place_object_on_ground(s);
    s->x = x, s->z = z;
    place_object_on_ground(s);
    mark_changed();
}

// ---- tiles ----

// Feet of the brush radius at the current zoom.
static float brush_radius_feet(void)
{
    return (float)radius_slider.value * editor_units_per_pixel();
}

static void tile_step(const float c[2])
{
    editor_state_record *e = &editor_state;
    if ((e->step_counter++ & 31) != 0)
        return;
    float p[2] = {c[0], c[1]};
    if (e->anchor_x >= 0)
        p[0] = e->anchor_x, p[1] = e->anchor_z;
    e->anchor_x = c[0], e->anchor_z = c[1];
    tile_paint_segment(p[0], p[1], c[0], c[1], brush_radius_feet());
}

// ---- decals ----

static decal *current_decal(void)
{
    int i = decal_current();
    return i < 0 ? NULL : (decal *)growable_array_at(&editor_state.terrain->decals, i);
}

// Moves or turns the current decal and the selection with it, or lays a trail of copies.
static void decal_step(const float c[2])
{
    terrain_field *t = editor_state.terrain;
    int index = decal_current();
    decal *d = current_decal();
    if (!d)
        return;
    if (editor_state.drag_part == 1 || editor_state.drag_part == 2) {
        float heading = atan2f(d->x - c[0], d->z - c[1]);
        if (editor_state.drag_part == 1 ? fabsf(d->x - c[0]) < 0.001f && fabsf(d->z - c[1]) < 0.001f
                                        : fabsf(d->heading - heading) < 0.001f)
            return;
        decal_cells_remove(t, index);
        decal before = *d;
        if (editor_state.drag_part == 1) {
            d->x = c[0], d->z = c[1];
        } else {
            d->heading = heading;
            d->sin_heading = sinf(heading), d->cos_heading = cosf(heading);
        }
        decal_cells_add(t, index);
        decal_selection_transform(&before, d, 1);
        return;
    }
    float spacing = (float)decal_spacing_slider.value;
    float dist = hypotf(c[0] - d->x, c[1] - d->z);
    if (orientation_choice.current == decal_orient_flow2) {
        float jx = d->x - d->size * d->sin_heading * spacing * 0.5f;
        float jz = d->z - d->size * d->cos_heading * spacing * 0.5f;
        dist = fminf(dist, hypotf(c[0] - jx, c[1] - jz));
    }
    if (dist > spacing * d->size)
        decal_duplicate(0);
}

static int decal_key(int key)
{
    switch (key) {
    case 0x7f:
    case 'x': decal_delete_near(0); return 1;
    case 'X': decal_delete_near(brush_radius_feet()); return 1;
    case 'd': decal_duplicate(1); return 1;
    case 'm': decal_select_near(1, 0); return 1;
    case 'M': decal_select_near(0, brush_radius_feet()); return 1;
    case '{':
    case '}': {
        mark_changed();
        decal *d = current_decal();
        if (d)
            decal_selection_transform(d, d, key == '{' ? 0.9375f : 1.0666667f);
        return 1;
    }
    default: return 0;
    }
}

// ---- dispatch ----

void object_press(int mode)
{
    switch (mode) {
    case mode_timing_gate: gate_press(); break;
    case mode_billboards: billboard_press(); break;
    case mode_statues: statue_press(); break;
    case mode_decals: decal_press(); break;
    default: break;
    }
}

void object_stroke_step(int mode)
{
    float c[2];
    editor_mouse_ground(c);
    switch (mode) {
    case mode_timing_gate: gate_step(c); break;
    case mode_billboards: billboard_paint_step(); break;
    case mode_statues: statue_step(c); break;
    case mode_tilemap_edit: tile_step(c); break;
    case mode_decals: decal_step(c); break;
    default: break;
    }
}

int object_key(int mode, int key)
{
    if (key == 'i') {
        if (mode == mode_statues)
            statue_interpolate();
        return 1;
    }
    int erase = key == 0x7f || key == 'x';
    if (mode == mode_billboards && erase) {
        billboard_delete_near();
        return 1;
    }
    if (mode == mode_statues && erase) {
        statue_delete_near();
        return 1;
    }
    if (mode == mode_statues && key == 'd') {
        statue_duplicate();
        return 1;
    }
    return mode == mode_decals ? decal_key(key) : 0;
}
