// Gradients: a line on the ground from p0 to p1 with a height profile over the distance
// from p0, and the samplers that read the stroke baseline as a coarser level of detail
// would triangulate it. The evaluations change nothing; the profile queries read the
// current gradient and give 0 when none is selected.
#pragma once

#include "core/growable_array.h"

#include <stdint.h>

struct terrain_field;

struct gradient_point {
    float distance;  // feet from p0
    float height;    // feet
};

enum { segment_line = 0, segment_curve = 1 };

struct gradient {
    float x0, z0, x1, z1;
    growable_array points;         // gradient_point, distances not decreasing
    growable_array segment_types;  // uint8_t per point: kind of the segment starting there
};

// The current gradient, or null when none is selected.
gradient *current_gradient_record(void);
gradient *gradient_at(int index);

float gradient_profile_at(float x);
float gradient_linear_at(float x, float z);
float gradient_radial_at(float x, float z);
float gradient_point_slope(int i);
float gradient_curve_at(int i, float t);
float lod_snap_height_vertex(const terrain_field *terrain, int level, int column, int row);
float lod_snap_height_at(const terrain_field *terrain, int level, float x, float z);
void gradient_pick_by_end(void);
void gradient_flatten(void);
void gradient_edit_press(void);

// Appends a point and its segment type together: 1, or 0 with neither appended.
int gradient_append_point(gradient *g, float distance, float height, int type);
// Removes point i and its segment type; nothing for an index outside the profile.
void gradient_remove_point(gradient *g, int i);
// 1 when the profile is the flat one a new gradient gets: at most two points, all at height 0.
int gradient_is_fresh(const gradient *g);
// Empties both arrays (storage kept).
void gradient_clear_points(gradient *g);
void gradient_free(gradient *g);
