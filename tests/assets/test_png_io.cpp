/*
 * Checks the PNG readers and writers against files on disk. Most inputs are written by
 * write_fixture through libpng itself, some are then damaged or given a side file, and
 * read_texture turns a reader's result into vectors that can be compared. The side files (.info,
 * .gz, .scram) lie next to the image under its full name. Failures are judged by the return value
 * and often by the console text, so the console is cleared before a call that should report. One
 * case forks, so that its memory limit binds the child and not the test process.
 */
#include "assets/image_formats.h"
#include "assets/mip_chain.h"
#include "assets/png_io.h"
#include "core/alloc.h"
#include "core/console.h"
#include "core/scram.h"
#include "core/vfile.h"
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <string>
#include <vector>

typedef std::vector<uint8_t> bytes;

// A PNG fixture written with libpng itself: packed rows as the format stores them.
struct png_fixture {
    // Untouched, these describe a 1 x 1 image of 8-bit RGB. The rows must still be given, one for
    // each unit of height, with the samples packed as PNG packs them: four 2-bit samples take one
    // byte.
    int width = 1, height = 1, bit_depth = 8, colour_type = PNG_COLOR_TYPE_RGB;
    std::vector<bytes> rows;
    std::vector<png_color> palette;
    // Alpha for the palette entries in order; it may be shorter than the palette, and the entries
    // beyond it are opaque.
    bytes transparency;
    std::string text;
};

static void write_fixture(const std::string &path, const png_fixture &f)
{
    FILE *file = fopen(path.c_str(), "wb");
    ASSERT_TRUE(file);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, NULL, NULL, NULL);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back to this point, where the test is failed.
    if (setjmp(png_jmpbuf(png))) {
        FAIL() << "libpng could not write the fixture";
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, f.width, f.height, f.bit_depth, f.colour_type, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!f.palette.empty())
        png_set_PLTE(png, info, f.palette.data(), (int)f.palette.size());
    if (!f.transparency.empty())
        png_set_tRNS(png, info, f.transparency.data(), (int)f.transparency.size(), NULL);
    png_text text;
    if (!f.text.empty()) {
        memset(&text, 0, sizeof text);
        text.compression = PNG_TEXT_COMPRESSION_zTXt;
        text.key = (png_charp) "Comment";
        text.text = (png_charp)f.text.c_str();
        png_set_text(png, info, &text, 1);
    }
    // libpng keeps pointers to the rows, not copies, so this vector and f.rows have to live until
    // png_write_png returns.
    std::vector<png_bytep> row_pointers;
    for (const bytes &row : f.rows)
        row_pointers.push_back((png_bytep)row.data());
    png_set_rows(png, info, row_pointers.data());
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, NULL);
    png_destroy_write_struct(&png, &info);
    fclose(file);
}

// Holds the reader's whole mip chain, level 0 first, copied so that the buffers can be freed at
// once. The sizes start at -1, which no image has.
struct texture_result {
    int ok = 0;
    bytes pixels;
    int width = -1, height = -1, depth = -1;
    std::string info;
};

static texture_result read_texture(const std::string &path)
{
    texture_result result;
    uint8_t *pixels;
    char *info;
    result.ok = png_read_texture(path.c_str(), &pixels, &result.width, &result.height, &result.depth, &info);
    if (result.ok) {
        result.pixels.assign(pixels, pixels + mip_chain_size(result.width, result.height, result.depth));
        if (info)
            result.info = info;
        tracked_free(pixels);
        tracked_free(info);
    }
    return result;
}

