// Texture reduction. Loading a texture may change its chain three ways before upload:
// a side that is not a power of two is resampled (nearest texel) to one that is; the
// detail setting drops up to four of the finest levels, but never below a side of 128;
// and a level that its next coarser level reproduces within 4 in every channel (the
// bilinear 3:1 prediction below) is dropped as carrying no visible detail, while a
// side is still above 16. The caller keeps the chain; the reduced image is a position
// inside it.
//
// The in-memory path (image_make_power_of_two) follows different rules: a power of
// two is never halved, and drops stop at 16,384 texels.
#include "assets/texture_reduce.h"
#include "assets/mip_chain.h"
#include "core/alloc.h"

#include <stdlib.h>
#include <string.h>

int is_power_of_two(int side)
{
    return side > 0 && (side & (side - 1)) == 0;
}

int power_of_two_floor(int side)
{
    int result = 1;
    while (result <= side / 2)
        result *= 2;
    return result;
}

int texture_reduced_side(int side)
{
    if (side <= 2)
        return 1;
    return power_of_two_floor(side - 1);
}

uint8_t *mip_resample_nearest(const uint8_t *pixels, int width, int height, int depth, int new_width,
                              int new_height)
{
    uint8_t *chain = (uint8_t *)xmalloc(mip_chain_size(new_width, new_height, depth));
    for (int y = 0; y < new_height; y++) {
        size_t source_row = (size_t)((long long)y * height / new_height) * width;
        for (int x = 0; x < new_width; x++) {
            size_t source = source_row + (size_t)((long long)x * width / new_width);
            memcpy(chain + ((size_t)y * new_width + x) * depth, pixels + source * depth, depth);
        }
    }
    mip_build(chain, new_width, new_height, depth, 0);
    return chain;
}

int mip_level_predictable(const uint8_t *level, int width, int height, int depth)
{
    int next_width = mip_next_side(width), next_height = mip_next_side(height);
    const uint8_t *next = level + (size_t)width * height * depth;
    for (int y = 0; y < height; y++) {
        int c = (y + 1) / 2 - 1 > 0 ? (y + 1) / 2 - 1 : 0;
        int d = (y + 1) / 2 < next_height - 1 ? (y + 1) / 2 : next_height - 1;
        for (int x = 0; x < width; x++) {
            int a = (x + 1) / 2 - 1 > 0 ? (x + 1) / 2 - 1 : 0;
            int b = (x + 1) / 2 < next_width - 1 ? (x + 1) / 2 : next_width - 1;
            // The nearer of the two coarse columns gets weight 3.
            int near_column = (x & 1) ? a : b, far_column = (x & 1) ? b : a;
            const uint8_t *texel = level + ((size_t)y * width + x) * depth;
            for (int channel = 0; channel < depth; channel++) {
                int pc0 = next[((size_t)c * next_width + near_column) * depth + channel];
                int pc1 = next[((size_t)c * next_width + far_column) * depth + channel];
                int pd0 = next[((size_t)d * next_width + near_column) * depth + channel];
                int pd1 = next[((size_t)d * next_width + far_column) * depth + channel];
                int top = (3 * pc0 + pc1) >> 2;
                int bottom = (3 * pd0 + pd1) >> 2;
                int prediction = (y & 1) ? (3 * top + bottom) >> 2 : (3 * bottom + top) >> 2;
                if (abs(texel[channel] - prediction) > 4)
                    return 0;
            }
        }
    }
    return 1;
}

const uint8_t *texture_reduce_levels(const uint8_t *pixels, int *width, int *height, int depth, int detail,
                                     int *lossless_drops)
{
    int w = *width, h = *height;
    for (int i = 0; i < detail; i++) {
        if (w <= 128 || h <= 128)
            break;
        pixels += (size_t)w * h * depth;
        w = mip_next_side(w);
        h = mip_next_side(h);
    }
    int drops = 0;
    while (w > 16 || h > 16) {
        if (!mip_level_predictable(pixels, w, h, depth))
            break;
        pixels += (size_t)w * h * depth;
        w = mip_next_side(w);
        h = mip_next_side(h);
        drops++;
    }
    *width = w;
    *height = h;
    *lossless_drops = drops;
    return pixels;
}

void texture_border_colour(const uint8_t *pixels, int width, int height, int depth, float colour[4])
{
    colour[0] = colour[1] = colour[2] = colour[3] = 0.0f;
    if (depth != 3)
        return;
    int cells[8][8][8] = {};
    auto count = [&](int x, int y) {
        const uint8_t *texel = pixels + ((size_t)y * width + x) * 3;
        cells[texel[0] * 7 / 255][texel[1] * 7 / 255][texel[2] * 7 / 255]++;
    };
    for (int x = 0; x < width; x++) {
        count(x, 0);
        count(x, height - 1);
    }
    for (int y = 0; y < height; y++) {
        count(0, y);
        count(width - 1, y);
    }
    int best = -1, best_r = 0, best_g = 0, best_b = 0;
    for (int b = 0; b < 8; b++)
        for (int r = 0; r < 8; r++)
            for (int g = 0; g < 8; g++)
                if (cells[r][g][b] > best) {
                    best = cells[r][g][b];
                    best_r = r;
                    best_g = g;
                    best_b = b;
                }
    colour[0] = best_r / 7.0f;
    colour[1] = best_g / 7.0f;
    colour[2] = best_b / 7.0f;
}

void image_make_power_of_two(uint8_t **pixels, int *width, int *height, int depth, long long texel_cap,
                             int levels_to_drop)
{
    int w = *width, h = *height;
    if (!is_power_of_two(w) || !is_power_of_two(h)) {
        int new_width = power_of_two_floor(w), new_height = power_of_two_floor(h);
        uint8_t *resampled = mip_resample_nearest(*pixels, w, h, depth, new_width, new_height);
        tracked_free(*pixels);
        *pixels = resampled;
        w = new_width;
        h = new_height;
    }
    const uint8_t *start = *pixels;
    int dropped = 0;
    while ((levels_to_drop > 0 || (long long)w * h > texel_cap) && (long long)w * h > 16384) {
        start += (size_t)w * h * depth;
        w = mip_next_side(w);
        h = mip_next_side(h);
        levels_to_drop--;
        dropped++;
    }
    if (dropped) {
        size_t size = mip_chain_size(w, h, depth);
        uint8_t *copy = (uint8_t *)xmalloc(size);
        memcpy(copy, start, size);
        tracked_free(*pixels);
        *pixels = copy;
    }
    *width = w;
    *height = h;
}
