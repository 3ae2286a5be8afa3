// The virtual pad: the joystick subsystem is started for the pad's life.
#include "support/virtual_pad.h"

bool virtual_pad::attach(const char *name, int axes, int buttons)
{
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0)
        return false;
    SDL_VirtualJoystickDesc desc = {};
    // SDL checks the version to know which layout of the description it was given.
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = (Uint16)axes;
    desc.nbuttons = (Uint16)buttons;
    desc.name = name;
    // A negative result is kept in index, which tells the destructor there is nothing to detach.
    index = SDL_JoystickAttachVirtualEx(&desc);
    if (index < 0)
        return false;
    joystick = SDL_JoystickOpen(index);
    return joystick != nullptr;
}

virtual_pad::~virtual_pad()
{
    // The pad is closed before it is detached, and the subsystem goes last because both calls need
    // it.
    if (joystick)
        SDL_JoystickClose(joystick);
    if (index >= 0)
        SDL_JoystickDetachVirtual(index);
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}
