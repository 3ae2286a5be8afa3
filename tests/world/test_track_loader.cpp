// Loading the generated default track and small variants of it: the fixed order with
// its status lines, the identity digest against an independent RIPEMD-160 of the same
// files (also with terrain.hf stored gzip-compressed), the objects and their editable
// indices, unloading without leaks, refused folder names and hostile object files.
#include "track_fixture.h"
#include "assets/gl_caps.h"
#include "assets/model_cache.h"
#include "assets/shaders.h"
#include "assets/texture_manager.h"
#include "core/alloc.h"
#include "core/string_pool.h"
#include "platform/tova_gl_window.h"
#include "world/track_loader.h"
#include "world/lighting.h"
#include "world/loading_status.h"
#include "world/terrain_field.h"
#include "world/timing_gates.h"
#include "world/track_cameras.h"
#include "world/track_objects.h"

#include <nettle/ripemd160.h>
#include <stdlib.h>
#include <string.h>
#include <vector>
#include <zlib.h>

namespace {

std::vector<std::string> status_calls;
void record_log(const char *text) { status_calls.push_back(std::string("log:") + text); }
void record_progress(const char *) {}
void record_done(const char *text) { status_calls.push_back(std::string("done:") + text); }

std::string digest_of(const std::vector<std::string> &contents)
{
    ripemd160_ctx context;
    ripemd160_init(&context);
    for (const std::string &c : contents)
        ripemd160_update(&context, c.size(), (const uint8_t *)c.data());
    uint8_t digest[20];
    ripemd160_digest(&context, sizeof digest, digest);
    char hex[41];
    for (int i = 0; i < 20; i++)
        snprintf(hex + 2 * i, 3, "%02x", digest[i]);
    return hex;
}

// The front end's display names of the two generated tracks.
const char *listed_name(const char *folder)
{
    if (strcmp(folder, "rabbithill") == 0)
        return "Rabbit Hill";
    return strcmp(folder, "pebble") == 0 ? "Pebble Oval" : NULL;
}

std::string generated(const std::string &relative) { return read_bytes(generated_data_dir() + relative); }

// What the digest covers for the generated track, in its order.
std::vector<std::string> rabbithill_digest_files()
{
    std::vector<std::string> files;
    for (const char *name : {"terrain.hf", "terrain.png", "tilemap", "tileinfo", "timing_gates", "statues"})
        files.push_back(generated(std::string("rabbithill/") + name));
    // The start gates' shape, then the fences' and the ramp's, in order of first use.
    for (const char *shape : {"startgate.shp", "statues/fence.shp", "statues/ramp.shp"})
        files.push_back(generated(shape));
    return files;
}

const char *const ground_files[] = {"terrain.hf", "terrain.png", "tilemap", "tileinfo", "shadingx2.ppm", "decals"};

class TrackLoad : public ::testing::Test {
protected:
    static tova_window *window;
    temp_folder user;
    std::string user_root = user.file("Varnak/");
    scoped_env xdg{"XDG_DATA_HOME", user.path.c_str()};
    scoped_env home{"VK_HOME", generated_data_dir().c_str()};

