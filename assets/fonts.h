// Bitmap fonts whose glyph cells are found from marker pixels in their images: the main
// font for all text on screen, and two digit fonts kept in memory for painting number
// plates.
#pragma once

#include <stdint.h>

struct font {
    uint32_t texture_id;   // 0 when the font has no texture
    uint8_t *pixels;       // owned RGBA mip chain, or null
    int width, height;
    float boxes[256][4];   // s0, t0, s1, t1 per byte value; zeros when missing
    float advances[256];   // in line heights; 2/3 when missing
};

extern font font_main;
extern font font_numbers;
extern font font_numbers_condensed;

// Loads the three fonts; the main font is uploaded and its pixels freed, the digit fonts
// keep their pixels. free_fonts deletes the texture and frees the pixels.
void load_fonts(void);
void free_fonts(void);

// Fills one record from an image file; a file that cannot be read leaves it empty
// (and says so on the console).
void font_load(font *f, const char *name, const char *glyphs);
// The cell search on level 0 of an RGBA image, for the glyphs in order; clears the
// markers it used. The record's pixels and texture are left alone.
void font_find_cells(font *f, uint8_t *rgba, int width, int height, const char *glyphs);
// Empties a record: no glyphs, advances 2/3, no texture, no pixels (nothing freed).
void font_clear(font *f);
