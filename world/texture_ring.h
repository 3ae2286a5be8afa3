// The ground texture ring around the camera and the block textures under it.
#pragma once

#include <stdint.h>

struct terrain_field;

// The workaround for a driver that mishandles large decal quads: -1 until the first
// update decides it from the renderer string, then 0 or 1 (a test may set it).
extern int ring_ati_workaround;
// Tiles painted by the last update (0 or 1, plus blocks never painted before); for tests
// and benchmarks.
extern int ring_tiles_painted;

// Creates the ring and block textures (placeholders) and the block stamps (every block
// never painted). 1.
int terrain_ring_init(terrain_field *field);
// Deletes the ring and block textures and frees the block arrays and stamps.
void terrain_ring_free(terrain_field *field);
// A placeholder of tile_size texels square: a checkerboard of cells of c texels, scaled
// by shade/255. The texture id, or 0.
uint32_t make_tile_texture(terrain_field *field, int c, int shade);
// Once a frame after camera_position is set: slides the ring, paints blocks never painted,
// then one tile not ready (coarse levels first) or else the stalest tile or block.
void terrain_update_texture_ring(terrain_field *field);

// Painting one tile with OpenGL (methods 2 and 3). x0, z0, size in tile-map cells.
void tile_target_begin(terrain_field *field, uint32_t texture);
void tile_draw_colour(terrain_field *field, int x0, int z0, int size);
void tile_draw_decals(terrain_field *field, int x0, int z0, int size, int layer);
void tile_draw_normals(terrain_field *field, int x0, int z0, int size);
void tile_draw_specular(terrain_field *field, int x0, int z0, int size);
// x, z, size in vertex cells.
void tile_shading_texture(terrain_field *field, int x, int z, int size);
// Paints the square into texture (and its normal and specular layers) with the field's method.
void terrain_paint_tile(terrain_field *field, uint32_t texture, uint32_t normal, uint32_t specular, int x0, int z0,
                        int size);
