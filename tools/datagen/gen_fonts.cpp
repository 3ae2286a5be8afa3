// The three bitmap fonts: "font.png" (the 94 printable characters "!" to "~") and the
// two digit fonts for number plates, "numbers.png" and "numbers-condensed.png".
//
// The game finds glyph cells from marker pixels, so the layout here is what the loader
// reads: cells sit in rows of one line height; the top-left pixel of every cell holds
// the separator colour (the colour of pixel (0, 0)), and so does column 0 at the top of
// every row. A marker after a row's last cell closes the row, and one in column 0
// below the last row gives that row its height.
// Glyphs are white with their coverage in alpha on a transparent white ground, which
// is what text drawing modulates with its colour. A cell's width over its height is the
// character's advance in line heights.
#include "tools/datagen/datagen.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static const unsigned char separator[4] = {255, 0, 255, 255};

struct font_face {
    FT_Library library;
    FT_Face face;
};

static void open_face(font_face *font, const char *file, int pixel_size, double x_scale)
{
    std::string path = std::string(VK_DEJAVU_DIR) + "/" + file;
    if (FT_Init_FreeType(&font->library) || FT_New_Face(font->library, path.c_str(), 0, &font->face) ||
        FT_Set_Pixel_Sizes(font->face, 0, pixel_size)) {
        fprintf(stderr, "vk_datagen: can't read the font %s\n", path.c_str());
        exit(1);
    }
    if (x_scale != 1.0) {
        FT_Matrix matrix = {(FT_Fixed)(x_scale * 65536.0), 0, 0, 0x10000};
        FT_Set_Transform(font->face, &matrix, NULL);
    }
}

static void close_face(font_face *font)
{
    FT_Done_Face(font->face);
    FT_Done_FreeType(font->library);
}

static void load_glyph(font_face *font, char c)
{
    if (FT_Load_Char(font->face, (unsigned char)c, FT_LOAD_RENDER)) {
        fprintf(stderr, "vk_datagen: the font lacks '%c'\n", c);
        exit(1);
    }
}

static int glyph_advance(font_face *font, char c)
{
    load_glyph(font, c);
    int advance = (int)((font->face->glyph->advance.x + 32) >> 6);
    return advance < 2 ? 2 : advance;
}

struct font_image {
    int width, height;
    std::vector<unsigned char> rgba;
    void put(int x, int y, const unsigned char *p)
    {
        memcpy(&rgba[((size_t)y * width + x) * 4], p, 4);
    }
};

// Draws one glyph centred in the cell [x0, x1) x [y0, y0 + line) on the baseline.
static void draw_glyph(font_face *font, font_image *image, char c, int x0, int x1, int y0, int line, int baseline)
{
    load_glyph(font, c);
    FT_GlyphSlot slot = font->face->glyph;
    int advance = (int)((slot->advance.x + 32) >> 6);
    int pen = x0 + ((x1 - x0) - advance) / 2;
    const FT_Bitmap &bitmap = slot->bitmap;
    for (unsigned row = 0; row < bitmap.rows; row++)
        for (unsigned col = 0; col < bitmap.width; col++) {
            int x = pen + slot->bitmap_left + (int)col;
            int y = y0 + baseline - slot->bitmap_top + (int)row;
            if (x < x0 || x >= x1 || y < y0 || y >= y0 + line)
                continue;
            unsigned char coverage = bitmap.buffer[row * bitmap.pitch + col];
            unsigned char *p = &image->rgba[((size_t)y * image->width + x) * 4];
            if (coverage > p[3])
                p[3] = coverage;
        }
}

static font_image blank_image(int width, int height)
{
    font_image image;
    image.width = width;
    image.height = height;
    image.rgba.resize((size_t)width * height * 4);
    for (size_t i = 0; i < image.rgba.size(); i += 4) {
        image.rgba[i] = image.rgba[i + 1] = image.rgba[i + 2] = 255;
        image.rgba[i + 3] = 0;
    }
    return image;
}

// Lays the glyphs out in rows of the given width at their natural widths. A row's
// cells end at a closing marker short of the right edge: the loader moves to the next
// row when a cell would reach the edge, so the stretch after the last marker is unused.
static void lay_out_rows(const std::string &glyphs, const std::vector<int> &widths, int row_width,
                         std::vector<std::vector<int>> *row_edges, std::vector<std::string> *row_glyphs)
{
    std::vector<int> edges = {0};
    std::string row;
    for (size_t i = 0; i < glyphs.size(); i++) {
        if (edges.back() + widths[i] > row_width - 1 && !row.empty()) {
            row_edges->push_back(edges);
            row_glyphs->push_back(row);
            edges = {0};
            row.clear();
        }
        edges.push_back(edges.back() + widths[i]);
        row += glyphs[i];
    }
    row_edges->push_back(edges);
    row_glyphs->push_back(row);
}

static void write_rows_font(datagen_output *out, const char *name, const char *face_file, int pixel_size,
                            double x_scale, const std::string &glyphs, int width, int line, int height)
{
    font_face font;
    open_face(&font, face_file, pixel_size, x_scale);
    std::vector<int> widths;
    for (char c : glyphs)
        widths.push_back(glyph_advance(&font, c));
    if (width == 0) {  // one row: the characters and the closing marker
        width = 1;
        for (int w : widths)
            width += w;
    }
    std::vector<std::vector<int>> row_edges;
    std::vector<std::string> row_glyphs;
    lay_out_rows(glyphs, widths, width, &row_edges, &row_glyphs);
    int rows = (int)row_edges.size();
    if (height == 0)
        height = rows * line;
    if (rows * line > height) {
        fprintf(stderr, "vk_datagen: %s does not fit its image\n", name);
        exit(1);
    }
    int ascender = (int)((font.face->size->metrics.ascender + 63) >> 6);
    int descender = (int)((-font.face->size->metrics.descender + 63) >> 6);
    int baseline = (line - ascender - descender) / 2 + ascender;

    font_image image = blank_image(width, height);
    for (int r = 0; r < rows; r++) {
        const std::vector<int> &edges = row_edges[r];
        for (size_t i = 0; i < row_glyphs[r].size(); i++)
            draw_glyph(&font, &image, row_glyphs[r][i], edges[i], edges[i + 1], r * line, line, baseline);
        for (size_t i = 0; i < edges.size(); i++)
            image.put(edges[i], r * line, separator);
    }
    // The marker below the last row gives that row its height.
    if (rows * line < height)
        image.put(0, rows * line, separator);
    close_face(&font);
    datagen_write_file(out, name, datagen_png_encode(image.rgba.data(), width, height, 4));
}

void generate_fonts(datagen_output *out)
{
    std::string printable;
    for (int c = 0x21; c <= 0x7E; c++)
        printable += (char)c;
    // The main font: 48-pixel lines in a 512 x 256 texture.
    write_rows_font(out, "font.png", "DejaVuSans.ttf", 40, 1.0, printable, 512, 48, 256);
    // The digit fonts paint 128 x 128 number plates: three plain digits fit a plate,
    // longer numbers switch to the condensed digits.
    write_rows_font(out, "numbers.png", "DejaVuSans-Bold.ttf", 68, 1.0, "0123456789", 0, 64, 0);
    write_rows_font(out, "numbers-condensed.png", "DejaVuSansCondensed-Bold.ttf", 68, 0.75, "0123456789", 0, 64, 0);
}
