/*
 * Writes small track folders under a temporary root, loads them with terrain_load, and compares
 * the field, the return value and the console messages with what the files hold. track_roots sets
 * up the roots and write_fixture_track fills a folder with a good track; a test then usually
 * replaces, removes or damages a file, so that the outcome can be put down to it. Loading names a
 * track as "@name", but terrain_save writes to the folder in the global track_state.track_folder,
 * which a saving test sets beforehand and puts back to NULL at its end.
 */
#include "core/alloc.h"
#include "core/console.h"
#include "core/scram.h"
#include "core/vfile.h"
#include "assets/png_io.h"
#include "assets/texture_manager.h"
#include "platform/tova_log.h"
#include "terrain_fixture.h"
#include "support/test_support.h"
#include "world/decal_index.h"
#include "world/terrain_field.h"
#include "world/terrain_files.h"
#include "world/track.h"

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>
#include <string>
#include <sys/stat.h>
#include <vector>
#include <zlib.h>

// Track folders under a fresh per-user root (root 0), with the generated data as the
// game-data root for the shared textures.
struct track_roots {
    // Must stay the first member: members are built in the order they are declared, and data_home
    // is given the path of home.
    temp_folder home;
    scoped_env data_home;
    scoped_env vk_home;
    track_roots()
        : data_home("XDG_DATA_HOME", home.path.c_str()), vk_home("VK_HOME", generated_data_dir().c_str())
    {
        // Drops file system state left by an earlier test, so that paths are looked up under the
        // two variables just set. Clearing the console keeps console_has from finding an earlier
        // test's message.
        file_system_shutdown();
        console_clear();
    }
    // A destructor's body runs before its members go, so the file system is shut down while the
    // folder and both variables still stand.
    ~track_roots() { file_system_shutdown(); }
    // Makes the track's folder and returns it with a closing slash, so callers append a file name
    // directly. home.path has to end in a slash already, since none is added here.
    std::string folder(const std::string &track) const
    {
        std::string path = home.path + "Varnak/" + track;
        make_folders(path.c_str());
        return path + "/";
    }
};

// These three belong together: level 7 gives 2^8 + 1 = 257 vertices and 2^7 = 128 tiles a side, so
// one tile covers 2 x 2 cells. Changing one means changing the others.
static const int fixture_level = 7, fixture_n = 257, fixture_m = 128;

// The different factors for x and z make a swap of the axes show, and the x * z term gives each
// row its own step. Sample (5, 9) is 1055 + 873 + 135 = 2063.
static uint16_t fixture_sample(int x, int z)
{
    return (uint16_t)((x * 211 + z * 97 + x * z * 3) & 0xffff);
}

// Builds the form that carries its samples itself: a text line with level, cell size, min and max,
// then a colon and 16-bit samples, low byte first, row after row. sample_bytes sets how much data
// follows, so a caller can cut it short.
static std::string raw_height_file(int level, const char *cell, float min, float max, size_t sample_bytes)
{
    std::string text = std::to_string(level) + " " + cell + " " + std::to_string(min) + " " + std::to_string(max) + "\n:";
    int n = (1 << (level + 1)) + 1;
    // An odd byte count loses its half sample: 2 * 257 * 257 - 1 bytes give 66048 samples, one
    // fewer than the 66049 the grid needs.
    for (size_t k = 0; k < sample_bytes / 2; k++) {
        uint16_t v = fixture_sample((int)(k % n), (int)(k / n));
        text += (char)(v & 0xff);
        text += (char)(v >> 8);
    }
    return text;
}

static std::string ppm_of(int n, int seed)
{
    std::string text = "P6\n" + std::to_string(n) + " " + std::to_string(n) + "\n255\n";
    // Bytes are numbered through the whole image, three to a pixel, so a test can work out any of
    // them from its index and the seed alone.
    for (int k = 0; k < 3 * n * n; k++)
        text += (char)((k * 7 + seed) & 0xff);
    return text;
}

// Two types, so 1 is the highest tile number that exists.
static const char *const fixture_tileinfo =
    "texture @tiles/dirt-repeat.png\naddtile\ntexture @tiles/grass-repeat.png\naddtile\n";

// A complete small track: raw heights, shadingx2, tileinfo, a tile map naming types
// 0..3 (3 does not exist and reads as 1).
static void write_fixture_track(const track_roots &roots, const std::string &track)
{
    std::string folder = roots.folder(track);
    write_bytes(folder + "terrain.hf", raw_height_file(fixture_level, "2.5", -10.0f, 30.0f, 2 * fixture_n * fixture_n));
    write_bytes(folder + "shadingx2.ppm", ppm_of(fixture_n, 3));
    write_bytes(folder + "tileinfo", fixture_tileinfo);
    std::string tiles;
    for (int k = 0; k < fixture_m * fixture_m; k++)
        tiles += (char)(k % 4);
    write_bytes(folder + "tilemap", tiles);
}

// Takes a copy, so the heights can still be compared after the field is unloaded.
static std::vector<float> heights_of(const terrain_field *field)
{
    return std::vector<float>(field->heights, field->heights + (size_t)field->n * field->n);
}

// The state expected after an unload and after a load that failed.
static bool field_is_empty(const terrain_field *field)
{
    return !field->heights && !field->shading && !field->tile_map && field->n == 0 && field->texture_method == 0;
}

