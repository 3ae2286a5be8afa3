// The ground of a track: one square height field and everything derived from it.
#pragma once

#include "core/growable_array.h"
#include "world/ground_materials.h"

#include <stdint.h>

// A picture painted onto the ground, listed in the "decals" file.
struct decal {
    unsigned char *image;  // CPU image (software method), else null
    int32_t image_width, image_height;
    uint32_t texture;       // hardware methods, else 0
    uint32_t normal_texture;
    uint32_t spec_texture;
    float x, z;             // centre, feet
    float heading;          // radians
    float size;             // extent along one axis, feet
    float aspect;           // the other extent is aspect * size
    float sin_heading, cos_heading;
};

// The resumable state of the level-of-detail error pass.
struct terrain_error_pass {
    float running_maximum;
    int32_t state;  // >= 0: idle, generation of the last pass; -g: pass for g under way
    int32_t budget;
    int32_t level;
    int32_t node_x, node_z;
    int32_t phase;  // 0 first triangle of the node, 1 second
    int32_t row;
};

enum {
    terrain_ring_levels = 6,
    terrain_scratch_bytes = 4 * 1024 * 1024,
    terrain_unknown_cell = -1000000,
    terrain_min_level = 7,
    terrain_max_level = 12,
};

struct terrain_field {
    float *heights;          // n*n; one block of 2*n*n floats with base_heights behind
    float *base_heights;     // the heights as loaded
    float *node_errors;      // level-of-detail value per quadtree node, read by drawing
    float *node_errors_next; // being rebuilt by the error pass
    uint32_t *low_detail_textures;
    uint8_t *shading;        // 3 per vertex, half intensity
    uint8_t *normal_light;   // 3 per vertex, shader layers only
    uint8_t *shadows;        // 1 per vertex, 0 lit .. 255 shadowed
    uint8_t *tile_map;       // m*m tile types
    uint8_t *active_nodes;   // bit per quadtree node
    uint8_t *low_detail_dirty;
    uint8_t *shading_dirty;  // bit per vertex
    uint8_t *normal_dirty;   // bit per vertex, shader layers only
    int32_t *block_stamps;   // K*K: -1 never painted, 0 current, else stale since
    growable_array decals;
    growable_array decal_cells[8][8];
    growable_array decal_scratch[2];
    uint32_t ring_textures[terrain_ring_levels][4][4];
    uint32_t ring_normal_textures[terrain_ring_levels][4][4];
    uint32_t ring_spec_textures[terrain_ring_levels][4][4];
    uint32_t *block_textures;
    uint32_t *block_normal_textures;
    uint32_t *block_spec_textures;
    int32_t ring_tile_ready[terrain_ring_levels][4][4];
    int32_t ring_tile_stamps[terrain_ring_levels][4][4];
    int32_t tile_size;
    int32_t texture_method;  // 1 software, 2 copy, 3 framebuffer object; 0 unloaded
    uint32_t framebuffer;
    int32_t shader_layers;
    float field_size;
    float cell;
    float tile_cell;
    float camera_position[3];
    float camera_direction[3];
    float detail;
    float max_height, min_height;
    float friction_value[tile_type_max][tile_points_max];
    float friction_key[tile_type_max][tile_points_max];
    float roll_resist[tile_type_max][tile_points_max][2];
    float roll_key[tile_type_max][tile_points_max];
    roost_type roost_types[tile_type_max][roost_types_per_tile];
    ground_material materials[tile_type_max];
    float low_detail_scale;
    int32_t level;
    int32_t n;
    int32_t camera_cell[2];
    uint32_t tile_textures[tile_type_max];
    unsigned char *tile_images[tile_type_max];
    int32_t tile_image_width[tile_type_max];
    int32_t tile_image_height[tile_type_max];
    uint32_t tile_descriptors[tile_type_max];
    int32_t tile_count;
    int32_t ground_vertices_drawn;
    int32_t decals_drawn;
    int32_t view_signs;
    int32_t low_detail_blocks;
    int32_t height_generation;
    terrain_error_pass error_pass;
    uint8_t scratch_image[terrain_scratch_bytes];
    int32_t low_detail_cursor;
    int32_t block_generation;
    int32_t modified_flags;
    int32_t locked;
};

// What the ground reads of the front end's settings; the front end keeps these current.
struct terrain_settings {
    float ground_detail;        // copied into detail at each load
    int ground_texture_detail;  // first ring level painted, 0..4 (6 or more: none)
    int ground_texture_size;    // texels per ring tile side
    int shader_layers;          // the "Shaders/" choice with shader programs in use
};
extern terrain_settings terrain_front_end;

