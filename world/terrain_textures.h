// Stale ground textures and the coarse low-detail textures of the baked lighting.
#pragma once

#include <stdint.h>

struct terrain_field;

// Side of the low-detail block grid, B, for n vertices per side.
int terrain_low_detail_blocks_for(int n);
// Texels per side of the low-detail texture whose first vertex is at 384*i - 64.
int terrain_low_detail_size(int n, int i);
// Origin (in tiles of that level) of ring level k on one axis, for camera cell c.
int terrain_ring_origin(const terrain_field *field, int k, int c);
// The vertex cell of a camera coordinate, floor(position / cell), held within
// +-terrain_camera_cell_limit so that a camera flung far away (or not a number, which
// gives the low end) still makes whole-number cells and origins.
enum { terrain_camera_cell_limit = 1 << 24 };
int terrain_camera_cell(float position, float cell);

void terrain_render_low_detail(terrain_field *field, uint8_t *out, int x0, int z0, int width, int height);
void terrain_create_low_detail(terrain_field *field);
void terrain_refresh_low_detail(terrain_field *field, int max);
void terrain_invalidate_blocks(terrain_field *field, int x0, int z0, int x1, int z1);
void terrain_invalidate_rect(terrain_field *field, int x0, int z0, int x1, int z1);
void decal_invalidate(terrain_field *field, int index);
// Frees the low-detail textures, their ids and dirty bits (the unloader).
void terrain_free_low_detail(terrain_field *field);
