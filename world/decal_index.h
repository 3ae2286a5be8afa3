// The decal index: an 8 x 8 grid of cells over the field, each listing (ascending) the
// decals whose bounding rectangle touches it.
#pragma once

#include "core/growable_array.h"

struct terrain_field;
struct decal;

// Half extents of a decal's axis-aligned bounding rectangle, feet.
void decal_half_extents(const decal *d, float *ex, float *ez);
// The cell (0..7) of a coordinate in feet.
int decal_cell_of(const terrain_field *field, float u);

// Makes the decal array, the two scratch arrays and the 64 empty cells. 1, or 0 when
// memory runs out (what was made is freed again).
int decal_index_init(terrain_field *field);
// Frees them all; the field then has no decal array.
void decal_index_free(terrain_field *field);

void decal_cells_add(terrain_field *field, int index);
void decal_cells_remove(terrain_field *field, int index);
void decal_cells_shift(terrain_field *field, int index, int delta);
// Ascending distinct indices of the cells over the rectangle; read-only, valid until the
// next query or index change.
const growable_array *decal_cells_query(terrain_field *field, float x0, float z0, float x1, float z1);
