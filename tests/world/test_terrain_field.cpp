/*
 * Checks the height field against shapes whose answers can be worked out by hand: single peaks,
 * sloping planes and flat ground. The tests build their own fields, query or edit them through the
 * terrain functions, then look at the returned values or read the field's arrays directly, indexed
 * as z * n + x. Level 7 gives n = 257 vertices a side, so 256 is the last valid index. Fields from
 * make_test_field go back through free_test_field, those from terrain_field_create through
 * terrain_field_destroy. The shading test also changes the global lighting_state, so it resets it
 * before and after.
 */
#include "terrain_fixture.h"
#include "core/alloc.h"
#include "world/lighting.h"
#include "world/terrain_field.h"

#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>
#include <string>

// A field that is 0 everywhere except a few marked vertices, so that every point's
// height says which triangle (and which diagonal) answered.
static terrain_field *peaked_field()
{
    return make_test_field(7, 2.0f, [](int x, int z) {
        // This vertex is a corner of both cell (2, 2) and cell (3, 2), which are split along
        // different diagonals, so one peak tests both splits.
        if (x == 3 && z == 3)
            return 8.0f;
        // The two edge columns get heights of their own, 6 on the left and 3 on the right, so a
        // clamped query shows which edge it landed on.
        if (x == 0 && z == 3)
            return 6.0f;
        if (x == 256 && z == 5)
            return 3.0f;
        return 0.0f;
    });
}

TEST(TerrainHeight, PointTableOverBothDiagonals)
{
    terrain_field *field = peaked_field();
    // In cell (2, 2) the diagonal runs from (2, 2) to (3, 3). At (2.5, 2.25) the peak then weighs
    // 0.25, giving 8 * 0.25 = 2; the other diagonal would give 0. In cell (3, 2) it runs from (4,
    // 2) to (3, 3), and at (3.25, 2.25) the wrong diagonal would again give 0 instead of 2.
    struct point_case {
        const char *what;
        float u, w;  // in cells
        double height;
    } cases[] = {
        {"even cell, triangle below the diagonal", 2.5f, 2.25f, 2.0},
        {"even cell, triangle above the diagonal", 2.25f, 2.5f, 2.0},
        {"even cell, on the diagonal", 2.5f, 2.5f, 4.0},
        {"even cell, far corner triangle away from the peak", 2.75f, 2.25f, 2.0},
        {"odd cell, lower triangle", 3.25f, 2.25f, 2.0},
        {"odd cell, upper triangle", 3.75f, 2.75f, 2.0},
        {"odd cell, on its diagonal", 3.5f, 2.5f, 4.0},
        {"odd cell, lower corner", 3.0f, 2.0f, 0.0},
        {"vertex", 3.0f, 3.0f, 8.0},
        {"edge between two vertices", 3.0f, 3.5f, 4.0},
        {"edge along x", 2.5f, 3.0f, 4.0},
        {"left of the field reads the edge column", -0.5f, 3.0f, 6.0},
        {"far outside reads clamped vertices", -1000.0f, 3.0f, 6.0},
        {"x = field_size reads the last column", 256.0f, 5.0f, 3.0},
        {"beyond the last column", 300.0f, 5.0f, 3.0},
        {"below the first row", 3.0f, -4.0f, 0.0},
    };
    // The table is in cells but the query takes feet, so both coordinates are scaled by the cell
    // size of 2.
    for (const point_case &c : cases)
        EXPECT_NEAR(c.height, terrain_height_at(field, c.u * 2.0f, c.w * 2.0f), 1e-5) << c.what;
    // Far-off and non-number coordinates must not fault.
    terrain_height_at(field, NAN, 1e30f);
    // Converting such a float to an int is undefined in C++, so the coordinate has to be limited
    // before it becomes an index.
    terrain_height_at(field, -INFINITY, INFINITY);
    free_test_field(field);
}

TEST(TerrainHeight, QueriesWithoutGroundAnswerLevelGroundAtZero)
{
    // A created field has no heights until it is allocated, and must answer just as a null one
    // does.
    terrain_field *empty = terrain_field_create();
    const terrain_field *fields[] = {nullptr, empty};
    for (const terrain_field *field : fields) {
        EXPECT_EQ(terrain_height_at(field, 12.5f, -3.0f), 0.0);
        // No right answer contains a 7, so a normal left unwritten fails the checks.
        float normal[3] = {7, 7, 7};
        terrain_normal_at(field, 12.5f, -3.0f, normal);
        EXPECT_EQ(normal[0], 0.0f);
        EXPECT_EQ(normal[1], 1.0f);
        EXPECT_EQ(normal[2], 0.0f);
    }
    terrain_field_destroy(empty);
}