TEST(PngRead, TransformsGiveEightBitRgbOrRgba)
{
    temp_folder folder;
    png_fixture palette;
    palette.width = 2;
    palette.colour_type = PNG_COLOR_TYPE_PALETTE;
    palette.palette = {{255, 0, 0}, {0, 0, 255}};
    palette.transparency = {128};  // entry 0 half transparent, entry 1 opaque
    palette.rows = {{0, 1}};

    png_fixture grey2;
    grey2.width = 4;
    grey2.bit_depth = 2;
    grey2.colour_type = PNG_COLOR_TYPE_GRAY;
    grey2.rows = {{0x1b}};  // samples 0, 1, 2, 3

    png_fixture rgb16;
    rgb16.bit_depth = 16;
    rgb16.rows = {{0x12, 0x34, 0x56, 0x78, 0x9a, 0xbc}};

    png_fixture grey_alpha;
    grey_alpha.colour_type = PNG_COLOR_TYPE_GRAY_ALPHA;
    grey_alpha.rows = {{77, 200}};

    // The depth is 4 where the file has alpha or tRNS and 3 otherwise. 2-bit grey is spread over
    // the full range, 255 / 3 = 85 a step; 16-bit samples come down to 8 bits, 0x1234 giving 0x12.
    struct {
        const char *name;
        const png_fixture &fixture;
        int depth;
        bytes level0;
    } cases[] = {
        {"palette with tRNS", palette, 4, {255, 0, 0, 128, 0, 0, 255, 255}},
        {"2-bit grey", grey2, 3, {0, 0, 0, 85, 85, 85, 170, 170, 170, 255, 255, 255}},
        {"16-bit RGB", rgb16, 3, {0x12, 0x56, 0x9a}},
        {"grey with alpha", grey_alpha, 4, {77, 77, 77, 200}},
    };
    for (const auto &c : cases) {
        std::string path = folder.file(std::string(c.name) + ".png");
        write_fixture(path, c.fixture);
        texture_result texture = read_texture(path);
        ASSERT_EQ(1, texture.ok) << c.name;
        EXPECT_EQ(c.depth, texture.depth) << c.name;
        EXPECT_EQ(c.fixture.width, texture.width) << c.name;
        EXPECT_EQ(c.level0, bytes(texture.pixels.begin(), texture.pixels.begin() + c.level0.size())) << c.name;
    }
}

TEST(PngRead, InfoTextFromChunksAndSideFileSelectsMaxAlpha)
{
    temp_folder folder;
    png_fixture cutout;
    cutout.width = 2;
    cutout.height = 2;
    cutout.colour_type = PNG_COLOR_TYPE_RGBA;
    // One opaque red texel; the other three are transparent black.
    cutout.rows = {{255, 0, 0, 255, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}};
    cutout.text = "[compress]";
    std::string path = folder.file("cutout.png");
    write_fixture(path, cutout);

    texture_result plain = read_texture(path);
    ASSERT_EQ(1, plain.ok);
    EXPECT_EQ("[compress]", plain.info);
    // Level 0 takes 2 x 2 x 4 = 16 bytes, so the 1 x 1 level starts at 16. Its alpha is the mean,
    // 255 / 4 rounded down to 63, while red stays 255: the transparent texels don't darken the
    // colour.
    EXPECT_EQ(bytes({255, 0, 0, 63}), bytes(plain.pixels.begin() + 16, plain.pixels.end()));

    // The side file's text is joined to the text from the chunk with nothing between. With the
    // max-alpha word the small level takes the largest alpha, 255, instead of 63.
    write_bytes(path + ".info", "[mip_max_alpha]\n");
    texture_result max_alpha = read_texture(path);
    ASSERT_EQ(1, max_alpha.ok);
    EXPECT_EQ("[compress][mip_max_alpha]\n", max_alpha.info);
    EXPECT_EQ(bytes({255, 0, 0, 255}), bytes(max_alpha.pixels.begin() + 16, max_alpha.pixels.end()));
}

// An RGB image whose every texel holds its own coordinates: (x, y, 7).
static png_fixture coordinate_image(int width, int height)
{
    png_fixture f;
    f.width = width;
    f.height = height;
    for (int y = 0; y < height; y++) {
        bytes row;
        for (int x = 0; x < width; x++) {
            row.push_back((uint8_t)x);
            row.push_back((uint8_t)y);
            row.push_back(7);
        }
        f.rows.push_back(row);
    }
    return f;
}