TEST(TerrainFiles, LoadsTheFixtureTrack)
{
    track_roots roots;
    write_fixture_track(roots, "small");
    terrain_field *field = terrain_field_create();
    ASSERT_EQ(1, terrain_load(field, "@small", 1));
    EXPECT_EQ(fixture_n, field->n);
    EXPECT_FLOAT_EQ(2.5f, field->cell);
    // 256 cells of 2.5 make 640.
    EXPECT_FLOAT_EQ(640.0f, field->field_size);
    EXPECT_EQ(1, field->texture_method);
    EXPECT_EQ(2, field->tile_count);
    // v = 0 reads as min; v reads as min + v/65535 * range.
    EXPECT_FLOAT_EQ(-10.0f, field->heights[0]);
    // Vertex x = 5, z = 9 has sample 2063, so its height is -10 + 2063 / 65535 * 40, about -8.74.
    EXPECT_NEAR(-10.0 + fixture_sample(5, 9) / 65535.0 * 40.0, field->heights[9 * fixture_n + 5], 1e-4);
    EXPECT_EQ(heights_of(field), std::vector<float>(field->base_heights, field->base_heights + fixture_n * fixture_n));
    EXPECT_EQ((uint8_t)((3 * 7 + 3) & 0xff), field->shading[3]);  // shadingx2 as stored
    // The file starts with 0, 1, 2, 3. With two types, both 2 and 3 are limited to 1.
    EXPECT_EQ((std::vector<int>{0, 1, 1, 1}),
              (std::vector<int>{field->tile_map[0], field->tile_map[1], field->tile_map[2], field->tile_map[3]}));
    // The fixture has no shadows.pgm and no decals file. Both are optional: the shadows then read
    // 0 and the decal list stays unset.
    EXPECT_EQ(0, field->shadows[100]);
    EXPECT_EQ(-1, field->block_stamps[0]);
    EXPECT_EQ(1, field->error_pass.state);
    EXPECT_EQ(nullptr, field->decals.data);
    terrain_unload(field);
    EXPECT_TRUE(field_is_empty(field));
    terrain_field_destroy(field);
}

TEST(TerrainFiles, FourStoredFormsLoadTheSameHeights)
{
    track_roots roots;
    std::string raw = raw_height_file(fixture_level, "2.5", -10.0f, 30.0f, 2 * fixture_n * fixture_n);
    // Plain, gzip-compressed, scrambled, and the header with terrain.png beside it.
    write_fixture_track(roots, "plain");
    write_fixture_track(roots, "gzip");
    std::string gz = roots.folder("gzip") + "terrain.hf.gz";
    // The plain file has to go, or the loader could read that one and the test would pass without
    // the packed file being opened.
    remove((roots.folder("gzip") + "terrain.hf").c_str());
    gzFile out = gzopen(gz.c_str(), "wb");
    gzwrite(out, raw.data(), (unsigned)raw.size());
    // Closing writes out the rest of the compressed stream and its trailer, so it must come before
    // the load.
    gzclose(out);
    write_fixture_track(roots, "scrambled");
    remove((roots.folder("scrambled") + "terrain.hf").c_str());
    unsigned char salt[32] = {7};
    unsigned char *scrambled = NULL;
    size_t scrambled_length = 0;
    ASSERT_EQ(1, scram_encode(raw.data(), (uint32_t)raw.size(), salt, &scrambled, &scrambled_length));
    // The length is passed because the scrambled bytes may contain zeros, which would end a plain
    // C string early.
    write_bytes(roots.folder("scrambled") + "terrain.hf.scram", std::string((char *)scrambled, scrambled_length));
    tracked_free(scrambled);

    terrain_field *reference = terrain_field_create();
    ASSERT_EQ(1, terrain_load(reference, "@plain", 1));
    for (const char *track : {"gzip", "scrambled"}) {
        terrain_field *field = terrain_field_create();
        ASSERT_EQ(1, terrain_load(field, (std::string("@") + track).c_str(), 1)) << track;
        EXPECT_EQ(heights_of(reference), heights_of(field)) << track;
        terrain_unload(field);
        terrain_field_destroy(field);
    }

    // The PNG form is what a save writes: save the plain track as "png" and reload it.
    track_state.track_folder = (char *)"png";
    write_fixture_track(roots, "png");
    terrain_field *field = terrain_field_create();
    ASSERT_EQ(1, terrain_load(field, "@png", 1));
    ASSERT_EQ(1, terrain_save(field));
    terrain_unload(field);
    std::string header = read_bytes(roots.folder("png") + "terrain.hf");
    // The colon announces samples in the same file. Without it they are taken from terrain.png
    // beside the header.
    EXPECT_EQ(std::string::npos, header.find(':'));
    EXPECT_TRUE(file_exists(roots.folder("png") + "terrain.png"));
    ASSERT_EQ(1, terrain_load(field, "@png", 1));
    std::vector<float> expected = heights_of(reference), got = heights_of(field);
    ASSERT_EQ(expected.size(), got.size());
    // Saving rounds the heights to 16 bits again, over the range the field has at that time. They
    // may move a little, but by less than one step of the first file, 40 / 65535 or about 0.0006
    // feet.
    float worst = 0;
    for (size_t k = 0; k < got.size(); k++)
        worst = fmaxf(worst, fabsf(expected[k] - got[k]));
    EXPECT_LT(worst, 40.0f / 65535.0f);
    terrain_unload(field);
    terrain_field_destroy(field);
    terrain_unload(reference);
    terrain_field_destroy(reference);
    track_state.track_folder = NULL;
}

