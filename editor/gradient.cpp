// Profile evaluation over the current gradient, the level-of-detail samplers over the
// stroke baseline, and the three gradient operations of the panel and the mouse (pick by
// an end, flatten, pick or insert a profile point). A segment of zero length, which a
// Curve's chord slope would divide by, counts as a step: slope 0 and its end height.
#include "editor/gradient.h"

#include "editor/editor_panel.h"
#include "editor/editor_state.h"
#include "world/terrain_field.h"

#include <math.h>
#include <string.h>

// The result points into the list's own storage, so don't hold it across an append to the list.
gradient *gradient_at(int index)
{
    return (gradient *)growable_array_at(&editor_state.gradients, index);
}

// With no gradient selected the index is -1, and callers test the result for null before using it.
gradient *current_gradient_record(void)
{
    return gradient_at(editor_state.current_gradient);
}

static gradient_point *point_at(const gradient *g, int i)
{
    return (gradient_point *)growable_array_at(&g->points, i);
}

// Entry i describes the segment from point i to point i + 1. An index without an entry counts as a
// line.
static int segment_type(const gradient *g, int i)
{
    const uint8_t *type = (const uint8_t *)growable_array_at(&g->segment_types, i);
    return type && *type == segment_curve;
}

// Points and types are parallel arrays, and the smaller count bounds every index that must be
// valid in both.
static int point_count(const gradient *g)
{
    return g->points.count < g->segment_types.count ? g->points.count : g->segment_types.count;
}

// Adds to both arrays or to neither. Any type other than segment_curve is stored as a line.
int gradient_append_point(gradient *g, float distance, float height, int type)
{
    gradient_point p = {distance, height};
    uint8_t t = (uint8_t)(type == segment_curve ? segment_curve : segment_line);
    if (!growable_array_append(&g->points, &p))
        return 0;
    if (!growable_array_append(&g->segment_types, &t)) {
        // Takes the point back so that the two arrays stay the same length.
        g->points.count--;
        return 0;
    }
    return 1;
}

// Removes the point together with the type of the segment that starts at it, so the segment before
// it keeps its own type and now runs to the next point. An index out of range is ignored.
void gradient_remove_point(gradient *g, int i)
{
    int m = point_count(g);
    if (i < 0 || i >= m)
        return;
    gradient_point *points = (gradient_point *)g->points.data;
    uint8_t *types = (uint8_t *)g->segment_types.data;
    memmove(points + i, points + i + 1, (size_t)(g->points.count - 1 - i) * sizeof *points);
    memmove(types + i, types + i + 1, (size_t)(g->segment_types.count - 1 - i));
    g->points.count--;
    g->segment_types.count--;
}

// True for an empty profile or one with at most two points, all at height 0, which is the shape
// gradient_flatten leaves.
int gradient_is_fresh(const gradient *g)
{
    if (g->points.count > 2)
        return 0;
    for (int i = 0; i < g->points.count; i++)
        if (point_at(g, i)->height != 0)
            return 0;
    return 1;
}

// Only the counts drop to 0; the storage stays with the gradient for reuse until gradient_free.
void gradient_clear_points(gradient *g)
{
    g->points.count = 0;
    g->segment_types.count = 0;
}

void gradient_free(gradient *g)
{
    growable_array_free(&g->points);
    growable_array_free(&g->segment_types);
}

// Height change per foot between points k and k + 1, both of which must exist. From (100, 10) to
// (300, 50) it is 40 / 200 = 0.2.
static float chord_slope(const gradient *g, int k)
{
    const gradient_point *a = point_at(g, k), *b = point_at(g, k + 1);
    float d = b->distance - a->distance;
    if (!(d != 0))
        return 0;
    return (b->height - a->height) / d;
}

float gradient_point_slope(int i)
{
    const gradient *g = current_gradient_record();
    if (!g)
        return 0;
    int m = point_count(g);
    if (m < 2)
        return 0;
    if (i < 1)
        return chord_slope(g, 0);
    if (i >= m - 1)
        return chord_slope(g, m - 2);
    if (segment_type(g, i - 1))
        return segment_type(g, i) ? (chord_slope(g, i - 1) + chord_slope(g, i)) * 0.5f : chord_slope(g, i);
    return chord_slope(g, i - 1);
}

// Cubic Hermite blend over segment i, with t running from 0 to 1. It doesn't look at the segment's
// type; the caller decides that. With heights 0 and 10 and flat ends, t = 0.5 gives 7.5 - 2.5 = 5.
float gradient_curve_at(int i, float t)
{
    const gradient *g = current_gradient_record();
    if (!g || i < 0)
        return 0;
    int m = point_count(g);
    if (i >= m)
        return m ? point_at(g, m - 1)->height : 0;
    const gradient_point *a = point_at(g, i);
    if (i >= m - 1)
        return a->height;
    const gradient_point *b = point_at(g, i + 1);
    float span = b->distance - a->distance;
    // The slopes are per foot but t is a fraction of the segment, so they are scaled by its
    // length.
    float m0 = gradient_point_slope(i) * span;
    float m1 = gradient_point_slope(i + 1) * span;
    float h0 = a->height, h1 = b->height;
    return h0 + m0 * t + (3 * (h1 - h0) - 2 * m0 - m1) * t * t + (2 * (h0 - h1) + m0 + m1) * t * t * t;
}

