// The scene export on a small made-up track: statues sharing one two-mesh model, a
// statue without a model, a texture name that would break out of its quotes, and two
// billboards, one without a texture; the identifiers file names give; and what a failed
// write leaves behind. Textures need the OpenGL context of a small window; the track
// folder "tt" and its roots are the track tests' own.
#include "assets/model_draw.h"
#include "assets/qb_model.h"
#include "assets/texture_manager.h"
#include "core/console.h"
#include "core/vfile.h"
#include "editor/editor_panel.h"
#include "editor/editor_state.h"
#include "editor/pov_export.h"
#include "platform/tova_window.h"
#include "platform/tova_gl_window.h"
#include "support/gl_test.h"
#include "support/test_support.h"
#include "world/terrain_field.h"
#include "world/track.h"
#include "world/track_loader.h"
#include "world/track_objects.h"
#include "world/track_fixture.h"

#include <gtest/gtest.h>
#include <string.h>
#include <sys/stat.h>

#include <string>

namespace {

// Builds a small track straight into track_state, exports it and compares the resulting text with
// the expected scene. The fixture prepares the object tables and the terrain field before each
// test adds its records, and make_rock has to run before a statue record that points at rock. Two
// tests call pov_export_track directly, and the failure test goes through the editor's key handler
// to see the status line too. The identifier test needs none of that state and writes each name to
// a temporary file.
const char *const white_ppm = "P3\n1 1\n255\n255 255 255\n";

class PovExport : public TrackFiles {
  protected:
    static tova_window *window;
    terrain_field *field = nullptr;
    model_mesh *rock = nullptr;

    static void SetUpTestSuite()
    {
        window = tova_open_gl_window("pov", 64, 64, 32, 8, 16, 0, 0);
        ASSERT_NE(nullptr, window);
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
        // The four names differ where the export cares: a plain name, an upper-case extension in a
        // subfolder, a quote inside the name, and a hyphen with a digit. All hold the same
        // one-pixel image, since only the names reach the scene text.
        for (const char *name : {"wood.ppm", "bark/wood.PPM", "odd\"q.ppm", "trees/pine-2.ppm"})
            put(name, white_ppm);
        // The add_ helpers append to the statue and billboard tables, so these must exist before a
        // test body runs.
        track_objects_create_tables();
        field = terrain_field_create();
        // Level 7 with 4-foot cells gives the horizontal scale in the expected ground: 256 cells a
        // side times 4 is 1024.
        ASSERT_EQ(1, terrain_allocate(field, 7, 4.0f));
        // These two give the vertical numbers of the ground: 12.5 - (-2.5) = 15 is the scale and
        // -2.5 the final shift.
        field->max_height = 12.5f, field->min_height = -2.5f;
        track_state.terrain = field;
    }
    void TearDown() override
    {
        // The global pointer is cleared before the field it points to is destroyed below.
        track_state.terrain = NULL;
        track_objects_free_tables();
        // Several statue records share this one chain, so it is freed once from rock and not
        // record by record. The next pointer is read before mesh_free releases the node, and a
        // test that never called make_rock skips the loop.
        for (model_mesh *m = rock; m;) {
            model_mesh *next = m->next;
            mesh_free(m);
            m = next;
        }
        terrain_free_buffers(field);
        terrain_field_destroy(field);
        track_set_folder(NULL);
        // Textures are purged while the window is still open; it closes only after the last test
        // of the suite.
        purge_textures(1);
        TrackFiles::TearDown();
    }

