// Painting ground tiles on the processor: the packed row routines against their scalar
// form, the shading and alpha rules, decal clipping, and the portable against the packed
// form over a whole tile.
#include "assets/mip_chain.h"
#include "core/alloc.h"
#include "terrain_fixture.h"
#include "world/decal_index.h"
#include "world/ground_compose.h"

#include <gtest/gtest.h>
#include <math.h>
#include <random>
#include <stdlib.h>
#include <vector>

// An RGBA image with its mip chain, every texel from a function of (x, y).
static std::vector<uint8_t> make_chain(int w, int h, const std::function<void(int, int, uint8_t *)> &texel)
{
    // The buffer has room for the whole chain, but the loop fills just the first w * h texels, the
    // full-size level. mip_build_rgba has to run after it, because the smaller levels are derived
    // from those texels.
    std::vector<uint8_t> chain(mip_chain_size(w, h, 4));
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            texel(x, y, &chain[((size_t)y * w + x) * 4]);
    mip_build_rgba(chain.data(), w, h);
    return chain;
}

// Owns a test field together with the image buffers its tiles and decals point into. The field
// holds bare pointers, so the images must live as long as it is composed from.
struct picture_field {
    terrain_field *field;
    std::vector<std::vector<uint8_t>> images;
    picture_field(int tile_size)
    {
        // Bumpy but repeatable heights in steps of 0.05, from 0 to 0.5: at (1, 2) the sum 13
        // leaves 2 modulo 11, giving 0.1.
        field = make_test_field(7, 1.0f, [](int x, int z) { return 0.05f * (float)((x * 7 + z * 3) % 11); });
        field->tile_size = tile_size;
        // A constructor can't use the fatal ASSERT form, which returns from the function. The
        // index has to exist before add_decal enters anything in it.
        EXPECT_EQ(1, decal_index_init(field));
    }
    ~picture_field()
    {
        // The index is released through the field, so it goes first.
        decal_index_free(field);
        free_test_field(field);
    }
    void set_tile_image(int type, std::vector<uint8_t> chain, int w, int h)
    {
        // Growing the outer vector moves the inner ones without moving their heap storage, so
        // data() pointers handed out for earlier images stay valid.
        images.push_back(std::move(chain));
        field->tile_images[type] = images.back().data();
        field->tile_image_width[type] = w;
        field->tile_image_height[type] = h;
    }
    void fill_shading(const std::function<uint8_t(int, int, int)> &value)
    {
        int n = field->n;
        for (int z = 0; z < n; z++)
            for (int x = 0; x < n; x++)
                for (int c = 0; c < 3; c++)
                    field->shading[((size_t)z * n + x) * 3 + c] = value(x, z, c);
        // One dirty bit per sample, rounded up to whole bytes: 9 samples would take 2 bytes.
        // Clearing them marks the hand-written shading as current.
        memset(field->shading_dirty, 0, ((size_t)n * n + 7) / 8);
    }
    void add_decal(float x, float z, float size, float aspect, float heading, std::vector<uint8_t> chain, int w, int h)
    {
        images.push_back(std::move(chain));
        decal d = {};
        d.image = images.back().data();
        d.image_width = w;
        d.image_height = h;
        d.x = x, d.z = z, d.size = size, d.aspect = aspect, d.heading = heading;
        // Sine and cosine are stored beside the heading and must agree with it.
        d.sin_heading = sinf(heading), d.cos_heading = cosf(heading);
        // Appending comes first because the cells are given the new decal's index, count - 1. A
        // failed append returns here, before a wrong index can be entered.
        ASSERT_EQ(1, growable_array_append(&field->decals, &d));
        decal_cells_add(field, field->decals.count - 1);
    }
    std::vector<uint8_t> compose(int simd, int x0, int z0, int size)
    {
        // The switch is global, so it is set for this one call and put back to 0 afterwards. The
        // pixels are returned as a copy, which lets callers hold one result against a later one
        // from the same field.
        simd_available = simd;
        EXPECT_EQ(1, compose_tile_picture(field, x0, z0, size));
        simd_available = 0;
        int S = field->tile_size;
        return std::vector<uint8_t>(field->scratch_image, field->scratch_image + (size_t)S * S * 3);
    }
};

static void uniform(uint8_t r, uint8_t g, uint8_t b, uint8_t a, uint8_t *t)
{
    t[0] = r, t[1] = g, t[2] = b, t[3] = a;
}

