// Fonts and text: the glyph-cell search on a small fixture and on the generated fonts,
// the text layout with its colour codes, number plates painted in memory, and text
// drawn into a real (software) OpenGL context and read back.
#include "assets/fonts.h"
#include "assets/gl_caps.h"
#include "assets/image_formats.h"
#include "assets/mip_chain.h"
#include "assets/text_draw.h"
#include "core/alloc.h"
#include "core/console.h"
#include "core/vfile.h"
#include "platform/tova_gl_window.h"
#include "support/test_support.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <math.h>
#include <string>
#include <vector>

static const uint8_t marker[4] = {255, 0, 255, 255};

static bool has_marker(const uint8_t *rgba, int width, int height)
{
    for (int i = 0; i < width * height; i++)
        if (memcmp(&rgba[i * 4], marker, 4) == 0)
            return true;
    return false;
}

TEST(FontCells, FoundFromTheMarkersAndClearedAfterwards)
{
    // Two rows of 4 pixels in a 12 x 8 image; each row's last marker closes its cells.
    const int w = 12, h = 8;
    std::vector<uint8_t> rgba(w * h * 4, 0);
    auto put = [&](int x, int y) { memcpy(&rgba[(y * w + x) * 4], marker, 4); };
    for (int x : {0, 3, 7, 10})
        put(x, 0);
    for (int x : {0, 5, 9})
        put(x, 4);
    font f;
    font_clear(&f);
    font_find_cells(&f, rgba.data(), w, h, "ab-cd");
    struct {
        char c;
        int x0, y0, x1, y1;
    } cells[] = {{'a', 0, 0, 3, 4}, {'b', 3, 0, 7, 4}, {'-', 7, 0, 10, 4}, {'c', 0, 4, 5, 8}, {'d', 5, 4, 9, 8}};
    for (const auto &c : cells) {
        unsigned char k = (unsigned char)c.c;
        EXPECT_FLOAT_EQ((float)c.x0 / w, f.boxes[k][0]) << c.c;
        EXPECT_FLOAT_EQ((float)c.y0 / h, f.boxes[k][1]) << c.c;
        EXPECT_FLOAT_EQ((float)c.x1 / w, f.boxes[k][2]) << c.c;
        EXPECT_FLOAT_EQ((float)c.y1 / h, f.boxes[k][3]) << c.c;
        EXPECT_FLOAT_EQ((float)(c.x1 - c.x0) / (c.y1 - c.y0), f.advances[k]) << c.c;
    }
    EXPECT_FLOAT_EQ(0.75f, f.advances[' ']);  // as wide as "-"
    EXPECT_FLOAT_EQ(0.6666667f, f.advances['z']);
    EXPECT_EQ(0.0f, f.boxes['z'][2]);
    EXPECT_FALSE(has_marker(rgba.data(), w, h));
    EXPECT_EQ(0, rgba[3]);
    EXPECT_EQ(255, rgba[0]);

    // Without a "-" the space keeps the default.
    font g;
    font_clear(&g);
    std::vector<uint8_t> blank(w * h * 4, 0);
    memcpy(&blank[0], marker, 4);
    font_find_cells(&g, blank.data(), w, h, "x");
    EXPECT_FLOAT_EQ(0.6666667f, g.advances[' ']);
}

TEST(FontCells, MissingFontIsEmptyAndSaysSo)
{
    console_clear();
    font f;
    font_load(&f, "@no-such-font.png", "0123456789");
    EXPECT_EQ(nullptr, f.pixels);
    EXPECT_EQ(0u, f.texture_id);
    EXPECT_STREQ("Can't open font '@no-such-font.png'",
                 console_ring.lines[(console_ring.write_index + console_ring_lines - 1) % console_ring_lines]);
    file_system_shutdown();
}

