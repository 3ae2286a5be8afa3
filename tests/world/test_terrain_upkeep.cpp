/*
 * Tests the upkeep a terrain needs after its heights change: the per-node error values, computed
 * in budgeted slices, and the stamps and dirty bits that mark ground textures for redrawing. The
 * error tests build a field from a height function, call the update until it returns 1 and compare
 * the resulting arrays. The texture tests set up the bookkeeping arrays by hand, then invalidate,
 * refresh or add a decal and read the marks back. A height edit is noticed through
 * height_generation, so the tests that raise a vertex change that counter before the next update.
 */
#include "core/alloc.h"
#include "terrain_fixture.h"
#include "world/decal_index.h"
#include "world/terrain_textures.h"
#include "world/terrain_upkeep.h"

#include <gtest/gtest.h>
#include <limits.h>
#include <math.h>
#include <string.h>
#include <vector>

// The result depends on x and z alone, so two fields built from it start identical. The waves give
// broad slopes; the remainder term adds up to 6 * 0.37 = 2.22 of jagged height, so neighbouring
// nodes get different errors.
static float hills(int x, int z)
{
    return 6.0f * sinf(x * 0.071f) * cosf(z * 0.053f) + 0.37f * (float)((x * 31 + z * 17) % 7);
}

static std::vector<float> errors_of(const terrain_field *field)
{
    return std::vector<float>(field->node_errors, field->node_errors + terrain_node_count(field->level));
}

TEST(TerrainErrors, SameErrorsWhateverTheBudget)
{
    terrain_field *reference = make_test_field(7, 2.0f, hills);
    reference->detail = 1.5f;
    // A budget of INT_MAX finishes the pass in one call. The sliced runs below must match it
    // exactly, since the vectors are compared without a tolerance.
    ASSERT_EQ(1, terrain_update_errors(reference, INT_MAX));
    std::vector<float> expected = errors_of(reference);

    // Zero and negative budgets must still make some progress in a call, or the loop below would
    // never end.
    for (int budget : {-5, 0, 1, 9, 37, 1000, 8000}) {
        terrain_field *field = make_test_field(7, 2.0f, hills);
        field->detail = 1.5f;
        int calls = 1;
        while (!terrain_update_errors(field, budget))
            calls++;
        EXPECT_EQ(expected, errors_of(field)) << "budget " << budget;
        if (budget < 100) {
            EXPECT_GT(calls, 100) << "budget " << budget;
        }
        free_test_field(field);
    }

    // Without a height change the arrays stay as they are and the call returns at once.
    float *before = reference->node_errors;
    EXPECT_EQ(1, terrain_update_errors(reference, 0));
    EXPECT_EQ(before, reference->node_errors);
    EXPECT_EQ(expected, errors_of(reference));
    free_test_field(reference);
}

TEST(TerrainErrors, NodeValuesOfFlatAndRaisedGround)
{
    const int level = 7;
    terrain_field *field = make_test_field(level, 1.0f, nullptr);
    field->detail = 2.0f;
    terrain_update_errors(field, INT_MAX);
    // A leaf spans two cells, here 2 units, so its half diagonal is about 1.414. On flat ground
    // the stored value is just that squared, about 2.
    float leaf_half_diagonal = field->field_size * 0.70710678f / (float)(1 << level);
    int side = 1 << level;
    for (int k = 0; k < side * side; k++)
        EXPECT_FLOAT_EQ(leaf_half_diagonal * leaf_half_diagonal, field->node_errors[terrain_node_index(level, 0, 0) + k]);
    // Parents cover their children and the children's neighbours.
    for (int l = 0; l < level; l++)
        for (int z = 0; z < (1 << l); z++)
            for (int x = 0; x < (1 << l); x++)
                for (int c = 0; c < 4; c++)
                    EXPECT_GE(field->node_errors[terrain_node_index(l, x, z)],
                              field->node_errors[terrain_node_index(l + 1, 2 * x + (c & 1), 2 * z + (c >> 1))]);

    // One vertex raised inside a leaf: that leaf's m is h, every ancestor at least
    // (h/detail + its half diagonal)^2.
    const float h = 3.0f;
    // Vertex (5, 5) is the middle of its leaf, so no neighbouring leaf shares it.
    field->heights[5 * field->n + 5] = h;  // leaf (2, 2) spans vertices 4..6
    // Without a new generation the update would return at once and keep the flat values.
    field->height_generation++;
    terrain_update_errors(field, INT_MAX);
    // With h = 3 and detail 2 this is 1.5 + 1.414 = 2.914, so the node should hold about 8.49.
    float leaf = h / field->detail + leaf_half_diagonal;
    EXPECT_FLOAT_EQ(leaf * leaf, field->node_errors[terrain_node_index(level, 2, 2)]);
    for (int l = 0; l < level; l++) {
        // Shifting the leaf coordinate gives its ancestor: 2 becomes 1 at level 6 and 0 at level 5
        // and above.
        int shift = level - l;
        float half = field->field_size * 0.70710678f / (float)(1 << l);
        float least = (h / field->detail + half) * (h / field->detail + half);
        EXPECT_GE(field->node_errors[terrain_node_index(l, 2 >> shift, 2 >> shift)], least * 0.9999f) << l;
    }
    free_test_field(field);
}