// At debug level 2 the loader logs the digest of the samples: the same samples raw and
// as terrain.png give the same digest, and other samples another.
TEST(TerrainFiles, RawAndImageSamplesGiveOneDigest)
{
    track_roots roots;
    temp_folder logs;
    std::string log_path = logs.file("log.txt");
    scoped_env log_file("TOVA_LOGFILE", log_path.c_str());
    scoped_env log_flags("TOVA_LOGFILE_FLAGS", NULL);
    // Comes after both variables are set, so that the log starts afresh with them.
    tova_log_reset();
    debug_level = 2;
    write_fixture_track(roots, "raw");
    write_fixture_track(roots, "image");
    write_fixture_track(roots, "other");
    // The same samples as a header and terrain.png.
    std::vector<uint16_t> samples((size_t)fixture_n * fixture_n);
    for (int z = 0; z < fixture_n; z++)
        for (int x = 0; x < fixture_n; x++)
            samples[(size_t)z * fixture_n + x] = fixture_sample(x, z);
    // The numbers match those in the raw file's header, so equal samples must also give equal
    // heights. There is no colon, so the samples come from the image.
    write_bytes(roots.folder("image") + "terrain.hf", "7 2.5 -10 30\n");
    ASSERT_EQ(1, png_write_grey16("@image/terrain.png", samples.data(), fixture_n, fixture_n));
    terrain_field *field = terrain_field_create();
    ASSERT_EQ(1, terrain_load(field, "@raw", 1));
    std::vector<float> raw_heights = heights_of(field);
    terrain_unload(field);
    ASSERT_EQ(1, terrain_load(field, "@image", 1));
    EXPECT_EQ(raw_heights, heights_of(field));
    terrain_unload(field);
    // One fixture sample, then filler up to the full 2 * 257 * 257 bytes: a complete file that
    // loads, but with other samples.
    write_bytes(roots.folder("other") + "terrain.hf", raw_height_file(7, "2.5", -10.0f, 30.0f, 2) +
                std::string(2 * fixture_n * fixture_n - 2, '\x01'));
    ASSERT_EQ(1, terrain_load(field, "@other", 1));
    terrain_unload(field);
    terrain_field_destroy(field);
    // Put back before the checks below, because a failed ASSERT leaves the test at once and later
    // tests would run at level 2.
    debug_level = 0;
    tova_log(NULL);
    tova_log_reset();

    std::vector<std::string> digests;
    std::string text = read_bytes(log_path);
    // Looks at the last word before each line feed. If there is no space before it, rfind gives
    // npos and start + 1 wraps to 0, so the word runs from the start of the text. If the nearest
    // space is on an earlier line, the word contains a line feed and fails the test for hex
    // digits.
    for (size_t at = 0; (at = text.find('\n', at)) != std::string::npos; at++) {
        size_t start = text.rfind(' ', at);
        std::string word = text.substr(start + 1, at - start - 1);
        if (word.size() == 40 && word.find_first_not_of("0123456789abcdef") == std::string::npos)
            digests.push_back(word);
    }
    // One digest for each load, in the order of loading: raw, image, other. The lines are told
    // from the rest of the log by a last word of 40 hex digits.
    ASSERT_EQ(3u, digests.size()) << text;
    EXPECT_EQ(digests[0], digests[1]);
    EXPECT_NE(digests[0], digests[2]);
}

TEST(TerrainFiles, HeightImageOfAnotherSizeRepeatsOrCrops)
{
    // An image smaller than the 257 x 257 grid both ways, one larger both ways, and a single pixel
    // that has to fill the whole grid.
    struct size_case {
        int width, height;
    } cases[] = {{100, 60}, {300, 280}, {1, 1}};
    for (const size_case &c : cases) {
        track_roots roots;
        write_fixture_track(roots, "sized");
        write_bytes(roots.folder("sized") + "terrain.hf", "7 2 0 65535\n");
        // The largest sample is 299 * 200 + 279 = 60079, so none wraps at 16 bits.
        std::vector<uint16_t> samples((size_t)c.width * c.height);
        for (int y = 0; y < c.height; y++)
            for (int x = 0; x < c.width; x++)
                samples[(size_t)y * c.width + x] = (uint16_t)(x * 200 + y);
        ASSERT_EQ(1, png_write_grey16("@sized/terrain.png", samples.data(), c.width, c.height));
        terrain_field *field = terrain_field_create();
        ASSERT_EQ(1, terrain_load(field, "@sized", 1));
        // A range of 65535 makes every height its sample.
        for (int z : {0, 1, 59, 60, 200, fixture_n - 1})
            for (int x : {0, 7, 99, 100, 256}) {
                // Past the image its last column and row repeat: with 100 x 60, vertex (256, 200)
                // reads pixel (99, 59), which is 19859. A larger image is cut off, not scaled
                // down. The vertices tested lie on both sides of the edges at 59 and 99.
                int sx = x < c.width ? x : c.width - 1, sz = z < c.height ? z : c.height - 1;
                ASSERT_FLOAT_EQ((float)(sx * 200 + sz), field->heights[z * fixture_n + x])
                    << c.width << "x" << c.height << " at " << x << "," << z;
            }
        terrain_unload(field);
        terrain_field_destroy(field);
    }
}