// A main font with known advances for the layout tests.
class TextLayoutTest : public ::testing::Test {
  protected:
    font saved;
    std::vector<text_quad> quads;
    void SetUp() override
    {
        saved = font_main;
        font_clear(&font_main);
        font_main.advances[' '] = 0.5f;
        for (int c = 'A'; c <= 'Z'; c++)
            font_main.advances[c] = 0.25f + (c - 'A') * 0.01f;
        font_main.advances['a'] = 0.3f;
        font_main.advances['b'] = 0.7f;
    }
    void TearDown() override { font_main = saved; }
    static void collect(const text_quad *q, void *context)
    {
        ((std::vector<text_quad> *)context)->push_back(*q);
    }
    void lay_out(const char *text, uint32_t flags, float r = 0.2f, float g = 0.4f, float b = 0.6f, float a = 0.9f)
    {
        quads.clear();
        text_layout(r, g, b, a, text, flags, collect, &quads);
    }
};

TEST_F(TextLayoutTest, LinesTabsAndWidths)
{
    lay_out("a\nb", text_flag_caller_colour);
    ASSERT_EQ(2u, quads.size());
    EXPECT_FLOAT_EQ(0.0f, quads[1].x0);
    EXPECT_FLOAT_EQ(-1.0f, quads[1].y0);
    EXPECT_FLOAT_EQ(0.0f, quads[1].y1);
    EXPECT_FLOAT_EQ(0.7f, text_width("a\nb"));

    lay_out("a\tb", text_flag_caller_colour);  // tab at x = 0.3, space 0.5: to 4.0
    ASSERT_EQ(2u, quads.size());
    EXPECT_FLOAT_EQ(4.0f, quads[1].x0);
    lay_out("ab\rb", text_flag_caller_colour);
    EXPECT_FLOAT_EQ(0.0f, quads[2].x0);
    lay_out("a b", text_flag_caller_colour);
    EXPECT_FLOAT_EQ(0.8f, quads[1].x0);

    struct {
        const char *text;
        float width;
    } widths[] = {{"ab", 1.0f},       {"a b", 1.5f},          {"\033[31ma\033[0mb", 1.0f}, {"a\tb", 4.7f},
                  {"ab\r", 0.0f},     {"a\033[2Jb", 1.0f},    {"ab\033[3", 1.0f},          {"", 0.0f},
                  {"\033Zab", 1.0f}};
    for (const auto &w : widths)
        EXPECT_FLOAT_EQ(w.width, text_width(w.text)) << w.text;
}

TEST_F(TextLayoutTest, ColourCodesSwitchColourMidText)
{
    const float caller[3] = {0.2f, 0.4f, 0.6f}, bright[3] = {0.45f, 0.65f, 0.85f};
    struct {
        const char *text;
        uint32_t flags;
        float colour[3];  // of the last glyph
    } cases[] = {
        {"A", text_flag_caller_colour, {caller[0], caller[1], caller[2]}},
        {"\033[1;31mA", text_flag_caller_colour, {1, 0, 0}},
        {"\033[31mA", text_flag_caller_colour, {0.75f, 0, 0}},
        {"\033[1;31m\033[22mA", text_flag_caller_colour, {0.75f, 0, 0}},
        {"\033[1;31mB\033[0mA", text_flag_caller_colour, {caller[0], caller[1], caller[2]}},
        {"\033[31mB\033[mA", text_flag_caller_colour, {caller[0], caller[1], caller[2]}},
        {"\033[1mA", text_flag_caller_colour, {bright[0], bright[1], bright[2]}},
        {"\033[36;1mA", text_flag_caller_colour, {0, 1, 1}},
        {"\033[99;5mA", text_flag_caller_colour, {caller[0], caller[1], caller[2]}},
        {"\033[41mA", text_flag_caller_colour, {caller[0], caller[1], caller[2]}},
        {"A", 3, {0.75f, 0.75f, 0}},
        // The shadow pass: foreground codes ignored, background codes give its colour,
        // and a reset keeps it a shadow.
        {"\033[31mA", text_flag_shadow | text_flag_caller_colour, {caller[0], caller[1], caller[2]}},
        {"\033[41mA", text_flag_shadow | text_flag_caller_colour, {0.75f, 0, 0}},
        {"\033[41m\033[0m\033[32mA", text_flag_shadow | text_flag_caller_colour, {caller[0], caller[1], caller[2]}},
    };
    for (const auto &c : cases) {
        lay_out(c.text, c.flags);
        ASSERT_FALSE(quads.empty()) << c.text;
        const text_quad &q = quads.back();
        for (int k = 0; k < 3; k++)
            EXPECT_FLOAT_EQ(c.colour[k], q.colour[k]) << c.text << " channel " << k;
        EXPECT_FLOAT_EQ(0.9f, q.colour[3]) << c.text;
    }
    // Bright text never goes past 1.
    lay_out("\033[1mA", text_flag_caller_colour, 0.9f, 1.0f, 0.5f);
    EXPECT_FLOAT_EQ(1.0f, quads[0].colour[0]);
    EXPECT_FLOAT_EQ(0.75f, quads[0].colour[2]);
    // A sequence cut off by the end ends the text; other sequences draw nothing.
    lay_out("AB\033[3", text_flag_caller_colour);
    EXPECT_EQ(2u, quads.size());
    lay_out("A\033]0;x\033[2JB", text_flag_caller_colour);
    EXPECT_EQ(5u, quads.size());  // A, "0;x" as text, B
}

