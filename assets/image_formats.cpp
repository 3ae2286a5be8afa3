// Image readers. Each takes an open stream (the caller has usually matched the magic
// token already) and reads the header with the stream's scanf-style input; wherever a
// header allows comments, any number of "#" lines and white space may come between
// fields. Pixels follow: raw bytes (P5, P6), one decimal number per sample (P2, P3),
// or Z6/Z7 residuals, each added modulo 256 to a gradient prediction from the pixels
// already decoded (left, above, left + above - above-left clamped to 0..255).
//
// Sizes come from the file, so every side is checked before anything is allocated:
// a header field that is missing or negative, sides of 0 or above image_max_side and
// a maximum sample value of 0 (the scaling divides by it) are refused with a message,
// and so is an image the memory can't hold. A file shorter than its header promises
// reads as zero samples (PPM, PGM) or as 255 residuals (Z6/Z7). A text sample that
// can't be read counts as -1; once a failed read takes nothing, no later sample can be
// read either, so the rest is filled at once rather than asked for one by one. A stream
// that reports damage once the samples are read (a gzip check fails) is refused.
#include "assets/image_formats.h"
#include "assets/mip_chain.h"
#include "assets/png_io.h"
#include "core/alloc.h"
#include "core/console.h"
#include "core/vfile.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

static void skip_comments(vfile *file)
{
    char hash[2];
    while (vfile_scanf(file, " %1[#]%*[^\n]", hash) == 1) {
    }
}

// A header number, or -1 when none can be read.
static int read_header_number(vfile *file)
{
    int value;
    skip_comments(file);
    if (vfile_scanf(file, "%d", &value) != 1)
        return -1;
    return value;
}

static int sides_acceptable(const char *format_name, int width, int height)
{
    if (width < 0 || height < 0) {
        console_printf("Can't read %s image: its size is missing or negative", format_name);
        return 0;
    }
    if (!image_sides_ok(width, height)) {
        console_printf("Can't read %s image: size %dx%d is out of range", format_name, width, height);
        return 0;
    }
    return 1;
}

// Width, height and maximum value of a PPM or PGM header.
static int read_netpbm_header(const char *format_name, vfile *file, int *width, int *height, int *max_value)
{
    *width = read_header_number(file);
    *height = read_header_number(file);
    *max_value = read_header_number(file);
    if (!sides_acceptable(format_name, *width, *height))
        return 0;
    if (*max_value < 0) {
        console_printf("Can't read %s image: its maximum value is missing or negative", format_name);
        return 0;
    }
    if (*max_value == 0) {
        console_printf("Can't read %s image: maximum value is 0", format_name);
        return 0;
    }
    return 1;
}

// Damage met while reading (a gzip check that fails, a read error) refuses the image:
// the samples already stored can't be trusted. Frees the block when it does.
static int stream_damaged(vfile *file, uint8_t *block, const char *format_name)
{
    if (!vfile_error(file))
        return 0;
    tracked_free(block);
    console_printf("Can't read %s image: the file is damaged", format_name);
    return 1;
}

// The image's block; a size the machine can't give is refused like a bad header
// rather than ending the program.
static uint8_t *image_block(size_t size, const char *format_name, int width, int height)
{
    uint8_t *block = (uint8_t *)tracked_malloc(size);
    if (!block)
        console_printf("Can't read %s image: not enough memory for %dx%d", format_name, width, height);
    return block;
}

static uint8_t scale_sample(long long value, int max_value)
{
    return (uint8_t)(value * 255 / max_value);
}

// Raw bytes after the one separator byte; missing bytes are 0.
static void read_binary_samples(vfile *file, uint8_t *samples, size_t count, int max_value)
{
    vfile_getc(file);
    size_t got = vfile_read(file, samples, count);
    memset(samples + got, 0, count - got);
    if (max_value != 255)
        for (size_t i = 0; i < got; i++)
            samples[i] = scale_sample(samples[i], max_value);
}

static void read_text_samples(vfile *file, uint8_t *samples, size_t count, int max_value)
{
    for (size_t i = 0; i < count; i++) {
        int value;
        skip_comments(file);
        uint32_t before = vfile_tell(file);
        if (vfile_scanf(file, "%d", &value) != 1) {
            value = -1;
            // A failure that took nothing (white space and comments are gone already)
            // leaves the same character next, so every later sample fails alike. One
            // that took a lone sign has moved on: the next sample may still read.
            if (vfile_tell(file) == before) {
                memset(samples + i, scale_sample(-1, max_value), count - i);
                return;
            }
        }
        samples[i] = scale_sample(value, max_value);
    }
}

