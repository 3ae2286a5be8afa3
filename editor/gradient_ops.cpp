// The gradient operations of the panel and the mouse: a new gradient at the view's
// centre, a copy beside the current one, a profile taken from the ground, and what the
// held left button does in Gradient Placement (mode 9) and Gradient Edit (mode 10).
//
// A profile point (d, h) of a gradient starting at p0 = (x0, z0) is drawn at the ground
// point (x0 + d, z0 - h), so the edit drag reads the mouse's ground point as a graph
// position. A fresh gradient (at most two points, all at height 0) is drawn out end by
// end; a shaped one is only moved, or turned about p0 keeping its profile's length.
//
// A gradient whose ends coincide has no direction: copying it or sampling the ground
// along it does nothing, and neither does turning a shaped gradient with the mouse on p0.
#include "editor/gradient_ops.h"

#include "editor/editor_panel.h"
#include "editor/editor_state.h"
#include "editor/gradient.h"
#include "platform/tova_window.h"
#include "world/terrain_field.h"

#include <math.h>
#include <string.h>

void editor_new_gradient(void)
{
    gradient g;
    memset(&g, 0, sizeof g);
    tova_window *window = editor_state.window;
    float centre[2] = {(float)(window ? window->client_width / 2 : 0), (float)(window ? window->client_height / 2 : 0)};
    float p0[2] = {editor_state.camera_x, editor_state.camera_z};
    editor_screen_to_world(centre, p0);
    g.x0 = p0[0], g.z0 = p0[1];
    g.x1 = p0[0] + 50, g.z1 = p0[1];
    growable_array_init(&g.points, sizeof(gradient_point));
    growable_array_init(&g.segment_types, sizeof(uint8_t));
    editor_state.current_gradient = editor_state.gradients.count;
    if (!growable_array_append(&editor_state.gradients, &g)) {
        gradient_free(&g);
        editor_state.current_gradient = -1;
    }
    gradient_flatten();
}

static float gradient_length(const gradient *g)
{
    return hypotf(g->x1 - g->x0, g->z1 - g->z0);
}

static gradient_point *point_at(const gradient *g, int i)
{
    return (gradient_point *)growable_array_at(&g->points, i);
}

static uint8_t *type_at(const gradient *g, int i)
{
    return (uint8_t *)growable_array_at(&g->segment_types, i);
}

static int profile_count(const gradient *g)
{
    return g->points.count < g->segment_types.count ? g->points.count : g->segment_types.count;
}

void gradient_copy(void)
{
    int k = editor_state.current_gradient;
    const gradient *source = current_gradient_record();
    if (!source || !(gradient_length(source) > 0))
        return;
    editor_new_gradient();
    gradient *copy = current_gradient_record();
    if (!copy)
        return;
    source = gradient_at(k);  // the append may have moved the list
    float dx = source->x1 - source->x0, dz = source->z1 - source->z0, l = gradient_length(source);
    float ox = dz / l * 10, oz = -dx / l * 10;
    copy->x0 = source->x0 + ox, copy->z0 = source->z0 + oz;
    copy->x1 = source->x1 + ox, copy->z1 = source->z1 + oz;
    gradient_clear_points(copy);
    for (int i = 0; i < profile_count(source); i++)
        gradient_append_point(copy, point_at(source, i)->distance, point_at(source, i)->height, *type_at(source, i));
}

static float slope(const gradient_point *a, const gradient_point *b)
{
    return (b->height - a->height) / (b->distance - a->distance);
}

// Walking back from the end, every run of at least about three cells that the ground
// keeps straight becomes one Line segment.
static void collapse_straight_runs(gradient *g, float cell)
{
    int last = profile_count(g) - 1;
    while (last >= 2) {
        int j = last - 2;
        while (j >= 0 &&
               fabsf(slope(point_at(g, j + 1), point_at(g, last)) - slope(point_at(g, j), point_at(g, j + 1))) <
                   1.0f / 8192)
            j--;
        int between = last - j - 2;
        if (between > 0 && point_at(g, last)->distance - point_at(g, j + 1)->distance >= cell * 2.8284271f) {
            for (int removed = 0; removed < between; removed++) {
                gradient_remove_point(g, j + 2);
                last--;
                *type_at(g, last - 1) = segment_line;
            }
            last = j + 1;
        } else {
            last--;
        }
    }
}

