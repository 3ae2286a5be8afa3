// Billboards, statues and flaggers: the row readers with tints and "null", the writers'
// round trip, orientation on slopes, the statue grid, the flaggers file, and refusals of
// names that are not game data. Textures need an OpenGL context (under Xvfb).
#include "terrain_fixture.h"
#include "track_fixture.h"
#include "assets/gl_caps.h"
#include "assets/texture_manager.h"
#include "platform/tova_gl_window.h"
#include "world/track_objects.h"

#include <math.h>

namespace {

// Small text files go through the row readers into the tables of the global track_state, where the
// tests check the entries and, for billboards and statues, the text that the writers save again.
// The starter and the lap board are globals too, filled by read_flaggers. The OpenGL context is
// opened once for the suite, while the tables are created before a test and freed after it, so
// indices start at 0. Tests that need sloping ground put their own terrain field into track_state,
// and the fixture frees it.
const std::string tiny_ppm = std::string("P6\n2 2\n255\n") + std::string(12, '\x80');

// Adds the window, two textures, two sphere shapes and empty object tables to TrackFiles. The two
// shapes differ in radius: 1.5 for box.shp and 0 for dot.shp, which makes the latter a single
// point for the grid.
class TrackObjects : public TrackFiles {
protected:
    static tova_window *window;
    static void SetUpTestSuite()
    {
        window = tova_open_gl_window("objects", 64, 64, 32, 8, 16, 0, 0);
        ASSERT_NE(nullptr, window);
        // Runs after the window is open because probing OpenGL needs a current context.
        gl_probe();
    }
    static void TearDownTestSuite()
    {
        tova_close_gl_window(window);
        window = NULL;
    }
    void SetUp() override
    {
        TrackFiles::SetUp();
        // The image is 2 by 2 pixels of three bytes, hence the 12 bytes after the header.
        put("tex/a.ppm", tiny_ppm);
        put("tex/b.ppm", tiny_ppm);
        put("shapes/box.shp", one_sphere_shape(1.5f));
        put("shapes/dot.shp", one_sphere_shape(0));
        track_objects_create_tables();
    }
    void TearDown() override
    {
        track_objects_free_tables();
        // Only some tests set a terrain field, so the pointer may still be null here.
        if (track_state.terrain)
            free_test_field(track_state.terrain);
        // Cleared so that the next test neither reads nor frees the released field again; tests
        // without a field rely on null.
        track_state.terrain = NULL;
        // The flagger tests set this count by hand without loading checkpoints, so it must not
        // carry over.
        track_state.checkpoint_count = 0;
        purge_textures(1);
        TrackFiles::TearDown();
    }
    // Writes the text to tt/ and calls the reader until it returns 0. Entries stay in the table
    // afterwards. A reader has to return non-zero for a row it merely skips, or the rows behind it
    // would be lost.
    void read_rows(const char *file, const std::string &text, int (*read_row)(vfile *))
    {
        put(std::string("tt/") + file, text);
        vfile *handle = vfile_open((std::string("@tt/") + file).c_str(), "rb");
        ASSERT_NE(nullptr, handle);
        while (read_row(handle)) {
        }
        vfile_close(handle);
    }
};
tova_window *TrackObjects::window;

TEST_F(TrackObjects, BillboardTintsSurviveTheRoundTrip)
{
    // Ground rising 0.25 ft per foot along x.
    track_state.terrain = make_test_field(7, 1.0f, [](int x, int) { return 0.25f * x; });
    // Seven rows go in. The sixth lacks its last number and name and ends the reading, so the
    // valid seventh is never reached.
    read_rows("billboards",
              "[10 2 20] 6 0.5 @tex/a.ppm\n"
              "[11 0 20] 4 1 #ff0000#@tex/a.ppm\n"
              "[12 0 20] 4 1 #ffffff#@tex/b.ppm\n"
              "[13 0 20] 4 1 #12gg56#@tex/b.ppm\n"
              "[14 0 20] 4 1 ./tex/a.ppm\n"
              "[15 0 20] 4\n"
              "[16 0 20] 4 1 @tex/a.ppm\n",
              read_billboard_row);
    ASSERT_EQ(5, track_state.billboards.count);  // the short row ends the file
    // The sort list holds two entries per billboard: 5 billboards give 10.
    EXPECT_EQ(10, track_state.billboard_sort_list.count);
    const billboard *plain = track_billboard(0);
    // The row's y is a height above the ground: at x = 10 the ground is 2.5 ft high, so the
    // billboard stands at 4.5.
    EXPECT_FLOAT_EQ(0.25f * 10 + 2, plain->y);
    EXPECT_FLOAT_EQ(6, plain->size);
    EXPECT_NE(0u, plain->texture);
    const billboard *red = track_billboard(1);
    EXPECT_EQ(255, red->colour[0]);
    EXPECT_EQ(0, red->colour[1]);
    EXPECT_EQ(0, red->colour[2]);
    EXPECT_EQ(plain->texture, red->texture);
    // Not six hexadecimal digits: the whole text is the name, which is no game-data name.
    const billboard *not_tint = track_billboard(3);
    EXPECT_EQ(255, not_tint->colour[1]);
    EXPECT_EQ(0u, not_tint->texture);
    EXPECT_TRUE(console_has("Refused file name '#12gg56#@tex/b.ppm'"));
    EXPECT_TRUE(console_has("Refused file name './tex/a.ppm'"));

    ASSERT_EQ(1, write_billboards());
    // The saved y is again the height above ground, 2 and not 4.5. A white tint is dropped as it
    // changes nothing, and the two billboards whose names were refused are left out.
    EXPECT_EQ("[10.000000 2.000000 20.000000] 6.000000 0.500000 @tex/a.ppm\n"
              "[11.000000 0.000000 20.000000] 4.000000 1.000000 #ff0000#@tex/a.ppm\n"
              "[12.000000 0.000000 20.000000] 4.000000 1.000000 @tex/b.ppm\n",
              written("tt/billboards"));
}

// 1e39 is beyond the float range of about 3.4e38 and becomes infinite. Bad values sit in the
// position and in the size or angle, and in both files just the first and last rows survive.
TEST_F(TrackObjects, RowsWithNumbersThatAreNotFiniteArePassedOver)
{
    struct finite_case {
        const char *file, *text;
        int (*read_row)(vfile *);
        const growable_array *table;
    } cases[] = {
        {"billboards",
         "[10 2 20] 6 0.5 @tex/a.ppm\n[11 1e39 20] 4 1 @tex/a.ppm\n[12 0 20] 1e39 1 @tex/a.ppm\n"
         "[13 0 -1e39] 4 1 @tex/a.ppm\n[14 0 20] 4 1 @tex/a.ppm\n",
         read_billboard_row, &track_state.billboards},
        {"statues",
         "[10 0 20] 0 null null null\n[1e39 0 20] 0 null null null\n[11 0 20] 1e39 null null null\n"
         "[14 0 20] 0.5 null null null\n",
         read_statue_row, &track_state.statues},
    };
    // The two cases fill different tables, so the second does not count entries left by the first.
    for (const finite_case &c : cases) {
        console_clear();
        read_rows(c.file, c.text, c.read_row);
        ASSERT_EQ(2, c.table->count) << c.file;
        // Index 1 must be the row at x = 14; an unfinished entry kept for a skipped row would show
        // up here.
        float last_x = c.table == &track_state.statues ? track_statue(1)->x : track_billboard(1)->x;
        EXPECT_FLOAT_EQ(14, last_x) << c.file << ": the rows after it keep coming";
        EXPECT_TRUE(console_has(
            (std::string("Error reading ") + c.file + ": a row has a number that is not finite").c_str()));
    }
}

TEST_F(TrackObjects, StatuesRoundTripWithNullNames)
{
    read_rows("statues",
              "[1 0 2] 0.5 null null null\n"
              "[3 1.5 4] 10 null @tex/a.ppm @shapes/box.shp\n"
              "[5 0 6] 0 /etc/hostname @tex/a.ppm @shapes/box.shp\n"
              "[7 0 8] 0 null null @shapes/missing.shp\n",
              read_statue_row);
    ASSERT_EQ(4, track_state.statues.count);
    const statue *invisible = track_statue(0);
    EXPECT_EQ(nullptr, invisible->model);
    EXPECT_EQ(nullptr, invisible->shape);
    EXPECT_EQ(0u, invisible->texture);
    const statue *facing = track_statue(1);
    // An angle of 10 is a code and not a heading: it gives the distance 1024, which is 2 to the
    // power 10.
    EXPECT_FLOAT_EQ(1024, facing->facing_distance);
    // Without a terrain field the height above ground is used as y unchanged.
    EXPECT_FLOAT_EQ(1.5f, facing->y);
    ASSERT_NE(nullptr, facing->shape);
    EXPECT_FLOAT_EQ(1.5f, shape_bounding_radius(facing->shape));
    // A local path is refused; the rest of the row still stands.
    EXPECT_TRUE(console_has("Refused file name '/etc/hostname'"));
    EXPECT_NE(nullptr, track_statue(2)->shape);
    EXPECT_TRUE(console_has("Warning: missing shape file @shapes/missing.shp"));

    // Statues below this index are not written, so the invisible one at index 0 is missing from
    // the saved text.
    track_state.first_editable_statue = 1;
    ASSERT_EQ(1, write_statues());
    // A statue without a model is saved with a null texture too, although its row named one. The
    // shape that could not be found is also saved as null.
    EXPECT_EQ("[3.000000 1.500000 4.000000] 10.000000 null null @shapes/box.shp\n"
              "[5.000000 0.000000 6.000000] 0.000000 null null @shapes/box.shp\n"
              "[7.000000 0.000000 8.000000] 0.000000 null null null\n",
              written("tt/statues"));
}

TEST_F(TrackObjects, OrientationFollowsHeadingAndSlope)
{
    // Ground rising 0.5 ft per foot along x: the face normal is (-0.5, 1, 0) normalised.
    track_state.terrain = make_test_field(7, 1.0f, [](int x, int) { return 0.5f * x; });
    // Length of (-0.5, 1, 0) is the root of 1.25, so s is about 0.894. The up axis is held in
    // elements 1, 4 and 7, and the x axis in 0, 3 and 6.
    const float s = 1.0f / sqrtf(1.25f);
    // The angle picks the mode: a plain heading tilts the object with the slope, 10 gives the
    // identity matrix, and -4 pi + 0.5 (about -12.07) turns by 0.5 while ignoring the slope.
    struct orientation_case {
        const char *what;
        float angle;
        float expected[9];
    } cases[] = {
        {"heading 0 on the slope", 0.0f, {s, -0.5f * s, 0, 0.5f * s, s, 0, 0, 0, 1}},
        {"a code angle: no rotation", 10.0f, {1, 0, 0, 0, 1, 0, 0, 0, 1}},
        {"upright with heading 0.5", (float)(-4 * M_PI + 0.5),
         {cosf(0.5f), 0, sinf(0.5f), 0, 1, 0, -sinf(0.5f), 0, cosf(0.5f)}},
    };
    for (const auto &c : cases) {
        float m[9];
        object_orientation(m, 20.0f, 30.0f, c.angle);
        for (int i = 0; i < 9; i++)
            EXPECT_NEAR(c.expected[i], m[i], 2e-5) << c.what << " element " << i;
    }
    // A heading on the slope: the up axis stays the ground's, x turns with the heading.
    float m[9];
    object_orientation(m, 20.0f, 30.0f, 1.0f);
    EXPECT_NEAR(-0.5f * s, m[1], 1e-5);
    EXPECT_NEAR(s, m[4], 1e-5);
    // Dot product of the x and up axes; zero means that turning by the heading kept them
    // perpendicular.
    float x_dot_up = m[0] * m[1] + m[3] * m[4] + m[6] * m[7];
    EXPECT_NEAR(0, x_dot_up, 1e-5);

    int index = add_statue(20, 2, 30, 0, NULL, NULL, NULL);
    // The ground at x = 20 is 10 ft high, plus 2 ft above it gives 12.
    EXPECT_FLOAT_EQ(0.5f * 20 + 2, track_statue(index)->y);
}

TEST_F(TrackObjects, StatuesLandInTheirGridCells)
{
    track_state.terrain = make_test_field(7, 1.0f, nullptr);  // field side 256 ft
    float side = track_state.terrain->field_size;
    // The cases fit eight cells of 24 ft that begin 32 ft in from the edge: 56 gives (56 - 32) /
    // 24 = 1 and 128 gives 4. Positions outside that band go to the nearest border cell, even one
    // as far off as 1e30.
    struct cell_case {
        float u;
        int cell;
    } cells[] = {{0, 0}, {-50, 0}, {32, 0}, {56, 1}, {128, 4}, {127.9f, 3}, {224, 7}, {256, 7}, {1e30f, 7}};
    for (const auto &c : cells)
        EXPECT_EQ(c.cell, statue_grid_cell_number(c.u, side)) << c.u;

    // A wide statue, a point statue on a cell border, a statue without a shape.
    put("shapes/wide.shp", one_sphere_shape(40));
    track_set_folder("tt");
    add_statue(128, 0, 128, 0, NULL, NULL, "@shapes/wide.shp");
    add_statue(128, 0, 128, 0, NULL, NULL, "@shapes/dot.shp");
    add_statue(10, 0, 10, 0, NULL, NULL, NULL);
    statue_grid_rebuild();
    int wide_cells = 0;
    for (int row = 0; row < 8; row++)
        for (int column = 0; column < 8; column++) {
            const growable_array *cell = statue_grid_cell(column, row);
            // The wide statue reaches from 128 - 40 = 88 to 168. (88 - 32) / 24 is 2.3 and (168 -
            // 32) / 24 is 5.7, so it covers cells 2 to 5 both ways, 16 in total.
            bool inside = row >= 2 && row <= 5 && column >= 2 && column <= 5;
            // With radius 0 the point statue is entered once, in the cell that starts at 128, and
            // not in its neighbour.
            bool point = row == 4 && column == 4;
            ASSERT_EQ((inside ? 1 : 0) + (point ? 1 : 0), cell->count) << column << "," << row;
            if (inside) {
                wide_cells++;
                EXPECT_EQ(0, *(int *)growable_array_at(cell, 0));
            }
            if (point) {
                // Cells list statue indices in the order the statues were added, so the point
                // statue follows the wide one.
                EXPECT_EQ(1, *(int *)growable_array_at(cell, 1));
            }
        }
    EXPECT_EQ(16, wide_cells);
    // Rebuilding gives the same cells, without repeats.
    statue_grid_rebuild();
    EXPECT_EQ(2, statue_grid_cell(4, 4)->count);
    // Columns run from 0 to 7; one past the end gives null instead of a cell.
    EXPECT_EQ(nullptr, statue_grid_cell(8, 0));
}

TEST_F(TrackObjects, FlaggersStarterAndLapBoard)
{
    // Checkpoint numbers in the file are limited against this count: with 12, the 300 below
    // becomes 11, the last index, and -7 becomes -1.
    track_state.checkpoint_count = 12;
    put("tt/flaggers",
        "[1 2 3] [4 5 6] 7 0.5 2.5 @tex/a.ppm @tex/b.ppm @tex/a.ppm @tex/b.ppm @tex/a.ppm\n"
        "[10 0 10] 3 2 @tex/b.ppm @tex/a.ppm @tex/a.ppm @tex/a.ppm\n"
        "[20 0 20] 5 0.5 300 -7 3 -1 @tex/a.ppm @tex/b.ppm\n"
        "[30 0 30] 5 0.5 0 1 2 3 /tmp/flag.ppm @tex/b.ppm\n"
        "[35 0 35] 5 0.5 0 1 2 3 #00ff00#@tex/a.ppm @tex/b.ppm\n"
        "[40 0 40] 5 0.5 0 1\n");
    // The order of the rows decides their meaning: first the starter, then the lap board, then
    // flaggers until a row is short.
    read_flaggers("@tt/flaggers");
    ASSERT_EQ(0, starter.billboard_index);
    EXPECT_FLOAT_EQ(2.5f, starter.duration);
    EXPECT_FLOAT_EQ(6, starter.end_point[2]);
    EXPECT_FLOAT_EQ(2, track_billboard(0)->height_above_ground);
    for (int i = 0; i < 5; i++)
        EXPECT_NE(0u, starter.textures[i]) << i;
    // Starter and lap board both begin by showing their first texture.
    EXPECT_EQ(starter.textures[0], track_billboard(0)->texture);
    EXPECT_EQ(1, lap_board.billboard_index);
    EXPECT_EQ(lap_board.textures[0], track_billboard(1)->texture);
    // Three of the four flagger rows count. The last one breaks off after two checkpoint numbers
    // and adds nothing.
    ASSERT_EQ(3, track_state.flaggers.count);
    const billboard *green = track_billboard(track_flagger(2)->billboard_index);
    EXPECT_EQ(0, green->colour[0]);
    EXPECT_EQ(255, green->colour[1]);
    EXPECT_NE(0u, green->texture);
    const flagger *f = track_flagger(0);
    EXPECT_EQ(11, f->checkpoints[0]);
    EXPECT_EQ(-1, f->checkpoints[1]);
    EXPECT_EQ(3, f->checkpoints[2]);
    EXPECT_EQ(track_billboard(f->billboard_index)->texture, f->idle_texture);
    EXPECT_NE(0u, f->waving_texture);
    // A local path is refused; the flagger stays, without its idle texture.
    EXPECT_EQ(0u, track_flagger(1)->idle_texture);
    EXPECT_TRUE(console_has("Refused file name '/tmp/flag.ppm'"));

    // Only the starter's header and two names: the textures read so far stay.
    track_objects_free_tables();
    // Fresh tables let the starter get index 0 again.
    track_objects_create_tables();
    put("tt/flaggers", "[1 2 3] [4 5 6] 7 0.5 2.5 @tex/a.ppm @tex/b.ppm\n");
    read_flaggers("@tt/flaggers");
    EXPECT_EQ(0, starter.billboard_index);
    EXPECT_NE(0u, starter.textures[1]);
    // The previous file filled this slot, so zero also proves that old textures do not linger.
    EXPECT_EQ(0u, starter.textures[2]);
    EXPECT_EQ(-1, lap_board.billboard_index);
    EXPECT_EQ(0, track_state.flaggers.count);

    // A short starter header: nothing at all.
    track_objects_free_tables();
    track_objects_create_tables();
    put("tt/flaggers", "[1 2 3] [4 5 6] 7 0.5\n");
    read_flaggers("@tt/flaggers");
    // The duration is missing, so not even the starter's billboard is created.
    EXPECT_EQ(-1, starter.billboard_index);
    EXPECT_EQ(0, track_state.billboards.count);
}

// Billboard and statue readers skip a row that is not finite, but here reading stops at it. What
// was read before stays, and good rows behind it are ignored.
TEST_F(TrackObjects, FlaggersWithNumbersThatOverflowStopWhereTheyStand)
{
    track_state.checkpoint_count = 12;
    const char *starter_row = "[1 2 3] [4 5 6] 7 0.5 2.5 @tex/a.ppm @tex/b.ppm @tex/a.ppm @tex/b.ppm @tex/a.ppm\n";
    const char *board_row = "[10 0 10] 3 2 @tex/b.ppm @tex/a.ppm @tex/a.ppm @tex/a.ppm\n";
    const char *flagger_row = "[20 0 20] 5 0.5 1 2 3 4 @tex/a.ppm @tex/b.ppm\n";
    // In the first two cases a bad starter also costs the valid lap board row. In the third the
    // starter remains alone, and in the fourth one flagger is kept while the good row after the
    // bad one is not read.
    struct overflow_case {
        std::string text;
        int starter_index, board_index, flaggers;
    } cases[] = {
        {std::string("[1 1e39 3] [4 5 6] 7 0.5 2.5 @tex/a.ppm\n") + board_row, -1, -1, 0},
        {std::string("[1 2 3] [4 5 6] 7 0.5 1e39 @tex/a.ppm\n") + board_row, -1, -1, 0},
        {std::string(starter_row) + "[10 0 -1e39] 3 2 @tex/b.ppm @tex/a.ppm @tex/a.ppm @tex/a.ppm\n" + flagger_row,
         0, -1, 0},
        {std::string(starter_row) + board_row + flagger_row + "[20 0 20] 1e39 0.5 1 2 3 4 @tex/a.ppm @tex/b.ppm\n" +
             flagger_row,
         0, 1, 1},
    };
    for (const overflow_case &c : cases) {
        track_objects_free_tables();
        track_objects_create_tables();
        console_clear();
        put("tt/flaggers", c.text);
        read_flaggers("@tt/flaggers");
        EXPECT_EQ(c.starter_index, starter.billboard_index) << c.text;
        EXPECT_EQ(c.board_index, lap_board.billboard_index) << c.text;
        EXPECT_EQ(c.flaggers, track_state.flaggers.count) << c.text;
        EXPECT_TRUE(console_has("Error reading flaggers: a row has a number that is not finite"));
        // Rejected rows must not leave a billboard with an infinite height in the table.
        for (int i = 0; i < track_state.billboards.count; i++)
            EXPECT_TRUE(isfinite(track_billboard(i)->y)) << c.text;
    }
}

TEST_F(TrackObjects, WritersReportAFolderTheyCannotWrite)
{
    // A plain file takes the name the track folder would need, so nothing can be created beneath
    // it and both writers must return 0.
    write_bytes(user_root + "blocked", "x");
    track_set_folder("blocked");
    EXPECT_EQ(0, write_billboards());
    EXPECT_EQ(0, write_statues());
    EXPECT_TRUE(console_has("Can't open 'billboards'"));
    EXPECT_TRUE(console_has("Can't open 'statues'"));
    track_set_folder(NULL);
}

}  // namespace
