// The program, above every library: the editor sits above the game, so the game's loop
// and the track loader reach it through the hooks registered here before start-up. The
// game's own entry point is varnak_main (game/startup.h).
#include "editor/editor.h"
#include "game/frame_loop.h"
#include "game/startup.h"

int main(int argc, char **argv)
{
    loop_hooks.editor_key = editor_key;
    loop_hooks.editor_update = editor_update;
    loop_hooks.editor_draw = editor_draw;
    editor_register_hooks();
    return varnak_main(argc, argv);
}
