// Engine sound synthesis: each frame, the samples a slot's looping stream needs next,
// and the stream's rate, volume and pan from where the camera is.
#pragma once

#include "sim/engine_description.h"

enum {
    engine_sound_lead = 4410,      // samples written ahead of the play position
    engine_sound_most_due = 8820,  // samples made by one call at most
};

// Renders the slot's engine: the bike's engine speed and torque, its frame's position
// and velocity, and the last drawn frame's camera. The state must have a stream.
void engine_sound_update(bike_record *bike, engine_sound_state *state, float gain);

// The same from plain numbers: engine speed in rpm, engine torque, and the frame's
// position (ft) and velocity (ft/s).
void engine_sound_render(engine_sound_state *state, float rpm, float torque, const float position[3],
                         const float velocity[3], float gain);

// Synthesises min(due, 8820) samples into the ring from write_pos on and returns how
// many; the firings spread the engine speed from last_rpm to rpm over them.
int engine_sound_synthesise(engine_sound_state *state, float rpm, float torque, int due);

// The stream's settings for a frame at that position and velocity seen from view_camera.
struct engine_sound_placement {
    int frequency;  // playback rate, Hz: the Doppler ratio x 44100
    int volume;     // 0..32767
    int pan;        // positive when the bike is to the camera's right
};
engine_sound_placement place_engine_sound(const engine_sound_state *state, const float position[3],
                                          const float velocity[3], float gain);

// A ring value as the stream's 8-bit unsigned sample: 0.0 is 127, 1.0 is 254.
unsigned char engine_sample_byte(float value);