TEST(GroundCompose, PackedRowsMatchTheirScalarFormBitForBit)
{
    if (!compose_has_vector_rows())
        GTEST_SKIP() << "no vector form compiled in";
    // A fixed seed makes a failing trial repeatable.
    std::mt19937 random(12345);
    auto any = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    struct {
        int w, h;
    } sizes[] = {{1, 1}, {2, 2}, {37, 19}, {64, 64}, {3, 200}};
    for (auto size : sizes) {
        std::vector<uint8_t> image((size_t)size.w * size.h * 4);
        for (auto &b : image)
            b = (uint8_t)any(0, 255);
        // Starts on an alpha byte and steps four texels at a time, alternating the extremes: texel
        // 0 is clear, texel 4 solid, texel 8 clear.
        for (size_t k = 3; k < image.size(); k += 16)  // some fully clear and fully solid texels
            image[k] = k % 32 == 3 ? 0 : 255;
        std::vector<uint8_t> shading((size_t)size.w * size.h * 3);
        for (auto &b : shading)
            b = (uint8_t)any(0, 255);
        for (int trial = 0; trial < 200; trial++) {
            // The row starts with random pixels since blending mixes with what is there. All 64
            // pixels are compared, so a write past count shows up too.
            std::vector<uint8_t> row(3 * 64);
            for (auto &b : row)
                b = (uint8_t)any(0, 255);
            int count = any(1, 64);
            // Coordinates are 16.16 fixed point, 65536 to a texel. Starts reach three texels
            // outside the image on either side, and steps run to about 1.37 texels in both
            // directions, so out-of-range lookups are covered.
            int32_t u = any(-3 * 65536, (size.w + 3) * 65536), v = any(-3 * 65536, (size.h + 3) * 65536);
            int32_t du = any(-90000, 90000), dv = any(-90000, 90000);
            std::vector<uint8_t> a = row, b = row;
            simd_available = 1;
            blend_row_nearest(a.data(), count, image.data(), size.w, size.h, u, v, du, dv);
            blend_row_nearest_scalar(b.data(), count, image.data(), size.w, size.h, u, v, du, dv);
            ASSERT_EQ(b, a) << "nearest " << size.w << "x" << size.h << " trial " << trial;
            a = b = row;
            blend_row_bilinear(a.data(), count, image.data(), size.w, size.h, u, v, du, dv);
            blend_row_bilinear_scalar(b.data(), count, image.data(), size.w, size.h, u, v, du, dv);
            ASSERT_EQ(b, a) << "bilinear " << size.w << "x" << size.h << " trial " << trial;
            if (size.w >= 2 && size.h >= 2) {
                a = b = row;
                // Taking 1 off and clamping at 0 keeps sv below the last row, so the row beneath
                // it exists: with h = 2, sv stays within 0..65535.
                int32_t su = any(0, (size.w - 1) << 16), sv = any(0, (size.h - 1) << 16) - 1;
                int32_t sdu = any(0, 65536 / 4);
                // Limits the run so that its last sample stays left of the last column. With w =
                // 2, su = 1000 and sdu = 16384 it is 64536 / 16385 = 3, the last sample lying at
                // 33768. The + 1 also avoids dividing by zero when sdu is 0; a start on the last
                // column gives a count of 0.
                int shade_count = std::min(count, (int)(((int64_t)(size.w - 1) * 65536 - su) / (sdu + 1)));
                shade_row_bilinear(a.data(), shade_count, shading.data(), size.w, su, sv < 0 ? 0 : sv, sdu);
                shade_row_bilinear_scalar(b.data(), shade_count, shading.data(), size.w, su, sv < 0 ? 0 : sv, sdu);
                ASSERT_EQ(b, a) << "shade " << size.w << "x" << size.h << " trial " << trial;
            }
            simd_available = 0;
        }
    }
}

// Shade 128 leaves a colour as it is and others scale it by shade / 128, cut off at 255: with
// shade 255, 100 becomes 199 and 200 would be 398, so 255.
TEST(GroundCompose, ShadingScalesAroundHalfIntensity)
{
    picture_field p(32);
    p.set_tile_image(0, make_chain(16, 16, [](int, int, uint8_t *t) { uniform(100, 40, 200, 255, t); }), 16, 16);
    struct {
        uint8_t shade;
        int expected[3];
        int tolerance;  // packed form against the exact portable result
    } cases[] = {
        {128, {100, 40, 200}, 1},
        {255, {199, 79, 255}, 1},
        {0, {0, 0, 0}, 0},
    };
    for (auto &tc : cases) {
        p.fill_shading([&](int, int, int) { return tc.shade; });
        for (int simd : {0, 1}) {
            std::vector<uint8_t> pic = p.compose(simd, 4, 4, 2);
            for (size_t k = 0; k < pic.size(); k++) {
                int slack = simd ? tc.tolerance : 0;
                ASSERT_NEAR(tc.expected[k % 3], pic[k], slack) << "shade " << (int)tc.shade << " simd " << simd;
            }
        }
    }
    // A tile type without a CPU image stays black whatever the light.
    p.fill_shading([](int, int, int) { return (uint8_t)255; });
    // Type 3 was given no image, and the one-cell square at (0, 0) reads this map entry.
    p.field->tile_map[0] = 3;
    for (int simd : {0, 1}) {
        std::vector<uint8_t> pic = p.compose(simd, 0, 0, 1);
        for (uint8_t b : pic)
            ASSERT_EQ(0, b);
    }
}

