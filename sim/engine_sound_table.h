// Sound tables of recorded firings ("SOUNDTABLE" files) and the cache of the raw sample
// files their cells name. Both live until shut-down.
#pragma once

#include "sim/engine_description.h"

// The loaded table of exactly that name, else the table read from the file and put at
// the head of the list; null with a message when the file cannot be used. from_file
// names the file the table name was read from, for the refusal of a non-game-data name.
sound_table *engine_sound_table_named(const char *name, const char *from_file);

// Reads a "SOUNDTABLE" file into a new table that is in no list; null with a message.
sound_table *load_sound_table(const char *name);

// The cached samples of a raw sample file, loading it on first use; null when it cannot
// be opened or holds no complete sample.
const engine_sample *engine_sample_named(const char *name);

// Shut-down, in this order: every loaded table with its remap lists, then every cached
// sample and the cache itself.
void free_engine_sound_tables(void);
void free_engine_sample_cache(void);
