#include "assets/mip_chain.h"
#include "assets/texture_reduce.h"
#include "core/alloc.h"

#include <gtest/gtest.h>
#include <random>
#include <string.h>
#include <vector>

// A chain whose level 0 is noise (nothing reduces losslessly) or one colour.
static uint8_t *make_chain(int width, int height, int depth, bool noise)
{
    uint8_t *chain = (uint8_t *)xmalloc(mip_chain_size(width, height, depth));
    std::mt19937 generator(7);
    for (size_t i = 0; i < (size_t)width * height * depth; i++)
        chain[i] = noise ? (uint8_t)generator() : 90;
    mip_build(chain, width, height, depth, 0);
    return chain;
}

TEST(TextureReduce, SideRules)
{
    struct {
        int side, reduced, floor;
    } cases[] = {{1, 1, 1}, {2, 1, 2}, {3, 2, 2}, {6, 4, 4}, {48, 32, 32}, {64, 32, 64}, {100, 64, 64}, {1000, 512, 512}};
    for (const auto &c : cases) {
        EXPECT_EQ(c.reduced, texture_reduced_side(c.side)) << c.side;
        EXPECT_EQ(c.floor, power_of_two_floor(c.side)) << c.side;
    }
}

TEST(TextureReduce, DetailAndLosslessDrops)
{
    struct {
        int width, height, detail;
        bool noise;
        int out_width, out_height, lossless;
    } cases[] = {
        {256, 256, 1, true, 128, 128, 0},  // one level dropped for detail
        {256, 256, 2, true, 128, 128, 0},  // a side of 128 stops the detail drops
        {64, 64, 4, true, 64, 64, 0},      // small textures ignore the detail
        {256, 256, 0, false, 16, 16, 4},   // one colour reduces to 16 x 16
        {16, 16, 0, false, 16, 16, 0},     // and 16 x 16 is never reduced
        {256, 1, 0, false, 16, 1, 4},      // a line stops once its long side is 16
        {512, 256, 3, false, 16, 8, 4},    // detail first (to 256 x 128), then lossless
    };
    for (const auto &c : cases) {
        uint8_t *chain = make_chain(c.width, c.height, 4, c.noise);
        int w = c.width, h = c.height, lossless = -1;
        const uint8_t *start = texture_reduce_levels(chain, &w, &h, 4, c.detail, &lossless);
        EXPECT_EQ(c.out_width, w) << c.width << "x" << c.height << " detail " << c.detail;
        EXPECT_EQ(c.out_height, h) << c.width << "x" << c.height << " detail " << c.detail;
        EXPECT_EQ(c.lossless, lossless) << c.width << "x" << c.height;
        size_t expected_offset = mip_chain_size(c.width, c.height, 4) - mip_chain_size(w, h, 4);
        EXPECT_EQ(expected_offset, (size_t)(start - chain));
        tracked_free(chain);
    }
}

TEST(TextureReduce, LosslessTestToleratesFourAndNoMore)
{
    // A smooth horizontal ramp is predicted by its coarser level; a checkerboard is not.
    int w = 32, h = 32;
    std::vector<uint8_t> ramp(mip_chain_size(w, h, 3));
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            for (int c = 0; c < 3; c++)
                ramp[(y * w + x) * 3 + c] = (uint8_t)(x * 2);
    mip_build_rgb(ramp.data(), w, h);
    EXPECT_EQ(1, mip_level_predictable(ramp.data(), w, h, 3));

    std::vector<uint8_t> checker(mip_chain_size(w, h, 3));
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            memset(&checker[(y * w + x) * 3], ((x + y) & 1) ? 110 : 100, 3);
    mip_build_rgb(checker.data(), w, h);
    EXPECT_EQ(0, mip_level_predictable(checker.data(), w, h, 3));
    // Off by 4 either way still passes.
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            memset(&checker[(y * w + x) * 3], ((x + y) & 1) ? 109 : 101, 3);
    EXPECT_EQ(1, mip_level_predictable(checker.data(), w, h, 3));
}

TEST(TextureReduce, BorderColourFromTheEdgeHistogram)
{
    float colour[4];
    // Red edge, blue inside.
    std::vector<uint8_t> image(8 * 8 * 3);
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++) {
            bool edge = x == 0 || y == 0 || x == 7 || y == 7;
            uint8_t texel[3] = {(uint8_t)(edge ? 255 : 0), 0, (uint8_t)(edge ? 0 : 255)};
            memcpy(&image[(y * 8 + x) * 3], texel, 3);
        }
    texture_border_colour(image.data(), 8, 8, 3, colour);
    EXPECT_FLOAT_EQ(1.0f, colour[0]);
    EXPECT_FLOAT_EQ(0.0f, colour[1]);
    EXPECT_FLOAT_EQ(0.0f, colour[2]);
    EXPECT_FLOAT_EQ(0.0f, colour[3]);

    // A 2 x 1 image: each texel is counted three times; the lower blue index wins the tie.
    uint8_t pair[] = {0, 0, 255, 255, 255, 0};
    texture_border_colour(pair, 2, 1, 3, colour);
    EXPECT_FLOAT_EQ(1.0f, colour[0]);
    EXPECT_FLOAT_EQ(1.0f, colour[1]);
    EXPECT_FLOAT_EQ(0.0f, colour[2]);

    // RGBA textures get a transparent black border.
    uint8_t rgba[] = {255, 255, 255, 255};
    texture_border_colour(rgba, 1, 1, 4, colour);
    EXPECT_FLOAT_EQ(0.0f, colour[0]);
    EXPECT_FLOAT_EQ(0.0f, colour[3]);
}

TEST(TextureReduce, MakePowerOfTwoInMemory)
{
    struct {
        int width, height, depth;
        long long cap;
        int drop;
        int out_width, out_height;
    } cases[] = {
        {1000, 1000, 4, 65536, 0, 256, 256},
        {48, 32, 3, 2147483647LL, 0, 32, 32},
        {256, 256, 4, 2147483647LL, 4, 128, 128},  // drops stop at 16,384 texels
        {512, 512, 3, 2147483647LL, 1, 256, 256},
        {64, 64, 4, 2147483647LL, 0, 64, 64},
    };
    for (const auto &c : cases) {
        uint8_t *chain = make_chain(c.width, c.height, c.depth, true);
        uint8_t *pixels = chain;
        int w = c.width, h = c.height;
        image_make_power_of_two(&pixels, &w, &h, c.depth, c.cap, c.drop);
        EXPECT_EQ(c.out_width, w) << c.width;
        EXPECT_EQ(c.out_height, h) << c.width;
        tracked_free(pixels);
    }

    // A dropped level keeps the coarser levels' bytes.
    uint8_t *chain = make_chain(256, 256, 4, true);
    std::vector<uint8_t> expected(chain + 256 * 256 * 4, chain + mip_chain_size(256, 256, 4));
    uint8_t *pixels = chain;
    int w = 256, h = 256;
    image_make_power_of_two(&pixels, &w, &h, 4, 2147483647LL, 1);
    EXPECT_EQ(expected, std::vector<uint8_t>(pixels, pixels + mip_chain_size(w, h, 4)));
    tracked_free(pixels);
}
