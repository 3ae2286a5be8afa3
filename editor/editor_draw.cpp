// One frame of the editor view, in this order: the mouse's ground point becomes the
// ground's camera (the level of detail and the texture ring centre on it, the ring
// brought up to date with eight updates); an orthographic view straight down at the
// editor camera, F / 2^Zoom feet high, world +z toward the bottom of the window; the
// ground (without texture-ring levels except in Decals mode, where the decals must
// show); the statues lit from the track's sun with their black wireframes, and in
// Statues mode their collision spheres; then, drawn over everything, the mode's overlay
// and last the panel.
//
// Overlay sizes follow the symbol size s, one hundredth of the visible height: handle
// rings have radius s/2 and are drawn thick (0.375 s) then thin (0.25 s) in two
// contrasting colours so they show on any ground. Every shape comes from a builder in
// feet on the plane y = 0; the drawing only chooses colours and transforms.
//
// The panel is laid out in units of 1/64 of the window height from its top-left corner,
// y up. Drawing a widget stores its rectangle in window pixels, which is all the hit
// list knows: a widget that the mode does not show has its rectangle hidden, and the
// panel's own rectangle (the last of the list) covers the column so that clicks between
// widgets never reach the map.
#include "editor/editor_draw.h"

#include "assets/model_draw.h"
#include "assets/shaders.h"
#include "assets/text_draw.h"
#include "assets/texture_manager.h"
#include "editor/editor_panel.h"
#include "editor/editor_state.h"
#include "editor/gradient.h"
#include "platform/tova_window.h"
#include "world/collision_shapes.h"
#include "world/decal_index.h"
#include "world/scene_render.h"
#include "world/statue_draw.h"
#include "world/terrain_field.h"
#include "world/terrain_mesh.h"
#include "world/texture_ring.h"
#include "world/track.h"
#include "world/track_objects.h"

#include <GL/gl.h>
#include <math.h>
#include <stdio.h>

static const float white[4] = {1, 1, 1, 1};
static const float black[4] = {0, 0, 0, 1};
static const float grey[4] = {0.5f, 0.5f, 0.5f, 1};

static const float pi = (float)M_PI;

// ---- builders ----

// The point at angle a on the circle of radius rho about (x, z): angle 0 points to +z.
static ground_vertex on_circle(float x, float z, float rho, float a)
{
    return {x + sinf(a) * rho, 0, z + cosf(a) * rho};
}

// Builds 65 pairs of inner and outer points for a quad strip; the last pair repeats the first
// angle to close the ring. Radius 10 and width 2 put the pairs at 9 and 11, so the width is
// centred on the radius.
int editor_ring_vertices(ground_vertex out[editor_ring_vertex_count], float x, float z, float radius, float width)
{
    for (int k = 0; k <= 64; k++) {
        float a = (float)k * pi / 32;
        out[2 * k] = on_circle(x, z, radius - width * 0.5f, a);
        out[2 * k + 1] = on_circle(x, z, radius + width * 0.5f, a);
    }
    return editor_ring_vertex_count;
}

// The first point is not repeated at the end, because the GL_LINE_LOOP that draws it closes the
// circle.
int editor_circle_vertices(ground_vertex out[editor_circle_vertex_count], float x, float z, float radius)
{
    for (int k = 0; k < 64; k++)
        out[k] = on_circle(x, z, radius, (float)k * pi / 32);
    return editor_circle_vertex_count;
}

// 33 points of the half circle from angle a0, end points included.
static int half_circle(ground_vertex *out, float x, float z, float r, float a0)
{
    for (int k = 0; k <= 32; k++)
        out[k] = on_circle(x, z, r, a0 + (float)k * pi / 32);
    return 33;
}

// Three quads: a shaft between the edges of the rings at 0 and -b, then two barbs from the shaft's
// far end. With a 0.5 and b 4 the shaft runs from z -0.5 to -3.5 and the barbs reach back to z
// -2.5 at x -1 and 1, so the arrow points to -z.
int editor_glyph_vertices(ground_vertex out[editor_glyph_vertex_count], float a, float b, float w)
{
    // The barbs run at 45 degrees, so an offset of w / sqrt(2) to either side along z makes them w
    // thick, like the shaft.
    float q = w * sqrtf(2.0f) / 2;
    int n = 0;
    out[n++] = {w / 2, 0, -a};
    out[n++] = {-w / 2, 0, -a};
    out[n++] = {-w / 2, 0, a - b};
    out[n++] = {w / 2, 0, a - b};
    for (int barb = 0; barb < 2; barb++) {
        float side = barb == 0 ? 1.0f : -1.0f;
        out[n++] = {0, 0, a - b + q};
        out[n++] = {0, 0, a - b - q};
        out[n++] = {side * (-b / 4 - q), 0, a - 0.75f * b};
        out[n++] = {side * (-b / 4), 0, a - 0.75f * b + q};
    }
    return n;
}