// A plane has one slope, so both triangles of both kinds of cell must agree, and so must the
// vertex at (10, 10). terrain_normal_at does not scale its result to length 1: it is (-a, 1, -b) *
// cell * cell, here (-1, 4, 2). terrain_vertex_normal does scale it.
TEST(TerrainHeight, NormalsOfPlanesAreExact)
{
    const float cell = 2.0f, a = 0.25f, b = -0.5f;  // h = a*x + b*z in feet
    terrain_field *field = make_test_field(7, cell, [&](int x, int z) { return a * x * cell + b * z * cell; });
    terrain_field *flat = make_test_field(7, cell, nullptr);
    const float points[][2] = {{2.5f, 2.25f}, {2.25f, 2.5f}, {3.25f, 2.25f}, {3.75f, 2.75f}, {10.0f, 10.0f}};
    for (const auto &p : points) {
        float normal[3];
        terrain_normal_at(field, p[0] * cell, p[1] * cell, normal);
        EXPECT_NEAR(-a * cell * cell, normal[0], 1e-4);
        EXPECT_NEAR(cell * cell, normal[1], 1e-4);
        EXPECT_NEAR(-b * cell * cell, normal[2], 1e-4);
        terrain_normal_at(flat, p[0] * cell, p[1] * cell, normal);
        EXPECT_FLOAT_EQ(0, normal[0]);
        EXPECT_FLOAT_EQ(cell * cell, normal[1]);
        EXPECT_FLOAT_EQ(0, normal[2]);
    }
    float unit[3];
    terrain_vertex_normal(field, 20, 30, unit);
    float length = sqrtf(a * a + 1 + b * b);
    EXPECT_NEAR(-a / length, unit[0], 1e-6);
    EXPECT_NEAR(1 / length, unit[1], 1e-6);
    EXPECT_NEAR(-b / length, unit[2], 1e-6);
    // A corner vertex has no neighbours on two sides, yet its normal must still come out straight
    // up.
    terrain_vertex_normal(flat, 0, 0, unit);
    EXPECT_FLOAT_EQ(0, unit[0]);
    EXPECT_FLOAT_EQ(1, unit[1]);
    EXPECT_FLOAT_EQ(0, unit[2]);
    free_test_field(field);
    free_test_field(flat);
}

TEST(TerrainSetHeight, DirtiesTheBlockAroundTheVertexOnly)
{
    // The block is 3 x 3, cut off at the grid's edge: 4 vertices at a corner, 6 on a side, 9
    // inside. The last two cases lie one step outside the grid and must flag nothing.
    struct dirty_case {
        int x, z;
        int flagged;
    } cases[] = {{0, 0, 4}, {256, 256, 4}, {0, 100, 6}, {100, 100, 9}, {-1, 5, 0}, {5, 257, 0}};
    for (const dirty_case &c : cases) {
        // A new field for each case, or flags and max_height would carry over from the one before.
        terrain_field *field = make_test_field(7, 1.0f, nullptr);
        int n = field->n;
        terrain_set_height(field, c.x, c.z, 5.0f);
        EXPECT_EQ(c.flagged, count_bits(field->shading_dirty, n * n)) << c.x << "," << c.z;
        if (c.flagged) {
            EXPECT_EQ(5.0f, field->heights[c.z * n + c.x]);
            EXPECT_EQ(7, field->modified_flags);
            EXPECT_EQ(5.0f, field->max_height);
            for (int dz = -1; dz <= 1; dz++)
                for (int dx = -1; dx <= 1; dx++) {
                    int x = c.x + dx, z = c.z + dz;
                    if (x >= 0 && z >= 0 && x < n && z < n) {
                        EXPECT_TRUE(terrain_bit_get(field->shading_dirty, z * n + x));
                    }
                }
        } else {
            EXPECT_EQ(0, field->modified_flags);
        }
        free_test_field(field);
    }
}

