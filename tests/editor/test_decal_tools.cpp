// The decal tools on the editor fixture's 1024-foot field at zoom 5, where the symbol size
// is 1 foot: centres pick within 0.5 ft and the handle sits 4 ft behind the centre. Kinds
// are told apart by texture id; after every operation the decal cells must equal a
// rebuild from the list. Last, decal and tile edits on a copy of the default track.
#include "decal_fixture.h"

#include "core/vfile.h"
#include "editor/editor_save.h"
#include "editor/tile_paint.h"
#include "support/test_support.h"
#include "world/terrain_files.h"
#include "world/track.h"

#include <math.h>

namespace {

TEST_F(decal_fixture, InsertIndexFollowsTheLevel)
{
    lay({1, 1, 2, 1, 1});
    struct {
        int level, i, position;
    } cases[] = {
        {decal_level_top, 0, 5},           {decal_level_bottom, 3, 0},
        {decal_level_over_current, 0, 2},  {decal_level_over_current, 2, 3},
        {decal_level_over_current, 4, 5},  // last in the list: appended
        {decal_level_under_current, 1, 0}, // the run starts at 0
        {decal_level_under_current, 4, 3}, {decal_level_under_current, 2, 2},
    };
    for (const auto &c : cases) {
        level_choice.current = c.level;
        EXPECT_EQ(c.position, decal_insert_index(c.i)) << c.level << " " << c.i;
    }
}

TEST_F(decal_fixture, DuplicateInsertsByLevelAndCarriesTheSelection)
{
    struct {
        int level;
        std::vector<int> kinds;       // after the duplicate; 1 the current's kind, 2 the selected
        int current;                  // the copy's index
        std::vector<int> selection;   // the selected copies
    } cases[] = {
        {decal_level_over_current, {1, 1, 1, 2, 2, 1}, 2, {4}},
        {decal_level_under_current, {1, 1, 1, 2, 2, 1}, 0, {3}},
        {decal_level_top, {1, 1, 2, 1, 1, 2}, 4, {5}},
        {decal_level_bottom, {2, 1, 1, 1, 2, 1}, 1, {0}},
    };
    for (const auto &c : cases) {
        decal_index_free(field);
        ASSERT_EQ(1, decal_index_init(field));
        lay({1, 1, 2, 1});
        level_choice.current = c.level;
        editor_state.selected_decal = 1;
        select({2});
        ASSERT_EQ(1, decal_duplicate_at(0, 300, 140));
        EXPECT_EQ(c.kinds, kinds()) << c.level;
        EXPECT_EQ(c.current, editor_state.selected_decal) << c.level;
        EXPECT_EQ(c.selection, selected()) << c.level;
        // The copy sits at the mouse; the selected copy took the same step (from 120, 100).
        EXPECT_FLOAT_EQ(300, at(c.current).x);
        EXPECT_FLOAT_EQ(140, at(c.current).z);
        EXPECT_FLOAT_EQ(320, at(c.selection[0]).x);
        EXPECT_FLOAT_EQ(140, at(c.selection[0]).z);
        expect_cells_rebuilt();
    }
}

TEST_F(decal_fixture, DuplicateOrientations)
{
    // D at (500, 500) with heading 0.3, size 8: w = 6.
    struct {
        int orientation, mode;
        float mouse_x, mouse_z;
        float x, z, heading;  // heading NAN: random
    } cases[] = {
        {decal_orient_copy, 0, 520, 530, 520, 530, 0.3f},
        {decal_orient_copy, 1, 500, 520, 500, 506, 0.3f},
        {decal_orient_flow, 0, 500, 520, 500, 520, pi},           // faces from the mouse to D
        {decal_orient_flow, 1, 520, 500, 506, 500, -pi / 2},
        {decal_orient_random, 0, 480, 510, 480, 510, NAN},
    };
    for (const auto &c : cases) {
        decal_index_free(field);
        ASSERT_EQ(1, decal_index_init(field));
        editor_state.selected_decal = add(1, 500, 500, 0.3f);
        orientation_choice.current = c.orientation;
        ASSERT_EQ(1, decal_duplicate_at(c.mode, c.mouse_x, c.mouse_z));
        const decal &n = at(editor_state.selected_decal);
        EXPECT_NEAR(c.x, n.x, 1e-4) << c.orientation << " " << c.mode;
        EXPECT_NEAR(c.z, n.z, 1e-4) << c.orientation << " " << c.mode;
        if (!isnan(c.heading)) {
            EXPECT_NEAR(sinf(c.heading), n.sin_heading, 1e-5) << c.orientation << " " << c.mode;
            EXPECT_NEAR(cosf(c.heading), n.cos_heading, 1e-5) << c.orientation << " " << c.mode;
        }
        expect_heading_sane(n);
        expect_cells_rebuilt();
    }
}

TEST_F(decal_fixture, Flow2HangsTheCopiesTogetherAtJoints)
{
    // Spacing 0.75 and size 8: J lies 3 ft behind D and the copy 3 ft beyond J.
    orientation_choice.current = decal_orient_flow2;
    editor_state.selected_decal = add(1, 500, 500, 0);
    ASSERT_EQ(1, decal_duplicate_at(1, 460, 467));  // J - mouse = (40, 30)
    const decal &n = at(editor_state.selected_decal);
    EXPECT_NEAR(atan2f(40, 30), n.heading, 1e-5);
    EXPECT_NEAR(500 - 3 * 0.8f, n.x, 1e-4);
    EXPECT_NEAR(497 - 3 * 0.6f, n.z, 1e-4);
    // Mode 0 puts the copy 3 ft in front of the mouse.
    editor_state.selected_decal = 0;
    ASSERT_EQ(1, decal_duplicate_at(0, 460, 467));
    const decal &m = at(editor_state.selected_decal);
    EXPECT_NEAR(460 + 3 * 0.8f, m.x, 1e-4);
    EXPECT_NEAR(467 + 3 * 0.6f, m.z, 1e-4);
    expect_cells_rebuilt();
}

TEST_F(decal_fixture, UphillFacesDownTheSlopeAndFallsBackToRandomOnLevelGround)
{
    orientation_choice.current = decal_orient_uphill;
    for (int k = 0; k < n() * n(); k++)
        field->heights[k] = 0;
    editor_state.selected_decal = add(1, 500, 500, 0);
    std::vector<float> headings;
    for (int i = 0; i < 4; i++) {
        ASSERT_EQ(1, decal_duplicate_at(0, 520, 520));
        expect_heading_sane(at(editor_state.selected_decal));
        headings.push_back(at(editor_state.selected_decal).heading);
    }
    EXPECT_NE(headings[0], headings[1]);
    // Rising toward +x: the copy faces -x.
    for (int z = 0; z < n(); z++)
        for (int x = 0; x < n(); x++)
            field->heights[z * n() + x] = 0.4f * (float)x;
    ASSERT_EQ(1, decal_duplicate_at(0, 520, 520));
    EXPECT_NEAR(-pi / 2, at(editor_state.selected_decal).heading, 1e-4);
    expect_cells_rebuilt();
}

TEST_F(decal_fixture, DuplicateWithNothingToCopyOrNoDirectionChangesNothing)
{
    lay({1, 1});
    editor_state.selected_decal = 5;  // outside the list: none
    EXPECT_EQ(0, decal_duplicate_at(0, 300, 300));
    EXPECT_EQ(2, count());
    // Mode 1 with the mouse on the current decal's centre has no direction to step in.
    editor_state.selected_decal = 1;
    select({0});
    for (int orientation : {decal_orient_copy, decal_orient_random, decal_orient_flow, decal_orient_uphill}) {
        orientation_choice.current = orientation;
        EXPECT_EQ(0, decal_duplicate_at(1, 120, 100)) << orientation;
        EXPECT_EQ(2, count());
        EXPECT_EQ(1, editor_state.selected_decal);
        EXPECT_EQ(std::vector<int>{0}, selected());
        expect_cells_rebuilt();
    }
    // Flow2 steps from the joint behind the centre: the copy lands on the decal, turned round.
    orientation_choice.current = decal_orient_flow2;
    select({});
    ASSERT_EQ(1, decal_duplicate_at(1, 120, 100));
    const decal &n = at(editor_state.selected_decal);
    EXPECT_NEAR(120, n.x, 1e-4);
    EXPECT_NEAR(100, n.z, 1e-4);
    EXPECT_NEAR(-1, n.cos_heading, 1e-5);
    expect_cells_rebuilt();
}

TEST_F(decal_fixture, PressPicksByCentreThenHandleElseStamps)
{
    lay({1, 2});  // (100, 100) and (120, 100), facing +z: handles at z = 96
    struct {
        int current;
        float x, z;
        int picked, part, count;
    } cases[] = {
        {0, 120.4f, 100, 1, 1, 2},  // another decal's centre
        {0, 100, 100.3f, 0, 1, 2},  // the current's own centre
        {0, 120, 96.2f, 1, 2, 2},   // a handle
        {0, 100.5f, 100, 1, 0, 3},  // exactly r: a copy is stamped, Over Current at 1
    };
    for (const auto &c : cases) {
        editor_state.selected_decal = c.current;
        select({});
        decal_press_at(c.x, c.z);
        EXPECT_EQ(c.part, editor_state.drag_part) << c.x << "," << c.z;
        EXPECT_EQ(c.count, count()) << c.x << "," << c.z;
        EXPECT_EQ(c.picked, editor_state.selected_decal) << c.x << "," << c.z;
        expect_cells_rebuilt();
    }
    EXPECT_FLOAT_EQ(100.5f, at(1).x);
    // A press on the current decal keeps the selection; on another it empties it.
    editor_state.selected_decal = 0;
    select({2});
    decal_press_at(100, 100);
    EXPECT_EQ(std::vector<int>{2}, selected());
    decal_press_at(120, 100);
    EXPECT_EQ(2, editor_state.selected_decal);
    EXPECT_TRUE(selected().empty());
}

TEST_F(decal_fixture, HideDifferentLimitsPicksSelectionAndDeletion)
{
    lay({1, 2, 1});
    hide_different_choice.current = 1;
    editor_state.selected_decal = 0;
    decal_press_at(120, 100);  // the other kind is not seen: a copy is stamped
    EXPECT_EQ(4, count());
    EXPECT_EQ(std::vector<int>({1, 1, 2, 1}), kinds());
    editor_state.selected_decal = 0;
    decal_select_near_at(0, 60, 120, 100);
    EXPECT_EQ(std::vector<int>({1, 3}), selected());  // the current decal never joins
    // 'x' with no current decal deletes nothing.
    editor_state.selected_decal = -1;
    decal_delete_near_at(0, 100, 100);
    EXPECT_EQ(4, count());
    expect_cells_rebuilt();
}

TEST_F(decal_fixture, SelectNearAddsOrToggles)
{
    lay({1, 1, 1, 1});
    editor_state.selected_decal = 3;
    decal_select_near_at(0, 0, 120, 96.2f);  // decal 1's handle
    EXPECT_EQ(std::vector<int>{1}, selected());
    decal_select_near_at(0, 25, 110, 100);   // decals 0 and 1, 1 kept
    EXPECT_EQ(std::vector<int>({1, 0}), selected());
    decal_select_near_at(1, 25, 130, 100);   // toggles 1 off, 2 on; 3 is current
    EXPECT_EQ(std::vector<int>({0, 2}), selected());
    decal_select_near_at(1, 0, 0, 0);        // nothing near
    EXPECT_EQ(std::vector<int>({0, 2}), selected());
}

// An array full at 2^17 entries whose element size is set so large that the next block is
// past any address space: its next append fails, and nothing before it reads the array
// beyond element 0.
struct unable_to_grow {
    growable_array *array;
    int element_size;
    explicit unable_to_grow(growable_array *a) : array(a), element_size(a->element_size)
    {
        EXPECT_EQ(array->capacity, array->count);
        array->element_size = 0x7fffffff;
    }
    ~unable_to_grow() { array->element_size = element_size; }
};

TEST_F(decal_fixture, ListOrSelectionThatCannotGrowIsLeftAsItWas)
{
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the address checker stops on the refused block";
#endif
    lay({1, 1, 1});
    editor_state.selected_decal = 2;
    std::vector<int> full(1 << 17, -1);
    full[0] = 0;
    select(full);
    {
        unable_to_grow refused(&editor_state.decal_selection);
        decal_select_near_at(1, 30, 110, 100);  // would drop 0 and add 1
    }
    EXPECT_EQ(full, selected());

    // A full list: the copy of decal 0 (and of the selection) is left out.
    select({});
    decal filler = at(0);
    while (count() < (1 << 17))
        growable_array_append(&field->decals, &filler);
    editor_state.selected_decal = 0;
    {
        unable_to_grow refused(&field->decals);
        EXPECT_EQ(0, decal_duplicate_at(0, 300, 300));
    }
    EXPECT_EQ(1 << 17, count());
    EXPECT_EQ(0, editor_state.selected_decal);
    EXPECT_FLOAT_EQ(100, at(0).x);
}

TEST_F(decal_fixture, DeleteNearKeepsIndicesAndPicksTheLastOfTheKind)
{
    lay({1, 2, 1, 1, 2, 1});
    editor_state.selected_decal = 2;
    select({1, 4, 5});
    decal_delete_near_at(25, 150, 100);  // 140 and 160: decals 2 and 3
    EXPECT_EQ(std::vector<int>({1, 2, 2, 1}), kinds());
    EXPECT_TRUE(selected().empty());
    EXPECT_EQ(3, editor_state.selected_decal);  // the last of the current's kind
    EXPECT_FLOAT_EQ(200, at(3).x);
    EXPECT_EQ(7, field->modified_flags);
    expect_cells_rebuilt();

    // Deleting others lowers the current index and the selection.
    editor_state.selected_decal = 3;
    select({2});
    decal_delete_near_at(0, 100, 100);
    EXPECT_EQ(2, editor_state.selected_decal);
    EXPECT_EQ(std::vector<int>{1}, selected());
    expect_cells_rebuilt();

    // The last decal of its kind going leaves none current.
    decal_delete_near_at(300, 150, 100);
    EXPECT_EQ(0, count());
    EXPECT_EQ(-1, decal_current());
    expect_cells_rebuilt();
}

TEST_F(decal_fixture, SelectionTransformTurnsScalesAndWrapsHeadings)
{
    editor_state.selected_decal = add(1, 500, 500, 0);
    add(2, 516, 500, 0);   // 16 ft along +x
    add(2, 500, 510, 3);   // 10 ft in front, nearly facing back
    select({1, 2});
    decal a = at(0), b = at(0);
    struct {
        float k, turn;
        float x1, z1, x2, z2, h2;
    } cases[] = {
        {15.0f / 16, 0, 515, 500, 500, 509.375f, 3},    // '{'
        {16.0f / 15, 0, 516, 500, 500, 510, 3},          // '}' takes it back
        {1, pi / 2, 500, 484, 510, 500, 3 + pi / 2 - 2 * pi},
    };
    for (const auto &c : cases) {
        b.heading = a.heading + c.turn;
        decal_selection_transform(&a, &b, c.k);
        EXPECT_NEAR(c.x1, at(1).x, 1e-3) << c.k;
        EXPECT_NEAR(c.z1, at(1).z, 1e-3) << c.k;
        EXPECT_NEAR(c.x2, at(2).x, 1e-3) << c.k;
        EXPECT_NEAR(c.z2, at(2).z, 1e-3) << c.k;
        EXPECT_NEAR(c.h2, at(2).heading, 1e-4) << c.k;
        EXPECT_FLOAT_EQ(8, at(2).size);
        expect_heading_sane(at(2));
        expect_cells_rebuilt();
    }
}

TEST_F(decal_fixture, RandomTrailKeepsTheCellsEqualToARebuild)
{
    // Stamps, copies with a selection, selections and deletions at random places.
    lay({1, 2, 1});
    editor_state.selected_decal = 0;
    unsigned seed = 12345;
    auto next = [&seed](int m) {
        seed = seed * 1103515245u + 12345u;
        return (int)((seed >> 8) % (unsigned)m);
    };
    for (int step = 0; step < 300; step++) {
        float x = 100 + (float)next(400), z = 100 + (float)next(400);
        orientation_choice.current = next(5);
        level_choice.current = next(4);
        hide_different_choice.current = next(4) == 0;
        switch (next(5)) {
        case 0: decal_press_at(x, z); break;
        case 1: decal_duplicate_at(next(2), x, z); break;
        case 2: decal_select_near_at(next(2), (float)next(40), x, z); break;
        case 3: decal_delete_near_at((float)next(120), x, z); break;
        default:
            if (decal_current() >= 0)
                decal_selection_transform(&at(decal_current()), &at(decal_current()), 15.0f / 16);
        }
        ASSERT_NO_FATAL_FAILURE(expect_cells_rebuilt()) << "step " << step;
        for (int i : selected()) {
            ASSERT_GE(i, 0);
            ASSERT_LT(i, count());
            ASSERT_NE(i, editor_state.selected_decal);
        }
        if (decal_current() < 0 && count() > 0) {
            editor_state.selected_decal = next(count());
            select({});
        }
    }
}

// A copy of the generated default track in the user's folder, edited with decals and
// tiles, saved and loaded again.
TEST(DecalAndTileEdits, SurviveASaveAndALoad)
{
    game_data_roots roots;
    std::string folder = roots.user_root + "edited/";
    make_folders(folder.c_str());
    for (const char *name : {"terrain.hf", "terrain.png", "tilemap", "tileinfo", "shadingx2.ppm", "decals", "lighting"})
        write_bytes(folder + name, read_bytes(generated_data_dir() + "rabbithill/" + name));
    file_system_shutdown();
    track_state.track_folder = (char *)"edited";
    terrain_field *field = terrain_field_create();
    ASSERT_EQ(1, terrain_load(field, "@edited", 1));
    tova_window window;
    memset(&window, 0, sizeof window);
    window.client_width = 1024, window.client_height = 768;
    editor_init(&window, field);
    decal_spacing_slider.value = 0.75;
    level_choice.current = decal_level_over_current;
    hide_different_choice.current = 0;

    // A trail of five copies of the start line, the mark beside it deleted, a grass stroke
    // across the loop.
    ASSERT_EQ(2, field->decals.count);
    const decal mark = ((decal *)field->decals.data)[1];
    for (int i = 0; i < 5; i++) {
        orientation_choice.current = i % 2 ? decal_orient_flow2 : decal_orient_copy;
        editor_state.selected_decal = field->decals.count - 1;
        ASSERT_EQ(1, decal_duplicate_at(1, 400, 300));
    }
    editor_state.selected_decal = 0;
    decal_delete_near_at(0.1f, mark.x, mark.z);
    ASSERT_EQ(6, field->decals.count);
    tile_paint_segment_on(field, 800, 500, 880, 520, 12, 1);
    std::vector<decal> decals((decal *)field->decals.data, (decal *)field->decals.data + field->decals.count);
    size_t cells = (size_t)1 << (2 * field->level);
    std::vector<uint8_t> tiles(field->tile_map, field->tile_map + cells);
    ASSERT_NE(read_bytes(folder + "tilemap"), std::string(tiles.begin(), tiles.end()));
    editor_save();
    EXPECT_STREQ("Saved!", editor_state.status);
    editor_shutdown();
    terrain_unload(field);

    file_system_shutdown();
    ASSERT_EQ(1, terrain_load(field, "@edited", 1));
    EXPECT_EQ(tiles, std::vector<uint8_t>(field->tile_map, field->tile_map + cells));
    ASSERT_EQ((int)decals.size(), field->decals.count);
    for (size_t i = 0; i < decals.size(); i++) {
        const decal &d = ((decal *)field->decals.data)[i];
        EXPECT_NEAR(decals[i].x, d.x, 1e-4) << i;
        EXPECT_NEAR(decals[i].z, d.z, 1e-4) << i;
        EXPECT_NEAR(decals[i].heading, d.heading, 1e-5) << i;
        EXPECT_EQ(decals[i].size, d.size) << i;
    }
    expect_cells_match_list(field);
    terrain_unload(field);
    terrain_field_destroy(field);
    track_state.track_folder = NULL;
    file_system_shutdown();
}

}  // namespace
