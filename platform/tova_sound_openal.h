// The per-sound driver: every sound is one OpenAL buffer with one source, and OpenAL
// mixes them. Its option name is "dsnd". It needs in-place writes into a buffer that is
// playing (AL_SOFT_buffer_sub_data); without them it does not open.
#pragma once

#include "platform/tova_sound.h"

extern const tova_sound_driver tova_sound_openal_driver;

// A level (0..32,767) as an attenuation in hundredths of a decibel, -10,000 to 0.
int tova_sound_openal_attenuation(int level);

// For tests on an OpenAL library without in-place buffer writes: with a writer set the
// driver opens all the same and hands every write of a region of a buffer to it.
typedef void (*tova_sound_openal_buffer_writer)(unsigned buffer, const void *data, int offset, int length);
void tova_sound_openal_set_buffer_writer(tova_sound_openal_buffer_writer writer);
