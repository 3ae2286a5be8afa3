// The per-slot engine-sound state, as far as the tick needs it before the engine sound
// is built: each slot's stream and the call that prepares it for a new bike.
#pragma once

struct bike_record;
struct tova_sound;

enum { engine_slot_count = 160 };

struct engine_sound_state {
    tova_sound *stream;  // looping sound, null without a sound device
};

// One per rider slot, index = slot.
extern engine_sound_state engine_sounds[engine_slot_count];

// Prepares the slot's synthesiser and stream for a new bike (the bike's graphics texture
// when texture_name is null).
void engine_sound_create(engine_sound_state *state, bike_record *bike, const char *texture_name);
