#include "assets/mip_chain.h"

#include <gtest/gtest.h>
#include <vector>

typedef std::vector<uint8_t> bytes;

TEST(MipChain, SizesAndRefusedSides)
{
    struct {
        int width, height, depth;
        size_t size;
    } cases[] = {
        {1, 1, 3, 3},  {1, 1, 4, 4}, {2, 1, 4, 12}, {4, 2, 3, 33}, {256, 256, 4, 349524}, {128, 128, 4, 87380},
        {0, 4, 3, 0},  {4, 0, 3, 0}, {-2, 4, 3, 0}, {16385, 1, 3, 0}, {1, 16385, 4, 0}, {16384, 1, 1, 32767},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.size, mip_chain_size(c.width, c.height, c.depth)) << c.width << "x" << c.height << "x" << c.depth;
    EXPECT_EQ(1, mip_level_count(1, 1));
    EXPECT_EQ(9, mip_level_count(256, 3));
}

TEST(MipChain, AlphaWeightedAndMaxAlphaReduction)
{
    // One opaque red texel among three fully transparent ones.
    bytes chain = {255, 0, 0, 255, 9, 9, 9, 0, 9, 9, 9, 0, 9, 9, 9, 0, 1, 1, 1, 1};
    mip_reduce_level(chain.data(), 2, 2, 4, 0);
    EXPECT_EQ(bytes({255, 0, 0, 63}), bytes(chain.begin() + 16, chain.end()));
    mip_reduce_level(chain.data(), 2, 2, 4, mip_option_max_alpha);
    EXPECT_EQ(bytes({255, 0, 0, 255}), bytes(chain.begin() + 16, chain.end()));

    // All transparent and all opaque blocks use the plain average.
    bytes clear = {10, 20, 30, 0, 20, 20, 30, 0, 30, 20, 30, 0, 41, 20, 30, 0, 0, 0, 0, 0};
    mip_reduce_level(clear.data(), 2, 2, 4, 0);
    EXPECT_EQ(bytes({25, 20, 30, 0}), bytes(clear.begin() + 16, clear.end()));
    bytes opaque = {10, 0, 0, 255, 20, 0, 0, 255, 30, 0, 0, 255, 41, 0, 0, 255, 0, 0, 0, 0};
    mip_reduce_level(opaque.data(), 2, 2, 4, 0);
    EXPECT_EQ(bytes({25, 0, 0, 255}), bytes(opaque.begin() + 16, opaque.end()));
}

TEST(MipChain, LinesAndOddSides)
{
    // A 3 x 1 RGB line: the pair (0, 1) is averaged and the odd texel is not used.
    bytes line = {10, 20, 30, 20, 40, 61, 255, 255, 255, 0, 0, 0};
    mip_reduce_level(line.data(), 3, 1, 3, 0);
    EXPECT_EQ(bytes({15, 30, 45}), bytes(line.begin() + 9, line.end()));

    // A 1 x 2 RGBA column is a line too, weighted by alpha.
    bytes column = {200, 0, 0, 100, 0, 200, 0, 50, 0, 0, 0, 0};
    mip_reduce_level(column.data(), 1, 2, 4, 0);
    EXPECT_EQ(bytes({133, 66, 0, 75}), bytes(column.begin() + 8, column.end()));

    // A 3 x 3 RGB image: only the top-left 2 x 2 block is used.
    bytes odd(3 * 3 * 3 + 3, 0);
    for (int i = 0; i < 27; i++)
        odd[i] = 250;
    for (int texel : {0, 1, 3, 4})
        for (int c = 0; c < 3; c++)
            odd[texel * 3 + c] = 4;
    mip_build_rgb(odd.data(), 3, 3);
    EXPECT_EQ(bytes({4, 4, 4}), bytes(odd.begin() + 27, odd.end()));

    // A 1 x 1 chain is its own single texel: building touches nothing behind it.
    bytes single = {7, 8, 9, 10, 0xee};
    mip_build_rgba(single.data(), 1, 1);
    EXPECT_EQ(bytes({7, 8, 9, 10, 0xee}), single);
}

TEST(PredictiveImage, Z7TwoByOneDecodesAndReduces)
{
    const uint8_t data[] = {10, 20, 30, 40, 5, 5, 5, 5};
    bytes chain(mip_chain_size(2, 1, 4));
    predictive_image_decode(data, sizeof data, 4, 2, 1, chain.data(), 4);
    mip_build_rgba(chain.data(), 2, 1);
    EXPECT_EQ(bytes({10, 20, 30, 40, 15, 25, 35, 45, 12, 22, 32, 42}), chain);
}

TEST(PredictiveImage, GradientPredictionIsClampedBeforeTheResidual)
{
    // Red: left 200, above 100, above-left 20, so 280 is clamped to 255; residual 10
    // wraps to 9. Green: left 10, above 5, above-left 50, so -35 is clamped to 0.
    const uint8_t data[] = {
        20, 50, 0,          // (0,0)
        180, (uint8_t)(5 - 50), 0,  // (1,0): red 200, green 5
        80, (uint8_t)(10 - 50), 0,  // (0,1): red 100, green 10
        10, 7, 0,           // (1,1)
    };
    bytes out(2 * 2 * 3);
    predictive_image_decode(data, sizeof data, 3, 2, 2, out.data(), 3);
    EXPECT_EQ(bytes({20, 50, 0, 200, 5, 0, 100, 10, 0, 9, 7, 0}), out);
}

TEST(PredictiveImage, DepthConversionAndShortData)
{
    // Z7 read as RGB: alpha is decoded (it predicts nothing visible) and dropped.
    const uint8_t z7[] = {1, 2, 3, 4, 1, 1, 1, 1};
    bytes rgb(2 * 3);
    predictive_image_decode(z7, sizeof z7, 4, 2, 1, rgb.data(), 3);
    EXPECT_EQ(bytes({1, 2, 3, 2, 3, 4}), rgb);

    // Z6 read as RGBA: the missing alpha stays at its prediction, 0.
    const uint8_t z6[] = {1, 2, 3, 1, 1, 1};
    bytes rgba(2 * 4);
    predictive_image_decode(z6, sizeof z6, 3, 2, 1, rgba.data(), 4);
    EXPECT_EQ(bytes({1, 2, 3, 0, 2, 3, 4, 0}), rgba);

    // Data that ends early reads as 255 residuals.
    const uint8_t short_data[] = {10};
    bytes grey(2 * 3);
    predictive_image_decode(short_data, sizeof short_data, 3, 2, 1, grey.data(), 3);
    EXPECT_EQ(bytes({10, 255, 255, 9, 254, 254}), grey);
}
