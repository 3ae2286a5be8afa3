// Drawing one bike with its rider: the part models at their bodies' poses, the skinned
// rider, the head and the number plates, in a lit pass and an additive reflection pass,
// and in the deepest debug level the robot's planned path.
#pragma once

#include <stdint.h>

struct bike_record;
struct dxBody;
struct rider_pose_input;

// mode 0 the whole bike and rider, 1 the first-person bike without the rider, 2 the
// first-person bike with the rider's first-person body (the ordinary one when the bike
// has none). Lit with model_alpha; eye chooses the levels of detail. Reads the bodies
// and never writes them.
void draw_bike(bike_record *bike, int mode, const float eye[3]);

// Pitches the drawn rider back about its left hip as the shoulders near the grips:
// w = 1.25 - |shoulder - grip| (both taken at x = 0), clamped to 0..1, tilts the up axis
// toward the back axis by atan(0.375 w), keeping the hip's world position. Changes only
// the input's rider pose; returns w.
float rider_lean_pitch(rider_pose_input *input);

// Pushes the model-view matrix and multiplies it by the body's pose; writes the
// position and the row-major rotation as floats. The caller pops.
void push_body_transform(dxBody *body, float position_out[3], float rotation_out[9]);
// The same for a pose already in floats (the head).
void push_pose_transform(const float position[3], const float rotation[9]);

// The lit pass's textures: unit 0 the base; with GLSL programs unit 1 the normal map and
// unit 2 the specular map (which counts only with a normal map), and the program that
// uses what is there. A texture of 0 binds none.
void bind_part_textures(uint32_t texture, uint32_t normal_map, uint32_t specular_map);
// The reflection pass's normal map on unit 1 and its program; nothing without GLSL.
void bind_reflection_maps(uint32_t normal_map);

// One robot path sample, inside a GL_QUADS block: a black square 3 ft across at the
// point seen from above and below, and two 2 ft squares in the colour half_height above
// and below it.
void draw_path_square(const float point[3], const float colour[3], float half_height);
