// PNG reading and writing through libpng over the system's own streams, so a PNG may
// come from an archive, a gzip file or a scrambled file like any other data.
#pragma once

#include <stdint.h>

// A texture: an RGB or RGBA mip chain (depth 3 or 4) and the info text gathered from
// the text chunks and the ".info" side file (null when there is none; caller frees).
int png_read_texture(const char *name, uint8_t **pixels, int *width, int *height, int *depth, char **info_text);
// A height map: width x height little-endian u16 samples. 0 failure, 1 success, 2
// success for a file that came through the scrambled layer.
int png_read_grey16(const char *name, uint16_t **samples, int *width, int *height);
// 16-bit grey, top row first.
int png_write_grey16(const char *name, const uint16_t *samples, int width, int height);
// 8-bit RGB from rows stored bottom-up (as read back from OpenGL).
int png_write_rgb8(const char *name, const uint8_t *pixels, int width, int height);
