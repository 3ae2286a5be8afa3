// A virtual game pad attached through SDL as a real one would be, for tests that drive
// the platform's joysticks. The window of a test never has the focus (Xvfb runs no
// window manager), so the pad allows background joystick events for its test.
#pragma once

#include <SDL2/SDL.h>

struct virtual_pad {
    int index = -1;
    SDL_Joystick *joystick = nullptr;
    // true when the pad is attached and open; attach before the window opens.
    bool attach(const char *name, int axes, int buttons);
    // Closes and detaches the pad.
    ~virtual_pad();
};