int editor_capsule_vertices(ground_vertex out[editor_capsule_vertex_count], float px, float pz, float ax, float az,
                            float r)
{
    // atan2f takes x before z to match on_circle, where angle 0 points to +z. The half circle at P
    // faces away from A and the one at A faces away from P, and the line loop adds the two
    // straight sides. If both points coincide, theta is 0 and the halves form a full circle.
    float theta = atan2f(ax - px, az - pz);
    int n = half_circle(out, px, pz, r, theta + pi / 2);
    return n + half_circle(out + n, ax, az, r, theta - pi / 2);
}

int editor_half_disc_vertices(ground_vertex out[editor_half_disc_vertex_count], float px, float pz, float dx, float dz,
                              float w)
{
    // The arc is centred on the direction, and the centre point added after it lies on the
    // diameter that closes the shape. A zero direction gives angle 0, so the half disc then faces
    // +z.
    int n = half_circle(out, px, pz, w, atan2f(dx, dz) - pi / 2);
    out[n++] = {px, 0, pz};
    return n;
}

// The square under (px, pz) whose side is the cell doubled until it reaches 2^strength. Cell 1 and
// strength 2.5 ask for about 5.66, so the side is 8, and px 13 falls in the square starting at 8.
// Unlike editor_snap_step, it applies no limit from the field's level or edges.
int editor_snap_cell_vertices(ground_vertex out[editor_snap_cell_vertex_count], float cell, double strength, float px,
                              float pz)
{
    float limit = exp2f((float)strength);
    // Doubling a cell of 0 would never reach the limit, and values that are not finite would give
    // useless corners; returning 0 makes the caller draw nothing.
    if (!(cell > 0) || !isfinite(cell) || !isfinite(limit))
        return 0;
    float g = cell;
    while (g < limit)
        g *= 2;
    float x = floorf(px / g) * g, z = floorf(pz / g) * g;
    out[0] = {x, 0, z};
    out[1] = {x, 0, z + g};
    out[2] = {x + g, 0, z + g};
    out[3] = {x + g, 0, z};
    return 4;
}

// The step, doubled until range / step lines (plus the first) fit within the bound.
static double bounded_step(double range, double step)
{
    // Stopping strictly below the bound leaves room for the first line, since the callers take
    // floor(range / step) + 1 lines. The step must be above 0, or doubling would not change it.
    while (range / step >= editor_loop_bound)
        step *= 2;
    return step;
}

// Fills out with pairs for GL_LINES: first the lines of equal height from 0 to 100, then those of
// equal distance from d0 towards d_last. Height is drawn along -z. A height step of 10 gives 11
// lines, and a full buffer ends either loop before half a line is stored.
int editor_profile_grid_vertices(ground_vertex *out, int capacity, float d0, float d_last, float height_step,
                                 float distance_step)
{
    if (!(height_step > 0) || !(distance_step > 0))
        return 0;
    int n = 0;
    double h_step = bounded_step(100, height_step);
    int rows = (int)floor(100 / h_step) + 1;
    for (int k = 0; k < rows && n + 2 <= capacity; k++) {
        float h = (float)(k * h_step);
        out[n++] = {d0, 0, -h};
        out[n++] = {d_last, 0, -h};
    }
    float range = d_last - d0;
    // With a reversed or non-finite range the height lines already stored are still returned,
    // without distance lines.
    if (!(range >= 0) || !isfinite(range))
        return n;
    double d_step = bounded_step(range, distance_step);
    long columns = (long)floor(range / d_step) + 1;
    for (long k = 0; k < columns && n + 2 <= capacity; k++) {
        // Multiplying from d0 in double, rather than adding the step to a running float, keeps
        // rounding errors from building up along the graph.
        float d = (float)(d0 + (double)k * d_step);
        out[n++] = {d, 0, 0};
        out[n++] = {d, 0, -100};
    }
    return n;
}

// Takes the shorter of the two arrays, so an index below the result exists in both the points and
// the segment types.
static int profile_point_count(const gradient *g)
{
    return g->points.count < g->segment_types.count ? g->points.count : g->segment_types.count;
}

static const gradient_point *profile_point(const gradient *g, int k)
{
    return (const gradient_point *)growable_array_at(&g->points, k);
}

// Segment k runs from point k to point k + 1; a missing type counts as not being a curve.
static int is_curve(const gradient *g, int k)
{
    const uint8_t *type = (const uint8_t *)growable_array_at(&g->segment_types, k);
    return type && *type == segment_curve;
}

// Returns the vertices that segment k adds to the profile line, starting with its own point and
// leaving out the next, which the following segment adds. A straight segment or the last point
// needs one vertex, because the line loop draws the straight part. A curve 10 feet long gives 40
// samples, from 0 to 9.75, unless the bound widens the step.
int editor_profile_segment_vertices(ground_vertex out[editor_loop_bound], int k)
{
    const gradient *g = current_gradient_record();
    if (!g || k < 0 || k >= profile_point_count(g))
        return 0;
    const gradient_point *p = profile_point(g, k);
    if (!is_curve(g, k) || k == profile_point_count(g) - 1) {
        out[0] = {p->distance, 0, -p->height};
        return 1;
    }
    const gradient_point *next = profile_point(g, k + 1);
    float span = next->distance - p->distance;
    float step = 0.25f;
    while (span / step > editor_loop_bound)
        step *= 2;
    // Far from 0 a float distance stops growing by a small step: the count bounds the
    // loop whatever the sums do.
    int n = 0;
    for (int j = 0; j < editor_loop_bound; j++) {
        float d = p->distance + (float)j * step;
        // Two points at the same distance stop the loop at once, so the division by a zero span
        // below is not reached.
        if (!(d < next->distance))
            break;
        out[n++] = {d, 0, -gradient_curve_at(k, (d - p->distance) / span)};
    }
    return n;
}

