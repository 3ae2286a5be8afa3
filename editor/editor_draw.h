// The editor view's frame: the ground seen straight down, the statues, the overlay of
// the current mode, and the tool panel with its labels. Drawing writes the rectangles of
// the panel's hit list (hiding those of widgets the mode does not show), the ground's
// camera fields and its texture ring; it changes nothing else of the editor or the track.
//
// The shapes come from builders that fill caller-given vertex buffers and read no GL
// state, so tests can check the geometry without a window.
#pragma once

#include <stddef.h>
#include <stdint.h>

struct billboard;

// A point of an overlay, in feet; y is 0 (the ground plane of the overlays).
struct ground_vertex {
    float x, y, z;
};

enum {
    // No stepping loop of the profile graph runs longer than this, whatever its range.
    editor_loop_bound = 4096,
    editor_ring_vertex_count = 130,     // 65 pairs: inner, then outer
    editor_circle_vertex_count = 64,    // one line loop
    editor_capsule_vertex_count = 66,   // two half circles of 33
    editor_half_disc_vertex_count = 34, // the arc of 33, then the centre
    editor_glyph_vertex_count = 12,     // shaft, barb, mirrored barb: one quad each
    editor_snap_cell_vertex_count = 4,
    editor_grid_vertex_max = 4 * editor_loop_bound,  // line pairs
};

// Builders: each writes its vertices to out and returns how many it wrote.
int editor_ring_vertices(ground_vertex out[editor_ring_vertex_count], float x, float z, float radius, float width);
int editor_circle_vertices(ground_vertex out[editor_circle_vertex_count], float x, float z, float radius);
// The glyph's three quads in its own space: the shaft from the near ring to the far ring
// 4 units along -z, and the two barbs that end at the far ring's near edge.
int editor_glyph_vertices(ground_vertex out[editor_glyph_vertex_count], float a, float b, float w);
// The outline around the segment from p to the anchor a, of radius r.
int editor_capsule_vertices(ground_vertex out[editor_capsule_vertex_count], float px, float pz, float ax,
                            float az, float r);
// A gate's half disc of radius w about p, facing the direction (dx, dz).
int editor_half_disc_vertices(ground_vertex out[editor_half_disc_vertex_count], float px, float pz, float dx,
                              float dz, float w);
// The square of the Snap level under p: the cell doubled while below 2^strength.
// 0 vertices for a cell that is not a positive number.
int editor_snap_cell_vertices(ground_vertex out[editor_snap_cell_vertex_count], float cell, double strength,
                              float px, float pz);
// The profile graph's grid in its own space (distance along +x, height along -z): lines
// every height_step over heights 0..100 across d0..d_last, then lines every
// distance_step from d0 while within d_last, heights 0 to 100. A range that would need
// more lines than editor_loop_bound gets a doubled step until it does not.
int editor_profile_grid_vertices(ground_vertex *out, int capacity, float d0, float d_last, float height_step,
                                 float distance_step);
// What point k of the current gradient adds to the profile's line loop: a Curve point
// before the last, the curve every 0.25 ft from d_k while below d_(k+1) (the step
// doubled while the segment would need more than editor_loop_bound vertices); any
// other point, (d_k, -h_k). At most editor_loop_bound vertices; 0 outside the points.
int editor_profile_segment_vertices(ground_vertex out[editor_loop_bound], int k);

// The brush radii in feet: the outer radius and the focus radius.
void editor_brush_radii(float *outer, float *focus);
// The slope shown for profile point k of the current gradient: a Curve point's own, a
// Line point's that of the segment it starts (the last chord for the last point).
float editor_profile_point_slope(int k);
// "Switch Point: Yes", "Switch Point: No", "Switch Point: Mixed" or "Gate not
// referenced", from the gate sequence's entries for the gate.
const char *editor_switch_point_label(int gate);
// The billboard's texture name, or "[none]" outside the billboards or without a name.
const char *editor_billboard_texture_label(int index);
// "Actual Radius: %.2f (%.2f)" with the focus and outer radii.
void editor_actual_radius_label(char *out, size_t size);

void editor_draw(void);
void editor_draw_ring(float x, float z, float radius, float width);
// In the current model space; always called with a = 0.5, b = 4.
void editor_draw_direction_glyph(float a, float b, float w);
void editor_draw_gradient(int index);
void editor_draw_billboard_symbol(const billboard *b, const float outline[4], const float ring[4]);
void editor_draw_statue_wireframes(void);
void editor_draw_tile_preview(uint32_t texture);
void editor_draw_decal_symbols(void);
void editor_draw_brush_outline(const float p[2]);
// The panel over the left of the window, drawn last: it writes the hit list.
void editor_draw_panel(void);