int ppm_read(const char *token, vfile *file, uint8_t **pixels, int *width, int *height)
{
    int w, h, max_value;
    if (!read_netpbm_header("PPM", file, &w, &h, &max_value))
        return 0;
    uint8_t *chain = image_block(mip_chain_size(w, h, 3), "PPM", w, h);
    if (!chain)
        return 0;
    size_t samples = (size_t)w * h * 3;
    if (strcmp(token, "P6") == 0)
        read_binary_samples(file, chain, samples, max_value);
    else
        read_text_samples(file, chain, samples, max_value);
    if (stream_damaged(file, chain, "PPM"))
        return 0;
    mip_build_rgb(chain, w, h);
    *pixels = chain;
    *width = w;
    *height = h;
    return 1;
}

int pgm_read(vfile *file, uint8_t **pixels, int *width, int *height)
{
    char token[16];
    if (vfile_scanf(file, "%15s", token) != 1)
        return 0;
    int binary = strcmp(token, "P5") == 0;
    if (!binary && strcmp(token, "P2") != 0)
        return 0;
    int w, h, max_value;
    if (!read_netpbm_header("PGM", file, &w, &h, &max_value))
        return 0;
    size_t samples = (size_t)w * h;
    uint8_t *grey = image_block(samples, "PGM", w, h);
    if (!grey)
        return 0;
    if (binary)
        read_binary_samples(file, grey, samples, max_value);
    else
        read_text_samples(file, grey, samples, max_value);
    if (stream_damaged(file, grey, "PGM"))
        return 0;
    *pixels = grey;
    *width = w;
    *height = h;
    return 1;
}

int predictive_image_read(const char *token, vfile *file, uint8_t **pixels, int *width, int *height, int depth)
{
    int file_channels = strcmp(token, "Z7") == 0 ? 4 : 3;
    int w = read_header_number(file);
    int h = read_header_number(file);
    if (!sides_acceptable(file_channels == 4 ? "Z7" : "Z6", w, h))
        return 0;
    vfile_getc(file);
    uint8_t *chain = image_block(mip_chain_size(w, h, depth), file_channels == 4 ? "Z7" : "Z6", w, h);
    if (!chain)
        return 0;
    size_t row_bytes = (size_t)w * file_channels;
    uint8_t *rows = (uint8_t *)xmalloc(3 * row_bytes);
    uint8_t *above = rows, *current = rows + row_bytes, *residuals = rows + 2 * row_bytes;
    for (int y = 0; y < h; y++) {
        size_t got = vfile_read(file, residuals, row_bytes);
        memset(residuals + got, 255, row_bytes - got);
        predictive_decode_row(residuals, above, current, w, file_channels, y);
        predictive_store_row(current, w, file_channels, chain + (size_t)y * w * depth, depth);
        uint8_t *swap = above;
        above = current;
        current = swap;
    }
    tracked_free(rows);
    if (stream_damaged(file, chain, file_channels == 4 ? "Z7" : "Z6"))
        return 0;
    mip_build(chain, w, h, depth, 0);
    *pixels = chain;
    *width = w;
    *height = h;
    return 1;
}

int image_read_rgb(vfile *file, uint8_t **pixels, int *width, int *height)
{
    char token[16];
    if (vfile_scanf(file, "%15s", token) != 1)
        return 0;
    if (strcmp(token, "P3") == 0 || strcmp(token, "P6") == 0)
        return ppm_read(token, file, pixels, width, height);
    if (strcmp(token, "Z6") == 0 || strcmp(token, "Z7") == 0)
        return predictive_image_read(token, file, pixels, width, height, 3);
    return 0;
}

int image_read_rgba(const char *name, uint8_t **pixels, int *width, int *height)
{
    uint8_t *image;
    int w, h, depth;
    char *info;
    if (png_read_texture(name, &image, &w, &h, &depth, &info)) {
        tracked_free(info);
        if (depth == 3) {
            // Only level 0: the caller edits it and builds the coarser levels itself.
            uint8_t *rgba = mip_widen_to_rgba(image, w, h, 0);
            tracked_free(image);
            if (!rgba) {
                console_printf("Can't read PNG image: not enough memory for %dx%d", w, h);
                return 0;
            }
            image = rgba;
        }
        *pixels = image;
        *width = w;
        *height = h;
        return 1;
    }
    vfile *file = vfile_open(name, "rb");
    if (!file)
        return 0;
    char token[16];
    int ok = 0;
    if (vfile_scanf(file, "%15s", token) == 1 && (strcmp(token, "Z6") == 0 || strcmp(token, "Z7") == 0))
        ok = predictive_image_read(token, file, pixels, width, height, 4);
    vfile_close(file);
    return ok;
}
