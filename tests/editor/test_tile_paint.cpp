// Tile painting on a level-7 field of 1-foot cells (cell centres at odd feet) with tile
// tables made here: dirt 0, grass 1 and, unless a case says otherwise, every dirt/grass
// transition after them; then on the generated default track with its own tiles.
#include "core/console.h"
#include "core/random.h"
#include "core/vfile.h"
#include "editor/editor_panel.h"
#include "editor/editor_state.h"
#include "editor/tile_paint.h"
#include "platform/tova_window.h"
#include "support/test_support.h"
#include "world/terrain_field.h"
#include "world/terrain_files.h"

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <set>
#include <vector>

namespace {

uint32_t plain(int t)
{
    return (uint32_t)(t * 65536 + t * 256);
}
// A tile named base-other-pattern.
uint32_t transition(int base, int other, int pattern)
{
    return (uint32_t)(base * 65536 + other * 256 + pattern);
}

struct tile_fixture : ::testing::Test {
    terrain_field *field = nullptr;
    int side = 0;

    void SetUp() override
    {
        field = terrain_field_create();
        ASSERT_EQ(1, terrain_allocate(field, 7, 1.0f));
        side = 1 << field->level;
        std::vector<uint32_t> table = {plain(0), plain(1)};
        for (int p = 1; p < 15; p++)
            table.push_back(transition(0, 1, p));
        set_tiles(table);
        rand15_seed(1);
    }
    void TearDown() override
    {
        terrain_free_buffers(field);
        terrain_field_destroy(field);
    }
    void set_tiles(const std::vector<uint32_t> &table)
    {
        field->tile_count = (int)table.size();
        for (size_t i = 0; i < table.size(); i++)
            field->tile_descriptors[i] = table[i];
        memset(field->tile_map, 0, (size_t)side * side);
    }
    uint8_t at(int tx, int tz) const { return field->tile_map[tz * side + tx]; }
    void put(int tx, int tz, int type) { field->tile_map[tz * side + tx] = (uint8_t)type; }
    std::vector<uint8_t> map() const { return std::vector<uint8_t>(field->tile_map, field->tile_map + side * side); }
    // The material cell (tx, tz) shows at corner point (px, pz), corner points running 0..side.
    int corner_at(int tx, int tz, int px, int pz) const
    {
        int k = (px == tx + 1 ? 0 : 1) + (pz == tz + 1 ? 0 : 2);
        return tile_corner_material(field->tile_descriptors[at(tx, tz)], k);
    }
    static bool centre_within(int tx, int tz, float x0, float z0, float x1, float z1, float r)
    {
        double px = 2 * tx + 1, pz = 2 * tz + 1, ex = x1 - x0, ez = z1 - z0, ee = ex * ex + ez * ez;
        double u = ee > 0 ? ((px - x0) * ex + (pz - z0) * ez) / ee : 1;
        u = u < 0 ? 0 : u > 1 ? 1 : u;
        return hypot(px - (x0 + u * ex), pz - (z0 + u * ez)) <= r;
    }
    // Every corner point shows one material in all the cells around it: grass exactly
    // where a cell painted grass touches it.
    void expect_seamless(const std::vector<bool> &painted) const
    {
        for (int pz = 1; pz < side; pz++)
            for (int px = 1; px < side; px++) {
                int touched = painted[(pz - 1) * side + px - 1] || painted[(pz - 1) * side + px] ||
                              painted[pz * side + px - 1] || painted[pz * side + px];
                for (int tz = pz - 1; tz <= pz; tz++)
                    for (int tx = px - 1; tx <= px; tx++)
                        ASSERT_EQ(touched, corner_at(tx, tz, px, pz)) << "point " << px << "," << pz;
            }
    }
};

TEST_F(tile_fixture, SegmentPaintsTheCellsWithinTheRadiusAndSeamsTheBorder)
{
    struct {
        float x0, z0, x1, z1, r;
    } cases[] = {
        {100, 100, 100, 100, 9},     // zero length: the disc about the point
        {40, 60, 180, 90, 6.5f},     // slanted
        {180, 90, 40, 60, 6.5f},     // reversed
        {30, 20, 60, 20, 3},         // centres at z = 23 exactly r away
        {100, 101, 100, 101, 8},     // (108, 101)... and (109, 101) beyond
        {100, 101, 100, 101, 9},     // (109, 101) exactly r away along +x
        {-20, 50, 9, 50, 12},        // past the map's -x edge
        {250, 250, 270, 262, 10},    // past the +x, +z corner
    };
    for (const auto &c : cases) {
        memset(field->tile_map, 0, (size_t)side * side);
        tile_paint_segment_on(field, c.x0, c.z0, c.x1, c.z1, c.r, 1);
        std::vector<bool> painted(side * side);
        int count = 0;
        for (int tz = 0; tz < side; tz++)
            for (int tx = 0; tx < side; tx++) {
                painted[tz * side + tx] = centre_within(tx, tz, c.x0, c.z0, c.x1, c.z1, c.r);
                count += painted[tz * side + tx];
                if (painted[tz * side + tx]) {
                    ASSERT_EQ(1, at(tx, tz)) << c.x0 << "," << c.z0 << " cell " << tx << "," << tz;
                }
            }
        EXPECT_GT(count, 0);
        expect_seamless(painted);
        EXPECT_EQ(7, field->modified_flags);
    }
    // The row exactly 3 ft from the last but one segment was painted; the next one was not.
    memset(field->tile_map, 0, (size_t)side * side);
    tile_paint_segment_on(field, 30, 20, 60, 20, 3, 1);
    EXPECT_EQ(1, at(20, 11));
    EXPECT_EQ(1, at(15, 11));
    EXPECT_NE(1, at(20, 12));
}

TEST_F(tile_fixture, RepairLeavesANeighbourThatAlreadyShowsTheType)
{
    // grass-dirt-1110 shows what dirt-grass-0001 shows and comes first in the table.
    std::vector<uint32_t> table = {plain(0), plain(1), transition(1, 0, 14)};
    for (int p = 1; p < 15; p++)
        table.push_back(transition(0, 1, p));
    set_tiles(table);
    int later = 2 + 1;  // dirt-grass-0001
    put(9, 9, later);
    tile_paint_cell(field, 10, 10, 1, tile_paint_editor);
    EXPECT_EQ(later, at(9, 9));
    // Without a grass corner there the first fitting type is taken.
    put(9, 9, 0);
    tile_paint_cell(field, 10, 10, 1, tile_paint_editor);
    EXPECT_EQ(2, at(9, 9));
}

TEST_F(tile_fixture, NeighbourWithoutAFittingTransitionKeepsItsTile)
{
    set_tiles({plain(0), plain(1), transition(0, 1, 1)});
    tile_paint_cell(field, 10, 10, 1, tile_paint_editor);
    EXPECT_EQ(1, at(10, 10));
    EXPECT_EQ(2, at(9, 9));  // mask 1 wants dirt-grass-0001
    for (const tile_neighbour &nb : tile_repair_order)
        if (nb.dx != -1 || nb.dz != -1) {
            EXPECT_EQ(0, at(10 + nb.dx, 10 + nb.dz)) << nb.dx << "," << nb.dz;
        }
}

TEST_F(tile_fixture, VariantsArePickedAtRandomAndNeighboursRepairTowardThePlainType)
{
    std::vector<uint32_t> table = {plain(0), plain(1), plain(1), plain(1)};
    for (int p = 1; p < 15; p++)
        table.push_back(transition(0, 1, p));
    set_tiles(table);
    tile_paint_segment_on(field, 40, 40, 80, 40, 8, 1);
    std::set<int> seen;
    for (int tz = 0; tz < side; tz++)
        for (int tx = 0; tx < side; tx++)
            if (centre_within(tx, tz, 40, 40, 80, 40, 8))
                seen.insert(at(tx, tz));
    EXPECT_EQ((std::set<int>{1, 2, 3}), seen);
    // The cell just outside the band's +z side shows grass on its -z corners.
    EXPECT_EQ(4 + 12 - 1, at(30, 24));
}

TEST_F(tile_fixture, LockedGroundAndEmptyTablesTakeNothing)
{
    std::vector<uint8_t> before = map();
    field->locked = 1;
    tile_paint_segment_on(field, 100, 100, 120, 100, 10, 1);
    EXPECT_EQ(0, tile_repair_corners(field, 5, 5, 1, 15));
    EXPECT_EQ(before, map());
    EXPECT_EQ(0, field->modified_flags);
    // The grooming vehicle's writes skip the lock test and leave the change flags.
    tile_paint_cell(field, 5, 5, 1, 0);
    EXPECT_EQ(1, at(5, 5));
    EXPECT_EQ(0, field->modified_flags);
    field->locked = 0;

    field->tile_count = 0;
    before = map();
    tile_paint_segment_on(field, 100, 100, 120, 100, 10, 0);
    EXPECT_EQ(before, map());
}

TEST_F(tile_fixture, TypeBeyondTheTableIsHeldToTheLastTile)
{
    set_tiles({plain(0), plain(1)});
    tile_paint_segment_on(field, 21, 21, 21, 21, 0.5f, 300);
    EXPECT_EQ(1, at(10, 10));
    tile_paint_segment_on(field, 41, 41, 41, 41, 0.5f, -4);
    EXPECT_EQ(0, at(20, 20));
}

TEST_F(tile_fixture, RepairOutsideTheMapReadsTheEdgeCellAndWritesNothing)
{
    put(0, 0, 0);
    std::vector<uint8_t> before = map();
    struct {
        int tx, tz;
    } cases[] = {{-1, 0}, {0, -1}, {-1, -1}, {128, 5}, {5, 128}, {128, 128}};
    for (const auto &c : cases) {
        EXPECT_EQ(0, tile_repair_corners(field, c.tx, c.tz, 1, 1)) << c.tx << "," << c.tz;
        EXPECT_EQ(before, map());
    }
    // The clamped read: the edge cell already shows grass, so not even a search happens.
    put(0, 0, 1);
    EXPECT_EQ(0, tile_repair_corners(field, -1, -1, 1, 1));
}

TEST_F(tile_fixture, SkipSameLeavesACellHoldingTheTypeAndItsNeighbours)
{
    put(10, 10, 1);
    tile_paint_cell(field, 10, 10, 1, tile_paint_skip_same);
    EXPECT_EQ(0, at(11, 10));
    tile_paint_cell(field, 10, 10, 1, 0);
    EXPECT_EQ(2 + 10 - 1, at(11, 10));  // its -x corners: mask 10
}

// The generated default track: dirt, grass, rock, mud, then the fourteen dirt/grass
// transitions in corner-digit order.
struct default_track_tiles : ::testing::Test {
    game_data_roots roots;
    terrain_field *field = nullptr;
    tova_window window;

