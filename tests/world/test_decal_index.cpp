#include "terrain_fixture.h"
#include "world/decal_index.h"

#include <gtest/gtest.h>
#include <math.h>
#include <vector>

// A 256-foot field (cells of 32 ft) with decals given by centre and size.
static terrain_field *decal_field(const std::vector<std::vector<float>> &decals)
{
    terrain_field *field = make_test_field(7, 1.0f, nullptr);
    EXPECT_EQ(1, decal_index_init(field));
    for (const auto &d : decals) {
        decal record = {};
        record.x = d[0], record.z = d[1], record.size = d[2], record.aspect = d.size() > 3 ? d[3] : 1.0f;
        record.heading = d.size() > 4 ? d[4] : 0.0f;
        record.sin_heading = sinf(record.heading), record.cos_heading = cosf(record.heading);
        growable_array_append(&field->decals, &record);
    }
    for (int i = 0; i < field->decals.count; i++)
        decal_cells_add(field, i);
    return field;
}

static std::vector<int> list_of(const growable_array *array)
{
    const int32_t *data = (const int32_t *)array->data;
    return std::vector<int>(data, data + array->count);
}

static void free_decal_field(terrain_field *field)
{
    decal_index_free(field);
    free_test_field(field);
}

TEST(DecalIndex, CellsQueriesAndShifts)
{
    terrain_field *field = decal_field({
        {1, 1, 10},          // 0: at the corner, partly outside: cell (0, 0) only
        {80, 80, 4},         // 1: cell (2, 2)
        {70, 40, 10},        // 2: cell (2, 1)
        {64, 64, 20},        // 3: across the four cells around (64, 64)
        {250, 10, 40, 1, 0}, // 4: past the right edge: column 7
        {80, 80, 4},         // 5: cell (2, 2) again
        {128, 128, 8, 1, 0.7853982f},  // 6: turned 45 degrees: spans four cells
    });
    EXPECT_EQ((std::vector<int>{0}), list_of(&field->decal_cells[0][0]));
    EXPECT_EQ((std::vector<int>{1, 3, 5}), list_of(&field->decal_cells[2][2]));
    EXPECT_EQ((std::vector<int>{2, 3}), list_of(&field->decal_cells[1][2]));
    EXPECT_EQ((std::vector<int>{3}), list_of(&field->decal_cells[1][1]));
    EXPECT_EQ((std::vector<int>{4}), list_of(&field->decal_cells[0][7]));
    EXPECT_EQ((std::vector<int>{6}), list_of(&field->decal_cells[3][3]));
    EXPECT_EQ((std::vector<int>{6}), list_of(&field->decal_cells[4][4]));

    // One cell: that cell's own list.
    EXPECT_EQ(&field->decal_cells[2][2], decal_cells_query(field, 65, 65, 90, 90));
    // Four cells that all hold decal 3: 3 once, ascending with the others.
    EXPECT_EQ((std::vector<int>{1, 2, 3, 5}), list_of(decal_cells_query(field, 40, 40, 70, 70)));
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4, 5, 6}), list_of(decal_cells_query(field, -10, -10, 300, 300)));
    EXPECT_EQ((std::vector<int>{}), list_of(decal_cells_query(field, 200, 200, 100, 100)));

    // Deleting decal 2: remove it from its cells, then shift the indices above it.
    decal_cells_remove(field, 2);
    EXPECT_EQ((std::vector<int>{3}), list_of(&field->decal_cells[1][2]));
    decal_cells_shift(field, 2, -1);
    EXPECT_EQ((std::vector<int>{1, 2, 4}), list_of(&field->decal_cells[2][2]));
    EXPECT_EQ((std::vector<int>{3}), list_of(&field->decal_cells[0][7]));
    // Adding an index keeps each list ascending; an equal entry stays first.
    decal_cells_add(field, 1);
    EXPECT_EQ((std::vector<int>{1, 1, 2, 4}), list_of(&field->decal_cells[2][2]));
    free_decal_field(field);
}
