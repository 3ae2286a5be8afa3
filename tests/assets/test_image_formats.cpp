/*
 * Runs small images, written by hand or taken from the generated game data, through the Netpbm and
 * Z6/Z7 readers and compares pixels, sizes and console messages. Hand-written ones mostly go
 * through read_file_image, which saves the text, opens it as a vfile and picks a reader by its
 * first characters; image_read_rgb and image_read_rgba are called directly and choose for
 * themselves. A reader that returns 1 hands over a buffer, which the caller releases with
 * tracked_free. The last test lowers a limit of the whole process and has to put it back.
 */
#include "assets/image_formats.h"
#include "assets/mip_chain.h"
#include "core/alloc.h"
#include "core/console.h"
#include "core/vfile.h"
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <string.h>
#include <string>
#include <vector>

typedef std::vector<uint8_t> bytes;

// Writes the file, opens it, reads the token as load_texture does and hands the rest
// to the reader for the token.
struct image_result {
    int ok;
    bytes pixels;
    // Still -7 when the reader did not write them, a size no image can have.
    int width, height;
};

// The depth is the number of bytes per texel wanted and reaches the predictive reader only. The
// PPM reader is not told, yet the copy length is computed from depth, so PPM contents need the
// default 3.
static image_result read_file_image(const temp_folder &folder, const std::string &contents, int depth = 3)
{
    std::string path = folder.file("image");
    write_bytes(path, contents);
    vfile *file = vfile_open(path.c_str(), "rb");
    EXPECT_TRUE(file != NULL);
    image_result result = {0, {}, -7, -7};
    if (!file)
        return result;
    uint8_t *pixels = NULL;
    int width = -7, height = -7;
    // The PGM reader gets the file from its very start, token included, so this choice looks at
    // the contents and reads nothing from the file. The other readers get it after the token.
    if (contents.compare(0, 2, "P5") == 0 || contents.compare(0, 2, "P2") == 0) {
        result.ok = pgm_read(file, &pixels, &width, &height);
        if (result.ok)
            result.pixels.assign(pixels, pixels + (size_t)width * height);
    } else {
        char token[16] = "";
        // At most 15 characters, which leaves room for the terminator. An empty file leaves the
        // token empty and so goes to ppm_read.
        vfile_scanf(file, "%15s", token);
        if (token[0] == 'Z')
            result.ok = predictive_image_read(token, file, &pixels, &width, &height, depth);
        else
            result.ok = ppm_read(token, file, &pixels, &width, &height);
        if (result.ok)
            result.pixels.assign(pixels, pixels + mip_chain_size(width, height, depth));
    }
    vfile_close(file);
    if (result.ok)
        tracked_free(pixels);
    result.width = width;
    result.height = height;
    return result;
}

TEST(ImageFormats, Z7FileWithCommentsDecodes)
{
    temp_folder folder;
    std::string file = "Z7\n# made by hand\n2\n1\n";
    file += std::string("\x0a\x14\x1e\x28\x05\x05\x05\x05", 8);
    image_result image = read_file_image(folder, file, 4);
    ASSERT_EQ(1, image.ok);
    EXPECT_EQ(2, image.width);
    EXPECT_EQ(1, image.height);
    // The first texel is stored as it is and the second adds 5 to each channel of it. The last
    // four bytes are the 1 x 1 level: alpha is 85 / 2, cut to 42, and red is weighted by alpha,
    // (10 * 40 + 15 * 45) / 85, cut to 12.
    EXPECT_EQ(bytes({10, 20, 30, 40, 15, 25, 35, 45, 12, 22, 32, 42}), image.pixels);
}

