// The track editor as the rest of the program sees it: whether the program runs as the
// editor, and the two calls with which the track loader starts it on a freshly loaded
// track and stops it before the track goes.
#pragma once

struct tova_window;
struct terrain_field;

// Non-zero when the program was started as the track editor ("--editor").
extern int editor_mode;

// Prepares the editor for the track just loaded (called after the statue grid is built,
// only in editor mode).
void editor_init(tova_window *window, terrain_field *terrain);
// Frees what editor_init made (called first when the track goes, only in editor mode).
void editor_shutdown(void);
// One input event while the editor view is shown: 1 when the editor took it (none yet).
int editor_key(unsigned code, int pressed);
// Once per fixed step in the editor view.
void editor_update(void);
// Draws the editor's view of the track (editor/editor_draw.h).
void editor_draw(void);
// Registers with the track loader the calls above, made only in editor mode; main calls
// it before the game starts.
void editor_register_hooks(void);
