// The track's light: sun, ambient, fog, view distances, sky box and lens flares, read
// from the track folder's "lighting" file while the track loads.
#pragma once

#include "core/growable_array.h"

struct lighting_globals {
    float sun_vector[3];      // towards the sun; unit length once a file was read
    float sun_color[3];
    float ambient[3];
    float global_ambient[3];
    float near_plane;         // feet
    float far_plane;          // feet
    int dynamic_lighting;     // per-pixel ground lighting wanted (shader layers)
    float fog_density;        // 0: no fog
    float fog_color[3];       // kept between tracks; matters only with fog
};

extern lighting_globals lighting_state;

enum { flare_max_elements = 8 };

// One lens flare: elements placed along the line through its screen position.
struct flare {
    float anchor[3];          // a world point (kind 0) or a direction (kind 1)
    float screen_position[2]; // written by the scene drawing
    float element_offsets[flare_max_elements][2];
    float element_colors[flare_max_elements][3];
    float element_sizes[flare_max_elements];
    unsigned element_textures[flare_max_elements];
    int element_count;
    int kind;                 // 0 point flare, 1 direction flare
    float visibility;         // written by the scene drawing
};

// Reads "lighting" into lighting_state, the sky textures and the flare list of the
// track state. A missing file leaves the defaults, silently.
void read_lighting(const char *file_name);

// The defaults every read starts from (also the state before any track).
void lighting_reset(void);

// Applies one "key value" line; 0 when the key is unknown (reading then stops). For the
// reader and its tests.
int lighting_apply_line(const char *line);

// The flare being built from flare_element lines, and its reset (for the reader).
extern flare lighting_flare_building;
void lighting_flare_start(flare *f);
