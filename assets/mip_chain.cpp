// Mip chains. A chain is one block: level 0 (width x height texels), then each coarser
// level with both sides halved (never below 1), down to the 1 x 1 level, rows of
// width x depth bytes, levels back to back. Depth 3 is R, G, B; depth 4 adds alpha.
//
// A coarser level is the 2 x 2 (or, on a line, 1 x 2) average of the one before it.
// For RGBA the colours are weighted by alpha, so transparent texels do not darken the
// border of a cut-out; all-transparent and all-opaque blocks use the plain average.
// The last row or column of an odd side is not used.
//
// Sizes are computed in size_t from sides checked against image_max_side, so no
// product of values from a file can wrap.
#include "assets/mip_chain.h"
#include "core/alloc.h"

#include <string.h>

int image_sides_ok(int width, int height)
{
    return width >= 1 && height >= 1 && width <= image_max_side && height <= image_max_side;
}

size_t mip_chain_size(int width, int height, int depth)
{
    if (!image_sides_ok(width, height) || depth < 1 || depth > 4)
        return 0;
    size_t total = 0;
    for (;;) {
        total += (size_t)width * (size_t)height * (size_t)depth;
        if (width == 1 && height == 1)
            return total;
        width = mip_next_side(width);
        height = mip_next_side(height);
    }
}

int mip_level_count(int width, int height)
{
    int levels = 1;
    while (width > 1 || height > 1) {
        width = mip_next_side(width);
        height = mip_next_side(height);
        levels++;
    }
    return levels;
}

// One coarser RGBA texel from n (2 or 4) source texels.
static void reduce_rgba_texel(const uint8_t *const *texels, int n, int option, uint8_t *out)
{
    int sum = 0, largest = 0;
    for (int i = 0; i < n; i++) {
        sum += texels[i][3];
        if (texels[i][3] > largest)
            largest = texels[i][3];
    }
    int shift = n == 4 ? 2 : 1;
    int opaque_sum = 255 * n;
    for (int c = 0; c < 3; c++) {
        int value = 0;
        if (sum > 0 && sum < opaque_sum) {
            for (int i = 0; i < n; i++)
                value += texels[i][c] * texels[i][3];
            value /= sum;
        } else {
            for (int i = 0; i < n; i++)
                value += texels[i][c];
            value >>= shift;
        }
        out[c] = (uint8_t)value;
    }
    out[3] = (uint8_t)((option & mip_option_max_alpha) ? largest : sum >> shift);
}

void mip_reduce_level(uint8_t *level, int width, int height, int depth, int option)
{
    uint8_t *next = level + (size_t)width * height * depth;
    size_t row = (size_t)width * depth;
    if (width > 1 && height > 1) {
        for (int y = 0; y < height / 2; y++) {
            for (int x = 0; x < width / 2; x++) {
                const uint8_t *top = level + 2 * y * row + 2 * x * depth;
                const uint8_t *texels[4] = {top, top + depth, top + row, top + row + depth};
                uint8_t *out = next + ((size_t)y * (width / 2) + x) * depth;
                if (depth == 4) {
                    reduce_rgba_texel(texels, 4, option, out);
                } else {
                    for (int c = 0; c < depth; c++)
                        out[c] = (uint8_t)((texels[0][c] + texels[1][c] + texels[2][c] + texels[3][c]) >> 2);
                }
            }
        }
        return;
    }
    // A line: a row of width texels or a column of height texels, contiguous either way.
    int n = width > 1 ? width : height;
    for (int i = 0; i < n / 2; i++) {
        const uint8_t *texels[2] = {level + 2 * i * depth, level + (2 * i + 1) * depth};
        uint8_t *out = next + (size_t)i * depth;
        if (depth == 4) {
            reduce_rgba_texel(texels, 2, option, out);
        } else {
            for (int c = 0; c < depth; c++)
                out[c] = (uint8_t)((texels[0][c] + texels[1][c]) >> 1);
        }
    }
}

void mip_build(uint8_t *pixels, int width, int height, int depth, int option)
{
    uint8_t *level = pixels;
    while (width > 1 || height > 1) {
        mip_reduce_level(level, width, height, depth, option);
        level += (size_t)width * height * depth;
        width = mip_next_side(width);
        height = mip_next_side(height);
    }
}

void mip_build_rgb(uint8_t *pixels, int width, int height)
{
    mip_build(pixels, width, height, 3, 0);
}

void mip_build_rgba(uint8_t *pixels, int width, int height)
{
    mip_build(pixels, width, height, 4, 0);
}

uint8_t *mip_widen_to_rgba(const uint8_t *rgb, int width, int height, int all_levels)
{
    size_t size = mip_chain_size(width, height, 4);
    // A third larger than the RGB chain the caller already holds: refused, not fatal.
    uint8_t *rgba = (uint8_t *)tracked_malloc(size);
    if (!rgba)
        return NULL;
    size_t texels = all_levels ? size / 4 : (size_t)width * height;
    for (size_t i = 0; i < texels; i++) {
        rgba[4 * i] = rgb[3 * i];
        rgba[4 * i + 1] = rgb[3 * i + 1];
        rgba[4 * i + 2] = rgb[3 * i + 2];
        rgba[4 * i + 3] = 255;
    }
    if (!all_levels)
        memset(rgba + texels * 4, 0, size - texels * 4);
    return rgba;
}

void predictive_decode_row(const uint8_t *residuals, const uint8_t *above, uint8_t *current, int width,
                           int file_channels, int row)
{
    for (int x = 0; x < width; x++) {
        for (int c = 0; c < file_channels; c++) {
            int index = x * file_channels + c;
            int prediction;
            if (x == 0 && row == 0)
                prediction = 0;
            else if (row == 0)
                prediction = current[index - file_channels];
            else if (x == 0)
                prediction = above[index];
            else {
                prediction = current[index - file_channels] + above[index] - above[index - file_channels];
                prediction = prediction < 0 ? 0 : prediction > 255 ? 255 : prediction;
            }
            current[index] = (uint8_t)(prediction + residuals[index]);
        }
    }
}

void predictive_store_row(const uint8_t *decoded, int width, int file_channels, uint8_t *out, int depth)
{
    // A channel the file lacks stays at its prediction, which is always 0.
    for (int x = 0; x < width; x++)
        for (int c = 0; c < depth; c++)
            out[x * depth + c] = c < file_channels ? decoded[x * file_channels + c] : 0;
}

void predictive_image_decode(const uint8_t *data, size_t data_size, int file_channels, int width, int height,
                             uint8_t *out, int depth)
{
    // Two decoded rows and one of residuals at the file's channel count: a channel the
    // output drops still predicts its neighbours.
    size_t row_bytes = (size_t)width * file_channels;
    uint8_t *rows = (uint8_t *)xmalloc(3 * row_bytes);
    uint8_t *above = rows, *current = rows + row_bytes, *residuals = rows + 2 * row_bytes;
    for (int y = 0; y < height; y++) {
        size_t offset = (size_t)y * row_bytes;
        for (size_t i = 0; i < row_bytes; i++)
            residuals[i] = offset + i < data_size ? data[offset + i] : 255;
        predictive_decode_row(residuals, above, current, width, file_channels, y);
        predictive_store_row(current, width, file_channels, out + (size_t)y * width * depth, depth);
        uint8_t *swap = above;
        above = current;
        current = swap;
    }
    tracked_free(rows);
}
