// The lighting globals: the sun, ambient light, fog and view distances every track
// starts from, and the flare being built while the "lighting" file is read. The shading
// of the ground and the scene drawing read them; read_lighting sets them per track.
#include "world/lighting.h"
#include "world/track.h"

#include <string.h>

lighting_globals lighting_state = {
    {1, 1, 1}, {1, 1, 1}, {0.5f, 0.5f, 0.5f}, {0.2f, 0.2f, 0.2f}, 0.25f, 5000.0f, 0, 0, {1, 1, 1},
};

flare lighting_flare_building;

void lighting_flare_start(flare *f)
{
    memset(f, 0, sizeof *f);
    for (int i = 0; i < flare_max_elements; i++) {
        f->element_colors[i][0] = f->element_colors[i][1] = f->element_colors[i][2] = 1;
        f->element_sizes[i] = 1;
    }
    f->kind = 1;
}

void lighting_reset(void)
{
    float fog[3] = {lighting_state.fog_color[0], lighting_state.fog_color[1], lighting_state.fog_color[2]};
    lighting_state = lighting_globals{
        {1, 1, 1}, {1, 1, 1}, {0.5f, 0.5f, 0.5f}, {0.2f, 0.2f, 0.2f}, 0.25f, 5000.0f, 0, 0, {fog[0], fog[1], fog[2]},
    };
    memset(track_state.sky_textures, 0, sizeof track_state.sky_textures);
    track_state.environment_texture = 0;
    // The list is made by the first flare read, so the defaults hold no memory.
    growable_array_free(&track_state.flares);
    lighting_flare_start(&lighting_flare_building);
}

