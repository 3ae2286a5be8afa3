// Painting ground tiles on the processor: tile-map cells, decals and baked shading.
#pragma once

#include <stdint.h>

struct terrain_field;

// 1 when the packed-integer row routines are used; set by detect_simd at start-up and
// cleared by the option that turns them off.
extern int simd_available;
// Settings read each frame: "Enable Ground Mipmaps" (1 yes, the default).
extern int ground_mipmaps;

void detect_simd(void);

// Paints size x size tile-map cells from (x0, z0) into texture (tile_size texels square,
// RGB) and uploads it with its mip levels when ground mipmaps are on. The picture stays at
// the start of the field's scratch image.
void compose_tile_software(terrain_field *field, uint32_t texture, int x0, int z0, int size);
// The painting alone, into the scratch image (no OpenGL): 1, or 0 when the sizes are refused.
int compose_tile_picture(terrain_field *field, int x0, int z0, int size);

struct compose_point {
    float x, y;
};
// Scan-converts one decal (RGBA image with its mip chain's first level w x h) into the
// side x side RGB picture. Corners ordered for scan conversion, origin of texture (0, 0),
// gradients in texels per pixel.
void compose_decal_software(uint8_t *picture, int side, const uint8_t *image, int w, int h, const compose_point p[4],
                            compose_point origin, const float gx[2], const float gy[2]);

// The packed row routines (16.16 coordinates). Each has a scalar form that does the same
// saturating 16-bit arithmetic lane by lane; the vector forms must agree with it bit for bit.
void blend_row_nearest(uint8_t *row, int count, const uint8_t *image, int w, int h, int32_t u, int32_t v,
                       int32_t du, int32_t dv);
void blend_row_bilinear(uint8_t *row, int count, const uint8_t *image, int w, int h, int32_t u, int32_t v,
                        int32_t du, int32_t dv);
void shade_row_bilinear(uint8_t *row, int count, const uint8_t *shading, int shading_width, int32_t u, int32_t v,
                        int32_t du);
void blend_row_nearest_scalar(uint8_t *row, int count, const uint8_t *image, int w, int h, int32_t u, int32_t v,
                              int32_t du, int32_t dv);
void blend_row_bilinear_scalar(uint8_t *row, int count, const uint8_t *image, int w, int h, int32_t u, int32_t v,
                               int32_t du, int32_t dv);
void shade_row_bilinear_scalar(uint8_t *row, int count, const uint8_t *shading, int shading_width, int32_t u,
                               int32_t v, int32_t du);
// 1 when the vector forms above are compiled in (else they are the scalar ones).
int compose_has_vector_rows(void);
