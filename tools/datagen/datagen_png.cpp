// PNG encoding for the generator only: the game reads PNG through its own reader and
// writes screenshots through its own writer; the generator just needs bytes to store.
#include "tools/datagen/datagen.h"

#include <png.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// Encodes an image through libpng straight into a byte buffer instead of a file. libpng hands over
// its output in pieces, and the write callback appends each one to the buffer registered as its
// I/O pointer. The flush callback has nothing to do because the bytes are already in memory.
static void append_to_buffer(png_structp png, png_bytep data, png_size_t length)
{
    byte_buffer *out = (byte_buffer *)png_get_io_ptr(png);
    out->insert(out->end(), data, data + length);
}

static void flush_nothing(png_structp png)
{
}

byte_buffer datagen_png_encode(const unsigned char *pixels, int width, int height, int channels, int bit_depth,
                               const char *comment)
{
    byte_buffer out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, NULL, NULL, NULL);
    png_infop info = png ? png_create_info_struct(png) : NULL;
    // libpng reports later errors by jumping back to this setjmp, which then returns non-zero, so
    // any failure below also ends in this message and exit.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        fprintf(stderr, "vk_datagen: can't encode a PNG image\n");
        exit(1);
    }
    int colour = channels == 4 ? PNG_COLOR_TYPE_RGB_ALPHA : channels == 3 ? PNG_COLOR_TYPE_RGB
                                                                          : PNG_COLOR_TYPE_GRAY;
    png_set_write_fn(png, &out, append_to_buffer, flush_nothing);
    png_set_IHDR(png, info, width, height, bit_depth, colour, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_text text;
    if (comment) {
        memset(&text, 0, sizeof text);
        text.compression = PNG_TEXT_COMPRESSION_NONE;
        text.key = (png_charp) "Comment";
        text.text = (png_charp)comment;
        // Text has to be set before png_write_info to come out ahead of the image rows.
        png_set_text(png, info, &text, 1);
    }
    png_write_info(png, info);
    // Bytes per packed row: 64 RGB pixels take 192 at 8 bits and 384 at 16.
    size_t stride = (size_t)width * channels * (bit_depth / 8);
    for (int y = 0; y < height; y++)
        png_write_row(png, (png_bytep)(pixels + (size_t)y * stride));
    png_write_end(png, NULL);
    png_destroy_write_struct(&png, &info);
    return out;
}
