// The texture manager: every texture is asked for by name and cached, so a name asked
// for twice yields one OpenGL texture; CPU-side RGBA images have a cache of their own.
// Records carry a generation stamp so a track change keeps what the new track uses.
#pragma once

#include <stdint.h>

struct growable_array;

struct texture_record {
    uint32_t texture_id;
    uint32_t generation;  // texture_generation when last used; 0 is permanent
    uint32_t bytes;       // texture memory charged for it
    char *info_text;      // text chunks and ".info" side file of a PNG, or null
    char *name;           // stored in the same block, behind the record
};

struct image_record {
    int width;
    int height;
    int depth;  // always 4
    uint8_t *pixels;  // RGBA chain; the image's identity for image_name
    uint32_t generation;
    uint32_t bytes;
    char *name;  // in the same block
};

extern uint32_t texture_generation;
extern uint32_t texture_memory_bytes;

// Settings the front end owns; they live here until it exists. texture_detail 0..4:
// finest levels dropped; texture_compression 0 never, 1 for PNGs whose info text holds
// "[compress]", 2 every PNG; debug_level non-zero adds log lines to the asset caches.
extern int texture_detail;
extern int texture_compression;
extern int debug_level;

// A texture id, 0 on failure. A leading "!" asks for no detail reduction.
uint32_t load_texture(const char *name);
// The cached RGBA chain (not the caller's to free): 1, or 0.
int load_image(const char *name, uint8_t **pixels, int *width, int *height);
const char *texture_name(uint32_t texture_id);
const char *texture_info_text(uint32_t texture_id);
const char *image_name(const uint8_t *pixels);
// Frees what the current generation does not use, or everything (all != 0).
void purge_textures(int all);
// Paths ("@" names) and display names of the PNG textures whose file name starts with
// the prefix, after a null path named "default".
void list_textures_with_prefix(growable_array *paths, growable_array *names, const char *prefix);

// For the alias files: a new alias entry (its index, or -1 when the list can't grow),
// and a new target for an entry.
int texture_alias_add(const char *alias_name, const char *target_name);
void texture_alias_set_target(int index, const char *target_name);
// The first texture record with that id, or null.
texture_record *texture_find_record(uint32_t texture_id);