TEST(TerrainFiles, SaveAndReloadRoundTrips)
{
    track_roots roots;
    write_fixture_track(roots, "edited");
    track_state.track_folder = (char *)"edited";
    terrain_field *field = terrain_field_create();
    ASSERT_EQ(1, terrain_load(field, "@edited", 1));
    terrain_add_bump(field, 100.0f, 120.0f, 12.0f, 4.0f);
    // This tile was 77 % 4 = 1 in the file, so the 0 is a real change that the reload has to show.
    field->tile_map[77] = 0;
    // The fixture has no decals file. With the index set up, the save writes one, as checked
    // below.
    ASSERT_EQ(1, decal_index_init(field));
    ASSERT_EQ(1, terrain_save(field));
    // Saving leaves no vertex with outdated shading, so the copy of the shading to compare with is
    // taken after the save and not before.
    EXPECT_EQ(0, count_bits(field->shading_dirty, field->n * field->n));
    std::vector<float> saved = heights_of(field);
    std::vector<uint8_t> shading(field->shading, field->shading + 3 * field->n * field->n);
    std::vector<uint8_t> tiles(field->tile_map, field->tile_map + fixture_m * fixture_m);
    float saved_min = field->min_height, saved_max = field->max_height;
    terrain_unload(field);

    // shading.ppm holds the doubled bytes; shadingx2.ppm, read first, the bytes as kept.
    std::string doubled = read_bytes(roots.folder("edited") + "shading.ppm");
    std::string header = "P6\n257 257\n255\n";
    ASSERT_EQ(header.size() + shading.size(), doubled.size());
    // Doubling stops at 255: a kept 60 is written as 120, but a kept 200 as 255. The sizes are
    // compared first, so this index is sure to exist.
    EXPECT_EQ((char)(shading[5] > 127 ? 255 : shading[5] * 2), doubled[header.size() + 5]);
    EXPECT_TRUE(file_exists(roots.folder("edited") + "decals"));

    ASSERT_EQ(1, terrain_load(field, "@edited", 1));
    EXPECT_FLOAT_EQ(saved_min, field->min_height);
    EXPECT_FLOAT_EQ(saved_max, field->max_height);
    std::vector<float> reloaded = heights_of(field);
    for (size_t k = 0; k < saved.size(); k++)
        ASSERT_NEAR(saved[k], reloaded[k], (saved_max - saved_min) / 65535.0f) << k;
    EXPECT_EQ(shading, std::vector<uint8_t>(field->shading, field->shading + shading.size()));
    EXPECT_EQ(tiles, std::vector<uint8_t>(field->tile_map, field->tile_map + tiles.size()));
    terrain_unload(field);

    // Without shadingx2.ppm the halved shading.ppm gives the same bytes back, low bits lost.
    remove((roots.folder("edited") + "shadingx2.ppm").c_str());
    // Halving undoes the doubling up to 127, so 60 comes back from 120 as 60. A kept 200 was
    // written as 255 and comes back as 127, which is why shadingx2.ppm is preferred when present.
    ASSERT_EQ(1, terrain_load(field, "@edited", 1));
    for (size_t k = 0; k < shading.size(); k++)
        ASSERT_EQ(shading[k] > 127 ? 127 : shading[k], field->shading[k]) << k;
    terrain_unload(field);
    terrain_field_destroy(field);
    track_state.track_folder = NULL;
}

// With min equal to max the range is 0, and turning heights into samples by dividing by it would
// give no number. The save must go through all the same, and the reload must give exactly 5 at
// each vertex.
TEST(TerrainFiles, FlatGroundSavesWithoutARange)
{
    track_roots roots;
    write_fixture_track(roots, "flat");
    std::string folder = roots.folder("flat");
    write_bytes(folder + "terrain.hf", "7 2 5 5\n");  // no samples, no terrain.png: flat at min
    track_state.track_folder = (char *)"flat";
    terrain_field *field = terrain_field_create();
    ASSERT_EQ(1, terrain_load(field, "@flat", 1));
    EXPECT_FLOAT_EQ(5.0f, field->heights[1234]);
    ASSERT_EQ(1, terrain_save(field));
    terrain_unload(field);
    ASSERT_EQ(1, terrain_load(field, "@flat", 1));
    for (int k = 0; k < field->n * field->n; k++)
        ASSERT_EQ(5.0f, field->heights[k]) << k;
    terrain_unload(field);
    terrain_field_destroy(field);
    track_state.track_folder = NULL;
}

