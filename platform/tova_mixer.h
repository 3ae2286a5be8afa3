// The software mixer under the SDL-audio and readback drivers: voices resampled to the
// output rate, mixed in integer arithmetic into 8-bit unsigned blocks.
#pragma once

#include <stdint.h>
#include <stddef.h>

// One per driver. The driver owns the memory behind the three buffers.
struct tova_mixer {
    unsigned char *output;  // frames bytes mono, frames x 2 stereo (left first)
    int32_t *left;          // one accumulator per frame
    int32_t *right;         // null when mono
    int channel_limit;      // audible channel nodes per block
    int stereo;
    int rate;               // output rate, Hz
    int frames;             // frames per block
};

struct tova_voice;

// Samples shared by a voice and its clones.
struct tova_mixer_samples {
    int references;
    size_t length;
    unsigned char *bytes;  // length bytes and a small tail
};

// One side of a voice as the mixer walks it.
struct tova_channel_node {
    tova_voice *voice;
    tova_channel_node *next;
    tova_channel_node *previous;
    unsigned char *position;  // next sample byte
    uint32_t fraction;        // of a sample, 32-bit fixed point
    uint8_t target_gain;      // 0..31, the gain list the node is in
    uint8_t applied_gain;     // the gain the node was last mixed at
};

enum {
    tova_voice_loop = 1,
    tova_voice_linked = 2,
    tova_voice_stereo = 4,
    tova_voice_restart = 8,
    tova_voice_stop = 16,
};

struct tova_voice {
    tova_channel_node left;
    tova_channel_node right;
    int rate;       // the mixer's output rate
    int frequency;  // samples consumed per second
    int volume;     // 0..32,767
    int pan;        // -32,768..32,767
    int flags;
    tova_mixer_samples *samples;
};

// rate 0 keeps the samples as they are; otherwise they are resampled to the mixer's rate.
tova_voice *tova_mixer_create(tova_mixer *mixer, int length, const void *samples, int rate);
tova_voice *tova_mixer_clone(tova_voice *voice);
void tova_mixer_free(tova_voice *voice);
int tova_mixer_play(tova_voice *voice);
int tova_mixer_stop(tova_voice *voice);
// Refuses a frequency below 1.
int tova_mixer_set_frequency(tova_voice *voice, int frequency);
int tova_mixer_set_volume(tova_voice *voice, int volume);
int tova_mixer_set_pan(tova_voice *voice, int pan);
int tova_mixer_set_loop(tova_voice *voice, int loop);
int tova_mixer_get_position(tova_voice *voice);
int tova_mixer_write(tova_voice *voice, int length, const void *data, int offset);

// Fills the mixer's output block with its next block of frames.
void tova_mixer_mix_block(tova_mixer *mixer);

// The scale table's value for a gain (1..31) and a sample byte.
int tova_mixer_scale_value(int gain, int sample);