// A new empty field (tracked, zeroed), and its end. Fatal when memory runs out.
terrain_field *terrain_field_create(void);
void terrain_field_destroy(terrain_field *field);
// Returns the record to the empty state without freeing anything (the loader's reset).
void terrain_field_reset(terrain_field *field);
// Sizes an empty field for level L (7..12) and cell size (positive, finite) and makes
// its per-vertex buffers: heights (all 0) and base heights, shading, shadows (lit),
// shading dirty bits, tile map, quadtree arrays. 1, or 0 with a message and the field
// left empty when the sizes are refused or memory runs out.
int terrain_allocate(terrain_field *field, int level, float cell);
// Frees what terrain_allocate made (and the normal-light buffers) and resets the record.
void terrain_free_buffers(terrain_field *field);

// Without a loaded ground (null field, or no heights) 0 and (0, 1, 0).
double terrain_height_at(const terrain_field *field, float x, float z);
void terrain_normal_at(const terrain_field *field, float x, float z, float normal[3]);
void terrain_set_height(terrain_field *field, int x, int z, float height);
// The bookkeeping of terrain_set_height for heights x0..x1 of row z already written in
// place (all on the grid): the bounds raised over them in that order, the ground
// flagged modified, the shading around them flagged dirty. The caller minds the lock.
void terrain_heights_written(terrain_field *field, int z, int x0, int x1);
void terrain_vertex_normal(const terrain_field *field, int x, int z, float normal[3]);
void terrain_shade_vertex(const terrain_field *field, int x, int z, uint8_t rgb[3]);
float terrain_add_bump(terrain_field *field, float x, float z, float radius, float amount);
void terrain_spread_volume(terrain_field *field, float x, float z, float radius, float volume);
// The normal-and-light entry of a vertex (normal x and z, light fraction).
void terrain_normal_light_vertex(const terrain_field *field, int x, int z, uint8_t out[3]);
// The two from a normal already worked out for vertex (x, z), which is on the grid.
void terrain_shade_from_normal(const terrain_field *field, int x, int z, const float normal[3], uint8_t rgb[3]);
void terrain_normal_light_from_normal(const terrain_field *field, int x, int z, const float normal[3],
                                      uint8_t out[3]);
// Recomputes the vertex's shading and normal-light entries when their dirty bits are
// set, clearing them.
void terrain_refresh_vertex(terrain_field *field, int x, int z);

// When text ends with suffix, a new xmalloc'd copy with it replaced; else null.
char *replace_suffix(const char *text, const char *suffix, const char *new_suffix);

// Quadtree nodes of a field of level L: 4^(L+1)/3 entries; node index of (l, x, z).
static inline int terrain_node_count(int level) { return (int)((1u << (2 * (level + 1))) / 3); }
static inline int terrain_node_index(int l, int x, int z)
{
    return (int)(((1u << (2 * l)) - 1) / 3) + (z << l) + x;
}

static inline void terrain_bit_set(uint8_t *bits, int k) { bits[k >> 3] |= (uint8_t)(1u << (k & 7)); }
static inline void terrain_bit_clear(uint8_t *bits, int k) { bits[k >> 3] &= (uint8_t)~(1u << (k & 7)); }
static inline int terrain_bit_get(const uint8_t *bits, int k) { return (bits[k >> 3] >> (k & 7)) & 1; }
// Sets (or clears) bits k0..k1 (k0 <= k1).
static inline void terrain_bits_fill_range(uint8_t *bits, int k0, int k1, int set)
{
    int b0 = k0 >> 3, b1 = k1 >> 3;
    uint8_t first = (uint8_t)(0xffu << (k0 & 7)), last = (uint8_t)(0xffu >> (7 - (k1 & 7)));
    if (b0 == b1)
        first = last = (uint8_t)(first & last);
    if (set) {
        bits[b0] |= first;
        bits[b1] |= last;
    } else {
        bits[b0] &= (uint8_t)~first;
        bits[b1] &= (uint8_t)~last;
    }
    for (int b = b0 + 1; b < b1; b++)
        bits[b] = set ? 0xff : 0;
}
static inline void terrain_bits_set_range(uint8_t *bits, int k0, int k1) { terrain_bits_fill_range(bits, k0, k1, 1); }
static inline void terrain_bits_clear_range(uint8_t *bits, int k0, int k1) { terrain_bits_fill_range(bits, k0, k1, 0); }
