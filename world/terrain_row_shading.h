// Vertex normals and shading of a run of one row, several vertices at a time.
#pragma once

#include <stdint.h>

struct terrain_field;

// For vertices x0..x1 of row z (all on the grid): their normals into normals[0 .. x1 - x0]
// and their shading into rgb[0 .. 3 (x1 - x0) + 2], equal bit for bit to what
// terrain_vertex_normal and terrain_shade_from_normal give for each.
void terrain_row_shading(const terrain_field *field, int z, int x0, int x1, float (*normals)[3], uint8_t *rgb);
