// The row-at-a-time normals and shading, and the run bookkeeping of written heights,
// against the one-vertex forms they stand in for: equal bit for bit, on grounds that
// reach the edge cases of the arithmetic (flat, steep, tiny, huge, not numbers).
#include "terrain_fixture.h"
#include "core/alloc.h"
#include "world/lighting.h"
#include "world/terrain_row_shading.h"
#include "world/terrain_upkeep.h"

#include <gtest/gtest.h>
#include <math.h>
#include <random>
#include <string.h>
#include <string>
#include <vector>

namespace {

// A light that reaches both clamps of the shading: part of the ground faces away, and
// the brightest colour channel goes past 255.
void strong_light()
{
    lighting_reset();
    float sun[3] = {0.6f, 0.5f, -0.62f};
    for (int c = 0; c < 3; c++)
        lighting_state.sun_vector[c] = sun[c];
    lighting_state.sun_color[0] = 1.1f, lighting_state.sun_color[1] = 0.8f, lighting_state.sun_color[2] = 2.5f;
    lighting_state.ambient[0] = 0.3f, lighting_state.ambient[1] = 0.05f, lighting_state.ambient[2] = 0.4f;
}

struct ground_case {
    const char *name;
    float cell;
    float (*height)(int x, int z, std::mt19937 &random);
    bool shadows;
};

float uniform(std::mt19937 &random, float low, float high)
{
    return low + (high - low) * (float)(random() % 1000003) / 1000003.0f;
}

const ground_case ground_cases[] = {
    {"rolling", 4.0f, [](int x, int z, std::mt19937 &r) { return 30 * sinf(x * 0.05f) * cosf(z * 0.07f) + uniform(r, 0, 1); }, true},
    {"rough", 0.37f, [](int, int, std::mt19937 &r) { return uniform(r, -1000, 1000); }, false},
    {"flat", 2.0f, [](int, int, std::mt19937 &) { return 12.5f; }, true},
    {"tiny steps", 1.0f, [](int x, int z, std::mt19937 &r) { return (r() % 3) * 1e-7f + (x + z) * 1e-40f; }, false},
    {"cliffs", 8.0f, [](int x, int z, std::mt19937 &r) { return (x / 7 + z / 5) % 2 ? 1e6f : uniform(r, -1e6f, 0); }, true},
    {"overflowing", 1.0f, [](int x, int z, std::mt19937 &r) { return (r() % 4 == 0) ? 3e38f : -3e38f; }, false},
    {"not numbers", 3.0f,
     [](int x, int z, std::mt19937 &r) {
         unsigned k = r() % 40;
         return k == 0 ? NAN : k == 1 ? INFINITY : k == 2 ? -INFINITY : k == 3 ? -0.0f : uniform(r, -5, 5);
     },
     true},
};

terrain_field *make_case_field(const ground_case &g, unsigned seed)
{
    std::mt19937 random(seed);
    terrain_field *field = make_test_field(7, g.cell, [&](int x, int z) { return g.height(x, z, random); });
    if (g.shadows)
        for (int k = 0; k < field->n * field->n; k++)
            field->shadows[k] = (uint8_t)(random() % 256);
    return field;
}

TEST(TerrainRowShading, RunsEqualTheOneVertexFormsBitForBit)
{
    strong_light();
    std::mt19937 random(7);
    for (const ground_case &g : ground_cases) {
        terrain_field *field = make_case_field(g, 11);
        int n = field->n;
        std::vector<float> normals((size_t)3 * n);
        std::vector<uint8_t> rgb((size_t)3 * n);
        int mismatches = 0;
        for (int z = 0; z < n && mismatches < 5; z++) {
            // Whole rows, and runs starting and ending anywhere (edges included).
            int x0 = 0, x1 = n - 1;
            if (z % 3 == 1)
                x0 = (int)(random() % n), x1 = x0 + (int)(random() % (n - x0));
            else if (z % 3 == 2)
                x0 = 1 + (int)(random() % 6), x1 = n - 1 - (int)(random() % 6);
            terrain_row_shading(field, z, x0, x1, (float(*)[3])normals.data(), rgb.data());
            for (int x = x0; x <= x1 && mismatches < 5; x++) {
                float normal[3];
                uint8_t shade[3], whole[3];
                terrain_vertex_normal(field, x, z, normal);
                terrain_shade_from_normal(field, x, z, normal, shade);
                terrain_shade_vertex(field, x, z, whole);
                bool same = memcmp(normal, &normals[3 * (x - x0)], sizeof normal) == 0 &&
                            memcmp(shade, &rgb[3 * (x - x0)], 3) == 0 && memcmp(shade, whole, 3) == 0;
                if (!same) {
                    mismatches++;
                    ADD_FAILURE() << g.name << ": vertex " << x << "," << z << " of run " << x0 << ".." << x1;
                }
            }
        }
        free_test_field(field);
    }
    lighting_reset();
}

// A refresh after edits recomputes exactly the entries whose bits were set, from the
// ground as it now is, leaves every other entry as it was and clears the bits it served;
// without the normal-light buffer its bits are left alone.
TEST(TerrainRowShading, RefreshAfterRandomEditsServesExactlyTheDirtyVertices)
{
    strong_light();
    struct refresh_case {
        unsigned seed;
        bool normal_light;
        int density;  // per 100 of the vertices flagged by hand
    } cases[] = {{1, false, 3}, {2, true, 3}, {3, false, 90}, {4, true, 60}, {5, true, 0}};
    for (const refresh_case &c : cases) {
        terrain_field *field = make_case_field(ground_cases[c.seed % 2], c.seed);
        int n = field->n;
        size_t count = (size_t)n * n, bit_bytes = (count + 7) / 8;
        std::mt19937 random(c.seed);
        field->normal_dirty = (uint8_t *)tracked_calloc(bit_bytes, 1);
        if (c.normal_light)
            field->normal_light = (uint8_t *)tracked_calloc(3 * count, 1);
        // Stale entries everywhere, so that a wrongly served or skipped one shows.
        for (size_t k = 0; k < 3 * count; k++) {
            field->shading[k] = (uint8_t)random();
            if (c.normal_light)
                field->normal_light[k] = (uint8_t)random();
        }
        for (int edit = 0; edit < 300; edit++) {
            int x = (int)(random() % n), z = (int)(random() % n);
            if (edit % 3 == 0)
                x = edit % 2 ? 0 : n - 1;
            terrain_set_height(field, x, z, uniform(random, -50, 50));
        }
        terrain_add_bump(field, 100, 60, 12, 3);
        for (size_t k = 0; k < count; k++) {
            if ((int)(random() % 100) < c.density)
                terrain_bit_set(field->shading_dirty, (int)k);
            if ((int)(random() % 100) < c.density)
                terrain_bit_set(field->normal_dirty, (int)k);
        }
        std::vector<uint8_t> shading(field->shading, field->shading + 3 * count);
        std::vector<uint8_t> light(c.normal_light ? 3 * count : 0);
        std::vector<uint8_t> light_bits(field->normal_dirty, field->normal_dirty + bit_bytes);
        for (int z = 0; z < n; z++)
            for (int x = 0; x < n; x++) {
                int k = z * n + x;
                if (terrain_bit_get(field->shading_dirty, k))
                    terrain_shade_vertex(field, x, z, &shading[3 * (size_t)k]);
                if (!c.normal_light)
                    continue;
                if (terrain_bit_get(field->normal_dirty, k))
                    terrain_normal_light_vertex(field, x, z, &light[3 * (size_t)k]);
                else
                    memcpy(&light[3 * (size_t)k], field->normal_light + 3 * (size_t)k, 3);
            }
        terrain_refresh_shading(field);
        EXPECT_TRUE(memcmp(shading.data(), field->shading, 3 * count) == 0) << c.seed;
        EXPECT_EQ(0, count_bits(field->shading_dirty, (int)count)) << c.seed;
        if (c.normal_light) {
            EXPECT_TRUE(memcmp(light.data(), field->normal_light, 3 * count) == 0) << c.seed;
            EXPECT_EQ(0, count_bits(field->normal_dirty, (int)count)) << c.seed;
        } else {
            EXPECT_TRUE(memcmp(light_bits.data(), field->normal_dirty, bit_bytes) == 0) << c.seed;
        }
        free_test_field(field);
    }
    lighting_reset();
}

// Writing a run in place and reporting it, or setting each height of the run in turn,
// leaves the 3 x 3 blocks around the run flagged in both kinds of dirty bits and
// nothing else, the bounds raised in the order the heights come (signed zeros and NaN
// included) and the ground flagged modified.
TEST(TerrainRowShading, ReportedRunsKeepTheBookkeepingOfSingleHeights)
{
    struct run_case {
        int z, x0, x1;
    } cases[] = {{0, 0, 0}, {0, 0, 256}, {256, 251, 256}, {100, 3, 9}, {5, 7, 8}, {40, 0, 200}, {255, 16, 23}};
    const float values[] = {-0.0f, 0.0f, 2.5f, NAN, -7.0f, 1e30f, -0.0f, 3.0f};
    for (const run_case &c : cases) {
        for (int reported = 0; reported < 2; reported++) {
            terrain_field *field = make_test_field(7, 1.0f, nullptr);
            int n = field->n;
            size_t count = (size_t)n * n;
            field->normal_dirty = (uint8_t *)tracked_calloc((count + 7) / 8, 1);
            field->max_height = -1, field->min_height = 1;
            float max_height = -1, min_height = 1;
            for (int x = c.x0; x <= c.x1; x++) {
                float value = values[(x - c.x0) % 8];
                if (value > max_height)
                    max_height = value;
                if (value < min_height)
                    min_height = value;
                if (reported)
                    field->heights[c.z * n + x] = value;
                else
                    terrain_set_height(field, x, c.z, value);
            }
            if (reported)
                terrain_heights_written(field, c.z, c.x0, c.x1);
            std::string where = std::to_string(c.z) + ":" + std::to_string(c.x0) + (reported ? " run" : " singly");
            for (int z = 0; z < n; z++)
                for (int x = 0; x < n; x++) {
                    int k = z * n + x;
                    int near = z >= c.z - 1 && z <= c.z + 1 && x >= c.x0 - 1 && x <= c.x1 + 1;
                    int on_run = z == c.z && x >= c.x0 && x <= c.x1;
                    float height = on_run ? values[(x - c.x0) % 8] : 0.0f;
                    ASSERT_EQ(near, terrain_bit_get(field->shading_dirty, k)) << where << " at " << x << "," << z;
                    ASSERT_EQ(near, terrain_bit_get(field->normal_dirty, k)) << where << " at " << x << "," << z;
                    ASSERT_EQ(0, memcmp(&height, &field->heights[k], sizeof height)) << where;
                }
            EXPECT_EQ(0, memcmp(&max_height, &field->max_height, sizeof(float))) << where;
            EXPECT_EQ(0, memcmp(&min_height, &field->min_height, sizeof(float))) << where;
            EXPECT_EQ(7, field->modified_flags) << where;
            free_test_field(field);
        }
    }
}

// The bump kernels write their window a row at a time: every window vertex on the grid
// is written (those of weight 0 too) and the ground one vertex around the window is
// flagged, windows hanging off the grid included; the bounds cover the new heights.
TEST(TerrainRowShading, BumpsFlagTheGroundAroundTheirWindow)
{
    struct bump_case {
        float x, z, radius, amount;
        bool spread;
        int x0, x1, z0, z1;  // the flagged vertices: the window widened by one, on the grid
    } cases[] = {
        {100, 100, 9, 2, false, 45, 56, 45, 56},  // window 46..55: r = 4.5 cells, span 10
        {1, 300, 12, -3, false, 0, 7, 144, 157},  // x from -5, off the grid
        {510, 510, 7, 1, true, 251, 256, 251, 256},
        {-6, 40, 10, 5, true, 0, 3, 15, 26},
    };
    for (const bump_case &c : cases) {
        terrain_field *field = make_test_field(7, 2.0f, nullptr);
        int n = field->n;
        if (c.spread)
            terrain_spread_volume(field, c.x, c.z, c.radius, c.amount);
        else
            terrain_add_bump(field, c.x, c.z, c.radius, c.amount);
        float low = 0, high = 0;
        for (int z = 0; z < n; z++)
            for (int x = 0; x < n; x++) {
                float h = field->heights[z * n + x];
                low = h < low ? h : low, high = h > high ? h : high;
                int near = x >= c.x0 && x <= c.x1 && z >= c.z0 && z <= c.z1;
                ASSERT_EQ(near, terrain_bit_get(field->shading_dirty, z * n + x)) << c.x << " at " << x << "," << z;
            }
        EXPECT_NE(low, high) << c.x;
        EXPECT_EQ(low, field->min_height) << c.x;
        EXPECT_EQ(high, field->max_height) << c.x;
        EXPECT_EQ(7, field->modified_flags);
        free_test_field(field);
    }
}

}  // namespace