TEST(TerrainFiles, FailedHeightWriteKeepsTheOldFiles)
{
    track_roots roots;
    write_fixture_track(roots, "stuck");
    std::string folder = roots.folder("stuck");
    std::string old_header = read_bytes(folder + "terrain.hf");
    // The height image's temporary name is taken by a folder, so its writer fails.
    ASSERT_EQ(0, mkdir((folder + "terrain.png.part").c_str(), 0777));
    track_state.track_folder = (char *)"stuck";
    terrain_field *field = terrain_field_create();
    ASSERT_EQ(1, terrain_load(field, "@stuck", 1));
    terrain_add_bump(field, 50.0f, 50.0f, 10.0f, 3.0f);
    // The field has been changed by the bump, so a save that wrote the header anyway would leave a
    // different terrain.hf behind.
    EXPECT_EQ(0, terrain_save(field));
    EXPECT_TRUE(console_has("Can't write 'terrain.png'"));
    // The old terrain.hf carries its own samples, so it is a complete height file without a
    // picture. A new header, which has no samples, would load as flat ground with no terrain.png
    // beside it.
    EXPECT_EQ(old_header, read_bytes(folder + "terrain.hf"));
    EXPECT_FALSE(file_exists(folder + "terrain.hf.part"));
    EXPECT_FALSE(file_exists(folder + "terrain.png"));
    terrain_unload(field);
    terrain_field_destroy(field);
    track_state.track_folder = NULL;
}

TEST(TerrainFiles, FailedHeaderRenameKeepsTheOldPicture)
{
    // The picture is renamed into place first; when the header's rename then fails, the
    // old picture comes back, so the pair on disk stays the old one.
    track_roots roots;
    write_fixture_track(roots, "half");
    std::string folder = roots.folder("half");
    track_state.track_folder = (char *)"half";
    terrain_field *field = terrain_field_create();
    ASSERT_EQ(1, terrain_load(field, "@half", 1));
    // The first save turns the raw file into the pair this test is about: a header without
    // samples, and the picture that holds them.
    ASSERT_EQ(1, terrain_save(field));
    std::string old_picture = read_bytes(folder + "terrain.png");
    std::string old_header = read_bytes(folder + "terrain.hf");
    // If the picture could not be read, both strings might be empty and the comparison below would
    // prove nothing.
    ASSERT_FALSE(old_picture.empty());
    terrain_add_bump(field, 50.0f, 50.0f, 10.0f, 3.0f);
    // The header's name is taken by a folder that is not empty: no file can be renamed over it.
    remove((folder + "terrain.hf").c_str());
    ASSERT_EQ(0, mkdir((folder + "terrain.hf").c_str(), 0777));
    write_bytes(folder + "terrain.hf/keep", "x");
    console_clear();
    EXPECT_EQ(0, terrain_save(field));
    EXPECT_TRUE(console_has("Can't write 'terrain.hf'"));
    // The header's min and max scale the picture's samples, so one new and one old file together
    // would give wrong heights.
    EXPECT_EQ(old_picture, read_bytes(folder + "terrain.png"));
    // Neither the set-aside copy of the picture nor a half-finished file may stay behind after the
    // failure.
    EXPECT_FALSE(file_exists(folder + "terrain.png.old"));
    EXPECT_FALSE(file_exists(folder + "terrain.png.part"));
    EXPECT_FALSE(file_exists(folder + "terrain.hf.part"));
    // With the folder gone the save goes through and leaves the new pair.
    remove((folder + "terrain.hf/keep").c_str());
    rmdir((folder + "terrain.hf").c_str());
    // The bump is still in the field after the failed save, so saving again is enough and the
    // picture must now differ.
    ASSERT_EQ(1, terrain_save(field));
    EXPECT_NE(old_picture, read_bytes(folder + "terrain.png"));
    // The level is the first thing in the header and no edit changes it, so both begin with "7 ".
    EXPECT_EQ(old_header.substr(0, 2), read_bytes(folder + "terrain.hf").substr(0, 2));
    EXPECT_FALSE(file_exists(folder + "terrain.png.old"));
    terrain_unload(field);
    terrain_field_destroy(field);
    track_state.track_folder = NULL;
}

// A track file packed with gzip whose check fails is refused, though most of it decoded.
TEST(TerrainFiles, DamagedGzipFilesFailWithTheirMessage)
{
    struct damaged_case {
        const char *file;
        const char *message;
    } cases[] = {
        {"tilemap", "Error reading tilemap"},
        {"shadingx2.ppm", "Error reading shading"},
    };
    for (const damaged_case &c : cases) {
        SCOPED_TRACE(c.file);
        track_roots roots;
        write_fixture_track(roots, "worn");
        std::string path = roots.folder("worn") + c.file;
        std::string whole = read_bytes(path);
        remove(path.c_str());
        write_bytes(path + ".gz", gzip_of(whole));
        terrain_field *field = terrain_field_create();
        // The intact packed file has to load first. That way the refusal below comes from the
        // failed check and not from the file being packed.
        ASSERT_EQ(1, terrain_load(field, "@worn", 1));
        terrain_unload(field);
        write_bytes(path + ".gz", gzip_failing_check(whole));
        // The first load may have written to the console, and only the second one's message
        // counts.
        console_clear();
        EXPECT_EQ(0, terrain_load(field, "@worn", 1));
        EXPECT_TRUE(console_has(c.message)) << last_console_line();
        terrain_unload(field);
        terrain_field_destroy(field);
    }
}