    static void SetUpTestSuite()
    {
        window = tova_open_gl_window("track", 64, 64, 32, 8, 16, 0, 0);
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
        register_library_hooks();
        file_system_shutdown();
        console_clear();
        status_calls.clear();
        loading_status_hooks hooks = {record_log, record_progress, record_done};
        loading_status_set_hooks(&hooks);
        track_front_end.display_name = listed_name;
    }
    void TearDown() override
    {
        loading_status_set_hooks(NULL);
        track_set_folder(NULL);
        track_front_end.display_name = NULL;
        purge_textures(1);
        purge_models(1);
        free_shape_cache();
        file_system_shutdown();
    }
    // A track folder of the per-user root made of generated ground files and given texts.
    void make_track(const std::string &folder, const std::vector<std::pair<std::string, std::string>> &files,
                    bool gzip_terrain = false)
    {
        std::string dir = user_root + folder + "/";
        make_folders(dir.c_str());
        for (const char *name : ground_files) {
            std::string bytes = generated(std::string("rabbithill/") + name);
            if (gzip_terrain && std::string(name) == "terrain.hf") {
                gzFile gz = gzopen((dir + "terrain.hf.gz").c_str(), "wb9");
                ASSERT_NE(nullptr, gz);
                gzwrite(gz, bytes.data(), (unsigned)bytes.size());
                gzclose(gz);
                continue;
            }
            write_bytes(dir + name, bytes);
        }
        for (const auto &f : files)
            write_bytes(dir + f.first, f.second);
    }
};
tova_window *TrackLoad::window;

TEST_F(TrackLoad, RabbithillLoadsCompletely)
{
    track_set_folder("rabbithill");
    ASSERT_EQ(1, load_track());
    EXPECT_STREQ("Rabbit Hill", track_state.long_name);

    // The status steps in their order, each ended by its done line.
    std::vector<std::string> expected = {"log:Scanning",         "done:Scanning",         "log:Loading lighting",
                                         "done:Loading lighting", "log:Loading flaggers",  "done:Loading flaggers",
                                         "log:Loading billboards", "done:Loading billboards", "log:Loading statues",
                                         "done:Loading statues",  "log:Loading map",       "done:Loading map"};
    std::vector<std::string> steps;
    for (const std::string &call : status_calls)
        for (const std::string &e : expected)
            if (call == e)
                steps.push_back(call);
    EXPECT_EQ(expected, steps);
    EXPECT_EQ("done:Loading map", status_calls.back());

    char hex[41];
    track_identity_hex(hex);
    EXPECT_EQ(digest_of(rabbithill_digest_files()), std::string(hex));
    // The race server's way to the same digest, without loading the track.
    unsigned char unloaded[20];
    ASSERT_EQ(1, track_identity_digest("rabbithill", unloaded));
    EXPECT_EQ(0, memcmp(unloaded, track_state.identity_digest, 20));
    EXPECT_EQ(0, track_identity_digest("../rabbithill", unloaded));

    // Timing: eight start gates with their statues, six line-splitting checkpoints a lap.
    EXPECT_EQ(8, track_state.start_gate_count);
    EXPECT_EQ(7, track_state.checkpoint_count);
    EXPECT_EQ(6, track_state.first_lap_splits);
    EXPECT_EQ(6, track_state.normal_lap_splits);
    EXPECT_NE(nullptr, track_state.lines_database);
    for (int i = 0; i < track_state.start_gate_count; i++) {
        const statue *gate = track_statue(track_state.start_gate_statues[i]);
        EXPECT_NE(nullptr, gate->model) << i;
        EXPECT_NE(nullptr, gate->shape) << i;
        EXPECT_NE(0u, gate->texture) << i;
    }
    // Objects: sprites 0..1999, then the starter, the lap board and five flaggers.
    EXPECT_EQ(8, track_state.first_editable_statue);
    EXPECT_EQ(2000 + 7, track_state.first_editable_billboard);
    EXPECT_EQ(0, starter.billboard_index - 2000);
    EXPECT_EQ(1, lap_board.billboard_index - 2000);
    EXPECT_EQ(5, track_state.flaggers.count);
    EXPECT_EQ(0u, track_billboard(1999)->texture);
    EXPECT_GT(track_state.billboards.count, track_state.first_editable_billboard + 40);
    EXPECT_NE(0u, track_billboard(track_state.first_editable_billboard)->texture);
    EXPECT_GT(track_state.statues.count, track_state.first_editable_statue + 8);
    EXPECT_EQ(2 * track_state.billboards.count, track_state.billboard_sort_list.count);
    EXPECT_NE(0u, track_state.map_texture);
    EXPECT_EQ(7, track_state.cameras.count);
    EXPECT_EQ(0, track_state.camera_gate_table[5]);
    EXPECT_EQ(1, track_state.camera_gate_table[0]);
    // Every statue with a shape is in the grid, at least once.
    int entries = 0;
    for (int row = 0; row < statue_grid_side; row++)
        for (int column = 0; column < statue_grid_side; column++)
            entries += statue_grid_cell(column, row)->count;
    EXPECT_GE(entries, 8 + 9 + 1);

    unload_track();
    EXPECT_EQ(nullptr, track_state.terrain);
    EXPECT_EQ(0, track_state.statues.count);
    EXPECT_EQ(nullptr, track_state.checkpoints);
    EXPECT_EQ(nullptr, track_state.lines_database);
    EXPECT_EQ(nullptr, statue_grid_cell(0, 0)->data);
}

TEST_F(TrackLoad, SmallTrackWithInlineHeightsAndATextureList)
{
    track_set_folder("pebble");
    ASSERT_EQ(1, load_track());
    EXPECT_STREQ("Pebble Oval", track_state.long_name);
    // No lighting file: the defaults, the sun vector not normalised.
    EXPECT_FLOAT_EQ(1, lighting_state.sun_vector[0]);
    EXPECT_EQ(0, lighting_state.fog_density);
    EXPECT_EQ(2, track_state.start_gate_count);
    EXPECT_EQ(4, track_state.checkpoint_count);
    EXPECT_EQ(2, track_state.cameras.count);
    EXPECT_EQ(2 + 3, track_state.statues.count);
    EXPECT_EQ(2000, track_state.billboards.count);
    EXPECT_EQ(-1, starter.billboard_index);
    // The first gate takes the default names, the second the names on its row.
    const statue *plain = track_statue(track_state.start_gate_statues[0]);
    const statue *named = track_statue(track_state.start_gate_statues[1]);
    ASSERT_TRUE(plain && named);
    EXPECT_STREQ("@startgate.ppm", texture_name(plain->texture));
    EXPECT_STREQ("@statues/fence.ppm", texture_name(named->texture));
    EXPECT_STREQ("@startgate.shp", shape_name(named->shape));
    // The bale placed with -4 pi + 0.5 stands upright on the slope with heading 0.5.
    const statue *bale = track_statue(track_state.statues.count - 1);
    ASSERT_NE(nullptr, bale);
    EXPECT_EQ(nullptr, bale->shape);
    const float upright[9] = {cosf(0.5f), 0, sinf(0.5f), 0, 1, 0, -sinf(0.5f), 0, cosf(0.5f)};
    for (int k = 0; k < 9; k++)
        EXPECT_NEAR(upright[k], bale->orientation[k], 1e-5) << k;
    // Saved back, the named gate keeps its names and the upright code its angle.
    ASSERT_EQ(1, write_timing_gates());
    ASSERT_EQ(1, write_statues());
    EXPECT_NE(std::string::npos, read_bytes(user_root + "pebble/timing_gates")
                                     .find("] 1.570796 @startgate.qb @statues/fence.ppm @startgate.shp\n"));
    EXPECT_NE(std::string::npos,
              read_bytes(user_root + "pebble/statues").find("] -12.066371 @statues/haybale.qb @statues/fence.ppm null\n"));
    // The ramp comes first here: its shape is digested before the fence's.
    std::vector<std::string> files;
    for (const char *name : {"terrain.hf", "texturelist", "tilemap", "timing_gates", "statues"})
        files.push_back(generated(std::string("pebble/") + name));
    for (const char *shape : {"startgate.shp", "statues/ramp.shp", "statues/fence.shp"})
        files.push_back(generated(shape));
    char hex[41];
    track_identity_hex(hex);
    EXPECT_EQ(digest_of(files), std::string(hex));
    unload_track();
}

TEST_F(TrackLoad, CompressedTerrainKeepsTheIdentity)
{
    std::vector<std::pair<std::string, std::string>> objects;
    for (const char *name : {"timing_gates", "statues", "billboards", "flaggers", "cameras"})
        objects.push_back({name, generated(std::string("rabbithill/") + name)});
    make_track("packed", objects, true);
    ASSERT_FALSE(file_exists(user_root + "packed/terrain.hf"));
    track_set_folder("packed");
    ASSERT_EQ(1, load_track());
    char hex[41];
    track_identity_hex(hex);
    EXPECT_EQ(digest_of(rabbithill_digest_files()), std::string(hex));
    EXPECT_STREQ("packed", track_state.long_name);  // not in the track list
    unload_track();
}

TEST_F(TrackLoad, GroundOnlyTrackHasNoTimingObjectsOrCameras)
{
    make_track("bare", {});
    track_set_folder("bare");
    ASSERT_EQ(1, load_track());
    EXPECT_EQ(0, track_state.start_gate_count);
    EXPECT_EQ(0, track_state.checkpoint_count);
    EXPECT_EQ(0, track_has_lap_timing());
    EXPECT_EQ(2000, track_state.billboards.count);
    EXPECT_EQ(2000, track_state.first_editable_billboard);
    EXPECT_EQ(0, track_state.statues.count);
    EXPECT_EQ(0, track_state.cameras.count);
    char hex[41];
    track_identity_hex(hex);
    std::vector<std::string> files;
    for (const char *name : {"terrain.hf", "terrain.png", "tilemap", "tileinfo"})
        files.push_back(generated(std::string("rabbithill/") + name));
    EXPECT_EQ(digest_of(files), std::string(hex));
    unload_track();
}

TEST_F(TrackLoad, HostileObjectFilesAreRefusedAndTheRestLoads)
{
    make_track("hostile",
               {{"timing_gates", "startinggate:\n[500 0 700] 0 /etc/passwd ../../x.png @startgate.shp\n"
                                 "checkpoints:\n20 [500 40 600] [1 0 0]\n20 [600 40 600] [0 0 1]\n"
                                 "firstlap:\n0 1\nnormallap:\n0 -3 999999\n"},
                {"statues", "[500 0 500] 0 /dev/zero null null\n[510 0 500] 0 @statues/fence.qb null "
                            "@statues/fence.shp\n[1 2] broken\n[520 0 500] 0 null null null\n"},
                {"billboards", "[500 0 520] 10 0.5 /etc/shadow\n[505 0 520] 10 0.5 @billboards/tree.png\n"},
                {"flaggers", "[1 0 1] [2 0 2] 5 0.5 1 @flaggers/starter0.png ~/.ssh/id_rsa\n"},
                {"cameras", "addcamera 500 5 500\ngate 99999999999999999999\naddcamera 1 1 1\n"}});
    track_set_folder("hostile");
    ASSERT_EQ(1, load_track());
    EXPECT_TRUE(console_has("Refused file name '/etc/passwd' in 'timing_gates'"));
    EXPECT_TRUE(console_has("Refused file name '../../x.png' in 'timing_gates'"));
    EXPECT_TRUE(console_has("Refused file name '/dev/zero' in 'statues'"));
    EXPECT_TRUE(console_has("Refused file name '/etc/shadow' in 'billboards'"));
    EXPECT_TRUE(console_has("Refused file name '~/.ssh/id_rsa' in 'flaggers'"));
    EXPECT_EQ(1, track_state.start_gate_count);
    EXPECT_NE(nullptr, track_statue(track_state.start_gate_statues[0])->shape);
    EXPECT_EQ(nullptr, track_statue(track_state.start_gate_statues[0])->model);
    // The lap entries stay within the checkpoints.
    ASSERT_EQ(1, track_has_lap_timing());
    EXPECT_EQ(0, track_state.lap_sequence[3]);
    EXPECT_EQ(100001, track_state.lap_sequence[4]);
    // Statue rows up to the broken one; the billboards' good row.
    EXPECT_EQ(1 + 2, track_state.statues.count);
    EXPECT_NE(nullptr, track_statue(2)->model);
    EXPECT_EQ(2000 + 1 + 2, track_state.billboards.count);
    EXPECT_EQ(0u, track_billboard(2001)->texture);
    EXPECT_NE(0u, track_billboard(2002)->texture);
    EXPECT_NE(0u, starter.textures[0]);
    EXPECT_EQ(0u, starter.textures[1]);
    EXPECT_EQ(2, track_state.cameras.count);
    unload_track();
}

TEST_F(TrackLoad, FolderNamesFromOutsideAreChecked)
{
    struct name_case {
        const char *name;
        int safe;
    } names[] = {
        {"rabbithill", 1}, {"my track", 1},     {"a/b", 1},       {"..", 0},   {"../etc", 0},   {"a/../b", 0},
        {"a/..", 0},       {"/etc", 0},         {"\\server", 0},  {"c:x", 0},  {"", 0},         {"tab\there", 0},
        {"..hidden", 1},   {"dots..", 1},
    };
    for (const auto &n : names)
        EXPECT_EQ(n.safe, track_folder_name_is_safe(n.name)) << n.name;
    EXPECT_EQ(0, track_folder_name_is_safe(NULL));

    // A refused name never reaches a file name: the load fails and the folder is cleared.
    track_set_folder("../rabbithill");
    EXPECT_EQ(0, load_track());
    EXPECT_EQ(nullptr, track_state.track_folder);
    EXPECT_EQ(nullptr, track_state.long_name);
}

TEST_F(TrackLoad, MissingTerrainFailsTheLoad)
{
    make_folders((user_root + "empty").c_str());
    write_bytes(user_root + "empty/timing_gates", "checkpoints:\n");
    track_set_folder("empty");
    EXPECT_EQ(0, load_track());
    EXPECT_EQ(nullptr, track_state.track_folder);
    EXPECT_EQ(nullptr, track_state.long_name);
    EXPECT_EQ(nullptr, track_state.terrain);
    // A later load starts afresh.
    track_set_folder("rabbithill");
    ASSERT_EQ(1, load_track());
    unload_track();
}

TEST_F(TrackLoad, WritersRoundTripTheLoadedTrack)
{
    // First save: from the generated track into the per-user root, which then comes first.
    track_set_folder("rabbithill");
    ASSERT_EQ(1, load_track());
    ASSERT_EQ(1, write_timing_gates());
    ASSERT_EQ(1, write_billboards());
    ASSERT_EQ(1, write_statues());
    unload_track();
    const char *files[] = {"timing_gates", "billboards", "statues"};
    std::string first[3];
    for (int i = 0; i < 3; i++)
        first[i] = read_bytes(user_root + "rabbithill/" + files[i]);
    // Gates with the default statue are written without names; objects keep theirs.
    EXPECT_EQ(0u, first[0].find("startinggate:\n[518.000000 0.000000 739.750000] 1.570796\n")) << first[0].substr(0, 120);
    EXPECT_NE(std::string::npos, first[1].find(" #ff4040#@billboards/spectator.png\n"));
    EXPECT_NE(std::string::npos, first[1].find(" 0.450000 @billboards/spectator.png\n"));
    EXPECT_NE(std::string::npos, first[2].find(" @statues/fence.qb @statues/fence.ppm @statues/fence.shp\n"));
    EXPECT_NE(std::string::npos, first[2].find(" @statues/haybale.qb @statues/fence.ppm null\n"));
    EXPECT_FALSE(file_exists(user_root + "rabbithill/statues.new"));

    // Loading what was saved and saving again gives the same files.
    ASSERT_EQ(1, load_track());
    EXPECT_EQ(8, track_state.start_gate_count);
    ASSERT_EQ(1, write_timing_gates());
    ASSERT_EQ(1, write_billboards());
    ASSERT_EQ(1, write_statues());
    unload_track();
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(first[i], read_bytes(user_root + "rabbithill/" + files[i])) << files[i];
}

TEST_F(TrackLoad, NormalAndSpecularMapsAreFoundBesideTexturesAndModels)
{
    const std::string ppm = std::string("P6\n1 1\n255\n") + "\x80\x80\xff";
    make_folders((user_root + "maps").c_str());
    make_folders((user_root + "statues").c_str());
    for (const char *name : {"maps/rock-repeat.png", "maps/rock_norm-repeat.ppm", "maps/plain.png",
                             "maps/plain_spec.seq", "statues/ramp_spec.ppm"})
        write_bytes(user_root + name, ppm);
    write_bytes(user_root + "maps/plain_spec.seq", "not an animation\n");
    track_set_folder("bare");
    make_track("bare", {});
    ASSERT_EQ(1, load_track());
    int saved = use_shaders;
    use_shaders = 1;
    struct map_case {
        const char *model, *texture;
        const char *normal, *specular;  // the maps expected, or null
    } cases[] = {
        // Beside the repeat texture; the fence model has no maps of its own.
        {"@statues/fence.qb", "@maps/rock-repeat.png", "@maps/rock_norm-repeat.ppm", NULL},
        // Nothing beside the texture (its .seq is broken): the model's maps.
        {"@statues/ramp.qb", "@maps/plain.png", "@statues/ramp_norm.ppm", "@statues/ramp_spec.ppm"},
        {"@statues/fence.qb", "@statues/fence.ppm", NULL, NULL},
    };
    for (const auto &c : cases) {
        const statue *s = track_statue(add_statue(500, 0, 500, 0, c.model, c.texture, NULL));
        EXPECT_NE(0u, s->texture) << c.texture;
        EXPECT_EQ(c.normal ? load_texture(c.normal) : 0u, s->normal_texture) << c.texture;
        EXPECT_EQ(c.specular ? load_texture(c.specular) : 0u, s->specular_texture) << c.texture;
    }
    // Without shaders no maps are looked up.
    use_shaders = 0;
    const statue *s = track_statue(add_statue(500, 0, 500, 0, "@statues/ramp.qb", "@statues/ramp.ppm", NULL));
    EXPECT_EQ(0u, s->normal_texture);
    use_shaders = saved;

    EXPECT_NE(0u, load_texture_variant("@maps/rock-repeat.png", "-repeat.png", "_norm-repeat.ppm"));
    EXPECT_EQ(0u, load_texture_variant("@maps/rock-repeat.png", ".ppm", "_norm.ppm"));
    unload_track();
}

// Run in a child process with allocation checking on from its first block.
TEST_F(TrackLoad, UnloadLeavesNoBlocksChild)
{
    if (!getenv("VK_TRACK_LEAK_CHILD"))
        GTEST_SKIP() << "run by UnloadLeavesNoBlocks";
    track_set_folder("rabbithill");
    ASSERT_EQ(1, load_track());
    unload_track();
    track_set_folder(NULL);
    purge_textures(1);
    purge_models(1);
    free_shape_cache();
    file_system_shutdown();
    // Pooled names (the mud tile's alias among them) live until shut-down frees the pool.
    string_pool_free();
    alloc_report_leaks();
}

TEST_F(TrackLoad, UnloadLeavesNoBlocks)
{
    std::string err = user.file("leaks.txt");
    int status = run_program({"/proc/self/exe", "--gtest_filter=TrackLoad.UnloadLeavesNoBlocksChild"},
                             {"VK_CHECK_ALLOC=1", "VK_TRACK_LEAK_CHILD=1"}, err);
    EXPECT_EQ(0, status);
    std::string report = read_bytes(err);
    EXPECT_EQ(std::string::npos, report.find(':')) << report;
    EXPECT_EQ(std::string::npos, report.find("not found")) << report;
}

}  // namespace