TEST(GroundCompose, DecalAlphaAndClipping)
{
    picture_field p(64);
    p.set_tile_image(0, make_chain(8, 8, [](int, int, uint8_t *t) { uniform(10, 20, 30, 255, t); }), 8, 8);
    p.fill_shading([](int, int, int) { return (uint8_t)128; });
    std::vector<uint8_t> plain = p.compose(0, 10, 10, 4);
    // Square (x0, z0) = (10, 10) of 4 cells covers 20..28 ft on each axis.
    p.add_decal(24, 24, 3, 1, 0.3f, make_chain(8, 8, [](int, int, uint8_t *t) { uniform(250, 0, 0, 0, t); }), 8, 8);
    for (int simd : {0, 1})
        EXPECT_EQ(plain, p.compose(simd, 10, 10, 4)) << "alpha 0, simd " << simd;

    // Solid decal far larger than the tile: every pixel is the decal's colour, exactly
    // (without the shading, which the packed form applies a shade high).
    uint8_t *shading = p.field->shading;
    // Without shading the decal colour can be compared exactly. The pointer is kept and put back
    // below, before the next compose and before the field is freed.
    p.field->shading = NULL;
    // The tile's corners lie about 5.7 ft from its centre at (24, 24), so a decal of size 40
    // covers them at any heading.
    p.add_decal(24, 24, 40, 1, 0.7f, make_chain(4, 4, [](int, int, uint8_t *t) { uniform(200, 150, 5, 255, t); }), 4, 4);
    for (int simd : {0, 1}) {
        std::vector<uint8_t> pic = p.compose(simd, 10, 10, 4);
        for (size_t k = 0; k < pic.size(); k += 3)
            ASSERT_TRUE(pic[k] == 200 && pic[k + 1] == 150 && pic[k + 2] == 5) << "pixel " << k / 3 << " simd " << simd;
    }
    p.field->shading = shading;
    // The same tile elsewhere, away from both decals, is untouched.
    std::vector<uint8_t> away = p.compose(0, 60, 60, 4);
    // Cells from 60 start at 120 ft, far beyond the reach of either decal, so red is still the
    // tile's own 10.
    for (size_t k = 0; k < away.size(); k += 3)
        ASSERT_EQ(10, away[k]);
}

TEST(GroundCompose, PortableAndPackedFormsAgreeOverATile)
{
    picture_field p(128);
    p.set_tile_image(0, make_chain(64, 64, [](int x, int y, uint8_t *t) {
                         uniform((uint8_t)(x * 4), (uint8_t)(y * 4), (uint8_t)((x ^ y) * 4), 255, t);
                     }), 64, 64);
    p.set_tile_image(1, make_chain(32, 32, [](int x, int y, uint8_t *t) { uniform(90, (uint8_t)(x * 8), 40, 255, t); }),
                     32, 32);
    // Types alternate in runs of three cells, shifted from row to row: cells 0 to 2 are type 0, 3
    // to 5 type 1, and cell 128 is type 1. The composed square therefore contains borders between
    // the two images.
    for (int k = 0; k < 128 * 128; k++)
        p.field->tile_map[k] = (uint8_t)((k / 3 + k / 128) % 2);
    // Shading runs from 60 to 239, differing by channel, so both darkening and brightening occur.
    p.fill_shading([](int x, int z, int c) { return (uint8_t)(60 + (x * 5 + z * 3 + c * 40) % 180); });
    p.add_decal(30, 34, 6, 1.5f, 0.4f,
                make_chain(16, 16, [](int x, int y, uint8_t *t) { uniform(255, (uint8_t)(x * 16), 0, (uint8_t)(y * 16), t); }),
                16, 16);
    // Overlaps the first decal, with alpha rising by column through 0, 60, 120 and 180, so partial
    // blends stack on one another.
    p.add_decal(40, 20, 50, 0.5f, 2.0f,
                make_chain(4, 4, [](int x, int, uint8_t *t) { uniform(0, 0, 255, (uint8_t)(60 * x), t); }), 4, 4);
    // The packed form widens bytes by 257 where the portable one divides by 255 or
    // shifts by 8, so it runs up to about 1.2 % high, and its 16-bit filter
    // fractions round differently by up to three units before the shading scales them;
    // anything more is a fault.
    std::vector<uint8_t> portable = p.compose(0, 8, 8, 16);
    std::vector<uint8_t> packed = p.compose(1, 8, 8, 16);
    for (size_t k = 0; k < portable.size(); k++) {
        int d = (int)packed[k] - (int)portable[k];
        // The allowance grows with brightness: 4 for a portable value of 40, 8 for 200.
        ASSERT_TRUE(abs(d) <= 3 + portable[k] / 40) << "byte " << k << ": " << (int)portable[k] << " against "
                                                          << (int)packed[k];
    }
    // Guards against the two forms agreeing merely because no decal was drawn.
    EXPECT_GT(p.field->decals_drawn, 0);
}
