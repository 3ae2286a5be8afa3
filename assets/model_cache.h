// The model cache: one model per name, with the coarser levels of detail that lie
// beside its file, kept across track changes by generation.
#pragma once

#include "assets/qb_model.h"

#include <stdint.h>

// The race start increments it together with texture_generation.
extern uint32_t model_generation;

// The model (its level-0 first mesh) for a name, loading it on the first request; null
// when it cannot be read.
model_mesh *load_model(const char *name);
// Frees the models the current generation does not use, or every model (all != 0).
void purge_models(int all);

// Level of detail "N" of a file name: 1 when name is stem + "_lod" + a number (read
// into *power), else 0.
int model_lod_power(const char *name, const char *stem, double *power);
// Links a loaded level into a model's chain at its switch distance: after the last
// level whose distance is smaller.
void model_insert_level(model_mesh *model, model_mesh *level, float distance);
// Frees a model with all its levels and their display lists (not through the cache).
void model_free(model_mesh *model);
// How many models the cache holds (for tests and the statistics display).
int model_cache_count(void);