// ---- labels ----

void editor_brush_radii(float *outer, float *focus)
{
    *outer = (float)radius_slider.value * editor_units_per_pixel();
    *focus = *outer * (float)focus_slider.value;
}

// A point that begins a curve is asked for its own slope; otherwise index k + 1 is used, which for
// the last point is one past the end of the profile.
float editor_profile_point_slope(int k)
{
    const gradient *g = current_gradient_record();
    if (g && is_curve(g, k))
        return gradient_point_slope(k);
    return gradient_point_slope(k + 1);
}

// Looks through the first lap and the normal lap, stored one after the other, for the gate's plain
// number and for the number with track_lap_entry_tag added. Entries 3, 3 + tag and 5 make gate 3
// Mixed and gate 5 Yes. Without a sequence nothing is counted and the gate is not referenced.
const char *editor_switch_point_label(int gate)
{
    int plain = 0, offset = 0;
    int entries = track_state.first_lap_count + track_state.normal_lap_count;
    for (int i = 0; track_state.lap_sequence && i < entries; i++) {
        plain += track_state.lap_sequence[i] == gate;
        offset += track_state.lap_sequence[i] == gate + track_lap_entry_tag;
    }
    if (plain && offset)
        return "Switch Point: Mixed";
    if (offset)
        return "Switch Point: No";
    if (plain)
        return "Switch Point: Yes";
    return "Gate not referenced";
}

const char *editor_billboard_texture_label(int index)
{
    // A negative index, a missing billboard, a missing texture and a texture without a name all
    // end in the same "[none]".
    const billboard *b = index >= 0 ? track_billboard(index) : NULL;
    const char *name = b && b->texture ? texture_name(b->texture) : NULL;
    return name ? name : "[none]";
}

void editor_actual_radius_label(char *out, size_t size)
{
    float outer, focus;
    editor_brush_radii(&outer, &focus);
    // The focus radius comes first and the outer one in brackets: a slider at 50 with 2 units per
    // pixel and focus 0.5 shows 50.00 (100.00).
    snprintf(out, size, "Actual Radius: %.2f (%.2f)", focus, outer);
}

// ---- drawing ----

static void draw_vertices(GLenum mode, const ground_vertex *v, int count)
{
    glBegin(mode);
    for (int i = 0; i < count; i++)
        glVertex3f(v[i].x, v[i].y, v[i].z);
    glEnd();
}

static void draw_circle(float x, float z, float radius)
{
    ground_vertex v[editor_circle_vertex_count];
    draw_vertices(GL_LINE_LOOP, v, editor_circle_vertices(v, x, z, radius));
}

void editor_draw_ring(float x, float z, float radius, float width)
{
    ground_vertex v[editor_ring_vertex_count];
    draw_vertices(GL_QUAD_STRIP, v, editor_ring_vertices(v, x, z, radius, width));
}

// A handle ring of radius s/2: thick in one colour, then thin in the other.
static void handle_ring(float x, float z, const float thick[4], const float thin[4])
{
    float s = editor_symbol_size();
    glColor4fv(thick);
    // The thick ring covers 0.3125 s to 0.6875 s and the thin one 0.375 s to 0.625 s, so the first
    // colour remains as a border on both sides. The thick ring must come first or it would cover
    // the other.
    editor_draw_ring(x, z, 0.5f * s, 0.375f * s);
    glColor4fv(thin);
    editor_draw_ring(x, z, 0.5f * s, 0.25f * s);
}

// Draws in the current colour and transform, in glyph units: a ring at the origin, a second at z =
// -b, and the arrow between them.
void editor_draw_direction_glyph(float a, float b, float w)
{
    editor_draw_ring(0, 0, a, w);
    editor_draw_ring(0, -b, a, w);
    ground_vertex v[editor_glyph_vertex_count];
    draw_vertices(GL_QUADS, v, editor_glyph_vertices(v, a, b, w));
}

// A glyph at (x, z) turned by heading radians about +y, s units long per glyph unit.
static void placed_glyph(float x, float z, float heading, const float thick[4], const float thin[4])
{
    float s = editor_symbol_size();
    glPushMatrix();
    glTranslatef(x, 0, z);
    // glRotatef takes degrees. The glyph points to -z at heading 0, the top of the window, and a
    // heading of pi / 2 turns it to -x, the left.
    glRotatef(heading * 180 / pi, 0, 1, 0);
    glScalef(s, s, s);
    glColor4fv(thick);
    editor_draw_direction_glyph(0.5f, 4, 0.375f);
    glColor4fv(thin);
    editor_draw_direction_glyph(0.5f, 4, 0.25f);
    glPopMatrix();
}

