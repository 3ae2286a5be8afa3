// What an engine sounds like, and the per-slot synthesiser state that plays it.
//
// An engine_description says how often the engine fires, which torque range maps onto
// load 0..1, the exhaust pipe's 16 feedback taps, the cyclic per-firing speed variations
// and the sound table of recorded firings. Three are built in; a ".braap" file beside the
// bike's graphics texture, or its class default, overrides them line by line.
#pragma once

#include <stdint.h>

struct bike_record;
struct tova_sound;
struct tova_sound_device;
struct vfile;

enum {
    engine_sample_rate = 44100,
    engine_ring_length = 32768,  // samples in the ring and bytes in the stream
    engine_pipe_tap_count = 16,
    engine_variation_limit = 100,  // entries of the bias and scale lists
    engine_slot_count = 160,
};
// Feet per second, for pipe delays and the Doppler shift.
extern const float speed_of_sound;

struct sound_table_cell {
    const float *samples;   // from the sample cache or built in; not owned
    int32_t sample_count;
    int32_t segment_count;  // at least 1: one segment per firing
    int32_t *remap;         // owned; null when the cell has none
    int32_t remap_count;
    float rpm;   // the row's value
    float load;  // the column's value
};

struct sound_table {
    sound_table *next;  // loaded tables form one list, newest first
    char *name;         // as the ".braap" file wrote it
    sound_table_cell *cells;  // rows x columns, row-major
    int32_t rows;
    int32_t columns;
};

struct engine_description {
    struct sound_table *sound_table;  // never null
    float firings_per_rev;
    float low_torque;   // maps to load 0
    float high_torque;  // maps to load 1
    float min_rpm;
    int32_t pipe_tap_offset[engine_pipe_tap_count];  // 32768 minus the delay in samples
    float pipe_tap_gain[engine_pipe_tap_count];
    float bias[engine_variation_limit];   // rpm added to successive firings
    float scale[engine_variation_limit];  // factors on successive firings
    int32_t bias_count;                   // 1..100
    int32_t scale_count;                  // 1..100
};

// One loaded sample file, shared by every cell that names it.
struct engine_sample {
    const char *name;  // interned
    float *samples;
    int32_t count;
};

struct engine_voice {
    const float *samples;
    int32_t count;      // samples readable; reads at or past it give 0
    float gain;
    uint32_t position;  // sample index x 1024
    uint32_t step;      // advance per output sample, x 1024
};

struct engine_sound_state {
    tova_sound *stream;  // looping 32768-byte sound, null without a sound device
    engine_description description;
    float ring[engine_ring_length];  // synthesised output, also the pipe's memory
    float firing_rate;   // firings per second
    float volume_scale;  // the rider's output gain (demo playback sets 1 or 0)
    float last_rpm;
    int32_t write_pos;
    int32_t phase;  // fraction of a firing, unit 2^24
    int32_t firing_count;
    engine_voice voices[4];
};

// One per rider slot, index = slot.
extern engine_sound_state engine_sounds[engine_slot_count];

// Fills taps first_tap..last_tap (clamped to 0..15) so that they lie from length down to
// length - spread feet, each with gain / (number of taps). Non-finite arguments change
// nothing.
void set_pipe_taps(engine_description *description, float length, float spread, float gain, int first_tap,
                   int last_tap);

// The class default ".braap" file of the bike's class, opened "rb", or null.
vfile *open_default_braap(const bike_record *bike);
vfile *open_class_braap(const char *bike_class);

// Rebuilds the slot's synthesiser for a new bike: a fresh stream on the game's sound
// device, a cleared ring, the class's built-in engine, then the ".braap" file found from
// the texture name (the bike's graphics texture when null) or the class default.
void engine_sound_create(engine_sound_state *state, bike_record *bike, const char *texture_name);
// The same for a bike known only by its class and graphics texture name.
void engine_sound_create_for_class(engine_sound_state *state, const char *bike_class, const char *texture_name);

// The built-in engine a class gets: "50", any class ending in "f", or the two-stroke.
const engine_description *builtin_engine_description(const char *bike_class);

// Reads one ".braap" file into a description; name is only for messages.
void read_braap_file(engine_description *description, vfile *file, const char *name);

// Start-up hands the game's sound device down when sound opens, and takes it back with
// null before the device closes; taking it back frees every slot's stream first.
void engine_sound_set_device(tova_sound_device *device);
