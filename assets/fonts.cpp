// Fonts: an image holds the glyph cells in rows of one line height. The colour of pixel
// (0, 0) is the marker: along the top line of a row a marker stands at the left edge of
// every cell (and one closes the row's last cell), and column 0 holds a marker at the
// top of every row. The glyph string names the characters of the cells in order; a
// cell's width over its height is its character's advance in line heights. After the
// search the markers are made transparent white so they never show, then the mip chain
// is built. A space is as wide as "-".
#include "assets/fonts.h"
#include "assets/image_formats.h"
#include "assets/mip_chain.h"
#include "assets/texture_upload.h"
#include "assets/gl_caps.h"
#include "core/alloc.h"
#include "core/console.h"

#include <stdio.h>
#include <string.h>

font font_main;
font font_numbers;
font font_numbers_condensed;

static const float missing_advance = 0.6666667f;

void font_clear(font *f)
{
    memset(f, 0, sizeof *f);
    for (int c = 0; c < 256; c++)
        f->advances[c] = missing_advance;
}

static int is_marker(const uint8_t *rgba, int width, int x, int y, const uint8_t marker[4])
{
    return memcmp(&rgba[((size_t)y * width + x) * 4], marker, 4) == 0;
}

// The first marker of row y to the right of x, or the width.
static int next_in_row(const uint8_t *rgba, int width, int y, int x, const uint8_t marker[4])
{
    for (x++; x < width; x++)
        if (is_marker(rgba, width, x, y, marker))
            return x;
    return width;
}

// The first marker of column 0 below y, or the height.
static int next_in_column(const uint8_t *rgba, int width, int height, int y, const uint8_t marker[4])
{
    for (y++; y < height; y++)
        if (is_marker(rgba, width, 0, y, marker))
            return y;
    return height;
}

static void clear_row_markers(uint8_t *rgba, int width, int y, const uint8_t marker[4])
{
    static const uint8_t clear[4] = {255, 255, 255, 0};
    for (int x = next_in_row(rgba, width, y, 0, marker); x < width; x = next_in_row(rgba, width, y, x, marker))
        memcpy(&rgba[((size_t)y * width + x) * 4], clear, 4);
}

void font_find_cells(font *f, uint8_t *rgba, int width, int height, const char *glyphs)
{
    if (width <= 0 || height <= 0)
        return;
    uint8_t marker[4];
    memcpy(marker, rgba, 4);
    int x0 = 0, y0 = 0;
    int x1 = next_in_row(rgba, width, 0, 0, marker);
    int y1 = next_in_column(rgba, width, height, 0, marker);
    for (const unsigned char *c = (const unsigned char *)glyphs; *c; c++) {
        if (x1 >= width) {
            y0 = y1 >= height ? 0 : y1;
            x0 = 0;
            x1 = next_in_row(rgba, width, y0, 0, marker);
            y1 = next_in_column(rgba, width, height, y0, marker);
        }
        f->boxes[*c][0] = (float)x0 / width;
        f->boxes[*c][1] = (float)y0 / height;
        f->boxes[*c][2] = (float)x1 / width;
        f->boxes[*c][3] = (float)y1 / height;
        f->advances[*c] = (float)(x1 - x0) / (float)(y1 - y0);
        x0 = x1;
        x1 = next_in_row(rgba, width, y0, x0, marker);
    }
    f->advances[' '] = f->boxes['-'][2] > f->boxes['-'][0] ? f->advances['-'] : missing_advance;
    // Every row that starts with a marker, row 0 first; (0, 0) itself goes last.
    clear_row_markers(rgba, width, 0, marker);
    for (int y = next_in_column(rgba, width, height, 0, marker); y < height;) {
        int next = next_in_column(rgba, width, height, y, marker);
        clear_row_markers(rgba, width, y, marker);
        static const uint8_t clear[4] = {255, 255, 255, 0};
        memcpy(&rgba[(size_t)y * width * 4], clear, 4);
        y = next;
    }
    static const uint8_t clear[4] = {255, 255, 255, 0};
    memcpy(rgba, clear, 4);
}

void font_load(font *f, const char *name, const char *glyphs)
{
    font_clear(f);
    uint8_t *pixels;
    int width, height;
    if (!image_read_rgba(name, &pixels, &width, &height)) {
        char text[600];
        snprintf(text, sizeof text, "Can't open font '%.512s'", name);
        console_print(text);
        return;
    }
    font_find_cells(f, pixels, width, height, glyphs);
    mip_build_rgba(pixels, width, height);
    f->pixels = pixels;
    f->width = width;
    f->height = height;
}

void load_fonts(void)
{
    char printable[95];
    for (int c = 0x21; c <= 0x7E; c++)
        printable[c - 0x21] = (char)c;
    printable[94] = '\0';
    font_load(&font_main, "@font.png", printable);
    if (font_main.pixels) {
        font_main.texture_id = texture_upload_mipmapped(font_main.pixels, font_main.width, font_main.height, 4);
        tracked_free(font_main.pixels);
        font_main.pixels = NULL;
    }
    font_load(&font_numbers, "@numbers.png", "0123456789");
    font_load(&font_numbers_condensed, "@numbers-condensed.png", "0123456789");
}

void free_fonts(void)
{
    font *fonts[3] = {&font_main, &font_numbers, &font_numbers_condensed};
    for (font *f : fonts) {
        if (f->texture_id) {
            GLuint id = f->texture_id;
            glDeleteTextures(1, &id);
        }
        tracked_free(f->pixels);
        font_clear(f);
    }
}