void editor_draw_gradient(int index)
{
    const gradient *g = gradient_at(index);
    if (!g)
        return;
    const editor_state_record *e = &editor_state;
    int current = index == e->current_gradient;
    // Full strength is kept for the current gradient while it is being placed; in all other cases
    // the lines and rings are drawn at a quarter.
    float a = current && e->mode == mode_gradient_placement ? 1.0f : 0.25f;
    float r = 0.5f * editor_symbol_size();
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(1, 1, 1, a);
    glBegin(GL_LINES);
    glVertex3f(g->x0, 0, g->z0);
    glVertex3f(g->x1, 0, g->z1);
    // The cross reaches 4 r, which is two symbol sizes, to each side and marks the start point, so
    // the two ends can be told apart.
    glVertex3f(g->x0 - 4 * r, 0, g->z0);
    glVertex3f(g->x0 + 4 * r, 0, g->z0);
    glVertex3f(g->x0, 0, g->z0 - 4 * r);
    glVertex3f(g->x0, 0, g->z0 + 4 * r);
    glEnd();
    const float thick[4] = {0, 0, 0, a}, thin[4] = {1, 1, 1, a};
    handle_ring(g->x0, g->z0, thick, thin);
    handle_ring(g->x1, g->z1, thick, thin);
    if (current) {
        // The circle about the start has the gradient's length as its radius, or in Gradient Edit
        // the distance of the selected point. If that point does not exist, no circle is drawn.
        float radius = hypotf(g->x1 - g->x0, g->z1 - g->z0);
        int show = 1;
        if (e->mode == mode_gradient_edit && e->selected_point >= 0) {
            const gradient_point *p = profile_point(g, e->selected_point);
            show = p != NULL;
            radius = p ? p->distance : 0;
        }
        if (show) {
            glColor4f(1, 1, 1, 0.25f);
            draw_circle(g->x0, g->z0, radius);
        }
    }
    glDisable(GL_BLEND);
}

// The graph lies on the map with its origin at the gradient's start point: distance runs along +x
// and height along -z, both in feet. It is drawn from back to front as panel, grid, profile line
// and handles, since with the depth test passing everything the later shapes cover the earlier.
static void draw_profile_graph(const gradient *g)
{
    static ground_vertex grid[editor_grid_vertex_max];
    static ground_vertex segment[editor_loop_bound];
    int m = profile_point_count(g);
    // Points 0 and m - 1 are read next without a null test, so an empty profile has to leave here.
    if (m == 0)
        return;
    float d0 = profile_point(g, 0)->distance, d_last = profile_point(g, m - 1)->distance;
    glDisable(GL_TEXTURE_2D);
    glPushMatrix();
    glTranslatef(g->x0, 0, g->z0);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(1, 1, 1, 0.25f);
    glBegin(GL_QUADS);
    glVertex3f(d0, 0, 0);
    glVertex3f(d0, 0, -100);
    glVertex3f(d_last, 0, -100);
    glVertex3f(d_last, 0, 0);
    glEnd();
    glColor4f(0, 0, 0, 0.25f);
    // Two grids share one buffer, the second filled after the first is drawn. The lines every 10
    // feet are darker than those every 2.5 feet.
    draw_vertices(GL_LINES, grid, editor_profile_grid_vertices(grid, editor_grid_vertex_max, d0, d_last, 10, 10));
    glColor4f(0, 0, 0, 0.0625f);
    draw_vertices(GL_LINES, grid, editor_profile_grid_vertices(grid, editor_grid_vertex_max, d0, d_last, 2.5f, 2.5f));
    glDisable(GL_BLEND);

    glColor4fv(black);
    // One loop from the base line at d0, through the vertices of all segments in order, to the
    // base line at d_last; closing it draws the base.
    glBegin(GL_LINE_LOOP);
    glVertex3f(d0, 0, 0);
    for (int k = 0; k < m; k++) {
        int n = editor_profile_segment_vertices(segment, k);
        for (int i = 0; i < n; i++)
            glVertex3f(segment[i].x, 0, segment[i].z);
    }
    glVertex3f(d_last, 0, 0);
    glEnd();

    for (int k = 0; k < m; k++) {
        const gradient_point *p = profile_point(g, k);
        if (k == editor_state.selected_point)
            handle_ring(p->distance, -p->height, black, white);
        else
            handle_ring(p->distance, -p->height, grey, black);
    }
    glPopMatrix();
}

// Draws all gate symbols first and the numbers in a second pass, so that no later symbol covers a
// number.
static void draw_timing_gates(void)
{
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    for (int i = 0; i < track_state.checkpoint_count; i++) {
        const checkpoint *c = &track_state.checkpoints[i];
        int selected = i == editor_state.selected_gate;
        ground_vertex v[editor_half_disc_vertex_count];
        glColor4fv(selected ? white : black);
        draw_vertices(GL_LINE_LOOP, v,
                      editor_half_disc_vertices(v, c->centre[0], c->centre[2], c->direction[0], c->direction[2],
                                                c->radius));
        const float *thick = selected ? black : grey, *thin = selected ? white : black;
        handle_ring(c->centre[0], c->centre[2], thick, thin);
        float length = hypotf(c->direction[0], c->direction[2]);
        // A gate without a direction has no direction handle.
        if (length > 0)
            handle_ring(c->centre[0] + c->radius * c->direction[0] / length,
                        c->centre[2] + c->radius * c->direction[2] / length, thick, thin);
    }
    for (int i = 0; i < track_state.checkpoint_count; i++) {
        const checkpoint *c = &track_state.checkpoints[i];
        char number[16];
        snprintf(number, sizeof number, "%d", i);
        glPushMatrix();
        glTranslatef(c->centre[0], c->centre[1], c->centre[2]);
        // Lays the text flat on the ground: its upward direction becomes -z, the top of the
        // window, so it reads upright from above. A text unit is then 25 feet.
        glRotatef(-90, 1, 0, 0);
        glScalef(25, 25, 25);
        draw_text_simple(number);
        glPopMatrix();
    }
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
}