    // Two meshes: one vertex and no triangle, then one triangle.
    void make_rock()
    {
        rock = mesh_alloc(1, 0, 0, "@statues/rock.qb");
        // One vertex laid out in a row: position at 0 to 2, normal at 3 to 5, texture coordinates
        // at 6 and 7, which is why the copies start at offsets 3 and 6.
        float one[] = {1, 2, 3, 0, 1, 0, 0.5f, 0.25f};
        memcpy(rock->positions, one, 3 * sizeof(float));
        memcpy(rock->normals, one + 3, 3 * sizeof(float));
        memcpy(rock->uvs, one + 6, 2 * sizeof(float));
        model_mesh *second = mesh_alloc(3, 1, 0, "@statues/rock.qb");
        float positions[] = {0, 0, 0, 1, 0, 0, 0, 1, 0}, normals[] = {0, 0, 1, 0, 0, 1, 0, 0, 1};
        float uvs[] = {0, 0, 1, 0, 0, 1};
        memcpy(second->positions, positions, sizeof positions);
        memcpy(second->normals, normals, sizeof normals);
        memcpy(second->uvs, uvs, sizeof uvs);
        int triangle[] = {0, 1, 2};
        memcpy(second->triangles, triangle, sizeof triangle);
        // The link puts both meshes into the single _rock union, and it is also what lets TearDown
        // reach the second one.
        rock->next = second;
    }
    // A null texture name leaves the texture at 0, and a null model is stored as it is.
    void add_statue_record(model_mesh *model, const char *texture, const float orientation[9], float x, float y,
                           float z)
    {
        statue s = {};
        s.model = model;
        s.texture = texture ? load_texture(texture) : 0;
        if (texture) {
            // A failed assertion returns from this helper only: the record is not appended, but
            // the calling test carries on.
            ASSERT_NE(0u, s.texture) << texture;
        }
        memcpy(s.orientation, orientation, sizeof s.orientation);
        s.x = x, s.y = y, s.z = z;
        growable_array_append(&track_state.statues, &s);
    }
    void add_billboard_record(const char *texture, float x, float y, float z)
    {
        billboard b = {};
        b.texture = texture ? load_texture(texture) : 0;
        b.x = x, b.y = y, b.z = z;
        growable_array_append(&track_state.billboards, &b);
    }
    std::string exported() { return written("tt/track.pov"); }
};

tova_window *PovExport::window;

const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
// World x is the statue's -z: the columns are the images of the axes.
const float turned[9] = {0, 0, 1, 0, 1, 0, -1, 0, 0};

// Shared by two tests. The billboard at 8,9,10 has no texture to name an object after, so it is
// absent. In the ground, scaling z by -1 and then moving it by 1 turns z into 1 - z, which keeps
// the unit square in place before it is stretched to 1024.
const char *const billboards_and_ground =
    "#declare billboards = union {\n"
    "object {\n"
    "\t_pine_2()\n"
    "\ttranslate <5.000000,6.000000,7.000000>\n"
    "}\n"
    "}\n"
    "#declare ground = height_field {\n"
    "\tpng \"terrain.png\"\n"
    "\tscale <1, 1, -1>\n"
    "\ttranslate <0, 0, 1>\n"
    "\tscale <1024.000000,15.000000,1024.000000>\n"
    "\ttranslate <0,-2.500000,0>\n"
    "}\n";

TEST_F(PovExport, StatuesBillboardsAndGround)
{
    make_rock();
    add_statue_record(rock, "@wood.ppm", identity, 10, 1, 20);
    add_statue_record(rock, "@bark/wood.PPM", turned, 30.5f, 2, 40);
    add_statue_record(NULL, "@wood.ppm", identity, 1, 1, 1);
    add_statue_record(rock, "@odd\"q.ppm", identity, -4, 0, 8);
    add_billboard_record("@trees/pine-2.ppm", 5, 6, 7);
    add_billboard_record(NULL, 8, 9, 10);
    ASSERT_EQ(1, pov_export_track());

    // The matrix lists the orientation column by column: turned, stored as 0,0,1, 0,1,0, -1,0,0,
    // comes out as 0,0,-1, 0,1,0, 1,0,0. Identity looks the same either way, so only the second
    // statue pins this order. The model is declared once however many statues use it.
    std::string expected =
        "#declare _rock = union {\n"
        "mesh2 {\n"
        "\tvertex_vectors {\n\t\t1\n\t\t<1.000000,2.000000,3.000000>\n\t}\n"
        "\tnormal_vectors {\n\t\t1\n\t\t<0.000000,1.000000,0.000000>\n\t}\n"
        "\tuv_vectors {\n\t\t1\n\t\t<0.500000,0.250000>\n\t}\n"
        "\tface_indices {\n\t\t0\n\t}\n"
        "}\n"
        "mesh2 {\n"
        "\tvertex_vectors {\n\t\t3\n"
        "\t\t<0.000000,0.000000,0.000000>,\n\t\t<1.000000,0.000000,0.000000>,\n\t\t<0.000000,1.000000,0.000000>\n"
        "\t}\n"
        "\tnormal_vectors {\n\t\t3\n"
        "\t\t<0.000000,0.000000,1.000000>,\n\t\t<0.000000,0.000000,1.000000>,\n\t\t<0.000000,0.000000,1.000000>\n"
        "\t}\n"
        "\tuv_vectors {\n\t\t3\n\t\t<0.000000,0.000000>,\n\t\t<1.000000,0.000000>,\n\t\t<0.000000,1.000000>\n\t}\n"
        "\tface_indices {\n\t\t1\n\t\t<0,1,2>\n\t}\n"
        "}\n"
        "}\n"
        "#declare statues = union {\n"
        "\tobject {\n"
        "\t\t_rock\n"
        "\t\ttexture { uv_mapping pigment { image_map { ppm \"wood.ppm\"} } scale <1,-1,1> }\n"
        "\t\tmatrix <1.000000,0.000000,0.000000,0.000000,1.000000,0.000000,0.000000,0.000000,1.000000,0,0,0>\n"
        "\t\ttranslate <10.000000,1.000000,20.000000>\n"
        "\t}\n"
        "\tobject {\n"
        "\t\t_rock\n"
        "\t\ttexture { uv_mapping pigment { image_map { png \"bark/wood.PPM\"} } scale <1,-1,1> }\n"
        "\t\tmatrix <0.000000,0.000000,-1.000000,0.000000,1.000000,0.000000,1.000000,0.000000,0.000000,0,0,0>\n"
        "\t\ttranslate <30.500000,2.000000,40.000000>\n"
        "\t}\n"
        "\tobject {\n"
        "\t\t_rock\n"
        "\t\tmatrix <1.000000,0.000000,0.000000,0.000000,1.000000,0.000000,0.000000,0.000000,1.000000,0,0,0>\n"
        "\t\ttranslate <-4.000000,0.000000,8.000000>\n"
        "\t}\n"
        "}\n";
    EXPECT_EQ(expected + billboards_and_ground, exported());
    // The quote never reaches the file; the track maker is told which statue lost it.
    EXPECT_EQ(std::string::npos, exported().find("odd"));
    // The number is the record's index from zero, and the statue without a model still counts: it
    // is index 2, so the quoted name belongs to 3.
    EXPECT_TRUE(console_has("Statue 3"));
}

TEST_F(PovExport, ATrackWithoutStatuesStillGetsBillboardsAndGround)
{
    add_billboard_record("@trees/pine-2.ppm", 5, 6, 7);
    add_billboard_record(NULL, 8, 9, 10);
    ASSERT_EQ(1, pov_export_track());
    // The whole file is compared, so an empty statues union or a stray model declaration would
    // fail here.
    EXPECT_EQ(billboards_and_ground, exported());
}

TEST_F(PovExport, AFailedExportKeepsTheOldFileAndSaysSo)
{
    // This local hides the suite's static window; the editor gets a zeroed one with just a size.
    tova_window window = {};
    window.client_width = 640, window.client_height = 480;
    editor_init(&window, field);
    // The old file is written before any export has run, so its folder has to be made here.
    make_folders((user_root + "tt").c_str());
    std::string old_file = user_root + "tt/track.pov";
    struct {
        bool blocked;
        const char *status;
        const char *message;
    } cases[] = {
        {true, "Pov failed!", "Can't open 'track.pov'"},
        {false, "Pov!", NULL},
    };
    // The order of the cases matters: the second removes the folder that the first one made.
    for (const auto &c : cases) {
        write_bytes(old_file, "old\n");
        // Old text and console are reset for each case, so a message from an earlier one cannot
        // satisfy a check.
        console_clear();
        // A folder where the temporary file goes: the file cannot be opened.
        std::string temporary = old_file + ".new";
        if (c.blocked)
            mkdir(temporary.c_str(), 0755);
        else
            rmdir(temporary.c_str());
        // The key returns 1 in both cases, so failure shows in the status and the console, not in
        // the return value.
        EXPECT_EQ(1, editor_key('p', 1));
        EXPECT_STREQ(c.status, editor_state.status);
        if (c.message) {
            EXPECT_TRUE(console_has(c.message));
            EXPECT_EQ("old\n", exported());
        } else {
            // Position 0 means the scene starts the file and the old text is gone; no statues were
            // added, so billboards come first.
            EXPECT_EQ(0u, exported().find("#declare billboards"));
        }
    }
    // The editor was given the fixture's field, so it is shut down before TearDown destroys that
    // field.
    editor_shutdown();
}

// The name is taken from its last slash on, with the slash turned into an underscore, so
// "@statues/rock.qb" gives "_rock" while "@odd\"q.ppm" gives "odd_q". Only the last extension goes
// ("x.tar.gz" keeps "x_tar"), and a dot in a folder name is not taken for one. A leading digit
// gets an underscore, but "@a/3x.qb" already has one from its slash. Results are not unique:
// "a-b.qb" and "a_b.qb" both give "a_b".
TEST(PovIdentifier, FileNamesBecomeIdentifiers)
{
    temp_folder folder;
    struct {
        const char *name, *identifier;
    } cases[] = {
        {"@statues/rock.qb", "_rock"}, {"@3pole.qb", "_3pole"},     {"a-b.qb", "a_b"},
        {"a_b.qb", "a_b"},             {"plain", "plain"},          {"@dir.v2/fence", "_fence"},
        {"x.tar.gz", "x_tar"},         {"@a/3x.qb", "_3x"},         {"@billboards/tree.png", "_tree"},
        {"", ""},                      {"@odd\"q.ppm", "odd_q"},
    };
    for (const auto &c : cases) {
        std::string path = folder.file("id");
        // Each case reuses the same path; opening with "wb" empties it, so nothing of a longer
        // earlier name remains.
        vfile *file = vfile_open(path.c_str(), "wb");
        ASSERT_NE(nullptr, file);
        pov_write_identifier(file, c.name);
        // Closed before reading back, so that buffered bytes are in the file.
        vfile_close(file);
        EXPECT_EQ(c.identifier, read_bytes(path)) << c.name;
    }
}

}  // namespace