TEST(PngRead, CustomMipLevelsAreCutOutOrRefused)
{
    temp_folder folder;
    std::string path = folder.file("custom.png");
    // A custom chain is one image, half as high again as level 0: level 0 on top, level 1 below it
    // at the left, the smaller levels stacked to the right of level 1. 96 rows leave 32 under the
    // 64 x 64 level.
    write_fixture(path, coordinate_image(64, 96));
    write_bytes(path + ".info", "[mip_custom]");
    texture_result custom = read_texture(path);
    ASSERT_EQ(1, custom.ok);
    EXPECT_EQ(64, custom.width);
    EXPECT_EQ(64, custom.height);
    ASSERT_EQ(mip_chain_size(64, 64, 3), custom.pixels.size());
    // Where each level's top-left texel came from in the file.
    struct {
        int side, x, y;
    } levels[] = {{64, 0, 0}, {32, 0, 64}, {16, 32, 64}, {8, 32, 80}, {4, 32, 88}, {2, 32, 92}, {1, 32, 94}};
    size_t offset = 0;
    for (const auto &level : levels) {
        EXPECT_EQ(level.x, custom.pixels[offset]) << level.side;
        EXPECT_EQ(level.y, custom.pixels[offset + 1]) << level.side;
        // The texel one row down and one column right of it.
        if (level.side > 1) {
            // A row of this level is side texels long, so side + 1 steps one down and one right; a
            // cut that kept the file's row length would fail here.
            size_t next = offset + ((size_t)level.side + 1) * 3;
            EXPECT_EQ(level.x + 1, custom.pixels[next]) << level.side;
            EXPECT_EQ(level.y + 1, custom.pixels[next + 1]) << level.side;
        }
        offset += (size_t)level.side * level.side * 3;
    }

    // 64 x 100 fails on the height, as 100 has no whole third for the small levels. 6 has one, but
    // a width of 1 leaves no room beside level 1.
    struct {
        int width, height;
        const char *warning;
    } refused[] = {
        {64, 100, "Warning: Invalid height for custom MIP map in '"},
        {1, 6, "Warning: Custom MIP levels don't fit in '"},  // level 2 would lie right of the image
    };
    for (const auto &c : refused) {
        std::string name = folder.file("refused.png");
        write_fixture(name, coordinate_image(c.width, c.height));
        write_bytes(name + ".info", "[mip_custom]");
        console_clear();
        texture_result plain = read_texture(name);
        // Refusing the layout does not refuse the image: it loads with its full height and an
        // ordinary chain, and a warning is printed.
        ASSERT_EQ(1, plain.ok) << c.width << "x" << c.height;
        EXPECT_EQ(c.height, plain.height);
        EXPECT_EQ(mip_chain_size(c.width, c.height, 3), plain.pixels.size());
        EXPECT_EQ(0u, last_console_line().find(c.warning)) << last_console_line();
    }
}

TEST(PngGrey16, HeightMapsRoundTripAndWiden)
{
    temp_folder folder;
    // 1 and 256 are each other with the bytes swapped, so a wrong byte order can't pass.
    std::vector<uint16_t> samples = {0, 1, 256, 51400, 65535, 4660};
    std::string path = folder.file("terrain.png");
    ASSERT_EQ(1, png_write_grey16(path.c_str(), samples.data(), 3, 2));
    uint16_t *read = NULL;
    int width = 0, height = 0;
    ASSERT_EQ(1, png_read_grey16(path.c_str(), &read, &width, &height));
    EXPECT_EQ(3, width);
    EXPECT_EQ(2, height);
    EXPECT_EQ(samples, std::vector<uint16_t>(read, read + 6));
    tracked_free(read);

    // 8-bit grey widens by repeating the byte; colour converts to grey.
    png_fixture grey8;
    grey8.width = 2;
    grey8.colour_type = PNG_COLOR_TYPE_GRAY;
    grey8.rows = {{200, 3}};
    png_fixture palette;
    palette.width = 2;
    palette.colour_type = PNG_COLOR_TYPE_PALETTE;
    palette.palette = {{10, 10, 10}, {250, 250, 250}};
    // Entry 0 is fully transparent, yet its grey is expected unchanged: the height reader drops
    // alpha and does not blend.
    palette.transparency = {0};
    palette.rows = {{1, 0}};
    png_fixture rgba;
    rgba.colour_type = PNG_COLOR_TYPE_RGBA;
    rgba.rows = {{90, 90, 90, 0}};
    // Repeating the byte multiplies by 257: 200 gives 51400 and 3 gives 771. The palette row {1,
    // 0} names entry 1 first, so 250 x 257 = 64250 comes before 2570.
    struct {
        const char *name;
        const png_fixture &fixture;
        std::vector<uint16_t> expected;
    } cases[] = {
        {"grey8", grey8, {51400, 771}},
        {"palette", palette, {64250, 2570}},
        {"rgba", rgba, {23130}},
    };
    for (const auto &c : cases) {
        std::string name = folder.file(std::string(c.name) + ".png");
        write_fixture(name, c.fixture);
        ASSERT_EQ(1, png_read_grey16(name.c_str(), &read, &width, &height)) << c.name;
        EXPECT_EQ(c.expected, std::vector<uint16_t>(read, read + width * height)) << c.name;
        tracked_free(read);
    }
}