void editor_draw_billboard_symbol(const billboard *b, const float outline[4], const float ring[4])
{
    glColor4fv(outline);
    // The diameter is size times aspect: a size of 20 with aspect 1.5 gives a circle of radius 15.
    draw_circle(b->x, b->z, 0.5f * (b->size * b->aspect));
    handle_ring(b->x, b->z, ring, outline);
}

static void draw_billboard_symbols(void)
{
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    int count = track_state.billboards.count;
    for (int i = track_state.first_editable_billboard; i < count; i++)
        editor_draw_billboard_symbol(track_billboard(i), black, grey);
    // The selected billboard was possibly drawn in the loop already; drawing it again at the end
    // puts its white outline over its neighbours.
    int selected = editor_state.selected_billboard;
    if (selected >= 0 && selected < count)
        editor_draw_billboard_symbol(track_billboard(selected), white, black);
}

static void draw_statue_glyphs(void)
{
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    for (int i = 0; i < track_state.statues.count; i++) {
        const statue *s = track_statue(i);
        if (i == editor_state.selected_statue)
            placed_glyph(s->x, s->z, s->angle, black, white);
        else
            placed_glyph(s->x, s->z, s->angle, grey, black);
    }
}

static int decal_in_selection(int index)
{
    const growable_array *selection = &editor_state.decal_selection;
    for (int i = 0; i < selection->count; i++)
        if (*(const int *)growable_array_at(selection, i) == index)
            return 1;
    return 0;
}

// Draws the decals within 100 feet of the mouse. The query covers a square, so the distance test
// removes its corners: a decal 80 feet away on both axes is about 113 feet off and is left out.
// The current decal, the rest of the selection and the others get different colours.
void editor_draw_decal_symbols(void)
{
    terrain_field *field = editor_state.terrain;
    if (!field || !field->decals.data)
        return;
    const decal *current = (const decal *)growable_array_at(&field->decals, editor_state.selected_decal);
    int hide_different = hide_different_choice.current == 1;
    // Without a current decal there is nothing to compare with, and current is dereferenced below
    // when different decals are hidden.
    if (hide_different && !current)
        return;
    float p[2];
    editor_mouse_ground(p);
    const growable_array *near = decal_cells_query(field, p[0] - 100, p[1] - 100, p[0] + 100, p[1] + 100);
    if (!near)
        return;
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    for (int i = 0; i < near->count; i++) {
        int index = *(const int *)growable_array_at(near, i);
        const decal *d = (const decal *)growable_array_at(&field->decals, index);
        if (!d || !(hypotf(d->x - p[0], d->z - p[1]) < 100))
            continue;
        if (hide_different && (d->image != current->image || d->texture != current->texture))
            continue;
        // Both pointers lead into the same array, so equal addresses mean the same decal, not
        // merely an equal one.
        if (d == current)
            placed_glyph(d->x, d->z, d->heading, black, white);
        else if (decal_in_selection(index))
            placed_glyph(d->x, d->z, d->heading, black, grey);
        else
            placed_glyph(d->x, d->z, d->heading, grey, black);
    }
}

// Shows the area the brush would cover from the mouse p: a circle before the first application,
// then the capsule back to the anchor, the same segment that apply_brush measures from.
void editor_draw_brush_outline(const float p[2])
{
    float outer, focus;
    editor_brush_radii(&outer, &focus);
    glDisable(GL_TEXTURE_2D);
    glColor4fv(white);
    const editor_state_record *e = &editor_state;
    float radii[2] = {focus, outer};
    // Starts at the outer radius when the focus is 0, where the inner outline would shrink to a
    // point.
    for (int i = focus_slider.value > 0 ? 0 : 1; i < 2; i++) {
        if (e->anchor_x < 0) {
            draw_circle(p[0], p[1], radii[i]);
        } else {
            ground_vertex v[editor_capsule_vertex_count];
            draw_vertices(GL_LINE_LOOP, v, editor_capsule_vertices(v, p[0], p[1], e->anchor_x, e->anchor_z, radii[i]));
        }
    }
}

