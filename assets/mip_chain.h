// The mip chain: the one in-memory layout of every colour image, and the reduction
// that makes each coarser level from the one before it.
#pragma once

#include <stddef.h>
#include <stdint.h>

// Sides above this are refused by every image reader: they come from a broken or
// hostile file, and no texture the game draws is that large.
enum { image_max_side = 16384 };

// 1 when both sides lie in 1..image_max_side.
int image_sides_ok(int width, int height);

// Bytes of the whole chain (depth x the sum of the levels' texel counts) for sides
// that pass image_sides_ok; 0 otherwise.
size_t mip_chain_size(int width, int height, int depth);
// Number of levels down to and including 1 x 1.
int mip_level_count(int width, int height);
// The side of the next level: half, never below 1.
static inline int mip_next_side(int side)
{
    return side > 1 ? side / 2 : 1;
}

// Writes the next level directly behind this one (width x height x depth bytes further).
// Option bit 0: the coarser texel takes the largest alpha of its block.
enum { mip_option_max_alpha = 1 };
void mip_reduce_level(uint8_t *level, int width, int height, int depth, int option);

// Fill every coarser level of a chain whose level 0 is filled (plain averaging).
void mip_build_rgb(uint8_t *pixels, int width, int height);
void mip_build_rgba(uint8_t *pixels, int width, int height);
// The same for either depth, with a mip option.
void mip_build(uint8_t *pixels, int width, int height, int depth, int option);

// Widens an RGB chain to a new RGBA chain (alpha 255), every level or only level 0.
// Null when the memory can't hold it.
uint8_t *mip_widen_to_rgba(const uint8_t *rgb, int width, int height, int all_levels);

// One row of Z6/Z7 residuals (width x file_channels bytes) decoded against the row
// above (unused for row 0), and the decoded row stored at the output depth.
void predictive_decode_row(const uint8_t *residuals, const uint8_t *above, uint8_t *current, int width,
                           int file_channels, int row);
void predictive_store_row(const uint8_t *decoded, int width, int file_channels, uint8_t *out, int depth);

// Decodes the pixel data of a Z6 (3 channels) or Z7 (4 channels) image from memory
// into level 0 of out, which has room for width x height x depth bytes. Bytes past
// data_size count as 255, as a file that ends early reads.
void predictive_image_decode(const uint8_t *data, size_t data_size, int file_channels, int width, int height,
                             uint8_t *out, int depth);