TEST(ImageFormats, NetpbmSamplesAndScaling)
{
    temp_folder folder;
    struct {
        const char *name;
        std::string contents;
        // The top level, scaled to 0..255 and cut down: with maximum 15 a 7 gives 7 * 255 / 15 =
        // 119, with maximum 7 a 3 gives 109. A text sample that can't be read counts as -1, stored
        // as 255. A letter is not skipped, so in "7 x 1" the 1 is never reached.
        bytes level0;
    } cases[] = {
        {"P6 max 15", std::string("P6\n# c\n2 1\n15\n") + std::string("\x0f\x07\x00\x0f\x0f\x0f", 6),
         {255, 119, 0, 255, 255, 255}},
        {"P6 short file reads zero", std::string("P6 2 1 255\n") + std::string("\x01\x02\x03\x04", 4),
         {1, 2, 3, 4, 0, 0}},
        {"P3 comments between samples", "P3 2 1 # size\n 255\n1 2 # red green\n3\n4 5 6\n", {1, 2, 3, 4, 5, 6}},
        {"P3 max 7", "P3 1 1 7 7 0 3", {255, 0, 109}},
        {"P3 missing samples read as -1", "P3 2 1 255 9 8", {9, 8, 255, 255, 255, 255}},
        {"P3 a lone sign reads as -1 and the next sample still reads", "P3 2 1 255 - 5 +\n# c\n7 x 1", {255, 5, 255, 7, 255, 255}},
        {"P2 a lone sign", "P2 3 1 255 1 - 2", {1, 255, 2}},
        {"P5", std::string("P5\n2 2\n# max\n255\n") + std::string("\x00\x40\x80\xff", 4), {0, 64, 128, 255}},
        {"P2 max 3", "P2 3 1 3\n0 1 3\n", {0, 85, 255}},
    };
    for (const auto &c : cases) {
        image_result image = read_file_image(folder, c.contents);
        ASSERT_EQ(1, image.ok) << c.name;
        ASSERT_LE(c.level0.size(), image.pixels.size()) << c.name;
        EXPECT_EQ(c.level0, bytes(image.pixels.begin(), image.pixels.begin() + c.level0.size())) << c.name;
    }
}

TEST(ImageFormats, HostileHeadersAreRefused)
{
    temp_folder folder;
    struct {
        // 16384 is the longest side allowed, so 16385 is the first one refused. The files hold few
        // samples or none: the header alone must decide.
        const char *contents;
        const char *message;  // part of the console line, or "" for a quiet refusal
    } cases[] = {
        {"P6 0 4 255\n", "size 0x4 is out of range"},
        {"P6 16385 1 255\n", "size 16385x1 is out of range"},
        {"P6 4 4 0\nxxxxxxxx", "maximum value is 0"},
        {"P3 2 2 0 1 2 3", "maximum value is 0"},
        {"P5 2 2 0\nabcd", "maximum value is 0"},
        {"P2 100000 100000 255", "size 100000x100000 is out of range"},
        {"P6 -3 4 255\n", "PPM image: its size is missing or negative"},
        {"P6 four 4 255\n", "PPM image: its size is missing or negative"},
        {"P6 4", "PPM image: its size is missing or negative"},
        {"P6 4 4 -1\n", "PPM image: its maximum value is missing or negative"},
        {"P5 2 2", "PGM image: its maximum value is missing or negative"},
        {"Z7 0 1\n", "size 0x1 is out of range"},
        {"Z6 70000 70000\n", "size 70000x70000 is out of range"},
        {"Z6 2\n", "Z6 image: its size is missing or negative"},
        {"Z6 -1 2\n", "Z6 image: its size is missing or negative"},
    };
    for (const auto &c : cases) {
        // Otherwise a line left by the case before could satisfy the message check.
        console_clear();
        image_result image = read_file_image(folder, c.contents);
        EXPECT_EQ(0, image.ok) << c.contents;
        EXPECT_EQ(-7, image.width) << "out parameters stay unset: " << c.contents;
        if (c.message[0]) {
            EXPECT_NE(std::string::npos, last_console_line().find(c.message)) << c.contents << ": " << last_console_line();
        }
    }
}

TEST(ImageFormats, ReadRgbDispatchesOnTheToken)
{
    temp_folder folder;
    struct {
        std::string contents;
        int ok;
        // Three bytes for Z7 as well: its fourth byte, the alpha 7, is not part of an RGB result.
        bytes first_texel;
    } cases[] = {
        {"P3 1 1 255 1 2 3", 1, {1, 2, 3}},
        {std::string("Z7 1 1\n") + std::string("\x04\x05\x06\x07", 4), 1, {4, 5, 6}},
        {"P5 1 1 255\nx", 0, {}},
        {"", 0, {}},
    };
    for (const auto &c : cases) {
        std::string path = folder.file("rgb");
        write_bytes(path, c.contents);
        vfile *file = vfile_open(path.c_str(), "rb");
        ASSERT_TRUE(file);
        uint8_t *pixels = NULL;
        int width = 0, height = 0;
        EXPECT_EQ(c.ok, image_read_rgb(file, &pixels, &width, &height)) << c.contents;
        if (c.ok) {
            EXPECT_EQ(c.first_texel, bytes(pixels, pixels + 3));
            tracked_free(pixels);
        }
        vfile_close(file);
    }
}

