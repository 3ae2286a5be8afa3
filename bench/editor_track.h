// The editor on the generated default track for the editor's benchmarks: the ground
// loaded once per program (software textures) and the editor built on it over a
// 1024 x 768 window record.
#pragma once

#include "editor/editor_state.h"
#include "platform/tova_window.h"
#include "world/terrain_field.h"
#include "world/terrain_files.h"
#include "world/track.h"

#include <stdlib.h>

static inline terrain_field *editor_track_loaded(void)
{
    static tova_window window;
    static terrain_field *field = NULL;
    if (!field) {
        field = terrain_field_create();
        track_state.track_folder = (char *)"rabbithill";
        if (!terrain_load(field, "@rabbithill", 1))
            abort();
        window.client_width = 1024, window.client_height = 768;
        editor_init(&window, field);
    }
    return field;
}