class GeneratedFontsTest : public ::testing::Test {
  protected:
    temp_folder user;
    scoped_env xdg{"XDG_DATA_HOME", user.path.c_str()};
    scoped_env home{"VK_HOME", generated_data_dir().c_str()};
    void SetUp() override
    {
        file_system_shutdown();
        console_clear();
    }
    void TearDown() override { file_system_shutdown(); }
};

TEST_F(GeneratedFontsTest, GlyphBoxesTileTheirRowsWithInkInside)
{
    struct {
        const char *name, *glyphs;
    } fonts[] = {{"@font.png", "!\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~"},
                 {"@numbers.png", "0123456789"},
                 {"@numbers-condensed.png", "0123456789"}};
    font loaded[3];
    for (int i = 0; i < 3; i++) {
        font &f = loaded[i];
        font_load(&f, fonts[i].name, fonts[i].glyphs);
        ASSERT_NE(nullptr, f.pixels) << fonts[i].name;
        EXPECT_FALSE(has_marker(f.pixels, f.width, f.height)) << fonts[i].name;
        const unsigned char *g = (const unsigned char *)fonts[i].glyphs;
        for (int k = 0; g[k]; k++) {
            const float *box = f.boxes[g[k]];
            int x0 = (int)lroundf(box[0] * f.width), x1 = (int)lroundf(box[2] * f.width);
            int y0 = (int)lroundf(box[1] * f.height), y1 = (int)lroundf(box[3] * f.height);
            ASSERT_GT(x1, x0) << fonts[i].name << " " << g[k];
            EXPECT_FLOAT_EQ((float)(x1 - x0) / (y1 - y0), f.advances[g[k]]) << g[k];
            // The next glyph starts where this one ends, or at the left of the next row.
            if (g[k + 1]) {
                const float *next = f.boxes[g[k + 1]];
                if (next[1] == box[1])
                    EXPECT_FLOAT_EQ(box[2], next[0]) << g[k];
                else
                    EXPECT_FLOAT_EQ(0.0f, next[0]) << g[k + 1];
            }
            int ink = 0;
            for (int y = y0; y < y1; y++)
                for (int x = x0; x < x1; x++)
                    ink += f.pixels[(y * f.width + x) * 4 + 3] > 128;
            EXPECT_GT(ink, 0) << fonts[i].name << " " << g[k];
        }
    }
    font &main = loaded[0];
    EXPECT_FLOAT_EQ(48.0f / 256.0f, main.boxes['A'][3] - main.boxes['A'][1]);
    EXPECT_FLOAT_EQ(main.advances['-'], main.advances[' ']);
    EXPECT_GT(main.advances['W'], 2 * main.advances['i']);
    EXPECT_GT(main.advances['m'], main.advances['n']);
    EXPECT_FLOAT_EQ(0.6666667f, main.advances[0xE9]);
    // Digits share one width; the condensed ones are narrower.
    for (char d = '1'; d <= '9'; d++)
        EXPECT_FLOAT_EQ(loaded[1].advances['0'], loaded[1].advances[(unsigned char)d]);
    EXPECT_LT(loaded[2].advances['0'], 0.8f * loaded[1].advances['0']);
    for (font &f : loaded)
        tracked_free(f.pixels);
}