TEST(TerrainErrors, PassStartedForAGenerationCompletesForIt)
{
    terrain_field *field = make_test_field(7, 1.0f, hills);
    field->detail = 1.0f;
    EXPECT_EQ(0, terrain_update_errors(field, 100));
    // The state is the generation being worked on, negated while the pass runs and positive once
    // it is complete.
    EXPECT_EQ(-1, field->error_pass.state);
    field->heights[10] += 1.0f;
    field->height_generation = 2;
    while (!terrain_update_errors(field, 5000)) {
    }
    // The heights moved on to generation 2 during the pass, yet it finishes as 1. That mismatch is
    // what makes the next call begin again.
    EXPECT_EQ(1, field->error_pass.state);
    // The next call starts a pass for the new generation.
    EXPECT_EQ(0, terrain_update_errors(field, 100));
    EXPECT_EQ(-2, field->error_pass.state);
    terrain_update_all(field);
    EXPECT_EQ(2, field->error_pass.state);
    EXPECT_EQ(terrain_unknown_cell, field->camera_cell[0]);
    free_test_field(field);
}

TEST(TerrainTextures, LowDetailBlockSizes)
{
    // Counts and sizes are along one side: 513 vertices give two blocks a side, four in all, the
    // second one smaller.
    struct size_case {
        int n, blocks;
        std::vector<int> sizes;
    } cases[] = {{257, 1, {512}}, {513, 2, {512, 256}}, {1025, 3, {512, 512, 512}}, {2049, 6, {512, 512, 512, 512, 512, 256}}};
    for (const size_case &c : cases) {
        EXPECT_EQ(c.blocks, terrain_low_detail_blocks_for(c.n)) << c.n;
        for (int i = 0; i < c.blocks; i++)
            EXPECT_EQ(c.sizes[i], terrain_low_detail_size(c.n, i)) << c.n << " block " << i;
    }
}

// A field of level 8 (513 vertices, 2 x 2 low-detail blocks, 4 x 4 texture blocks)
// with its stamps and dirty bits as the loader and the ring leave them.
static terrain_field *bookkeeping_field(int method)
{
    terrain_field *field = make_test_field(8, 1.0f, nullptr);
    field->texture_method = method;
    field->block_stamps = (int32_t *)tracked_calloc(16, sizeof(int32_t));
    field->low_detail_blocks = 2;
    // One byte is enough for the dirty bits of 2 x 2 blocks. Bit 0 is block (0, 0) and bit 1 is
    // block (1, 0).
    field->low_detail_dirty = (uint8_t *)tracked_calloc(1, 1);
    field->block_generation = 40;
    field->camera_cell[0] = field->camera_cell[1] = 100;
    return field;
}

static void free_bookkeeping_field(terrain_field *field)
{
    // The two arrays are released and nulled first, so free_test_field cannot reach them a second
    // time.
    tracked_free(field->block_stamps);
    tracked_free(field->low_detail_dirty);
    field->block_stamps = NULL;
    field->low_detail_dirty = NULL;
    free_test_field(field);
}

