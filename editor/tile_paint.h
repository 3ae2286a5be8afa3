// Tile-map painting: one brush segment paints tile cells, and the eight cells around each
// painted cell are switched to the transition tile whose corners show the painted material.
// The grooming vehicle paints and repairs through the same calls with fewer flags.
#pragma once

#include <stdint.h>

struct terrain_field;

// Corner bits of a tile descriptor and of a corner mask.
enum {
    tile_corner_px_pz = 1,  // (+x, +z)
    tile_corner_nx_pz = 2,  // (-x, +z)
    tile_corner_px_nz = 4,  // (+x, -z)
    tile_corner_nx_nz = 8,  // (-x, -z)
};

// What a cell write honours. The editor passes tile_paint_editor; the grooming vehicle passes
// only the lock test and skip_same, so it never marks changes or picks variants.
enum {
    tile_paint_check_lock = 1,      // a locked ground takes nothing
    tile_paint_mark_changed = 2,    // each write sets the ground's change flags to 7
    tile_paint_random_variant = 4,  // the painted cell gets a random interchangeable type
    tile_paint_skip_same = 8,       // a cell already holding the type is left, neighbours too
    tile_paint_editor = tile_paint_check_lock | tile_paint_mark_changed | tile_paint_random_variant,
};

// One neighbour of a painted cell: its offset and the mask of its corners that touch it.
struct tile_neighbour {
    int dx, dz;
    int mask;
};
// The eight neighbours in the order they are repaired.
extern const tile_neighbour tile_repair_order[8];

// The material (a tile-type index) at corner bit k (0..3) of a descriptor: bits 8-15 where
// the corner's bit is set, else bits 16-23.
int tile_corner_material(uint32_t descriptor, int k);

// The first tile type of the ground whose corner materials equal wanted[k] at every corner
// bit k, or -1.
int tile_find_corners(const terrain_field *ground, const int wanted[4]);

// Makes the masked corners of cell (tx, tz) show material T when a tile type with those
// corners exists; the current tile is read at the clamped cell, nothing is written outside
// the map. Honours tile_paint_check_lock and tile_paint_mark_changed. 1 when a cell was
// written.
int tile_repair_corners_with(terrain_field *ground, int tx, int tz, int T, int mask, int flags);
// The editor's repair: with the lock test and the change flags.
int tile_repair_corners(terrain_field *ground, int tx, int tz, int T, int mask);

// Paints cell (tx, tz) with T (or, with tile_paint_random_variant, a random type whose
// descriptor equals T's), then repairs its eight neighbours toward T in tile_repair_order.
// T must lie in 0..tile_count - 1; cells outside the map are not written.
void tile_paint_cell(terrain_field *ground, int tx, int tz, int T, int flags);

// Paints with type T every cell whose centre is within r feet of the segment (x0, z0) to
// (x1, z1) and flags the ground textures over it for re-rendering. T is clamped to the
// ground's tile count - 1; a ground without tiles takes nothing.
void tile_paint_segment_on(terrain_field *ground, float x0, float z0, float x1, float z1, float r, int T);
// The editor's stroke: the editor's ground and the Tile slider's type.
void tile_paint_segment(float x0, float z0, float x1, float z1, float r);
