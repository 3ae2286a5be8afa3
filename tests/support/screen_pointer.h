// The display's one pointer, placed for a scripted run of the program.
#pragma once

struct SDL_Window;

// Puts the pointer where the program's cursor axes (the pointer on the screen less the
// window's position as SDL holds it) read x, y. A warp into the window alone trusts the
// X server and SDL to agree on where the window stands; on a display without a window
// manager they can part once the window has left full screen, and the reading then lands
// off by the window's offset. A second warp into the window makes up the difference
// (a warp to screen coordinates is not always honoured there).
void place_pointer(SDL_Window *window, int x, int y);
