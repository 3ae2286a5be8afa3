// The loaded track as the world's Parts share it. Only what the ground and the light
// need so far is here; the track loader extends it.
#pragma once

#include "core/growable_array.h"

#include <stdint.h>

struct terrain_field;

struct track_state_record {
    char *track_folder;           // folder name of the track, e.g. "rabbithill"
    char *long_name;
    terrain_field *terrain;
    uint32_t sky_textures[5];     // north, east, south, west, up
    uint32_t environment_texture;
    growable_array flares;        // of flare (world/lighting.h)
};

extern track_state_record track_state;
