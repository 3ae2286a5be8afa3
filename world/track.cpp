// The one track state of the program.
#include "world/track.h"
#include "assets/texture_manager.h"
#include "core/console.h"
#include "core/vfile.h"

#include <stdio.h>
#include <string.h>

// Holds the shared track state, zeroed at program start, and screens names read from track files
// before track_load_texture loads them.
track_state_record track_state;

const char *track_data_name(const char *name, const char *track_file)
{
    if (!name || !name[0] || strcmp(name, "null") == 0)
        return NULL;
    if (!game_data_name_acceptable(name)) {
        char message[1200];
        // The precisions cap both names at 1000 bytes together, so the newline still fits in 1200.
        snprintf(message, sizeof message, "Refused file name '%.900s' in '%.100s': only game-data names are read\n",
                 name, track_file);
        console_print(message);
        return NULL;
    }
    // This is the caller's own pointer, not a copy.
    return name;
}

uint32_t track_load_texture(const char *name, const char *track_file)
{
    const char *accepted = track_data_name(name, track_file);
    return accepted ? load_texture(accepted) : 0;
}
