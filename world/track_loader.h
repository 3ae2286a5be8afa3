// Loading and unloading a track: the whole track world from one folder of game data,
// in one fixed order, with the track identity digest and the statue grid.
#pragma once

#include "core/growable_array.h"

struct tova_window;

enum { statue_grid_side = 8 };

// What the loader takes from the front end, handed down at start-up: the window the
// editor is given, the "Terrain Rendering Method" choice's current text (null: the
// default method), and the display name of a listed track folder (null, or a null
// answer: the folder itself).
struct track_front_end_record {
    tova_window *window;
    const char *(*terrain_method)(void);
    const char *(*display_name)(const char *folder);
};
extern track_front_end_record track_front_end;

// 1 when a name from outside (a demo header, a command line) may name a track folder:
// not empty, shorter than 256 characters, no "/" or "\" at its start, no ".." part, no
// ":" or control characters. Else 0.
int track_folder_name_is_safe(const char *folder);
// The texture method of a "Terrain Rendering Method" option: Software 1, Hardware/Copy 2,
// Hardware/Direct 3, Shaders/Copy 2, Shaders/Direct 3 (others 3).
int terrain_method_from_choice(const char *choice);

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
// The identity digest load_track makes for a folder, read without loading anything and
// without a window (the race server announces it): 0 when the folder name is refused.
int track_identity_digest(const char *folder, unsigned char out[20]);