void editor_draw_statue_wireframes(void)
{
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glColor4fv(black);
    for (int i = 0; i < track_state.statues.count; i++) {
        const statue *s = track_statue(i);
        if (!s->model)
            continue;
        const float *o = s->orientation;
        // OpenGL reads matrices column by column, so the row-ordered 3 x 3 orientation is written
        // transposed, with the last column left without translation because glTranslatef supplies
        // it.
        float m[16] = {o[0], o[3], o[6], 0, o[1], o[4], o[7], 0, o[2], o[5], o[8], 0, 0, 0, 0, 1};
        glPushMatrix();
        glTranslatef(s->x, s->y, s->z);
        glMultMatrixf(m);
        model_draw_wireframe(s->model);
        glPopMatrix();
    }
}

// Each sphere of a statue's cached shape where the statue puts it, as a circle at the
// sphere centre's height.
static void draw_collision_spheres(void)
{
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glColor4fv(black);
    for (int i = 0; i < track_state.statues.count; i++) {
        const statue *s = track_statue(i);
        if (!s->shape)
            continue;
        // A shape that refers to a base shape takes its spheres from there; the centres are in the
        // statue's own frame and are rotated and moved below.
        const collision_shape *shape = s->shape->base_shape ? s->shape->base_shape : s->shape;
        const float *o = s->orientation;
        float c[3], radius;
        for (int k = 0; shape_get_sphere(shape, k, c, &radius); k++) {
            float x = o[0] * c[0] + o[1] * c[1] + o[2] * c[2] + s->x;
            float y = o[3] * c[0] + o[4] * c[1] + o[5] * c[2] + s->y;
            float z = o[6] * c[0] + o[7] * c[1] + o[8] * c[2] + s->z;
            glPushMatrix();
            // draw_circle places x and z itself but works at y 0, so just the height goes into the
            // matrix.
            glTranslatef(0, y, 0);
            draw_circle(x, z, radius);
            glPopMatrix();
        }
    }
}

// Draws the unit square from (0, 0) to (1, 1) in the current transform. Texture coordinate t runs
// downward, from 0 at the top edge to 1 at the bottom, and white with GL_MODULATE leaves the
// texture's colours unchanged.
void editor_draw_tile_preview(uint32_t texture)
{
    glEnable(GL_TEXTURE_2D);
    glDisable(GL_LIGHTING);
    glDisable(GL_BLEND);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glColor4fv(white);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex3f(0, 1, 0);
    glTexCoord2f(0, 1);
    glVertex3f(0, 0, 0);
    glTexCoord2f(1, 1);
    glVertex3f(1, 0, 0);
    glTexCoord2f(1, 0);
    glVertex3f(1, 1, 0);
    glEnd();
    glBindTexture(GL_TEXTURE_2D, 0);
}

static void draw_snap_cell(const float p[2])
{
    ground_vertex v[editor_snap_cell_vertex_count];
    glDisable(GL_TEXTURE_2D);
    glColor4fv(white);
    draw_vertices(GL_LINE_LOOP, v,
                  editor_snap_cell_vertices(v, editor_state.terrain->cell, strength_slider.value, p[0], p[1]));
}

static void draw_every_gradient(void)
{
    for (int i = 0; i < editor_state.gradients.count; i++)
        editor_draw_gradient(i);
}

// Where a mode shows both gradients and the brush, the gradients come first so that the outline
// stays visible over them.
static void draw_mode_overlay(const float p[2])
{
    switch (editor_state.mode) {
    case mode_snap:
        draw_snap_cell(p);
        break;
    case mode_gradient_linear_paint:
    case mode_gradient_linear_add:
    case mode_gradient_radial_paint:
    case mode_gradient_radial_add:
        draw_every_gradient();
        editor_draw_brush_outline(p);
        break;
    case mode_gradient_placement:
        draw_every_gradient();
        break;
    case mode_gradient_edit:
        if (current_gradient_record()) {
            draw_every_gradient();
            draw_profile_graph(current_gradient_record());
        }
        break;
    case mode_timing_gate:
        draw_timing_gates();
        break;
    case mode_billboards:
        draw_billboard_symbols();
        break;
    case mode_statues:
        draw_statue_glyphs();
        break;
    case mode_decals:
        editor_draw_decal_symbols();
        break;
    default:  // Raise, Lower, Smooth, Smudge, Tilemap Edit
        editor_draw_brush_outline(p);
        break;
    }
}

