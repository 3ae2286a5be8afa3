// Stands in for the engine sound until it lands (drop this file at that merge): slots
// have no stream, and preparing one does nothing.
#include "sim/engine_description.h"

engine_sound_state engine_sounds[engine_slot_count];

void engine_sound_create(engine_sound_state *state, bike_record *bike, const char *texture_name)
{
}
