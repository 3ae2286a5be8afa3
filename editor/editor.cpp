// The editor's entry points. Nothing is allocated yet, so there is nothing to free.
#include "editor/editor.h"
#include "world/world_hooks.h"

int editor_mode;

void editor_init(tova_window *, terrain_field *) {}

void editor_shutdown(void) {}

int editor_key(unsigned, int)
{
    return 0;
}

void editor_update(void) {}

static void track_loaded(tova_window *window, terrain_field *terrain)
{
    if (editor_mode)
        editor_init(window, terrain);
}

static void track_unloading(void)
{
    if (editor_mode)
        editor_shutdown();
}

void editor_register_hooks(void)
{
    world_register_editor_hooks(track_loaded, track_unloading);
}
void editor_draw(void) {}