void editor_draw(void)
{
    editor_state_record *e = &editor_state;
    terrain_field *field = e->terrain;
    const tova_window *window = e->window;
    // Nothing is drawn until the field, its heights, the stroke baseline and a window with an area
    // all exist; a minimised window also leaves here, before any state is touched.
    if (!field || !field->heights || !e->stroke_baseline || !window || window->client_width < 1 ||
        window->client_height < 1)
        return;
    float p[2];
    editor_mouse_ground(p);
    field->camera_position[0] = p[0], field->camera_position[1] = 0, field->camera_position[2] = p[1];
    field->camera_direction[0] = field->camera_direction[1] = field->camera_direction[2] = 0;
    for (int i = 0; i < 8; i++)
        terrain_update_texture_ring(field);

    float hw = view_half_extents[0], hh = view_half_extents[1];
    glViewport(0, 0, window->client_width, window->client_height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-hw, hw, -hh, hh, -1000, 1000);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    if (use_shaders) {
        static const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        shader_set_envmat(identity);
    }
    glEnable(GL_DEPTH_TEST);
    // GL_ALWAYS lets the ground through and still writes its depth, which switching the depth test
    // off would not do. The statues are tested against that depth afterwards.
    glDepthFunc(GL_ALWAYS);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    // Makes field_size / 2^zoom feet fill the 2 hh of the projection: a field of 8192 feet at zoom
    // 3 shows 1024 feet from top to bottom.
    float scale = 2 * exp2f((float)zoom_slider.value) / field->field_size * hh;
    // The calls act on a point in reverse order: the camera moves to the origin, feet are scaled
    // to view units, and the turn last sends +z to the bottom of the window and height towards the
    // viewer.
    glRotatef(90, 1, 0, 0);
    glTranslatef(0, -1, 0);
    glScalef(scale, scale, scale);
    glTranslatef(-e->camera_x, 0, -e->camera_z);

    // The setting is shared by the whole program, so it is saved, replaced for this one draw and
    // put back.
    int ring_level = terrain_front_end.ground_texture_detail;
    if (e->mode != mode_decals)
        terrain_front_end.ground_texture_detail = 6;
    terrain_draw(field);
    terrain_front_end.ground_texture_detail = ring_level;

    scene_set_light();
    // From here depth decides, so nearer parts of the statues hide farther ones; LEQUAL also lets
    // fragments of equal depth pass.
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_GEQUAL, 0.75f);
    editor_draw_statue_wireframes();
    // A point far above stands in for the eye and is stored in model_view_position before the
    // statues are drawn.
    float eye[3] = {0, 1000, 0};
    for (int a = 0; a < 3; a++)
        model_view_position[a] = eye[a];
    draw_statues(eye);
    glDisable(GL_LIGHTING);
    if (e->mode == mode_statues && show_collidable_choice.current == 1)
        draw_collision_spheres();
    // The overlay and the panel use alpha values of 0.5 and less, which the test at 0.75 would
    // discard, so it has to be off before they are drawn.
    glDisable(GL_ALPHA_TEST);
    // The overlay lies at y 0, often below the ground; passing every fragment keeps it visible,
    // and drawing order alone decides what covers what.
    glDepthFunc(GL_ALWAYS);

    draw_mode_overlay(p);
    editor_draw_panel();
}

// ---- the panel ----

struct panel_cursor {
    // The current origin in window pixels and the pixels per panel unit. They must follow the
    // drawing transform, or the rectangles stored for clicks would not match what is seen.
    ui_point at, scale;
};

// Moves before drawing, so the cursor rests on the row last drawn. The moves add up, and the order
// of the calls is therefore the order of the rows.
static void next_row(panel_cursor *c)
{
    ui_translate(&c->at, &c->scale, 0, -1.5f);
}

static void panel_label(panel_cursor *c, const char *text)
{
    next_row(c);
    ui_label_box(text, ui_label_colours.text, ui_label_colours.box, 20, 0);
}

// The widget number is the index in the hit list; it must belong to the button passed with it, or
// the highlight would appear on the wrong row.
static void panel_button(panel_cursor *c, button_widget *button, int widget)
{
    next_row(c);
    ui_button(button, editor_hovered_widget == widget, &c->at, &c->scale, 20, 0);
}

static void panel_choice(panel_cursor *c, choice_widget *choice, int widget)
{
    next_row(c);
    ui_choice(choice, editor_hovered_widget == widget, &c->at, &c->scale, 20, 0, 0.5f);
}

static void panel_slider(panel_cursor *c, slider_widget *slider, int widget)
{
    next_row(c);
    ui_slider(slider, editor_hovered_widget == widget, &c->at, &c->scale, 20, 0, 0.5f);
}

