// The editor fixture's 1024-foot field at zoom 5 with a decal list, where the symbol size
// is 1 foot: centres pick within 0.5 ft and the handle sits 4 ft behind the centre. Kinds
// are told apart by texture id; expect_cells_rebuilt compares the decal cells with a
// rebuild from the list.
#pragma once

#include "editor_fixture.h"

#include "core/random.h"
#include "editor/decal_tools.h"
#include "world/decal_index.h"

#include <math.h>

#include <vector>

const float pi = 3.14159265358979f;

// Every cell holds, ascending, exactly the decals whose rectangle touches it.
inline void expect_cells_match_list(terrain_field *field)
{
    const decal *list = (const decal *)field->decals.data;
    std::vector<int32_t> want[8][8];
    for (int i = 0; i < field->decals.count; i++) {
        float ex, ez;
        decal_half_extents(&list[i], &ex, &ez);
        for (int cz = decal_cell_of(field, list[i].z - ez); cz <= decal_cell_of(field, list[i].z + ez); cz++)
            for (int cx = decal_cell_of(field, list[i].x - ex); cx <= decal_cell_of(field, list[i].x + ex); cx++)
                want[cz][cx].push_back(i);
    }
    for (int cz = 0; cz < 8; cz++)
        for (int cx = 0; cx < 8; cx++) {
            const growable_array &cell = field->decal_cells[cz][cx];
            const int32_t *cell_list = (const int32_t *)cell.data;
            ASSERT_EQ(want[cz][cx], std::vector<int32_t>(cell_list, cell_list + cell.count)) << "cell " << cx << "," << cz;
        }
}

struct decal_fixture : editor_fixture {
    void SetUp() override
    {
        build(false);
        ASSERT_EQ(1, decal_index_init(field));
        zoom_slider.value = 5;
        decal_spacing_slider.value = 0.75;
        orientation_choice.current = decal_orient_copy;
        level_choice.current = decal_level_over_current;
        hide_different_choice.current = 0;
        editor_state.selected_decal = -1;
        editor_state.decal_selection.count = 0;
        rand15_seed(7);
    }
    void TearDown() override
    {
        decal_index_free(field);
        editor_fixture::TearDown();
    }
    // Decals of the given kinds (texture ids) 20 ft apart along x from (100, 100).
    void lay(std::vector<int> kinds)
    {
        for (size_t i = 0; i < kinds.size(); i++)
            add(kinds[i], 100 + 20.0f * (float)i, 100, 0);
    }
    int add(int kind, float x, float z, float heading, float size = 8)
    {
        decal d;
        memset(&d, 0, sizeof d);
        d.texture = (uint32_t)kind;
        d.x = x, d.z = z, d.size = size, d.aspect = 1;
        d.heading = heading, d.sin_heading = sinf(heading), d.cos_heading = cosf(heading);
        growable_array_append(&field->decals, &d);
        decal_cells_add(field, field->decals.count - 1);
        return field->decals.count - 1;
    }
    decal &at(int i) const { return ((decal *)field->decals.data)[i]; }
    int count() const { return field->decals.count; }
    std::vector<int> kinds() const
    {
        std::vector<int> out;
        for (int i = 0; i < count(); i++)
            out.push_back((int)at(i).texture);
        return out;
    }
    std::vector<int> selected() const
    {
        const int *s = (const int *)editor_state.decal_selection.data;
        return std::vector<int>(s, s + editor_state.decal_selection.count);
    }
    void select(std::vector<int> indices)
    {
        editor_state.decal_selection.count = 0;
        for (int i : indices)
            growable_array_append(&editor_state.decal_selection, &i);
    }
    void expect_cells_rebuilt() const { expect_cells_match_list(field); }
    void expect_heading_sane(const decal &d) const
    {
        EXPECT_GE(d.heading, -pi - 1e-5f);
        EXPECT_LE(d.heading, pi + 1e-5f);
        EXPECT_NEAR(sinf(d.heading), d.sin_heading, 1e-5f);
        EXPECT_NEAR(cosf(d.heading), d.cos_heading, 1e-5f);
    }
};
