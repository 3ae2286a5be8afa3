// The readback driver: the software mixer without a device, one stereo block a call,
// for the game's sound recording. Everything runs on the game thread.
#pragma once

#include "platform/tova_sound.h"

extern const tova_sound_driver tova_sound_readback_driver;