// Draws the rows that belong to the current mode. A widget added to a mode must also have its
// number between widget_billboard_spacing and widget_level, the range editor_draw_panel hides
// beforehand.
static void panel_mode_widgets(panel_cursor *c)
{
    const editor_state_record *e = &editor_state;
    char text[128];
    switch (e->mode) {
    case mode_billboards:
        panel_slider(c, &billboard_spacing_slider, widget_billboard_spacing);
        panel_slider(c, &height_slider, widget_height);
        panel_label(c, editor_billboard_texture_label(e->selected_billboard));
        break;
    case mode_gradient_placement: {
        panel_button(c, &new_gradient_button, widget_new_gradient);
        panel_button(c, &copy_gradient_button, widget_copy_gradient);
        const gradient *g = current_gradient_record();
        if (g) {
            snprintf(text, sizeof text, "Length: %.2f", hypotf(g->x1 - g->x0, g->z1 - g->z0));
            panel_label(c, text);
        }
        break;
    }
    case mode_gradient_edit: {
        panel_choice(c, &segment_type_choice, widget_segment_type);
        panel_slider(c, &granularity_slider, widget_granularity);
        panel_button(c, &set_from_terrain_button, widget_set_from_terrain);
        panel_button(c, &flatten_button, widget_flatten);
        const gradient *g = current_gradient_record();
        // The index is compared with the shorter of the two arrays, and the labels are left out
        // when no point comes back.
        const gradient_point *p = g && e->selected_point < profile_point_count(g)
                                      ? profile_point(g, e->selected_point) : NULL;
        if (p) {
            snprintf(text, sizeof text, "Slope: %.3f", editor_profile_point_slope(e->selected_point));
            panel_label(c, text);
            snprintf(text, sizeof text, "Height: %.2f", p->height);
            panel_label(c, text);
        }
        break;
    }
    case mode_timing_gate:
        panel_label(c, editor_switch_point_label(e->selected_gate));
        panel_button(c, &set_switch_button, widget_set_switch);
        panel_button(c, &clear_switch_button, widget_clear_switch);
        break;
    case mode_tilemap_edit: {
        panel_slider(c, &tile_slider, widget_tile);
        double t = tile_slider.value;
        // Limits the value before the cast, as it indexes the tile textures: 300 gives 255, 7.9
        // gives 7, and negative values or NaN give 0.
        int tile = t >= 255 ? 255 : t > 0 ? (int)t : 0;
        glPushMatrix();
        glTranslatef(0.5f, -4.5f, 0);
        glScalef(4, 4, 4);
        editor_draw_tile_preview(e->terrain->tile_textures[tile]);
        glPopMatrix();
        break;
    }
    case mode_statues:
        panel_choice(c, &show_collidable_choice, widget_show_collidable);
        panel_button(c, &snap_to_gradient_button, widget_snap_to_gradient);
        break;
    case mode_decals:
        panel_slider(c, &decal_spacing_slider, widget_decal_spacing);
        panel_choice(c, &orientation_choice, widget_orientation);
        panel_choice(c, &hide_different_choice, widget_hide_different);
        panel_choice(c, &level_choice, widget_level);
        break;
    default:
        break;
    }
}

// Sets up its own transform on top of the projection made by editor_draw, draws the background,
// then the rows common to all modes, the mode's own rows, and finally the mouse position and
// status.
void editor_draw_panel(void)
{
    const editor_state_record *e = &editor_state;
    int height = e->window ? e->window->client_height : 0;
    if (height < 1 || !e->terrain)
        return;
    float hw = view_half_extents[0], hh = view_half_extents[1];
    float unit_pixels = (float)height / 64;
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // Moves the origin to the window's top-left corner; the scale after it makes 64 units fill the
    // height, so rows have negative y.
    glTranslatef(-hw, hh, -1);
    float unit = 2 * hh / 64;
    glScalef(unit, unit, unit);
    // In pixels, at a window height of 900, this is 281 wide and 900 high.
    dummy_button.rect = {0, 0, (int)(20 * unit_pixels), (int)(64 * unit_pixels)};

    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_TEXTURE_2D);
    glBegin(GL_QUADS);
    glColor4f(0, 0, 0, 0.5f);
    glVertex3f(0, 0, 0);
    glVertex3f(0, -64, 0);
    glVertex3f(21, -64, 0);
    glVertex3f(21, 0, 0);
    glVertex3f(21, 0, 0);
    glVertex3f(21, -64, 0);
    // The colour changes in the middle of the quad, so its alpha fades from 0.5 to 0 between 21
    // and 21.25 units and softens the panel's edge.
    glColor4f(0, 0, 0, 0);
    glVertex3f(21.25f, -64, 0);
    glVertex3f(21.25f, 0, 0);
    glEnd();
    glDisable(GL_BLEND);

    // The y scale is negative because panel units count upward and window pixels downward. A
    // height of 900 gives 14.0625 pixels per unit.
    panel_cursor c = {{0, 0}, {unit_pixels, -unit_pixels}};
    ui_translate(&c.at, &c.scale, 0.5f, 0);
    for (int m = 0; m < editor_mode_count; m++) {
        next_row(&c);
        // m serves as both mode and widget number, so the mode buttons must be the first entries
        // of the hit list. The current mode's button is lit as if hovered.
        ui_button(&mode_buttons[m], editor_hovered_widget == m || e->mode == m, &c.at, &c.scale, 20, 0);
    }
    panel_choice(&c, &submode_choice, widget_submode);
    panel_button(&c, &save_button, widget_save);
    panel_slider(&c, &zoom_slider, widget_zoom);
    panel_slider(&c, &strength_slider, widget_strength);
    panel_slider(&c, &focus_slider, widget_focus);
    panel_slider(&c, &radius_slider, widget_radius);
    char text[128];
    editor_actual_radius_label(text, sizeof text);
    panel_label(&c, text);
    // The slider holds an exponent, as in the brushes: 3 shows 8.000 and -1 shows 0.500.
    snprintf(text, sizeof text, "Actual Strength: %.3f", exp2(strength_slider.value));
    panel_label(&c, text);

    // Every mode's own widgets are hidden first; the mode's set is drawn, which stores
    // its rectangles again.
    for (int w = widget_billboard_spacing; w <= widget_level; w++)
        ui_rect_hide(editor_hit_list[w]);
    panel_mode_widgets(&c);

    float p[2];
    editor_mouse_ground(p);
    // The mouse's place on the ground as x, height and z, with the height looked up at that point.
    snprintf(text, sizeof text, "%.2f %.2f %.2f", p[0], editor_height_at(p[0], p[1]), p[1]);
    panel_label(&c, text);
    panel_label(&c, e->status ? e->status : "");
}