TEST(TerrainFiles, MissingRequiredFilesFailWithTheirMessage)
{
    // Two messages name another file than the one removed. shadingx2.ppm and tileinfo are tried
    // first, shading.ppm and texturelist after them, and the error is about the last name tried.
    struct missing_case {
        const char *remove;
        const char *message;
    } cases[] = {
        {"terrain.hf", "Can't open '@gap/terrain.hf'"},
        {"shadingx2.ppm", "Can't open '@gap/shading.ppm'"},
        {"tileinfo", "Can't open '@gap/texturelist'"},
        {"tilemap", "Can't open '@gap/tilemap'"},
    };
    for (const missing_case &c : cases) {
        track_roots roots;
        write_fixture_track(roots, "gap");
        remove((roots.folder("gap") + c.remove).c_str());
        terrain_field *field = terrain_field_create();
        EXPECT_EQ(0, terrain_load(field, "@gap", 1)) << c.remove;
        EXPECT_TRUE(console_has(c.message)) << c.message;
        // Files read before the missing one were fine, so their arrays had been made. The failed
        // load must have released them itself, as the field is destroyed here without an unload.
        EXPECT_TRUE(field_is_empty(field)) << c.remove;
        terrain_field_destroy(field);
    }
}

TEST(TerrainFiles, HostileHeightFieldsAreRefused)
{
    // Adding 1 to level 2147483647 overflows an int, so the level must be checked before a size is
    // worked out from it. 1e39 is infinite as a float; -3e38 and 3e38 are each finite, but the
    // range between them, 6e38, is not. The last two files have a good header and too few samples,
    // one by a single sample.
    struct hostile_case {
        std::string contents;
        const char *message;
    } cases[] = {
        {"-1 2 0 10\n:", "Bad height field level -1"},
        {"6 2 0 10\n:", "Bad height field level 6"},
        {"13 2 0 10\n:", "Bad height field level 13"},
        {"2147483647 2 0 10\n:", "Bad height field level 2147483647"},
        {"7 0 0 10\n:", "Bad height field cell size 0"},
        {"7 -2 0 10\n:", "Bad height field cell size -2"},
        {"7 1e39 0 10\n:", "Bad height field cell size"},
        {"7 2 1e39 10\n:", "Bad height field parameters"},
        {"7 2 -3e38 3e38\n:", "Bad height field parameters"},
        {"7 2 0\n", "Bad height field parameters"},
        {"seven\n", "Bad height field parameters"},
        {raw_height_file(7, "2", 0, 10, 2 * 257 * 257 - 1), "Height data ends early"},
        {raw_height_file(7, "2", 0, 10, 1000), "Height data ends early"},
    };
    for (const hostile_case &c : cases) {
        track_roots roots;
        write_fixture_track(roots, "bad");
        write_bytes(roots.folder("bad") + "terrain.hf", c.contents);
        terrain_field *field = terrain_field_create();
        EXPECT_EQ(0, terrain_load(field, "@bad", 1)) << c.message;
        // Two messages are wanted: the exact reason, and the general one saying which part of the
        // track failed.
        EXPECT_TRUE(console_has(c.message)) << c.message;
        EXPECT_TRUE(console_has("Error reading heights")) << c.message;
        EXPECT_TRUE(field_is_empty(field)) << c.message;
        terrain_field_destroy(field);
    }
}

// The grey counterpart of ppm_of, with one byte a pixel, so byte k belongs to vertex k of an image
// as large as the grid.
static std::string pgm_of(int n, int seed)
{
    std::string text = "P5\n" + std::to_string(n) + " " + std::to_string(n) + "\n255\n";
    for (int k = 0; k < n * n; k++)
        text += (char)((k * 5 + seed) & 0xff);
    return text;
}

TEST(TerrainFiles, ShadingAndShadowImages)
{
    struct image_case {
        const char *file;          // written into the fixture track
        std::string contents;
        // The value terrain_load must return.
        int loads;
        const char *console;       // expected on the console, or null
        const char *log_only;      // expected in the log and not on the console, or null
    } cases[] = {
        {"shadows.pgm", pgm_of(fixture_n, 9), 1, nullptr, nullptr},
        // shadingx2.ppm is read, so a broken shading.ppm beside it does not matter.
        {"shading.ppm", "P6\nbroken", 1, nullptr, nullptr},
        {"shadows.pgm", pgm_of(3, 0), 0, nullptr, "Bad shadow dimensions (3x3)"},
        {"shadows.pgm", "P5\nbroken", 0, "Error reading shadows", nullptr},
        {"shadingx2.ppm", ppm_of(5, 0), 0, "Bad shading dimensions (5x5)", nullptr},
        {"shadingx2.ppm", "P6\nbroken", 0, "Error reading shading", nullptr},
    };
    for (const image_case &c : cases) {
        track_roots roots;
        temp_folder logs;
        scoped_env log_file("TOVA_LOGFILE", logs.file("log.txt").c_str());
        tova_log_reset();
        write_fixture_track(roots, "lit");
        // Written after the fixture's own files, so a shadingx2.ppm replaces the good one, while a
        // shading.ppm or shadows.pgm is added to a complete track.
        write_bytes(roots.folder("lit") + c.file, c.contents);
        terrain_field *field = terrain_field_create();
        ASSERT_EQ(c.loads, terrain_load(field, "@lit", 1)) << c.file;
        // Pixel 0 holds 9, so the field must hold 255 - 9 = 246. Without the reversal, lit ground
        // would read as shadowed.
        if (c.loads && strcmp(c.file, "shadows.pgm") == 0) {
            // The file holds the light fraction; the field keeps the shadow amount.
            for (int k : {0, 1, 1000, fixture_n * fixture_n - 1})
                ASSERT_EQ(255 - ((k * 5 + 9) & 0xff), field->shadows[k]) << k;
        }
        if (!c.loads) {
            EXPECT_TRUE(field_is_empty(field)) << c.file;
        }
        if (c.console) {
            EXPECT_TRUE(console_has(c.console)) << c.console;
        }
        if (c.log_only) {
            // Has to come before the read, so that the lines logged by the load have reached the
            // file.
            tova_log_reset();
            EXPECT_NE(std::string::npos, read_bytes(logs.file("log.txt")).find(c.log_only)) << c.log_only;
            EXPECT_FALSE(console_has(c.log_only)) << c.log_only;
        }
        terrain_unload(field);
        terrain_field_destroy(field);
        tova_log_reset();
    }
}