TEST(TerrainSetHeight, LockedFieldChangesNothing)
{
    terrain_field *field = make_test_field(7, 1.0f, nullptr);
    field->locked = 1;
    // A height of -3 would also pull min_height below 0 if the lock were ignored.
    terrain_set_height(field, 10, 10, -3.0f);
    EXPECT_EQ(0.0f, field->heights[10 * field->n + 10]);
    EXPECT_EQ(0.0f, field->min_height);
    EXPECT_EQ(0, field->modified_flags);
    EXPECT_EQ(0, count_bits(field->shading_dirty, field->n * field->n));
    terrain_add_bump(field, 20, 20, 4, 1);
    EXPECT_EQ(0.0f, field->heights[20 * field->n + 20]);
    EXPECT_EQ(0, count_bits(field->shading_dirty, field->n * field->n));
    free_test_field(field);
}

TEST(TerrainBump, WindowWeightsAndTotals)
{
    terrain_field *field = make_test_field(7, 2.0f, nullptr);
    int n = field->n;
    // Amount 0: nothing at all.
    EXPECT_EQ(0.0f, terrain_add_bump(field, 50, 50, 6, 0));
    EXPECT_EQ(0, count_bits(field->shading_dirty, n * n));
    // The generation keeps its starting value of 1 here and is 2 after the next bump, so a bump
    // counts once however many vertices it moves.
    EXPECT_EQ(1, field->height_generation);

    // A radius under one cell: a 2 x 2 window around the point.
    float total = terrain_add_bump(field, 21.0f, 41.0f, 1.5f, 2.0f);
    // In cells the point is (10.5, 20.5). The four vertices round it are sqrt(2), about 1.41 feet,
    // away, just within the radius of 1.5.
    int changed = 0;
    float sum = 0;
    for (int k = 0; k < n * n; k++) {
        changed += field->heights[k] != 0;
        sum += field->heights[k];
    }
    EXPECT_LE(changed, 4);
    EXPECT_GT(changed, 0);
    EXPECT_NEAR(total, sum, 1e-5);
    for (int z = 0; z < n; z++)
        for (int x = 0; x < n; x++)
            if (field->heights[z * n + x] != 0) {
                EXPECT_TRUE((x == 10 || x == 11) && (z == 20 || z == 21)) << x << "," << z;
            }
    EXPECT_EQ(2, field->height_generation);

    // The peak sits at the centre with the full amount.
    terrain_field *peak = make_test_field(7, 1.0f, nullptr);
    terrain_add_bump(peak, 30.0f, 30.0f, 4.0f, 1.5f);
    EXPECT_FLOAT_EQ(1.5f, peak->heights[30 * peak->n + 30]);
    EXPECT_FLOAT_EQ(0.0f, peak->heights[30 * peak->n + 34]);  // at the radius the weight is 0
    EXPECT_GT(peak->heights[30 * peak->n + 32], 0.0f);
    free_test_field(peak);

    // A bump over the corner counts the weights outside the grid too.
    terrain_field *corner = make_test_field(7, 1.0f, nullptr);
    float corner_total = terrain_add_bump(corner, 0.0f, 0.0f, 3.0f, 1.0f);
    // Summed before the second bump, which goes into the same field. A quarter of the disc, with
    // the row and column through its centre, lies inside the grid and carries less than half the
    // weight.
    float inside = 0;
    for (int k = 0; k < corner->n * corner->n; k++)
        inside += corner->heights[k];
    // Also centred on a vertex, so the weights are the same, but here the whole disc is inside the
    // grid.
    float middle_total = terrain_add_bump(corner, 60.0f, 60.0f, 3.0f, 1.0f);
    EXPECT_FLOAT_EQ(middle_total, corner_total);
    EXPECT_LT(inside, corner_total * 0.5f);
    free_test_field(corner);

    // Unusable radii change nothing and do not fault.
    EXPECT_EQ(0.0f, terrain_add_bump(field, 21.0f, 41.0f, NAN, 1.0f));
    EXPECT_EQ(0.0f, terrain_add_bump(field, 21.0f, 41.0f, 1e30f, 1.0f));
    free_test_field(field);
}