// The generated game data as the only game-data root, with an empty per-user folder.
struct generated_roots {
    // Declared before xdg, which takes its path. The variables are set before the constructor body
    // drops the file system's state, and the destructor body drops it again while they still
    // stand; the members go afterwards, in reverse order.
    temp_folder user;
    scoped_env xdg{"XDG_DATA_HOME", user.path.c_str()};
    scoped_env home{"VK_HOME", generated_data_dir().c_str()};
    generated_roots() { file_system_shutdown(); }
    ~generated_roots() { file_system_shutdown(); }
};

TEST(ImageFormats, GeneratedSamplesDecode)
{
    generated_roots roots;
    struct {
        const char *name;
        int width, height;
        int x, y;
        bytes texel;
    } cases[] = {
        {"@samples/gradient.z6", 48, 32, 7, 3, {35, 24, 220}},
        {"@samples/cutout.z7", 32, 32, 16, 16, {250, 200, 10}},
        {"@samples/shade.ppm", 16, 16, 5, 2, {140, 140, 140}},
        {"@samples/tiny.ppm", 2, 2, 1, 1, {255, 255, 255}},
    };
    for (const auto &c : cases) {
        vfile *file = vfile_open(c.name, "rb");
        ASSERT_TRUE(file) << c.name;
        uint8_t *pixels;
        int width, height;
        ASSERT_EQ(1, image_read_rgb(file, &pixels, &width, &height)) << c.name;
        vfile_close(file);
        EXPECT_EQ(c.width, width) << c.name;
        EXPECT_EQ(c.height, height) << c.name;
        // Rows are packed without padding: texel (7, 3) of the 48 wide gradient starts at byte (3
        // * 48 + 7) * 3 = 453.
        const uint8_t *t = pixels + ((size_t)c.y * width + c.x) * 3;
        EXPECT_EQ(c.texel, bytes(t, t + 3)) << c.name;
        tracked_free(pixels);
    }

    vfile *file = vfile_open("@samples/shadow.pgm", "rb");
    ASSERT_TRUE(file);
    uint8_t *grey;
    int width, height;
    ASSERT_EQ(1, pgm_read(file, &grey, &width, &height));
    vfile_close(file);
    EXPECT_EQ(16, width);
    EXPECT_EQ(8, height);
    EXPECT_EQ(255, grey[7]);
    EXPECT_EQ(96, grey[8]);
    tracked_free(grey);

    // The RGBA reader takes PNGs first (an RGB one widened) and Z7 after.
    uint8_t *rgba;
    ASSERT_EQ(1, image_read_rgba("@colors/white.png", &rgba, &width, &height));
    EXPECT_EQ(bytes({255, 255, 255, 255}), bytes(rgba, rgba + 4));
    tracked_free(rgba);
    // A fully transparent texel keeps its colour: alpha is 0 here, but red and blue are not
    // cleared.
    ASSERT_EQ(1, image_read_rgba("@samples/cutout.z7", &rgba, &width, &height));
    EXPECT_EQ(bytes({250, 0, 10, 0}), bytes(rgba, rgba + 4));
    tracked_free(rgba);
    EXPECT_EQ(0, image_read_rgba("@samples/shade.ppm", &rgba, &width, &height));
}

TEST(ImageFormats, AnImageTheMemoryCannotHoldIsRefused)
{
    temp_folder folder;
    // Room for a little more than the process has now, far less than 16384 x 16384 x 4.
    struct rlimit old_limit;
    ASSERT_EQ(0, getrlimit(RLIMIT_AS, &old_limit));
    struct rlimit tight = old_limit;
    FILE *status = fopen("/proc/self/statm", "r");
    ASSERT_TRUE(status);
    unsigned long long pages = 0;
    ASSERT_EQ(1, fscanf(status, "%llu", &pages));
    fclose(status);
    // The first number in statm is the virtual size in pages, taken as 4096 bytes each. 512 MiB on
    // top is half of the 1 GiB that the top level alone needs.
    tight.rlim_cur = pages * 4096 + (512ull << 20);
    if (old_limit.rlim_cur != RLIM_INFINITY && old_limit.rlim_cur < tight.rlim_cur)
        GTEST_SKIP() << "the address space is limited already";
    ASSERT_EQ(0, setrlimit(RLIMIT_AS, &tight));
    console_clear();
    image_result image = read_file_image(folder, "Z7 16384 16384\n", 4);
    std::string message = last_console_line();
    // Restored before the checks, because the limit holds for the whole process and would also
    // starve the tests that follow.
    setrlimit(RLIMIT_AS, &old_limit);
    EXPECT_EQ(0, image.ok);
    EXPECT_EQ("Can't read Z7 image: not enough memory for 16384x16384", message);
}
