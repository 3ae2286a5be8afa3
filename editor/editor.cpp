// The editor as the rest of the program sees it: whether the program runs as the editor,
// and the registration with which the track loader starts the editor on a freshly loaded
// track and stops it before the track goes.
#include "editor/editor.h"

#include "editor/editor_state.h"
#include "world/terrain_field.h"
#include "game/frame_loop.h"
#include "world/world_hooks.h"

int editor_mode;
static int editor_built;  // the state of the loaded track exists

// "--editor" sets editor_enabled (Tab reaches the editor view); either switch builds it.
static void track_loaded(tova_window *window, terrain_field *terrain)
{
    if ((editor_mode || editor_enabled) && terrain && terrain->heights) {
        editor_init(window, terrain);
        editor_built = 1;
    }
}

static void track_unloading(void)
{
    if (editor_built)
        editor_shutdown();
    editor_built = 0;
}

void editor_register_hooks(void)
{
    world_register_editor_hooks(track_loaded, track_unloading);
}
