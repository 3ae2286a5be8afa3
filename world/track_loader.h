// Loading and unloading a track: the whole track world from one folder of game data,
// in one fixed order, with the track identity digest and the statue grid.
#pragma once

#include "core/growable_array.h"

enum { statue_grid_side = 8 };

// Copies the folder name the next load_track reads (null clears it).
void track_set_folder(const char *folder);

// 1 when the track is loaded, 0 when its folder name is refused or its terrain fails
// to load (the folder and long name are then cleared).
int load_track(void);
// Frees everything load_track made; only after a load_track that returned 1.
void unload_track(void);

// The statue indices of cell (column, row), ascending; null outside the grid.
const growable_array *statue_grid_cell(int column, int row);
// The cell number (0..7) of an x or z coordinate on a field of side field_size.
int statue_grid_cell_number(float u, float field_size);
void statue_grid_add(int statue_index);
void statue_grid_rebuild(void);

// The identity digest as 40 lower-case hexadecimal digits.
void track_identity_hex(char out[41]);
