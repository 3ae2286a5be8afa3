// The image side of texture loading: power-of-two resampling, dropping fine levels
// for the detail setting and dropping levels that carry no visible detail. Nothing
// here touches OpenGL; texture_upload hands the result to the driver.
#pragma once

#include <stdint.h>

// The side texture_upload_reduced resamples a non-power-of-two image to: the largest
// power of two strictly below (a power of two is halved), 1 for sides of 1 and 2.
int texture_reduced_side(int side);
// The largest power of two not above the side (1 for 1).
int power_of_two_floor(int side);
int is_power_of_two(int side);

// A new chain whose base level is the source's base level sampled nearest at the new
// sides, coarser levels built by plain averaging.
uint8_t *mip_resample_nearest(const uint8_t *pixels, int width, int height, int depth, int new_width,
                              int new_height);

// 1 when every channel of every texel of this level lies within 4 of what the next
// coarser level (behind it in the chain) predicts by bilinear weights 3:1.
int mip_level_predictable(const uint8_t *level, int width, int height, int depth);

// The chain position after dropping `detail` finest levels (stopping once a side is
// 128 or less) and then every level the next one reproduces (while a side is above
// 16). Sides are updated; *lossless_drops counts the second kind.
const uint8_t *texture_reduce_levels(const uint8_t *pixels, int *width, int *height, int depth, int detail,
                                     int *lossless_drops);

// Border colour of a clamped texture: (0,0,0,0) for RGBA; for RGB the most frequent
// edge colour over an 8 x 8 x 8 histogram, ties to the lower blue, red, then green index.
void texture_border_colour(const uint8_t *pixels, int width, int height, int depth, float colour[4]);

// The in-memory path of load_image and animation frames: makes the chain power-of-two
// sized (each side the largest power of two not above it), then drops finest levels
// while levels to drop remain or the texel count exceeds the cap, but never below
// 16,384 texels. Replaces *pixels (freed) when anything changes.
void image_make_power_of_two(uint8_t **pixels, int *width, int *height, int depth, long long texel_cap,
                             int levels_to_drop);