TEST(TerrainFiles, TexturelistShortTilemapAndDecals)
{
    track_roots roots;
    write_fixture_track(roots, "old");
    std::string folder = roots.folder("old");
    // texturelist is read when there is no tileinfo.
    remove((folder + "tileinfo").c_str());
    // A line is a texture name, or a friction and two rolling resistances followed by the name.
    // The empty line adds no type and leading spaces don't matter, so the result is three types.
    write_bytes(folder + "texturelist", "tiles/dirt-repeat.png\n\n  0.8 3 10 tiles/grass-repeat.png\ntiles/rock-repeat.png");
    write_bytes(folder + "tilemap", std::string(100, (char)200));
    // Of the six rows the first and fourth are kept. The fifth has too few numbers and ends the
    // reading, so the sixth is not reached although it is good.
    write_bytes(folder + "decals",
                "[ 100 100 ] 0 10 2 @colors/white.png\n[120 130] 0.5 4 1 @no/such/decal.png\n"
                "[ 110 110 ] 0 4 1 /etc/passwd\n"
                "[ 30 40 ] 1 2 3 @colors/white.png\n[ 1 2 ] 3\n[ 5 5 ] 0 1 1 @colors/white.png\n");
    terrain_field *field = terrain_field_create();
    ASSERT_EQ(1, terrain_load(field, "@old", 1));
    EXPECT_EQ(3, field->tile_count);
    // The first line has no numbers, so its type gets the defaults: friction 1, rolling
    // resistances 5 and 15.
    EXPECT_FLOAT_EQ(1.0f, field->friction_value[0][0]);
    EXPECT_FLOAT_EQ(5.0f, field->roll_resist[0][0][0]);
    EXPECT_FLOAT_EQ(15.0f, field->roll_resist[0][0][1]);
    // A line gives each number once, but the tables have several slots for a type. Checking slots
    // 3 and 7 shows that the number went further than slot 0.
    EXPECT_FLOAT_EQ(0.8f, field->friction_value[1][3]);
    EXPECT_FLOAT_EQ(3.0f, field->roll_resist[1][7][0]);
    EXPECT_FLOAT_EQ(10.0f, field->roll_resist[1][7][1]);
    EXPECT_FLOAT_EQ(1.0f, field->friction_key[1][0]);
    EXPECT_FLOAT_EQ(0.0f, field->friction_key[1][1]);
    EXPECT_NE(nullptr, field->tile_images[2]) << "a last line without a line feed keeps its name whole";
    EXPECT_EQ(1, field->roost_types[0][0].kind);
    EXPECT_EQ(0, field->roost_types[0][1].kind);
    EXPECT_EQ(0, field->materials[2].limit_count);
    // 100 bytes of 200 clamp to the last type; the rest is filled with type 0.
    EXPECT_EQ(2, field->tile_map[99]);
    EXPECT_EQ(0, field->tile_map[100]);
    EXPECT_EQ(0, field->tile_map[fixture_m * fixture_m - 1]);
    // The decal without a texture is dropped, and so is the one with a local path;
    // reading stops at the short line.
    EXPECT_TRUE(console_has("Refused file name '/etc/passwd' in 'decals'"));
    ASSERT_EQ(2, field->decals.count);
    const decal *second = (const decal *)growable_array_at(&field->decals, 1);
    EXPECT_FLOAT_EQ(30.0f, second->x);
    // The heading of 1 is in radians, and the decal keeps its sine.
    EXPECT_FLOAT_EQ(sinf(1.0f), second->sin_heading);
    // The query covers the whole 640 x 640 field, so finding both decals shows that they were
    // entered in the cells as well as in the list.
    EXPECT_EQ(2, decal_cells_query(field, 0, 0, 640, 640)->count);
    terrain_unload(field);
    terrain_field_destroy(field);
}

TEST(TerrainFiles, DecalRowsWithNumbersThatOverflowArePassedOver)
{
    track_roots roots;
    write_fixture_track(roots, "big");
    // 1e39 is too large for a float. It stands in turn for the x, the heading and each of the two
    // numbers after it. Unlike a row that is too short, such a row is skipped and reading goes on,
    // so the last row, at x = 30, becomes the second decal.
    write_bytes(roots.folder("big") + "decals",
                "[ 100 100 ] 0 10 2 @colors/white.png\n[ 1e39 100 ] 0 10 2 @colors/white.png\n"
                "[ 100 100 ] -1e39 10 2 @colors/white.png\n[ 100 100 ] 0 1e39 2 @colors/white.png\n"
                "[ 100 100 ] 0 10 -1e39 @colors/white.png\n[ 30 40 ] 1 2 3 @colors/white.png\n");
    console_clear();
    terrain_field *field = terrain_field_create();
    ASSERT_EQ(1, terrain_load(field, "@big", 1));
    ASSERT_EQ(2, field->decals.count);
    EXPECT_FLOAT_EQ(30.0f, ((const decal *)growable_array_at(&field->decals, 1))->x);
    EXPECT_TRUE(console_has("Error reading decals: a row has a number that is not finite"));
    terrain_unload(field);
    terrain_field_destroy(field);
}

