// Saving the track's files and the gradients' edinfo file.
#include "editor_fixture.h"

#include "core/console.h"
#include "core/vfile.h"
#include "editor/editor_save.h"
#include "editor/gradient_ops.h"
#include "support/test_support.h"
#include "world/track.h"

#include <math.h>
#include <sys/stat.h>

#include <string>

namespace {

// The per-user root in a fresh folder, the generated data behind it, and the track
// folder name "edited".
struct save_fixture : editor_fixture {
    temp_folder home;
    // Reads home.path, so it has to be declared after home.
    scoped_env data_home{"XDG_DATA_HOME", home.path.c_str()};
    scoped_env vk_home{"VK_HOME", generated_data_dir().c_str()};
    // Ends with a slash, so a file name can be appended directly.
    std::string folder;

    // The folder exists and track_state names it before build() runs, so whatever the base fixture
    // sets up already finds them.
    void SetUp() override
    {
        file_system_shutdown();
        console_clear();
        folder = home.path + "Varnak/edited/";
        make_folders(folder.c_str());
        // The cast only removes const from a string literal, so nothing may write to or free this
        // name while it is set. TearDown puts NULL back.
        track_state.track_folder = (char *)"edited";
        build(false);
    }
    // The base fixture is taken down first, while the track folder name is still set.
    void TearDown() override
    {
        editor_fixture::TearDown();
        track_state.track_folder = NULL;
        file_system_shutdown();
    }
    // Makes a new gradient and fills in the record that is then current. Each point takes the type
    // at the same place in the second list, so types must hold at least as many entries as points.
    void add_gradient(float x0, float z0, float x1, float z1, std::initializer_list<gradient_point> points,
                      std::initializer_list<int> types)
    {
        editor_new_gradient();
        gradient *g = current_gradient_record();
        g->x0 = x0, g->z0 = z0, g->x1 = x1, g->z1 = z1;
        // Drops any points the new gradient starts with, so that it holds just the ones given.
        gradient_clear_points(g);
        auto type = types.begin();
        for (const gradient_point &p : points)
            gradient_append_point(g, p.distance, p.height, *type++);
    }
    // Builds the editor anew so that it reads the edinfo file now in the folder.
    void reread(const std::string &edinfo)
    {
        write_bytes(folder + "edinfo", edinfo);
        // Comes between writing the file and starting the editor, so that the lookup is made
        // afresh and finds the new edinfo. The terrain field is kept throughout.
        file_system_shutdown();
        editor_shutdown();
        editor_init(&window, field);
    }
};

TEST_F(save_fixture, EdinfoListsEachGradientWithItsPoints)
{
    add_gradient(512, 512, 562, 512, {{0, 0}, {25, 3.5f}, {50, 0}}, {0, 1, 0});
    add_gradient(100.25f, 200, 100.25f, 300, {{0, -2}, {100, 7}}, {1, 0});
    ASSERT_EQ(1, write_edinfo());
    // Points follow the gradient they belong to, with the type first, then distance and height:
    // {25, 3.5f} of type 1 becomes "add_point 1 25.000000 3.500000".
    EXPECT_EQ("add_gradient 512.000000 512.000000 562.000000 512.000000\n"
              "add_point 0 0.000000 0.000000\n"
              "add_point 1 25.000000 3.500000\n"
              "add_point 0 50.000000 0.000000\n"
              "add_gradient 100.250000 200.000000 100.250000 300.000000\n"
              "add_point 1 0.000000 -2.000000\n"
              "add_point 0 100.000000 7.000000\n",
              read_bytes(folder + "edinfo"));
}

TEST_F(save_fixture, WrittenGradientsReadBackToSixDecimals)
{
    add_gradient(1.234567f, 1000.5f, -3.25f, 7, {{0, 0.123456f}, {12.5f, -9.87654f}, {40, 2}}, {1, 1, 0});
    add_gradient(5, 6, 7, 8, {{0, 1}}, {0});
    ASSERT_EQ(1, write_edinfo());
    std::vector<gradient> written;
    for (int i = 0; i < 2; i++)
        written.push_back(*gradient_at(i));
    // The gradient copies above are shallow, with data pointers still leading into the editor's
    // own arrays. Points and types are therefore copied out before editor_shutdown().
    std::vector<std::vector<gradient_point>> points;
    std::vector<std::vector<uint8_t>> types;
    for (const gradient &g : written) {
        points.emplace_back((gradient_point *)g.points.data, (gradient_point *)g.points.data + g.points.count);
        types.emplace_back((uint8_t *)g.segment_types.data, (uint8_t *)g.segment_types.data + g.segment_types.count);
    }
    file_system_shutdown();
    editor_shutdown();
    editor_init(&window, field);
    ASSERT_EQ(2, editor_state.gradients.count);
    EXPECT_EQ(1, editor_state.current_gradient);  // the last read
    EXPECT_STREQ("OK", editor_state.status);
    // Reading gradients in must not count as a change, or a track just opened would already look
    // unsaved.
    EXPECT_EQ(0, field->modified_flags);
    for (int i = 0; i < 2; i++) {
        const gradient *g = gradient_at(i);
        // This tolerance comes to 0.001, wider than the 1e-6 used for the points, because floats
        // near 1000 are about 0.00006 apart.
        EXPECT_NEAR(written[i].x0, g->x0, 1e-6 * 1000);
        EXPECT_NEAR(written[i].z0, g->z0, 1e-6 * 1000);
        EXPECT_NEAR(written[i].x1, g->x1, 1e-6 * 1000);
        EXPECT_NEAR(written[i].z1, g->z1, 1e-6 * 1000);
        ASSERT_EQ((int)points[i].size(), g->points.count);
        ASSERT_EQ(g->points.count, g->segment_types.count);
        for (size_t k = 0; k < points[i].size(); k++) {
            const gradient_point *p = (const gradient_point *)growable_array_at(&g->points, (int)k);
            EXPECT_NEAR(points[i][k].distance, p->distance, 1e-6);
            EXPECT_NEAR(points[i][k].height, p->height, 1e-6);
            EXPECT_EQ(types[i][k], ((uint8_t *)g->segment_types.data)[k]);
        }
    }
}

TEST_F(save_fixture, TheReaderTakesOnlyWholeCommandsWithUsableNumbers)
{
    // A refused line leaves the state before it in force: in "three numbers" the short
    // add_gradient is skipped, so the point after it goes to the first gradient. An unknown point
    // type is kept as 0, as the 2 in "types" shows.
    struct {
        const char *name;
        // A null text stands for no edinfo file at all, which differs from an empty one.
        const char *text;
        int gradients;
        std::vector<int> point_counts;
        // Looked at only for gradients that have points, so it may be empty where the count is 0.
        std::vector<int> first_types;
    } cases[] = {
        {"missing file", nullptr, 0, {}, {}},
        {"leading blanks", " \tadd_gradient 1 2 3 4\n\t add_point 0 0 5\n", 1, {1}, {0}},
        {"keyword runs on", "add_gradients 1 2 3 4\nadd_gradient 1 2 3 4\nadd_point1 0 0 5\n", 1, {0}, {}},
        {"types", "add_gradient 1 2 3 4\nadd_point 2 0 5\nadd_point 1 1 5\n", 1, {2}, {0}},
        {"curve", "add_gradient 1 2 3 4\nadd_point 1 0 5\n", 1, {1}, {1}},
        {"three numbers", "add_gradient 1 2 3 4\nadd_gradient 1 2 3\nadd_point 0 0 1\n", 1, {1}, {0}},
        {"points before a gradient", "add_point 0 0 1\nadd_gradient 1 2 3 4\n", 1, {0}, {}},
        {"not numbers", "add_gradient nan 2 3 4\nadd_gradient 1 2 3 4\nadd_point 0 nan 1\nadd_point 0 1 inf\n", 1,
         {0}, {}},
        {"too far", "add_gradient 1e39 2 3 4\nadd_gradient 1 2 3 4\nadd_point 0 0 2e6\nadd_point 0 1e6 -1e6\n", 1,
         {1}, {0}},
        {"no newline at the end", "add_gradient 1 2 3 4\nadd_point 0 0 1", 1, {1}, {0}},
    };
    // The "too far" case brackets the limit on point values: a height of 2e6 is refused, while a
    // distance of 1e6 with a height of -1e6 is still taken.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.text)
            reread(c.text);
        else {
            // Removing a file that isn't there changes nothing, so this case works wherever it
            // stands in the table.
            remove((folder + "edinfo").c_str());
            file_system_shutdown();
            editor_shutdown();
            editor_init(&window, field);
        }
        // Stops the test on a wrong count, since the loop below would otherwise ask for gradients
        // that don't exist.
        ASSERT_EQ(c.gradients, editor_state.gradients.count);
        for (int i = 0; i < c.gradients; i++) {
            const gradient *g = gradient_at(i);
            EXPECT_EQ(c.point_counts[i], g->points.count);
            EXPECT_EQ(g->points.count, g->segment_types.count);
            if (g->points.count) {
                EXPECT_EQ(c.first_types[i], ((uint8_t *)g->segment_types.data)[0]);
                EXPECT_TRUE(isfinite(((gradient_point *)g->points.data)[0].height));
            }
        }
    }
    // The console isn't cleared between cases, so this asks only that some refused line was
    // reported, not which one.
    EXPECT_TRUE(console_has("edinfo: ignored a line"));
}