// Before the first point and past the last the profile holds the end height. Segments are searched
// in order and the first that contains x wins.
float gradient_profile_at(float x)
{
    const gradient *g = current_gradient_record();
    if (!g)
        return 0;
    int m = point_count(g);
    if (m == 0)
        return 0;
    if (x < point_at(g, 0)->distance)
        return point_at(g, 0)->height;
    for (int i = 0; i + 1 < m; i++) {
        const gradient_point *a = point_at(g, i), *b = point_at(g, i + 1);
        // The range excludes its far end, so a zero-length segment never matches and the division
        // below can't be by zero. With points (100, 0), (100, 20), (200, 20), x = 100 skips the
        // step and reads 20.
        if (!(a->distance <= x && x < b->distance))
            continue;
        float span = b->distance - a->distance;
        if (segment_type(g, i))
            return gradient_curve_at(i, (x - a->distance) / span);
        return a->height + (x - a->distance) * (b->height - a->height) * (1.0f / span);
    }
    return point_at(g, m - 1)->height;
}

static int profile_ready(const gradient *g)
{
    return g && point_count(g) > 0;
}

// Projects the point onto the line from start to end and looks up that distance, so height is
// constant across the gradient. From (0, 0) to (300, 400), the point (300, 0) projects to 90000 /
// 500 = 180.
float gradient_linear_at(float x, float z)
{
    const gradient *g = current_gradient_record();
    if (!profile_ready(g))
        return 0;
    float ex = g->x1 - g->x0, ez = g->z1 - g->z0;
    float length = sqrtf(ex * ex + ez * ez);
    // A gradient without length has no direction: every point is at its start.
    float distance = length > 0 ? ((x - g->x0) * ex + (z - g->z0) * ez) * (1.0f / length) : 0;
    return gradient_profile_at(distance);
}

float gradient_radial_at(float x, float z)
{
    const gradient *g = current_gradient_record();
    if (!profile_ready(g))
        return 0;
    float ex = g->x1 - g->x0, ez = g->z1 - g->z0;
    float vx = x - g->x0, vz = z - g->z0;
    float dot = vx * ex + vz * ez;
    float len2 = ex * ex + ez * ez;
    // Behind the start the part along the axis is removed, leaving the distance to the axis line,
    // so the rings continue as straight bands there. With the axis from (0, 0) to (100, 0), the
    // point (-50, 30) reads the profile at 30.
    if (dot < 0 && len2 > 0) {
        float along = dot / len2;
        vx -= ex * along, vz -= ez * along;
    }
    return gradient_profile_at(sqrtf(vx * vx + vz * vz));
}

// Reads the heights of the newest undo level, not the live ground, so a stroke in progress doesn't
// feed back into its own samples. Indices beyond the field are clamped to its edge.
static float baseline_vertex(const terrain_field *t, int c, int r)
{
    int n = t->n;
    c = c < 0 ? 0 : c >= n ? n - 1 : c;
    r = r < 0 ? 0 : r >= n ? n - 1 : r;
    return editor_state.stroke_baseline[r * n + c];
}

// Blends the coarse triangle holding offsets (u, w) of the cell with corner (u0, w0).
static float lod_blend(const terrain_field *t, int g, int u0, int w0, float u, float w, int other_triangle)
{
    int a = u0, b = u0 + g;
    // The diagonal alternates between neighbouring coarse cells. Where both corner bits agree it
    // runs from the low corner to the high one, and mirroring u turns that case into the other.
    if ((u0 & g) == (w0 & g)) {
        a = u0 + g, b = u0;
        u = (float)g - u;
    }
    int r = w0, q = w0 + g;
    // Past the diagonal the cell is turned half way round, so the formula below starts from a
    // right-angled corner in both triangles. The flag only decides which triangle owns a point
    // exactly on the diagonal; both give the same height there, apart from rounding.
    if (other_triangle ? u + w > (float)g : u + w >= (float)g) {
        int swap = a;
        a = b, b = swap;
        u = (float)g - u;
        r = w0 + g, q = w0;
        w = (float)g - w;
    }
    float base = baseline_vertex(t, a, r);
    return base + (baseline_vertex(t, b, r) - base) * u / (float)g + (baseline_vertex(t, a, q) - base) * w / (float)g;
}