TEST(TerrainBump, SpreadVolumeAddsTheVolume)
{
    terrain_field *field = make_test_field(7, 1.0f, nullptr);
    int n = field->n;
    terrain_spread_volume(field, 60.3f, 70.6f, 5.0f, 12.0f);
    // With a cell size of 1 the heights add up directly to the volume.
    double sum = 0;
    for (int k = 0; k < n * n; k++)
        sum += field->heights[k];
    EXPECT_NEAR(12.0, sum, 1e-4);

    // Weights summing below 1: each vertex gets exactly volume * w.
    terrain_field *small = make_test_field(7, 1.0f, nullptr);
    terrain_spread_volume(small, 60.5f, 70.5f, 0.9f, 3.0f);
    // The point is midway between four vertices: d = 0.707, t = 0.786, w = 0.118. The four weights
    // sum to only 0.47 and are not scaled up, so each vertex rises 3 * 0.118 = 0.354 and the
    // ground gains about 1.42, not 3.
    float d = sqrtf(0.5f), t = d / 0.9f, w = 2 * t * t * t - 3 * t * t + 1;
    EXPECT_FLOAT_EQ(3.0f * w, small->heights[70 * n + 60]);
    EXPECT_FLOAT_EQ(3.0f * w, small->heights[71 * n + 61]);
    free_test_field(small);
    free_test_field(field);
}

TEST(TerrainShading, SunBelowTheGroundLeavesHalfAmbient)
{
    lighting_reset();
    terrain_field *field = make_test_field(7, 1.0f, nullptr);
    uint8_t rgb[3];
    lighting_state.sun_vector[0] = 0, lighting_state.sun_vector[1] = -1, lighting_state.sun_vector[2] = 0;
    lighting_state.ambient[0] = 0.4f, lighting_state.ambient[1] = 0.2f, lighting_state.ambient[2] = 1.0f;
    terrain_shade_vertex(field, 5, 5, rgb);
    // The sun is behind flat ground, so its part is 0 and not negative. Shades are kept at half
    // brightness: 255 * 0.4 * 0.5 = 51.
    EXPECT_EQ((int)(255 * 0.4f * 0.5f), rgb[0]);
    EXPECT_EQ((int)(255 * 0.2f * 0.5f), rgb[1]);
    EXPECT_EQ(127, rgb[2]);
    // Straight overhead, fully lit: sun and ambient add, clamped at 255.
    lighting_state.sun_vector[1] = 1;
    lighting_state.sun_color[0] = 1, lighting_state.ambient[0] = 0.6f;
    terrain_shade_vertex(field, 5, 5, rgb);
    // (1 + 0.6) * 0.5 * 255 = 204.
    EXPECT_EQ(204, rgb[0]);
    lighting_state.sun_color[2] = 3;
    terrain_shade_vertex(field, 5, 5, rgb);
    // (3 + 1) * 0.5 is 2, twice what a byte can hold, so the value must stop at 255 and not wrap.
    EXPECT_EQ(255, rgb[2]);
    // Half shadowed halves the sun's part.
    field->shadows[5 * field->n + 5] = 255;
    terrain_shade_vertex(field, 5, 5, rgb);
    EXPECT_EQ((int)(255 * 0.6f * 0.5f), rgb[0]);
    lighting_reset();
    free_test_field(field);
}

TEST(TerrainField, RefusesBadSizes)
{
    terrain_field *field = terrain_field_create();
    // 1e38 is finite, but times the 512 cells of level 8 it overflows a float, so the cell size
    // can't be judged alone. One field serves for the whole table because a refusal leaves it
    // empty.
    const struct {
        int level;
        float cell;
    } refused[] = {{-1, 1}, {6, 1}, {13, 1}, {31, 1}, {8, 0}, {8, -2}, {8, NAN}, {8, INFINITY}, {8, 1e38f}};
    for (const auto &c : refused) {
        EXPECT_EQ(0, terrain_allocate(field, c.level, c.cell)) << c.level << " " << c.cell;
        EXPECT_EQ(nullptr, field->heights);
        EXPECT_EQ(0, field->n);
    }
    terrain_field_destroy(field);
}

TEST(TerrainField, ReplaceSuffix)
{
    char *name = replace_suffix("@decals/arrow.png", ".png", "_tnorm.png");
    ASSERT_NE(nullptr, name);
    EXPECT_STREQ("@decals/arrow_tnorm.png", name);
    // The result is a new string owned by the caller.
    tracked_free(name);
    // The name is shorter than the suffix, so its length must be checked before its end is
    // compared.
    EXPECT_EQ(nullptr, replace_suffix("png", ".png", "x"));
    EXPECT_EQ(nullptr, replace_suffix("arrow.ppm", ".png", "x"));
}