TEST_F(save_fixture, TheGeneratedTracksGradients)
{
    struct {
        const char *track;
        int gradients;
    } cases[] = {{"pebble", 0}, {"rabbithill", 2}};  // rabbithill last: its gradients are looked at below
    for (const auto &c : cases) {
        // The per-user root has a folder only for "edited", so these two tracks are read from the
        // generated data behind it.
        track_state.track_folder = (char *)c.track;
        file_system_shutdown();
        editor_shutdown();
        editor_init(&window, field);
        ASSERT_EQ(c.gradients, editor_state.gradients.count) << c.track;
    }
    // One of straight segments, one with curves, both along rising distances.
    for (int i = 0; i < 2; i++) {
        const gradient *g = gradient_at(i);
        ASSERT_EQ(3, g->points.count);
        int curves = 0;
        for (int k = 0; k < 3; k++) {
            curves += ((uint8_t *)g->segment_types.data)[k] == segment_curve;
            if (k) {
                EXPECT_LT(((gradient_point *)g->points.data)[k - 1].distance,
                          ((gradient_point *)g->points.data)[k].distance);
            }
        }
        // Three points bound two segments: none is a curve in the first gradient, and both are in
        // the second.
        EXPECT_EQ(i == 0 ? 0 : 2, curves) << i;
    }
}

