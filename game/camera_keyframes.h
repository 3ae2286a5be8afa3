// The recorded camera path: the keyframes the TV view follows while keycam mode is on.
// The list lives for the whole run; the console's commands fill it and switch the mode.
#pragma once

#include "core/growable_array.h"
#include "world/views.h"

// Of camera_keyframe, in tick order; created at start-up, freed at shut-down.
extern growable_array camera_keyframes;
extern int keycam_mode;