TEST_F(GeneratedFontsTest, NumberPlatesShowTheirDigits)
{
    font_load(&font_numbers, "@numbers.png", "0123456789");
    font_load(&font_numbers_condensed, "@numbers-condensed.png", "0123456789");
    ASSERT_NE(nullptr, font_numbers.pixels);
    struct {
        const char *text;
        const font *expected_font;
    } cases[] = {{"42", &font_numbers}, {"7", &font_numbers}, {"1234", &font_numbers_condensed}};
    for (const auto &c : cases) {
        const int size = 128;
        std::vector<uint8_t> plate(size * size * 4);
        for (int i = 0; i < size * size; i++)
            plate[i * 4] = plate[i * 4 + 1] = plate[i * 4 + 2] = 255, plate[i * 4 + 3] = 0;
        text_rasterise(plate.data(), size, size, 1, 1, 1, 1, c.text);
        const font *f = c.expected_font;
        int tw = 0, th = 0;
        for (const char *p = c.text; *p; p++) {
            const float *box = f->boxes[(unsigned char)*p];
            tw += (int)lroundf(box[2] * f->width) - (int)lroundf(box[0] * f->width);
            th = (int)lroundf(box[3] * f->height) - (int)lroundf(box[1] * f->height);
        }
        int x = size / 2 - tw / 2, y = size / 2 - th / 2;
        // Inside: each digit's cell as the font holds it (alpha painted as f^2 over
        // transparent). Outside: untouched.
        int mismatches = 0;
        for (int py = 0; py < size; py++)
            for (int px = 0; px < size; px++) {
                int expected_alpha = 0;
                if (px >= x && px < x + tw && py >= y && py < y + th) {
                    int cx = px - x;
                    for (const char *p = c.text; *p; p++) {
                        const float *box = f->boxes[(unsigned char)*p];
                        int x0 = (int)lroundf(box[0] * f->width), x1 = (int)lroundf(box[2] * f->width);
                        if (cx < x1 - x0) {
                            float k = f->pixels[((py - y) * f->width + x0 + cx) * 4 + 3] / 255.0f;
                            expected_alpha = (int)lroundf(k * k * 255.0f);
                            break;
                        }
                        cx -= x1 - x0;
                    }
                }
                mismatches += abs(plate[(py * size + px) * 4 + 3] - expected_alpha) > 1;
            }
        EXPECT_EQ(0, mismatches) << c.text;
        // Something was painted, and in the left and right halves of a two-digit number.
        int left = 0, right = 0;
        for (int py = 0; py < size; py++)
            for (int px = 0; px < size; px++)
                if (plate[(py * size + px) * 4 + 3] > 128)
                    (px < size / 2 ? left : right)++;
        EXPECT_GT(left + right, 100) << c.text;
        if (strlen(c.text) > 1) {
            EXPECT_GT(left, 50) << c.text;
            EXPECT_GT(right, 50) << c.text;
        }
    }
    tracked_free(font_numbers.pixels);
    tracked_free(font_numbers_condensed.pixels);
    font_clear(&font_numbers);
    font_clear(&font_numbers_condensed);
}

// Text drawn with the generated main font at one texel a pixel (48-pixel lines).
class TextDrawTest : public GeneratedFontsTest {
  protected:
    static tova_window *window;
    static const int width = 256, height = 96;
    static void SetUpTestSuite()
    {
        window = tova_open_gl_window("text", width, height, 32, 8, 16, 0, 0);
        ASSERT_NE(nullptr, window);
        gl_probe();
    }
    static void TearDownTestSuite()
    {
        tova_close_gl_window(window);
        window = NULL;
    }
    void SetUp() override
    {
        GeneratedFontsTest::SetUp();
        load_fonts();
        ASSERT_NE(nullptr, tova_begin_frame(window));
        glViewport(0, 0, width, height);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, width / 48.0, 0, height / 48.0, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_LIGHTING);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    void TearDown() override
    {
        tova_end_frame(window);
        free_fonts();
        GeneratedFontsTest::TearDown();
    }
    static std::vector<uint8_t> screen()
    {
        std::vector<uint8_t> rgb(width * height * 3);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
        return rgb;
    }
};
tova_window *TextDrawTest::window;

