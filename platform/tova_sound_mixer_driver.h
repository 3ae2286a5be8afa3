// The mixer driver: the software mixer played through an SDL audio device of 8-bit
// unsigned samples, fed by an audio thread of its own. Its option name is "waveout".
#pragma once

#include "platform/tova_sound.h"

// The device its open returns is its tova_mixer (output rate, frames per fragment).
extern const tova_sound_driver tova_sound_mixer_driver;
