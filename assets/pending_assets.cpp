// Placeholder bodies for the model cache and the shader switch while their modules are
// being written: no model loads, so statues get no models. Goes when the real modules
// are merged.
#include "assets/model_cache.h"
#include "assets/shaders.h"

#include <stddef.h>

int use_shaders;
uint32_t model_generation;

model_mesh *load_model(const char *) { return NULL; }
void purge_models(int) {}