TEST_F(save_fixture, AGoodSaveWritesEveryFileAndClearsTheUnsavedFlag)
{
    add_gradient(512, 512, 562, 512, {{0, 0}, {50, 0}}, {0, 0});
    // 7 sets the three lowest bits, including bit 2, which marks unsaved changes. The check after
    // the save looks at that bit alone.
    field->modified_flags = 7;
    type('s');
    EXPECT_STREQ("Saved!", editor_state.status);
    EXPECT_EQ(0, field->modified_flags & 2);
    for (const char *file : {"billboards", "timing_gates", "statues", "edinfo", "tilemap", "shading.ppm"})
        EXPECT_TRUE(file_exists(folder + file)) << file;
}

TEST_F(save_fixture, AFailedWriteIsReportedAndKeepsTheFlagAndTheOldFile)
{
    write_bytes(folder + "edinfo", "add_gradient 1 2 3 4\n");
    // A folder can't be opened for writing as a file, so the save fails here whatever rights the
    // test runs with.
    ASSERT_EQ(0, mkdir((folder + "edinfo.new").c_str(), 0755));  // where the temporary file must go
    field->modified_flags = 7;
    type('s');
    EXPECT_STREQ("Save failed!", editor_state.status);
    EXPECT_EQ(2, field->modified_flags & 2);
    // The new text goes to edinfo.new first, so a failure at that step leaves the old contents
    // untouched.
    EXPECT_EQ("add_gradient 1 2 3 4\n", read_bytes(folder + "edinfo"));
    EXPECT_TRUE(console_has("Can't open 'edinfo'"));
    // One failed file doesn't stop the save: the others are still written.
    for (const char *file : {"billboards", "timing_gates", "statues", "tilemap"})
        EXPECT_TRUE(file_exists(folder + file)) << file;

    // A failure earlier in the order leaves the later files written.
    rmdir((folder + "edinfo.new").c_str());
    ASSERT_EQ(0, mkdir((folder + "billboards.new").c_str(), 0755));
    type('s');
    EXPECT_STREQ("Save failed!", editor_state.status);
    // The old line was put into the file after the editor had started, so it was never read and
    // the editor holds no gradients. A successful write therefore replaces it with an empty file,
    // even though billboards failed.
    EXPECT_EQ("", read_bytes(folder + "edinfo"));
    rmdir((folder + "billboards.new").c_str());
}

}  // namespace
