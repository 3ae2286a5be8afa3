// The track's light. "lighting" is a keyword file, one setting a line: the key runs to
// the first blank or tab, the value is the rest of the line without its leading blanks
// and trailing white space. Every read starts from the defaults; a value that does not
// read leaves the previous value (a partial vector changes its first components), and
// an unknown key is reported once and ends the reading, keeping what came before.
//
// Lens flares are built from the flare_element lines that precede a flare_point (a
// flare anchored at a world point) or a flare_vector (one along a direction, like the
// sun) line, which completes the flare and appends it to the track's flare list.
// Elements after the last such line are dropped.
//
// After the lines, the view distances are clamped (the near plane to 1/1024..0.875 ft,
// the far plane to the near plane..2^20 ft) and the sun vector normalised; sky faces
// the file did not name get their default textures. Without a file the sun vector stays
// (1, 1, 1), not normalised, and there is no sky, environment texture or fog.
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
    growable_array_free(&track_state.flares);
    growable_array_init(&track_state.flares, sizeof(flare));
    lighting_flare_start(&lighting_flare_building);
}