TEST_F(TextDrawTest, FontsLoadWithATextureForTheMainFontOnly)
{
    EXPECT_NE(0u, font_main.texture_id);
    EXPECT_EQ(nullptr, font_main.pixels);
    EXPECT_NE(nullptr, font_numbers.pixels);
    EXPECT_NE(nullptr, font_numbers_condensed.pixels);
    EXPECT_EQ(0u, font_numbers.texture_id);
    free_fonts();
    EXPECT_EQ(0u, font_main.texture_id);
    EXPECT_EQ(nullptr, font_numbers.pixels);
    draw_text_simple("nothing to draw with");  // an empty main font draws nothing
    std::vector<uint8_t> rgb = screen();
    for (uint8_t v : rgb)
        ASSERT_EQ(0, v);
}

TEST_F(TextDrawTest, AWordCoversItsLettersAndNothingElse)
{
    // The glyphs as the texture holds them: the font image with its markers cleared.
    uint8_t *image;
    int iw, ih;
    ASSERT_EQ(1, image_read_rgba("@font.png", &image, &iw, &ih));
    font scratch;
    font_clear(&scratch);
    const char *printable = "!\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~";
    font_find_cells(&scratch, image, iw, ih, printable);

    const char *word = "Hig";
    draw_text(1, 1, 1, 1, word);
    std::vector<uint8_t> rgb = screen();
    int pen = 0, mismatches = 0, covered = 0;
    // Screen column -> image column and top row of the glyph drawn there.
    std::vector<int> owner(width, -1), top(width, 0);
    for (const char *p = word; *p; p++) {
        const float *box = scratch.boxes[(unsigned char)*p];
        int x0 = (int)lroundf(box[0] * iw), x1 = (int)lroundf(box[2] * iw);
        for (int x = x0; x < x1; x++) {
            owner[pen + x - x0] = x;
            top[pen + x - x0] = (int)lroundf(box[1] * ih);
        }
        pen += x1 - x0;
    }
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            int expected = 0;
            if (owner[x] >= 0 && y < 48)
                expected = image[((top[x] + 47 - y) * iw + owner[x]) * 4 + 3];
            int got = rgb[(y * width + x) * 3];
            mismatches += abs(got - expected) > 3;
            covered += got > 128;
        }
    EXPECT_EQ(0, mismatches);
    EXPECT_GT(covered, 200);
    tracked_free(image);
}

TEST_F(TextDrawTest, ColourCodesSwitchColourWhereTheLettersAre)
{
    draw_text(1, 0, 0, 1, "M\033[32mM\033[0mM");
    std::vector<uint8_t> rgb = screen();
    int w = (int)lroundf(font_main.advances['M'] * 48);
    // The strongest red and green in each letter's columns.
    for (int letter = 0; letter < 3; letter++) {
        int red = 0, green = 0;
        for (int y = 0; y < 48; y++)
            for (int x = letter * w; x < (letter + 1) * w; x++) {
                red = std::max(red, (int)rgb[(y * width + x) * 3]);
                green = std::max(green, (int)rgb[(y * width + x) * 3 + 1]);
            }
        if (letter == 1) {
            EXPECT_EQ(0, red);
            EXPECT_NEAR(191, green, 2);
        } else {
            EXPECT_EQ(255, red) << letter;
            EXPECT_EQ(0, green) << letter;
        }
    }
}

TEST_F(TextDrawTest, ShadowLiesBelowRightAtHalfAlpha)
{
    draw_text_shadowed(1, 1, 1, 1, "|");
    std::vector<uint8_t> rgb = screen();
    // The shadow shows where it is not covered by the text: 3 pixels right, 3 down.
    // Find the text's right edge on a middle row and look just past it.
    int row = 24, right_edge = -1;
    for (int x = 0; x < 48; x++)
        if (rgb[(row * width + x) * 3] > 200)
            right_edge = x;
    ASSERT_GT(right_edge, 0);
    int shadow = rgb[((row - 3) * width + right_edge + 2) * 3];
    EXPECT_EQ(0, shadow);  // black shadow over black ground
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    draw_text_shadowed(1, 1, 1, 1, "|");
    rgb = screen();
    // Over white: where only the shadow lies the ground is darkened by half.
    EXPECT_NEAR(128, rgb[((row - 3) * width + right_edge + 2) * 3], 8);
}