    void SetUp() override
    {
        file_system_shutdown();
        console_clear();
        field = terrain_field_create();
        ASSERT_EQ(1, terrain_load(field, "@rabbithill", 1));
        memset(&window, 0, sizeof window);
        window.client_width = 1024, window.client_height = 768;
        editor_init(&window, field);
    }
    void TearDown() override
    {
        editor_shutdown();
        terrain_unload(field);
        terrain_field_destroy(field);
        file_system_shutdown();
    }
};

TEST_F(default_track_tiles, TransitionsAreListedAfterThePlainTilesAndRepairAPaintedPatch)
{
    EXPECT_FALSE(console_has("tileinfo warning"));
    ASSERT_EQ(18, field->tile_count);
    for (int t = 0; t < 4; t++)
        EXPECT_EQ(plain(t), field->tile_descriptors[t]) << t;
    for (int p = 1; p < 15; p++)
        EXPECT_EQ(transition(0, 1, p), field->tile_descriptors[3 + p]) << p;
    EXPECT_EQ(3, tile_slider.max);

    // A grass cell with grass all round, painted dirt from the slider (0.9 paints 0).
    int side = 1 << field->level;
    auto tile = [&](int tx, int tz) { return field->tile_map[tz * side + tx]; };
    int cx = -1, cz = -1;
    for (int tz = 8; tz < side - 8 && cx < 0; tz++)
        for (int tx = 8; tx < side - 8 && cx < 0; tx++) {
            int all = 1;
            for (int j = -6; j <= 6; j++)
                for (int i = -6; i <= 6; i++)
                    all &= tile(tx + i, tz + j) == 1;
            if (all)
                cx = tx, cz = tz;
        }
    ASSERT_GE(cx, 0);
    float x = (cx + 0.5f) * field->tile_cell, z = (cz + 0.5f) * field->tile_cell;
    tile_slider.value = 0.9;
    tile_paint_segment(x, z, x, z, 9);
    EXPECT_EQ(0, tile(cx, cz));
    EXPECT_EQ(7, field->modified_flags);
    // Around every corner point of the patch's surroundings the four cells agree: dirt
    // where a painted cell touches, grass elsewhere.
    for (int pz = cz - 5; pz <= cz + 6; pz++)
        for (int px = cx - 5; px <= cx + 6; px++) {
            int touched = 0;
            for (int j = -1; j <= 0; j++)
                for (int i = -1; i <= 0; i++)
                    touched |= hypotf((px + i + 0.5f) * field->tile_cell - x, (pz + j + 0.5f) * field->tile_cell - z) <= 9;
            for (int j = -1; j <= 0; j++)
                for (int i = -1; i <= 0; i++) {
                    int k = (i == -1 ? 0 : 1) + (j == -1 ? 0 : 2);
                    ASSERT_EQ(touched ? 0 : 1, tile_corner_material(field->tile_descriptors[tile(px + i, pz + j)], k))
                        << "point " << px << "," << pz;
                }
        }
}

}  // namespace
