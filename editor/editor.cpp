// The editor's entry points. Nothing is allocated yet, so there is nothing to free.
#include "editor/editor.h"

int editor_mode;

void editor_init(tova_window *, terrain_field *) {}

void editor_shutdown(void) {}

int editor_key(unsigned, int)
{
    return 0;
}

void editor_update(void) {}