TEST_F(TextDrawTest, LongTextsDrawPastTheFirstBatch)
{
    // 300 glyphs drawn over each other at the origin, then one more to the right: that
    // last one is in the second batch of 256 quads.
    std::string text;
    for (int i = 0; i < 300; i++)
        text += "x\r";
    text += "      M";
    draw_text(1, 1, 1, 1, text.c_str());
    std::vector<uint8_t> rgb = screen();
    int m_left = (int)lroundf(6 * font_main.advances[' '] * 48);
    int m_right = m_left + (int)lroundf(font_main.advances['M'] * 48);
    int x_ink = 0, m_ink = 0;
    for (int y = 0; y < 48; y++)
        for (int x = 0; x < width; x++) {
            bool lit = rgb[(y * width + x) * 3] > 128;
            if (x < m_left)
                x_ink += lit;
            else if (x < m_right)
                m_ink += lit;
            else
                EXPECT_FALSE(lit) << x << "," << y;
        }
    EXPECT_GT(x_ink, 50);
    EXPECT_GT(m_ink, 50);
}

// A batch draws what the calls one by one draw: texts under several transforms, a box
// drawn after a flush over the first of them, and more quads than the queue holds.
TEST_F(TextDrawTest, ABatchDrawsWhatTheCallsOneByOneDraw)
{
    std::string pile;
    for (int i = 0; i < 1100; i++)
        pile += "x\r";
    pile += "   M";
    auto scene = [&](bool batched) {
        glClear(GL_COLOR_BUFFER_BIT);
        if (batched)
            text_batch_begin();
        draw_text_shadowed(1, 1, 1, 1, "Wq|");
        if (batched)
            text_batch_flush();
        glDisable(GL_TEXTURE_2D);
        glColor4f(0, 0, 1, 0.5f);
        glBegin(GL_QUADS);
        glVertex2f(0.2f, 0.2f);
        glVertex2f(1.5f, 0.2f);
        glVertex2f(1.5f, 0.8f);
        glVertex2f(0.2f, 0.8f);
        glEnd();
        glPushMatrix();
        glTranslatef(1.25f, 0.5f, 0);
        glScalef(0.5f, 0.5f, 1);
        draw_text_centred(1, 0.5f, 0, 1, 0, 4, "\033[32mgreen\033[0m and");
        glPopMatrix();
        glPushMatrix();
        glTranslatef(2.5f, 0, 0);
        draw_text(1, 1, 1, 0.75f, pile.c_str());
        glPopMatrix();
        if (batched)
            text_batch_end();
        return screen();
    };
    std::vector<uint8_t> one_by_one = scene(false), batched = scene(true);
    int lit = 0, differ = 0;
    for (size_t i = 0; i < one_by_one.size(); i++) {
        lit += one_by_one[i] > 100;
        differ += abs(one_by_one[i] - batched[i]) > 2;
    }
    EXPECT_GT(lit, 200) << "the scene draws";
    EXPECT_EQ(0, differ);
    // After the batch's end texts draw at once again.
    glClear(GL_COLOR_BUFFER_BIT);
    draw_text(1, 1, 1, 1, "M");
    std::vector<uint8_t> rgb = screen();
    EXPECT_GT(std::count_if(rgb.begin(), rgb.end(), [](uint8_t v) { return v > 128; }), 20);
}