TEST(PngGrey16, ScrambledFileReportsTwo)
{
    temp_folder folder;
    std::vector<uint16_t> samples = {100, 200, 300, 400};
    std::string plain = folder.file("plain.png");
    ASSERT_EQ(1, png_write_grey16(plain.c_str(), samples.data(), 2, 2));
    std::string png = read_bytes(plain);
    unsigned char salt[32] = {1, 2, 3};
    unsigned char *scrambled;
    size_t length;
    ASSERT_EQ(1, scram_encode(png.data(), (uint32_t)png.size(), salt, &scrambled, &length));
    write_bytes(folder.file("hidden.png.scram"), std::string((const char *)scrambled, length));
    tracked_free(scrambled);
    uint16_t *read = NULL;
    int width, height;
    // The reader is asked for hidden.png, while only hidden.png.scram was written. 2 is success
    // too, and tells the caller that the samples came from a scrambled file; a plain one gives 1.
    ASSERT_EQ(2, png_read_grey16(folder.file("hidden.png").c_str(), &read, &width, &height));
    EXPECT_EQ(samples, std::vector<uint16_t>(read, read + 4));
    tracked_free(read);
}

// A gzip-packed PNG whose check fails is refused by both readers; the same file whole reads.
TEST(PngRead, DamagedGzipStreamIsRefused)
{
    temp_folder folder;
    // Noise, so the file is larger than the gzip layer's window and reading starts.
    std::vector<uint16_t> samples(64 * 64);
    // A fixed seed gives the same noise on every run. The upper half of the state is taken because
    // the low bits of such a generator repeat after few steps.
    uint32_t seed = 1;
    for (uint16_t &sample : samples) {
        seed = seed * 1103515245u + 12345u;
        sample = (uint16_t)(seed >> 16);
    }
    std::string plain = folder.file("plain.png");
    ASSERT_EQ(1, png_write_grey16(plain.c_str(), samples.data(), 64, 64));
    std::string png = read_bytes(plain);
    ASSERT_GT(png.size(), 2048u);
    std::string packed = folder.file("packed.png");
    for (int damaged = 0; damaged < 2; damaged++) {
        SCOPED_TRACE(damaged ? "damaged" : "whole");
        // packed.png itself isn't written, so the readers have to fall back on packed.png.gz. The
        // second round overwrites the whole file with the damaged one.
        write_bytes(packed + ".gz", damaged ? gzip_failing_check(png) : gzip_of(png));
        console_clear();
        EXPECT_EQ(!damaged, read_texture(packed).ok);
        uint16_t *read = NULL;
        int width, height;
        EXPECT_EQ(!damaged, png_read_grey16(packed.c_str(), &read, &width, &height));
        tracked_free(read);
        // One message from each of the two readers.
        EXPECT_EQ(damaged ? 2 : 0, console_count("Can't read PNG '" + packed + "': the file is damaged"));
    }
}

// Bytes of address space the process has mapped now.
static size_t mapped_bytes(void)
{
    // The first number in statm is the total mapped size, counted in pages. If it can't be read
    // the result is 0.
    FILE *file = fopen("/proc/self/statm", "r");
    unsigned long pages = 0;
    if (file) {
        if (fscanf(file, "%lu", &pages) != 1)
            pages = 0;
        fclose(file);
    }
    return (size_t)pages * (size_t)sysconf(_SC_PAGESIZE);
}