float lod_snap_height_vertex(const terrain_field *t, int level, int column, int row)
{
    // Spacing of the coarse vertices, a power of two, so level must not exceed the terrain's own.
    // Terrain level 10 sampled at level 8 gives 4, and column 13 then lies in the cell starting at
    // 12 with offset 1.
    int g = 1 << (t->level - level);
    int u0 = column & ~(g - 1), w0 = row & ~(g - 1);
    return lod_blend(t, g, u0, w0, (float)(column - u0), (float)(row - w0), 1);
}

float lod_snap_height_at(const terrain_field *t, int level, float x, float z)
{
    int g = 1 << (t->level - level);
    float cx = x / t->cell, cz = z / t->cell;
    // Points far off the field (or not numbers) read the edge.
    float bound = (float)(t->n + g);
    // Written so that a value that is not a number fails the first comparison and becomes -bound.
    // Without the clamp, converting such a value or a huge one to int would be undefined.
    cx = cx > -bound ? (cx < bound ? cx : bound) : -bound;
    cz = cz > -bound ? (cz < bound ? cz : bound) : -bound;
    // floorf and the mask both round downward, so cells left of the field also start at a multiple
    // of g: with g = 4, -3 becomes -4 and the offset stays positive.
    int u0 = (int)floorf(cx) & ~(g - 1), w0 = (int)floorf(cz) & ~(g - 1);
    return lod_blend(t, g, u0, w0, cx - (float)u0, cz - (float)w0, 0);
}

void gradient_pick_by_end(void)
{
    float p[2];
    editor_mouse_ground(p);
    float reach = editor_symbol_size() * 0.5f;
    // The loop doesn't stop at a hit, so where ends overlap the gradient with the highest index is
    // chosen. A miss keeps the current selection.
    for (int i = 0; i < editor_state.gradients.count; i++) {
        const gradient *g = gradient_at(i);
        if (hypotf(p[0] - g->x0, p[1] - g->z0) <= reach || hypotf(p[0] - g->x1, p[1] - g->z1) <= reach) {
            editor_state.current_gradient = i;
            editor_state.selected_point = -1;
        }
    }
}

void gradient_flatten(void)
{
    // Set even when no gradient is selected. The value includes bit 2, which editor_save clears,
    // and bit 4, which editor_update turns into a pending commit.
    if (editor_state.terrain)
        editor_state.terrain->modified_flags = 7;
    gradient *g = current_gradient_record();
    if (g) {
        gradient_clear_points(g);
        gradient_append_point(g, 0, 0, segment_line);
        // The second point sits at the gradient's own length, so ends at (0, 0) and (300, 400)
        // give points at 0 and 500.
        gradient_append_point(g, sqrtf((g->x1 - g->x0) * (g->x1 - g->x0) + (g->z1 - g->z0) * (g->z1 - g->z0)), 0,
                              segment_line);
    }
    editor_state.selected_point = -1;
}

// The panel's type choice is set to the segment that starts at this point, so it shows what is
// being edited.
static void select_point(const gradient *g, int k)
{
    editor_state.selected_point = k;
    editor_state.drag_part = 1;
    segment_type_choice.current = segment_type(g, k);
}

void gradient_edit_press(void)
{
    gradient *g = current_gradient_record();
    if (!g)
        return;
    float p[2];
    editor_mouse_ground(p);
    float reach = editor_symbol_size() * 0.5f;
    int m = point_count(g);
    for (int k = 0; k < m; k++) {
        const gradient_point *q = point_at(g, k);
        // The profile lies on the map with distance along x and height toward smaller z. From a
        // start at (1000, 2000), the point (200, 50) has its handle at (1200, 1950).
        if (hypotf(g->x0 + q->distance - p[0], g->z0 - q->height - p[1]) <= reach) {
            select_point(g, k);
            return;
        }
    }
    editor_state.drag_part = 0;
    if (m < 2)
        return;
    for (int k = 1; k < m; k++) {
        // Only x has to fall between two neighbouring points; the press may be at any z, which
        // becomes the new point's height.
        if (!(g->x0 + point_at(g, k - 1)->distance < p[0] && p[0] < g->x0 + point_at(g, k)->distance))
            continue;
        // The new point splits segment k - 1, and both halves keep its type.
        uint8_t type = (uint8_t)segment_type(g, k - 1);
        gradient_point added = {p[0] - g->x0, g->z0 - p[1]};
        if (!growable_array_append(&g->points, &added))
            return;
        if (!growable_array_append(&g->segment_types, &type)) {
            g->points.count--;
            return;
        }
        // Fetched after both appends, since growing an array can move its storage.
        gradient_point *points = (gradient_point *)g->points.data;
        uint8_t *types = (uint8_t *)g->segment_types.data;
        // The append only made room at the end; the tail now shifts up over that copy to open slot
        // k. Inserting at 1 among three points moves two of them.
        memmove(points + k + 1, points + k, (size_t)(g->points.count - 1 - k) * sizeof *points);
        memmove(types + k + 1, types + k, (size_t)(g->segment_types.count - 1 - k));
        points[k] = added;
        types[k] = type;
        select_point(g, k);
        return;
    }
}
