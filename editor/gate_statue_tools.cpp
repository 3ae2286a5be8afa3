// Timing gate and statue tools. A gate is the half disc of radius w about its centre p on
// the side its direction d points to; its handles are rings at p and at p + w d / |d|. A
// statue has a ring at its centre and its turning handle 4 symbol sizes behind it. Gate
// picking tries both handles of one gate before the next gate, then the half discs;
// statue picking tries every centre before any handle. The presses only choose the object
// and the drag part; the drags themselves are the object strokes'.
//
// Statues below the first editable index come from the start gates: they are picked like
// the others but never deleted. A locked ground refuses every statue edit silently. After
// a deletion the selection follows its statue: the deleted one leaves none, a later one
// moves down with the list.
#include "editor/gate_statue_tools.h"

#include "assets/qb_model.h"
#include "assets/texture_manager.h"
#include "core/alloc.h"
#include "editor/editor_state.h"
#include "world/terrain_field.h"
#include "world/track.h"
#include "world/track_loader.h"
#include "world/track_objects.h"

#include <math.h>
#include <string.h>

static float pick_radius(void)
{
    return editor_symbol_size() * 0.5f;
}

static int within(float x, float z, const float p[2], float r)
{
    return hypotf(x - p[0], z - p[1]) < r;
}

void gate_press(void)
{
    editor_state_record *e = &editor_state;
    float p[2];
    editor_mouse_ground(p);
    float r = pick_radius();
    for (int i = 0; i < track_state.checkpoint_count; i++) {
        const checkpoint *g = &track_state.checkpoints[i];
        float length = hypotf(g->direction[0], g->direction[2]);
        if (within(g->centre[0], g->centre[2], p, r)) {
            e->drag_part = 1, e->selected_gate = i;
            return;
        }
        if (within(g->centre[0] + g->radius * g->direction[0] / length,
                   g->centre[2] + g->radius * g->direction[2] / length, p, r)) {
            e->drag_part = 2, e->selected_gate = i;
            return;
        }
    }
    for (int i = 0; i < track_state.checkpoint_count; i++) {
        const checkpoint *g = &track_state.checkpoints[i];
        float ux = p[0] - g->centre[0], uz = p[1] - g->centre[2];
        if (hypotf(ux, uz) < g->radius && ux * g->direction[0] + uz * g->direction[2] > 0) {
            e->drag_part = 0, e->selected_gate = i;
            return;
        }
    }
    e->drag_part = 0, e->selected_gate = -1;
}

void statue_handle(const statue *s, float symbol, float out[2])
{
    out[0] = s->x - 4 * symbol * sinf(s->angle);
    out[1] = s->z - 4 * symbol * cosf(s->angle);
}

void statue_press(void)
{
    editor_state_record *e = &editor_state;
    float p[2];
    editor_mouse_ground(p);
    float s = editor_symbol_size(), r = s * 0.5f;
    int count = track_state.statues.count;
    for (int i = 0; i < count; i++)
        if (within(track_statue(i)->x, track_statue(i)->z, p, r)) {
            e->drag_part = 1, e->selected_statue = i;
            return;
        }
    for (int i = 0; i < count; i++) {
        float handle[2];
        statue_handle(track_statue(i), s, handle);
        if (within(handle[0], handle[1], p, r)) {
            e->drag_part = 2, e->selected_statue = i;
            return;
        }
    }
    e->drag_part = 0, e->selected_statue = -1;
}

static void statues_changed(void)
{
    statue_grid_rebuild();
    editor_state.terrain->modified_flags = 7;
}

void statue_delete_near(void)
{
    editor_state_record *e = &editor_state;
    if (e->terrain->locked)
        return;
    float p[2];
    editor_mouse_ground(p);
    float r = pick_radius();
    growable_array *list = &track_state.statues;
    int first = track_state.first_editable_statue < 0 ? 0 : track_state.first_editable_statue;
    for (int i = first; i < list->count; i++) {
        statue *s = track_statue(i);
        if (!within(s->x, s->z, p, r))
            continue;
        tracked_free(s->shape);
        memmove(s, s + 1, (size_t)(list->count - 1 - i) * sizeof *s);
        list->count--;
        if (e->selected_statue == i)
            e->selected_statue = -1;
        else if (e->selected_statue > i)
            e->selected_statue--;
        statues_changed();
        return;
    }
}

void statue_duplicate(void)
{
    editor_state_record *e = &editor_state;
    const statue *s = track_statue(e->selected_statue);
    if (e->terrain->locked || !s)
        return;
    float p[2];
    editor_mouse_ground(p);
    // The names live in the caches, not in the statue record that the append may move.
    const char *model = s->model ? s->model->name : NULL;
    const char *texture = s->texture ? texture_name(s->texture) : NULL;
    const char *shape = s->shape ? shape_name(s->shape) : NULL;
    add_statue(p[0], s->height_offset, p[1], s->angle, model, texture, shape);
    statues_changed();
}

void statue_interpolate(void)
{
    editor_state_record *e = &editor_state;
    if (e->terrain->locked)
        return;
    int i = e->selected_statue, n = track_state.statues.count;
    if (i < 0 || i > n - 3)
        return;
    const statue *first = track_statue(i), *last = track_statue(n - 1);
    for (int j = i + 1; j < n; j++)
        if (track_statue(j)->model != first->model || track_statue(j)->texture != first->texture) {
            e->status = "Bad match for interpolate!";
            return;
        }
    for (int j = i + 1; j <= n - 2; j++) {
        statue *s = track_statue(j);
        float t = (float)(j - i) / (float)(n - 1 - i);
        s->x = first->x + (last->x - first->x) * t;
        s->z = first->z + (last->z - first->z) * t;
        place_object_on_ground(s);
        e->terrain->modified_flags = 7;
    }
    statue_grid_rebuild();
}
