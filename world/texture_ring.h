// The ground texture ring around the camera and the block textures under it.
#pragma once

struct terrain_field;

// Creates the ring and block textures and the block stamps (every block never painted).
// 1.
int terrain_ring_init(terrain_field *field);
// Deletes the ring and block textures and frees the block arrays and stamps.
void terrain_ring_free(terrain_field *field);
