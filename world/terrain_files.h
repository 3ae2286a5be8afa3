// The ground files of a track folder: terrain.hf (with terrain.png), shading.ppm or
// shadingx2.ppm, shadows.pgm, tileinfo or texturelist, tilemap and decals.
#pragma once

struct terrain_field;
struct vfile;

// Opens base + "/" + name; when it does not open and required is set, says so on the
// console with the full name.
vfile *track_file_open(const char *base, const char *name, const char *mode, int required);

// Loads the ground of the track folder named by base ("@" + folder) with the requested
// texture method (1 software, 2 copy, 3 framebuffer object). 1, or 0 with the field empty.
int terrain_load(terrain_field *field, const char *base, int method);
// Writes the editable ground files back into the current track folder (root 0). Every
// file goes to a temporary name first and replaces the old one only when written whole.
// 1, or 0 when something could not be written (the old files of what failed are kept).
int terrain_save(terrain_field *field);
// Frees everything the load made and empties the record.
void terrain_unload(terrain_field *field);
