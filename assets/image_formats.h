// Image files besides PNG: PPM (P3 text, P6 binary; RGB), PGM (P2, P5; grey) and the
// predictive Z6 (RGB) / Z7 (RGBA) format. Colour images come back as mip chains.
#pragma once

#include <stdint.h>

struct vfile;

// The PPM body after its token ("P3" or "P6"), as an RGB chain.
int ppm_read(const char *token, vfile *file, uint8_t **pixels, int *width, int *height);
// A Z6/Z7 body after its token, as a chain of depth 3 or 4.
int predictive_image_read(const char *token, vfile *file, uint8_t **pixels, int *width, int *height, int depth);
// A whole PGM file, token included, as a grey image (no chain).
int pgm_read(vfile *file, uint8_t **pixels, int *width, int *height);
// Reads the token: P3/P6 as PPM, Z6/Z7 as an RGB chain; anything else fails.
int image_read_rgb(vfile *file, uint8_t **pixels, int *width, int *height);
// PNG first (an RGB result widened, level 0 only); else Z6/Z7 read as RGBA.
int image_read_rgba(const char *name, uint8_t **pixels, int *width, int *height);
// Each reader returns 1, or 0 with the out parameters untouched and nothing to free.