// An RGB image read as RGBA needs a chain a third larger than the one read: when the
// memory holds the first and not the second, the reader refuses with a message instead
// of ending the program. A child process runs it under a limit of address space.
TEST(PngRead, RgbImageTooLargeToWidenIsRefused)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address checker's shadow memory leaves no room for a limit";
#endif
    temp_folder folder;
    std::string path = folder.file("wide.png");
    const int side = 2048;
    png_fixture f;
    f.width = f.height = side;
    f.colour_type = PNG_COLOR_TYPE_RGB;
    f.rows.assign(side, bytes((size_t)side * 3, 0x55));
    write_fixture(path, f);
    f.rows.clear();
    // Empties the stdio buffers, so that the child doesn't start with a copy of pending output.
    fflush(NULL);
    pid_t child = fork();
    ASSERT_NE(-1, child);
    if (child == 0) {
        size_t rgb = mip_chain_size(side, side, 3);
        struct rlimit limit;
        // The RGB chain is 16,777,215 bytes and 8 MiB more is allowed, about 25 million above what
        // is mapped now. The RGBA chain needs another 22,369,620 while the first is still held, so
        // the first fits and the second doesn't.
        limit.rlim_cur = limit.rlim_max = mapped_bytes() + rgb + 8 * 1024 * 1024;
        setrlimit(RLIMIT_AS, &limit);
        console_clear();
        uint8_t *pixels = NULL;
        int width = 0, height = 0;
        int ok = image_read_rgba(path.c_str(), &pixels, &width, &height);
        int refused = !ok && console_has("Can't read PNG image: not enough memory for 2048x2048");
        // _exit ends the child without destructors or test reporting, so the folder stays for the
        // parent. The code tells what happened: 0 refused with the message, 2 read, 3 refused
        // without it.
        _exit(refused ? 0 : ok ? 2 : 3);
    }
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    // This is false if a signal, such as the one from abort, ended the child.
    ASSERT_TRUE(WIFEXITED(status)) << "the reader ended the program";
    EXPECT_EQ(0, WEXITSTATUS(status)) << "2: it read the image, 3: no message";
    // Without the limit the same file reads.
    uint8_t *pixels = NULL;
    int width = 0, height = 0;
    ASSERT_EQ(1, image_read_rgba(path.c_str(), &pixels, &width, &height));
    EXPECT_EQ(255, pixels[3]);
    tracked_free(pixels);
}

TEST(PngWrite, ScreenshotRowsComeOutTopDown)
{
    temp_folder folder;
    // Memory row 0 is the bottom of the screen, as OpenGL reads it back.
    const uint8_t pixels[] = {1, 1, 1, 2, 2, 2, 9, 9, 9, 8, 8, 8};
    std::string path = folder.file("shot.png");
    ASSERT_EQ(1, png_write_rgb8(path.c_str(), pixels, 2, 2));
    texture_result shot = read_texture(path);
    ASSERT_EQ(1, shot.ok);
    // The row of 9s and 8s, second in memory, must come first in the file.
    EXPECT_EQ(bytes({9, 9, 9, 8, 8, 8, 1, 1, 1, 2, 2, 2}), bytes(shot.pixels.begin(), shot.pixels.begin() + 12));

    // The picture is written to a .part file first, which must not be left behind.
    EXPECT_FALSE(file_exists(path + ".part"));
    EXPECT_EQ(0, png_write_rgb8(folder.file("zero.png").c_str(), pixels, 0, 2));
    EXPECT_FALSE(file_exists(folder.file("zero.png")));

    // A write that can't be made keeps the old file.
    mkdir((path + ".part").c_str(), 0700);
    console_clear();
    // A folder now has the temporary's name, so that file can't be opened. The new picture would
    // be 1 row high; reading 2 back shows that the old one is untouched.
    EXPECT_EQ(0, png_write_rgb8(path.c_str(), pixels + 6, 2, 1));
    EXPECT_EQ(0u, last_console_line().find("Can't write PNG '")) << last_console_line();
    EXPECT_EQ(2, read_texture(path).height);
}