// Removes the points between two Curve segments that lie within a growing tolerance of
// the straight line through their neighbours.
static void thin_gentle_bends(gradient *g)
{
    for (float e = 1.0f / 128; e <= 0.25f; e *= 2)
        for (int j = profile_count(g) - 2; j >= 1; j--) {
            if (*type_at(g, j - 1) != segment_curve || *type_at(g, j) != segment_curve)
                continue;
            const gradient_point *a = point_at(g, j - 1), *p = point_at(g, j), *b = point_at(g, j + 1);
            float line = a->height + (b->height - a->height) * (p->distance - a->distance) / (b->distance - a->distance);
            if (fabsf(p->height - line) < e)
                gradient_remove_point(g, j);
        }
}

void gradient_set_from_terrain(void)
{
    terrain_field *t = editor_state.terrain;
    t->modified_flags = 7;
    gradient *g = current_gradient_record();
    if (!g)
        return;
    float dx = g->x1 - g->x0, dz = g->z1 - g->z0, l = gradient_length(g);
    if (!(l > 0))
        return;
    gradient_clear_points(g);
    for (int i = 0;; i++) {
        float d = (float)i * t->cell;
        if (!(d < l))
            break;
        gradient_append_point(g, d, lod_snap_height_at(t, t->level, g->x0 + dx * d / l, g->z0 + dz * d / l),
                              segment_line);
    }
    gradient_append_point(g, l, lod_snap_height_at(t, t->level, g->x1, g->z1), segment_line);
    for (int i = 0; i < g->segment_types.count; i++)
        *type_at(g, i) = segment_curve;
    collapse_straight_runs(g, t->cell);
    thin_gentle_bends(g);
    editor_state.selected_point = -1;
}

void gradient_placement_press(void)
{
    const gradient *g = current_gradient_record();
    if (!g)
        return;
    float c[2];
    editor_mouse_ground(c);
    float reach = editor_symbol_size() * 0.5f;
    if (hypotf(c[0] - g->x0, c[1] - g->z0) <= reach) {
        editor_state.drag_part = 1;
    } else if (hypotf(c[0] - g->x1, c[1] - g->z1) <= reach) {
        editor_state.drag_part = 2;
    } else {
        editor_state.drag_part = 0;
        gradient_pick_by_end();
    }
}

void gradient_placement_release(void)
{
    const gradient *g = current_gradient_record();
    if (editor_state.drag_part != 0 && g && gradient_is_fresh(g))
        gradient_flatten();
}

static void placement_step(gradient *g, const float c[2])
{
    int fresh = gradient_is_fresh(g);
    if (editor_state.drag_part == 1) {
        editor_state.terrain->modified_flags = 7;
        float sx = c[0] - g->x0, sz = c[1] - g->z0;
        g->x0 = c[0], g->z0 = c[1];
        if (!fresh)
            g->x1 += sx, g->z1 += sz;
    } else if (editor_state.drag_part == 2) {
        if (fresh) {
            editor_state.terrain->modified_flags = 7;
            g->x1 = c[0], g->z1 = c[1];
            return;
        }
        float vx = c[0] - g->x0, vz = c[1] - g->z0, length = hypotf(vx, vz);
        int last = profile_count(g) - 1;
        if (!(length > 0) || last < 0)
            return;
        editor_state.terrain->modified_flags = 7;
        float reach = point_at(g, last)->distance;
        g->x1 = g->x0 + vx / length * reach, g->z1 = g->z0 + vz / length * reach;
    }
}

static float snap_to(float value, double granularity)
{
    return (float)(floor(value * (1.0 / granularity) + 0.5) * granularity);
}

static void edit_step(gradient *g, const float c[2])
{
    int i = editor_state.selected_point, m = profile_count(g);
    if (editor_state.drag_part != 1 || i < 0 || i >= m)
        return;
    editor_state.terrain->modified_flags = 7;
    float x = c[0] - g->x0, y = g->z0 - c[1];
    double granularity = granularity_slider.value;
    if (granularity != 0)
        x = snap_to(x, granularity), y = snap_to(y, granularity);
    gradient_point *p = point_at(g, i);
    if (i == 0 || i == m - 1) {
        p->height = y;
    } else if (point_at(g, i - 1)->distance < x && x < point_at(g, i + 1)->distance) {
        p->distance = x, p->height = y;
    } else {
        gradient_remove_point(g, i);
        editor_state.drag_part = 0;
        editor_state.selected_point = -1;
    }
}

void gradient_drag_step(void)
{
    gradient *g = current_gradient_record();
    if (!g)
        return;
    float c[2];
    editor_mouse_ground(c);
    if (editor_state.mode == mode_gradient_placement)
        placement_step(g, c);
    else if (editor_state.mode == mode_gradient_edit)
        edit_step(g, c);
}
