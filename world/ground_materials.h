// Ground materials: what each tile type of the tile map means under a wheel (grip,
// rolling resistance, spray) and under erosion, read from the track's "tileinfo".
#pragma once

#include <stdint.h>

struct terrain_field;
struct vfile;

enum { erode_limit_max = 8, roost_types_per_tile = 4, tile_type_max = 256, tile_points_max = 8 };

// Erosion parameters of one tile type; every scalar is named by its tileinfo keyword.
struct ground_material {
    float erode_depth;
    float erode_lower;
    float erode_upper;
    float erode_displacement;
    float erode_radius;
    float erode_inner_depth;
    float erode_inner_radius;
    float erode_min_slope;
    float erode_max_slope;
    float erode_off_speed;
    float erode_on_speed;
    float erode_slip_lower;
    float erode_slip_upper;
    float erode_slip_base_scale;
    float erode_slip_scale;
    float erode_downhill_scale;
    float limit_depth[erode_limit_max];  // below the loaded ground, increasing
    float limit_outer[erode_limit_max];
    float limit_inner[erode_limit_max];
    int32_t limit_count;
};

// One kind of spray a wheel throws from a tile type.
struct roost_type {
    int32_t kind;  // 0 none, 1 roost, 2 splash
    uint32_t texture;
    float count;
    float dig;
    float slip_threshold;
    float slow_angle;
    float fast_angle;
    float slow_speed;
    float fast_speed;
    float size;
    float grow;
    float drag;
    float vscale;
    float randomize;
    uint8_t r, g, b, a;
    int8_t fade_r, fade_g, fade_b, fade_a;  // change per tick
};

// The erosion defaults (with the two default erode limits) and the roost defaults.
void ground_material_defaults(ground_material *material);
void roost_type_defaults(roost_type *roost);

// Reads a whole tileinfo file into the field's per-tile-type tables and tile_count.
// Bad lines are reported and dropped; the result is always 1.
int tileinfo_read(terrain_field *field, vfile *file);

// Descriptor of a transition or variant tile name over the base names of the tile types
// (bits 16-23 material A, 8-15 material B, 0-3 corner pattern), or -1 when the name is
// neither.
int32_t tile_descriptor(const char *name, const char *const *names, int count);

// The descriptor of every tile type from its base name; a tile without a name, or one
// that is no transition, is plain (t, t, 0).
void tile_descriptors_compute(terrain_field *field, const char *const *base_names);

// The ground texture loader tileinfo and texturelist call: with the software method a
// CPU image, otherwise a texture id. Failure leaves 0 / null.
void ground_tile_load(terrain_field *field, int tile, const char *name);
