// Placing the pointer in the program's own frame of reference; see screen_pointer.h.
#include "support/screen_pointer.h"

#include <SDL.h>

// What the program's cursor axes read now.
static void pointer_reading(SDL_Window *window, int *x, int *y)
{
    int left = 0, top = 0;
    SDL_GetWindowPosition(window, &left, &top);
    SDL_GetGlobalMouseState(x, y);
    *x -= left, *y -= top;
}

void place_pointer(SDL_Window *window, int x, int y)
{
    SDL_WarpMouseInWindow(window, x, y);
    int read_x, read_y;
    pointer_reading(window, &read_x, &read_y);
    if (read_x != x || read_y != y)
        SDL_WarpMouseInWindow(window, 2 * x - read_x, 2 * y - read_y);
}