// Game-data names are written under the per-user folder; when the last step fails there,
// the temporary file goes too.
TEST(PngWrite, FailedGameDataWriteLeavesNoTemporary)
{
    temp_folder folder;
    scoped_env xdg("XDG_DATA_HOME", folder.path.c_str());
    file_system_shutdown();
    const uint16_t samples[4] = {1, 2, 3, 4};
    // The writer makes Varnak/maps itself below XDG_DATA_HOME; the blocked case further down
    // relies on that folder being there.
    ASSERT_EQ(1, png_write_grey16("@maps/height.png", samples, 2, 2));
    EXPECT_TRUE(file_exists(folder.file("Varnak/maps/height.png")));
    EXPECT_FALSE(file_exists(folder.file("Varnak/maps/height.png.part")));

    // A non-empty folder in the way: the rename into place fails.
    mkdir(folder.file("Varnak/maps/blocked.png").c_str(), 0700);
    write_bytes(folder.file("Varnak/maps/blocked.png/inside"), "x");
    EXPECT_EQ(0, png_write_grey16("@maps/blocked.png", samples, 2, 2));
    EXPECT_FALSE(file_exists(folder.file("Varnak/maps/blocked.png.part")));
    file_system_shutdown();
}

TEST(PngRead, BrokenAndHostileFilesGiveAMessageAndNoImage)
{
    temp_folder folder;
    std::string good_path = folder.file("good.png");
    write_fixture(good_path, coordinate_image(8, 8));
    std::string good = read_bytes(good_path);

    // IHDR sits at byte 8: length(4) "IHDR" width(4) height(4) ... crc(4).
    auto with_ihdr = [&](uint32_t width, uint32_t height) {
        std::string png = good;
        // PNG numbers are big-endian, so the highest byte goes first. Width is at byte 16, height
        // at 20.
        for (int i = 0; i < 4; i++) {
            png[16 + i] = (char)(width >> (24 - 8 * i));
            png[20 + i] = (char)(height >> (24 - 8 * i));
        }
        // The check covers the 4 bytes of type and the 13 of data, 17 from byte 12. It is made to
        // match again so that the case isn't refused for a wrong check before the new size counts.
        uint32_t crc = (uint32_t)crc32(0, (const Bytef *)png.data() + 12, 17);
        for (int i = 0; i < 4; i++)
            png[29 + i] = (char)(crc >> (24 - 8 * i));
        return png;
    };
    std::string bad_crc = good;
    // Changes the height and leaves the old check, so that the two disagree.
    bad_crc[20] ^= 1;
    // An empty message means that the text isn't checked. Level 0 of the huge image alone would be
    // 16384 x 65536 x 3 = 3,221,225,472 bytes.
    struct {
        const char *name;
        std::string contents;
        const char *message;
    } cases[] = {
        {"truncated", good.substr(0, good.size() / 2), "Can't read PNG '"},
        {"bad header crc", bad_crc, "Can't read PNG '"},
        {"wide", with_ihdr(20000, 1), "Can't read PNG '"},
        {"huge", with_ihdr(16384, 16384 * 4), "Can't read PNG '"},
        {"zero", with_ihdr(0, 8), "Can't read PNG '"},
        {"signature only", good.substr(0, 8), "Can't read PNG '"},
        {"not a png", "P6 1 1 255\nabc", ""},
        {"empty", "", ""},
    };
    for (const auto &c : cases) {
        std::string path = folder.file(std::string(c.name) + ".png");
        write_bytes(path, c.contents);
        console_clear();
        texture_result texture = read_texture(path);
        EXPECT_EQ(0, texture.ok) << c.name;
        uint16_t *samples = NULL;
        int width = -1, height = -1;
        EXPECT_EQ(0, png_read_grey16(path.c_str(), &samples, &width, &height)) << c.name;
        // The grey reader must leave the sizes alone when it fails.
        EXPECT_EQ(-1, width) << c.name;
        if (c.message[0]) {
            EXPECT_EQ(0u, last_console_line().find(c.message)) << c.name << ": " << last_console_line();
        }
    }
    EXPECT_EQ(0, read_texture(folder.file("missing.png")).ok);
}