TEST_F(TextDrawTest, CentredAndRightAlignedTextLandWhereAsked)
{
    // The columns a text's ink spans on screen.
    auto ink_columns = [&](int *first, int *last) {
        std::vector<uint8_t> rgb = screen();
        *first = width, *last = -1;
        for (int y = 0; y < height; y++)
            for (int x = 0; x < width; x++)
                if (rgb[(y * width + x) * 3] > 128) {
                    *first = std::min(*first, x);
                    *last = std::max(*last, x);
                }
    };
    const float units = width / 48.0f;
    int first, last;
    // "|" is symmetric in its cell, so centring the cell centres the ink.
    draw_text_centred_noshadow(1, 1, 1, 1, 0, units, "|");
    ink_columns(&first, &last);
    EXPECT_NEAR(width / 2.0, (first + last + 1) / 2.0, 1.5);

    glClear(GL_COLOR_BUFFER_BIT);
    draw_text_centred(1, 1, 1, 1, 1, 3, "|||");  // centred between 48 and 144 pixels
    ink_columns(&first, &last);
    EXPECT_NEAR(96, (first + last + 1) / 2.0, 1.5);

    glClear(GL_COLOR_BUFFER_BIT);
    draw_text_right_shadowed(1, 1, 1, 1, 2, "|");  // the cell ends at 96 pixels
    ink_columns(&first, &last);
    int cell = (int)lroundf(font_main.advances['|'] * 48);
    EXPECT_NEAR(96 - cell / 2.0, (first + last + 1) / 2.0, 1.5);
}

// Under the menus' perspective view a batch draws the very pixels, to the last bit, of
// the strings drawn one call each: rows of centred, shadowed strings over half-dark
// boxes, as the menu tables lay them out, at several text sizes and sub-pixel offsets.
TEST_F(TextDrawTest, ABatchUnderThePerspectiveViewDrawsTheVeryPixelsOfTheCalls)
{
    struct {
        float line_pixels, x_offset, y_offset;
    } cases[] = {{9.37f, 0.0f, 0.0f}, {10.67f, 0.31f, 0.77f}, {16.0f, 0.5f, 0.5f}, {23.1f, 0.13f, 0.41f}};
    const char *cells[] = {"No.", "Rd 12", "- (3-)", "999", "\033[32m17\033[0m (2)", "Total", "40"};
    std::string long_cell(300, 'x');
    auto draw_table = [&](float line_pixels, float dx, float dy, bool batched) {
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glFrustum(-0.5, 0.5, -0.5 * height / width, 0.5 * height / width, 0.5, 100);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        // At depth 1 the view is 2 units wide: a line is line_pixels high.
        float unit = 2.0f / width * line_pixels;
        glTranslatef(-1 + dx * 2.0f / width, (float)height / width - dy * 2.0f / width, -1);
        glScalef(unit, unit, 1);
        glScalef(2.0f / 3, 2.0f / 3, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        for (int row = 0; row < 8; row++) {
            glTranslatef(0, -1, 0);
            glDisable(GL_TEXTURE_2D);
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            glColor4f(1, 1, 1, row % 2 ? 0.25f : 0.5f);
            glBegin(GL_QUADS);
            glVertex2f(0, 0), glVertex2f(60, 0), glVertex2f(60, 1), glVertex2f(0, 1);
            glEnd();
            if (batched)
                text_batch_begin();
            for (int c = 0; c < 10; c++)
                draw_text_centred(1, 1, 0.5f + 0.05f * c, 1, 6.0f * c, 6.0f * c + 6, cells[(row + c) % 7]);
            if (row == 5)
                draw_text_shadowed(1, 1, 1, 1, long_cell.c_str());
            if (batched)
                text_batch_end();
        }
        return screen();
    };
    for (const auto &c : cases) {
        std::vector<uint8_t> one_by_one = draw_table(c.line_pixels, c.x_offset, c.y_offset, false);
        std::vector<uint8_t> batched = draw_table(c.line_pixels, c.x_offset, c.y_offset, true);
        // The boxes' own values are 128 and 64 at most: brighter ones are letters.
        size_t lit = std::count_if(one_by_one.begin(), one_by_one.end(), [](uint8_t v) { return v > 140; });
        EXPECT_GT(lit, 300u) << c.line_pixels << ": the letters are there";
        size_t differing = 0;
        for (size_t i = 0; i < batched.size(); i++)
            differing += batched[i] != one_by_one[i];
        EXPECT_EQ(0u, differing) << c.line_pixels << " px lines at +" << c.x_offset << ", +" << c.y_offset;
    }
}