TEST(TerrainTextures, InvalidationByMethod)
{
    terrain_front_end.ground_texture_detail = 0;
    terrain_field *software = bookkeeping_field(1);
    // A texture block covers 128 vertices a side, so x from 120 to 130 crosses from block 0 into
    // block 1 while z stays in the first row. Method 1 stamps these blocks directly and sets no
    // dirty bit.
    terrain_invalidate_blocks(software, 120, 10, 130, 20);
    EXPECT_EQ(0, software->low_detail_dirty[0]);
    std::vector<int> stamps(software->block_stamps, software->block_stamps + 16);
    EXPECT_EQ((std::vector<int>{40, 40, 0, 0, 0, 0}), std::vector<int>(stamps.begin(), stamps.begin() + 6))
        << "blocks 0 and 1 of the first row";
    // A later change keeps the first stamp.
    software->block_generation = 41;
    terrain_invalidate_blocks(software, 0, 0, 511, 511);
    EXPECT_EQ(40, software->block_stamps[0]);
    EXPECT_EQ(41, software->block_stamps[15]);
    int stamped_tiles = 0;
    for (int k = 0; k < terrain_ring_levels; k++)
        for (int j = 0; j < 4; j++)
            for (int i = 0; i < 4; i++)
                stamped_tiles += software->ring_tile_stamps[k][j][i] != 0;
    // 96 is six levels of 4 x 4 tiles, as expected after a change that covers the whole field.
    EXPECT_EQ(96, stamped_tiles);
    free_bookkeeping_field(software);

    for (int method : {2, 3}) {
        terrain_field *hardware = bookkeeping_field(method);
        // With these methods a height change only sets dirty bits; the stamps wait for the
        // refresh. The range straddles vertex 384, so both blocks of the first row are marked: 1 +
        // 2 = 3.
        terrain_invalidate_blocks(hardware, 380, 10, 390, 20);
        EXPECT_EQ(3, hardware->low_detail_dirty[0]) << "blocks (0,0) and (1,0)";
        for (int k = 0; k < 16; k++)
            EXPECT_EQ(0, hardware->block_stamps[k]);
        EXPECT_EQ(0, hardware->ring_tile_stamps[5][0][0]);
        // The refresh takes one dirty block a frame, in cyclic order, and stamps over it.
        terrain_refresh_low_detail(hardware, 1);
        EXPECT_EQ(2, hardware->low_detail_dirty[0]);
        // 384 / 128 = 3, so low-detail block (0, 0) reaches texture blocks 0 to 3 along both axes,
        // which is all 16.
        for (int k = 0; k < 16; k++)
            EXPECT_EQ(40, hardware->block_stamps[k]) << "vertices 0..384 reach texture block 3";
        EXPECT_EQ(40, hardware->ring_tile_stamps[5][0][0]);
        terrain_refresh_low_detail(hardware, 1);
        EXPECT_EQ(0, hardware->low_detail_dirty[0]);

        // A decal change stamps the texture blocks under it whatever the method.
        memset(hardware->block_stamps, 0, 16 * sizeof(int32_t));
        // A stamp that is already set would be kept, so the array is zeroed first and a 50 can
        // only come from the decal.
        hardware->block_generation = 50;
        ASSERT_EQ(1, decal_index_init(hardware));
        decal d = {};
        // x = 300 lies well inside texture block 2, vertices 256 to 384, so block 1 must stay
        // unstamped.
        d.x = 300, d.z = 40, d.size = 10, d.aspect = 1, d.cos_heading = 1;
        growable_array_append(&hardware->decals, &d);
        // The decal is named by its index, so it has to be in the array before this call.
        decal_cells_add(hardware, 0);
        EXPECT_EQ(50, hardware->block_stamps[2]);
        EXPECT_EQ(0, hardware->block_stamps[1]);
        EXPECT_EQ(0, hardware->low_detail_dirty[0]);
        decal_index_free(hardware);
        free_bookkeeping_field(hardware);
    }
}

TEST(TerrainTextures, LowDetailMarginRepeatsTheEdge)
{
    terrain_field *field = make_test_field(7, 1.0f, nullptr);
    int n = field->n;
    for (int k = 0; k < n * n; k++) {
        // Each vertex stores its own column and row as colour, so a pixel tells which vertex it
        // came from. Column 256 wraps to 0, but the pixels checked lie far from it.
        field->shading[3 * k] = (uint8_t)(k % n);
        field->shading[3 * k + 1] = (uint8_t)(k / n);
        field->shading[3 * k + 2] = 7;
    }
    std::vector<uint8_t> image(3 * 8 * 4);
    // The image starts at (-3, -1), so pixel column i shows x = i - 3 and row j shows z = j - 1.
    // Column 7 gives 4 and row 3 gives 2. Rows are 3 * 8 bytes apart without padding.
    terrain_render_low_detail(field, image.data(), -3, -1, 8, 4);
    EXPECT_EQ(0, image[0]);             // margin left of x = 0: first column
    EXPECT_EQ(0, image[3 * 3]);         // x = 0
    EXPECT_EQ(4, image[3 * 7]);         // x = 4
    EXPECT_EQ(0, image[3 * 8 + 1]);     // second row is z = 0
    EXPECT_EQ(2, image[3 * (8 * 3) + 1]);
    free_test_field(field);
}
