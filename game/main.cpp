// The program: every library linked, the editor's hooks registered from the top, since
// the game below it never names the editor.
#include "editor/editor.h"
#include "game/startup.h"

int main(int argc, char **argv)
{
    editor_register_hooks();
    return varnak_main(argc, argv);
}