TEST(TerrainFiles, TexturelistNumbersThatOverflowKeepTheDefaults)
{
    track_roots roots;
    write_fixture_track(roots, "old");
    std::string folder = roots.folder("old");
    remove((folder + "tileinfo").c_str());
    // -2e6 is finite but is refused as well. One bad number discards the three on its line, so the
    // good 0.8 on the second and third lines is not kept either.
    write_bytes(folder + "texturelist", "1e39 3 10 tiles/dirt-repeat.png\n0.8 -2e6 10 tiles/grass-repeat.png\n"
                                        "0.8 3 1e39 tiles/rock-repeat.png\n");
    terrain_field *field = terrain_field_create();
    ASSERT_EQ(1, terrain_load(field, "@old", 1));
    ASSERT_EQ(3, field->tile_count);
    EXPECT_TRUE(console_has("texturelist warning: bad friction or rolling resistance, defaults kept"));
    for (int t = 0; t < 3; t++) {
        EXPECT_FLOAT_EQ(1.0f, field->friction_value[t][0]) << t;
        EXPECT_FLOAT_EQ(5.0f, field->roll_resist[t][0][0]) << t;
        EXPECT_FLOAT_EQ(15.0f, field->roll_resist[t][0][1]) << t;
        EXPECT_NE(nullptr, field->tile_images[t]) << "the name after the numbers is kept";
    }
    terrain_unload(field);
    terrain_field_destroy(field);
}

TEST(TerrainFiles, LoadsTheGeneratedTrack)
{
    track_roots roots;
    terrain_field *field = terrain_field_create();
    // This track comes from the generated data that VK_HOME points at; the test writes no folder
    // of its own.
    ASSERT_EQ(1, terrain_load(field, "@rabbithill", 1));
    EXPECT_EQ(8, field->level);
    EXPECT_EQ(513, field->n);
    EXPECT_GE(field->tile_count, 2);
    EXPECT_GT(field->max_height - field->min_height, 5.0f) << "hills, not flat";
    // The loop is dirt and rides level across: at its crossing of +x the ground is flat
    // across the track within a few inches.
    float x = 512 + 330, z = 512;
    // Level 8 has 2^8 = 256 tiles a side, which is the row length in the tile index below.
    // Dividing by tile_cell turns feet into tile numbers.
    int tx = (int)(x / field->tile_cell), tz = (int)(z / field->tile_cell);
    EXPECT_EQ(0, field->tile_map[tz * 256 + tx]);
    EXPECT_NEAR(terrain_height_at(field, x - 10, z), terrain_height_at(field, x + 10, z), 0.3);
    // Round the whole loop the ground is dirt, but for two patches of mud, and gentle
    // enough to ride.
    float steepest = 0;
    // previous starts at a number no tile has, so mud at the very first step would still count as
    // a patch.
    int mud_patches = 0, previous = -1;
    for (int step = 0; step < 720; step++) {
        // Half a degree a step round an ellipse centred on (512, 512), with half axes of 330 and
        // 240. Steps are less than 3 feet apart, so little of the loop goes unseen.
        double angle = step * M_PI / 360;
        float px = (float)(512 + 330 * cos(angle)), pz = (float)(512 + 240 * sin(angle));
        int cx = (int)(px / field->tile_cell), cz = (int)(pz / field->tile_cell);
        int tile = field->tile_map[cz * 256 + cx];
        ASSERT_TRUE(tile == 0 || tile == 3) << "loop point " << step;
        // Counts the steps where mud begins, not the steps on mud, so a long patch counts once.
        mud_patches += tile == 3 && previous != 3;
        previous = tile;
        float normal[3];
        terrain_normal_at(field, px, pz, normal);
        // The level part of the normal over its upward part is the slope, rise over run. The
        // normal's length cancels out, so it need not be scaled first. The limit of 0.2 below
        // means 2 feet up in 10.
        steepest = fmaxf(steepest, sqrtf(normal[0] * normal[0] + normal[2] * normal[2]) / normal[1]);
    }
    EXPECT_LT(steepest, 0.2f);
    EXPECT_GT(steepest, 0.01f) << "the loop runs over the hills";
    EXPECT_EQ(2, mud_patches);
    EXPECT_EQ(4 + 14, field->tile_count) << "four plain tiles and the dirt/grass transitions";
    EXPECT_EQ(2, field->roost_types[3][0].kind) << "mud splashes";
    EXPECT_EQ(1, field->roost_types[3][1].kind) << "and sprays";
    EXPECT_EQ(2, field->decals.count);
    EXPECT_GT(field->materials[0].erode_depth, field->materials[1].erode_depth);
    EXPECT_EQ(1, field->roost_types[0][1].kind);
    terrain_unload(field);
    terrain_field_destroy(field);
}
