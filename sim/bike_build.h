// Making, resetting, moving and freeing bikes.
#pragma once

#include "sim/bike_record.h"

#include <stdint.h>

struct model_mesh;

// A new bike of the model (or of the fallback model) for the slot; never null. The
// four texture names are "@" game-data names or null for the catalogue's own.
bike_record *create_bike(const char *model_name, int slot, const char *number, const char *gear_texture_name,
                         const char *helmet_texture_name, const char *graphics_texture_name,
                         const char *wheels_texture_name);
void destroy_bike(bike_record *bike);
// Back to the design pose with the rider seated and joined, riding and race state cleared.
void bike_reset_bodies(bike_record *bike);
// Adds the offset to the positions of the seven bodies.
void bike_move(bike_record *bike, float dx, float dy, float dz);

// The model name with the texture name's variant ("-custom" of "@x-custom-1.png")
// put before the extension: a new tracked text, or null when either has no variant form.
char *alternate_part_name(const char *name, const char *texture_name, const char *extension);
model_mesh *load_part_model(const char *model_name, const char *texture_name, int warn);
void load_part_maps(uint32_t *normal_map, uint32_t *specular_map, const char *texture_name,
                    const char *default_texture_name);
void set_wheel_mass(dBodyID body, const float wheel[8]);
void bike_default_setup(bike_record *bike);
