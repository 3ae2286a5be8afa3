// Drawing tests: textures are loaded by name into a real (software) OpenGL context and
// read back, through the framebuffer or the texture's own levels.
#include "assets/animated_texture.h"
#include "assets/fonts.h"
#include "assets/gl_caps.h"
#include "assets/mip_chain.h"
#include "assets/texture_manager.h"
#include "assets/texture_upload.h"
#include "core/alloc.h"
#include "core/console.h"
#include "core/growable_array.h"
#include "core/vfile.h"
#include "platform/tova_gl_window.h"
#include "support/gl_test.h"
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <string.h>
#include <string>
#include <vector>

// Loads textures and images by name into a live OpenGL context, then checks the result through
// framebuffer pixels, the driver's stored levels, the console text and the running byte charge.
// The fixture resets the shared globals (generation, byte charge, detail, compression) before a
// test, and tests then set them to steer the next loads. A loaded name stays cached until a purge,
// so a test that wants a file read again must purge first. The helpers need the fixture's context
// to be current and leave no texture bound.
typedef std::vector<uint8_t> bytes;

// Members are built in declaration order, so the temporary folder exists before its path goes into
// the first variable, and both variables are set before SetUp runs. User files written by a test
// land under that folder, while the generated game data is found through the second variable.
class TextureTest : public gl_window_test<64, 64> {
  protected:
    temp_folder user;
    scoped_env xdg{"XDG_DATA_HOME", user.path.c_str()};
    scoped_env home{"VK_HOME", generated_data_dir().c_str()};

    // These globals outlive a test, so they are put back here. Generation 0 matters most: whatever
    // a test loads before raising it is stamped permanent, and the byte charge must start at 0 for
    // the totals compared later.
    void SetUp() override
    {
        file_system_shutdown();
        console_clear();
        texture_generation = 0;
        texture_memory_bytes = 0;
        texture_detail = 0;
        texture_compression = 1;
    }
    // The argument 1 makes the purge take permanent textures as well, which purge_textures(0)
    // keeps. Without it a generation 0 texture would stay in the cache and answer for the same
    // name in the next test.
    void TearDown() override
    {
        purge_textures(1);
        file_system_shutdown();
        texture_detail = 0;
    }

    // The size of a texture's level 0 as the driver holds it.
    static void texture_size(uint32_t id, int *width, int *height)
    {
        glBindTexture(GL_TEXTURE_2D, id);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, width);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, height);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    // Returns one level as tightly packed RGBA, row 0 first, so texel (x, y) starts at byte (y *
    // width + x) * 4. The size is asked from the driver for that level, which keeps the buffer
    // right for small levels too: level 5 of a 32 x 32 texture gives 4 bytes.
    static bytes texture_level_rgba(uint32_t id, int level)
    {
        int width = 0, height = 0;
        glBindTexture(GL_TEXTURE_2D, id);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &width);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &height);
        bytes pixels((size_t)width * height * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        return pixels;
    }
    // Draws the texture over the whole 64 x 64 window, texture row 0 at the bottom.
    static void draw_full_window(uint32_t id)
    {
        glViewport(0, 0, 64, 64);
        // With both matrices at identity the quad's corners at -1 and 1 are the edges of the
        // viewport, so a texture coordinate maps straight to a window position: u = (x + 0.5) /
        // 64.
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, id);
        // Replace mode takes the colour from the texture alone. The default mode would multiply it
        // by the current colour, and the pixels read back would then depend on earlier drawing.
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
        glBegin(GL_QUADS);
        glTexCoord2f(0, 0);
        glVertex2f(-1, -1);
        glTexCoord2f(1, 0);
        glVertex2f(1, -1);
        glTexCoord2f(1, 1);
        glVertex2f(1, 1);
        glTexCoord2f(0, 1);
        glVertex2f(-1, 1);
        glEnd();
        glDisable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    static bytes screen_pixel(int x, int y)
    {
        bytes pixel(3);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(x, y, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, pixel.data());
        return pixel;
    }
};
TEST_F(TextureTest, TextureLoadedByNameDraws)
{
    // The framebuffer is read back, so the drawing has to sit between the begin and end of a
    // frame; the name checks after it need no frame.
    ASSERT_NE(nullptr, tova_begin_frame(window));
    uint32_t tiny = load_texture("@samples/tiny.ppm");
    ASSERT_NE(0u, tiny);
    draw_full_window(tiny);
    // Near the quadrant centres, which are texel centres: row 0 (red, green) is at the bottom.
    struct {
        int x, y;
        int red, green, blue;
    } quadrants[] = {{16, 16, 255, 0, 0}, {48, 16, 0, 255, 0}, {16, 48, 0, 0, 255}, {48, 48, 255, 255, 255}};
    for (const auto &q : quadrants) {
        bytes pixel = screen_pixel(q.x, q.y);
        EXPECT_NEAR(q.red, pixel[0], 10) << q.x << "," << q.y;
        EXPECT_NEAR(q.green, pixel[1], 10) << q.x << "," << q.y;
        EXPECT_NEAR(q.blue, pixel[2], 10) << q.x << "," << q.y;
    }

    uint32_t flat = load_texture("@samples/flat.png");
    ASSERT_NE(0u, flat);
    draw_full_window(flat);
    // An image of one colour gives the same value whatever the filter, so this comparison can be
    // exact.
    EXPECT_EQ(bytes({30, 140, 220}), screen_pixel(32, 32));
    tova_end_frame(window);

    // A second load of the same name must give back the first id and not a new texture. Id 0
    // stands for no texture and has no name.
    EXPECT_EQ(tiny, load_texture("@samples/tiny.ppm"));
    EXPECT_STREQ("@samples/tiny.ppm", texture_name(tiny));
    EXPECT_EQ(nullptr, texture_name(0));
}

TEST_F(TextureTest, ReductionRulesGiveTheUploadedSizes)
{
    texture_detail = 1;
    struct {
        const char *name;
        int width, height;
        const char *message;  // a console line that must appear, or ""
    } cases[] = {
        {"@samples/noise.png", 128, 128, ""},
        {"@samples/gradient.z6", 32, 16, "Warning: Non power of 2 texture '@samples/gradient.z6'"},
        {"@samples/flat.png", 16, 16, "@samples/flat.png reduced to 16x16 (originally 256x256)"},
        {"@colors/white.png", 8, 8, ""},
    };
    for (const auto &c : cases) {
        console_clear();
        // The cases share one running total, so the charge of a single load is the difference. For
        // the 16 x 16 case the levels hold 256 + 64 + 16 + 4 + 1 = 341 texels, or 1023 bytes at 3
        // a texel: the charge follows the reduced size, not the 256 x 256 original.
        uint32_t before = texture_memory_bytes;
        uint32_t id = load_texture(c.name);
        ASSERT_NE(0u, id) << c.name;
        int width = 0, height = 0;
        texture_size(id, &width, &height);
        EXPECT_EQ(c.width, width) << c.name;
        EXPECT_EQ(c.height, height) << c.name;
        EXPECT_EQ(mip_chain_size(c.width, c.height, 3), texture_memory_bytes - before) << c.name;
        if (c.message[0]) {
            EXPECT_TRUE(console_has(c.message)) << c.name << ": " << last_console_line();
        }
    }
    // "!" loads without detail reduction; the name without it then shares that record.
    uint32_t fine = load_texture("!@tiles/dirt-repeat.png");
    int width = 0, height = 0;
    texture_size(fine, &width, &height);
    EXPECT_EQ(64, width);
    // The first load decides the detail for both spellings. Although texture_detail is still 1,
    // the plain name finds the existing 64 x 64 record and nothing is reduced.
    EXPECT_EQ(fine, load_texture("@tiles/dirt-repeat.png"));
}

TEST_F(TextureTest, UploadFlagsChooseWrapFilterAndBorder)
{
    // An 8 x 8 RGB texture with a pure red edge.
    std::vector<uint8_t> chain(mip_chain_size(8, 8, 3), 0);
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++)
            if (x == 0 || y == 0 || x == 7 || y == 7)
                chain[(y * 8 + x) * 3] = 255;
    // Level 0 must be complete before this call, which derives the smaller levels from it in the
    // same buffer. Level 0 takes the first 192 bytes, and the 4 x 4, 2 x 2 and 1 x 1 levels take
    // the other 63 of the 255.
    mip_build_rgb(chain.data(), 8, 8);
    // The last number is the expected charge. With mipmaps it is the whole chain, (64 + 16 + 4 +
    // 1) * 3 = 255 bytes; the base-linear flag uses level 0 alone, 8 * 8 * 3 = 192, and so needs a
    // minifying filter that reads no other level.
    struct {
        uint32_t flags;
        GLint wrap_s, wrap_t, min_filter;
        uint32_t bytes;
    } cases[] = {
        {0, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE, GL_LINEAR_MIPMAP_NEAREST, 255},
        {texture_flag_repeat_s, GL_REPEAT, GL_CLAMP_TO_EDGE, GL_LINEAR_MIPMAP_NEAREST, 255},
        {texture_flag_repeat_s | texture_flag_repeat_t, GL_REPEAT, GL_REPEAT, GL_LINEAR_MIPMAP_NEAREST, 255},
        {texture_flag_base_linear, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE, GL_LINEAR, 192},
    };
    for (const auto &c : cases) {
        texture_memory_bytes = 0;
        uint32_t id = texture_upload(chain.data(), 8, 8, 3, c.flags);
        ASSERT_NE(0u, id);
        glBindTexture(GL_TEXTURE_2D, id);
        GLint value = 0;
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &value);
        EXPECT_EQ(c.wrap_s, value) << c.flags;
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &value);
        EXPECT_EQ(c.wrap_t, value) << c.flags;
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &value);
        EXPECT_EQ(c.min_filter, value) << c.flags;
        // The border colour comes from the texture's edge. All 28 edge texels are pure red, so red
        // is 1 and green 0, while alpha is 0 although the RGB source has none.
        float border[4];
        glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
        EXPECT_FLOAT_EQ(1.0f, border[0]);
        EXPECT_FLOAT_EQ(0.0f, border[1]);
        EXPECT_FLOAT_EQ(0.0f, border[3]);
        EXPECT_EQ(c.bytes, texture_memory_bytes) << c.flags;
        glBindTexture(GL_TEXTURE_2D, 0);
        // texture_upload was called directly, not through a load by name, so the test deletes the
        // texture itself.
        GLuint name = id;
        glDeleteTextures(1, &name);
    }
    // Compression is charged by what the driver reports, only when it did compress.
    texture_memory_bytes = 0;
    uint32_t id = texture_upload(chain.data(), 8, 8, 3, texture_flag_compress);
    glBindTexture(GL_TEXTURE_2D, id);
    GLint compressed = 0, size = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_COMPRESSED_ARB, &compressed);
    // Asking for the compressed size of a level that is not compressed is an OpenGL error, so the
    // query is made only after the driver has said that it compressed.
    if (compressed)
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_COMPRESSED_IMAGE_SIZE_ARB, &size);
    else
        size = 8 * 8 * 3;
    // The size covers level 0 only, while the charge covers the smaller levels too, so the two
    // need not be equal. Uncompressed, level 0 is 192 bytes of a 255-byte chain.
    EXPECT_LE((uint32_t)size, texture_memory_bytes);
    EXPECT_GT(texture_memory_bytes, 0u);
    glBindTexture(GL_TEXTURE_2D, 0);
    GLuint name = id;
    glDeleteTextures(1, &name);
}

// The generation stamps decide the outcome. White is stamped 0, grass 1, rock 1 and then 2 when it
// is asked for again, and dirt 2. The purge at generation 2 keeps stamps 0 and 2, so grass alone
// goes.
TEST_F(TextureTest, PurgeKeepsPermanentAndCurrentGenerations)
{
    uint32_t white = load_texture("@colors/white.png");  // generation 0: permanent
    texture_generation = 1;
    uint32_t old_track = load_texture("@tiles/grass-repeat.png");
    uint32_t both_tracks = load_texture("@tiles/rock-repeat.png");
    uint32_t rock_bytes = texture_memory_bytes - mip_chain_size(64, 64, 3);
    (void)rock_bytes;

    // The next race start: the new track asks again for rock and white.
    texture_generation = 2;
    // Zeroing the charge makes it count what the new track uses. Asking for rock adds its chain
    // again, 5461 texels * 3 = 16383 bytes, although nothing new is uploaded, and the request for
    // white adds nothing.
    texture_memory_bytes = 0;
    EXPECT_EQ(both_tracks, load_texture("@tiles/rock-repeat.png"));
    EXPECT_EQ(mip_chain_size(64, 64, 3), texture_memory_bytes) << "a re-stamped record is charged again";
    EXPECT_EQ(white, load_texture("@colors/white.png"));
    EXPECT_EQ(mip_chain_size(64, 64, 3), texture_memory_bytes) << "permanent records are not charged again";
    uint32_t new_track = load_texture("@tiles/dirt-repeat.png");
    // The purge names what it deletes only while debugging, so the level is raised for this one
    // call.
    debug_level = 1;
    console_clear();
    purge_textures(0);
    debug_level = 0;
    char deleted[128];
    snprintf(deleted, sizeof deleted, "deleting tid %d (@tiles/grass-repeat.png)", (int)old_track);
    EXPECT_EQ(deleted, last_console_line());

    EXPECT_STREQ("@colors/white.png", texture_name(white));
    EXPECT_EQ(nullptr, texture_name(old_track));
    EXPECT_STREQ("@tiles/rock-repeat.png", texture_name(both_tracks));
    EXPECT_STREQ("@tiles/dirt-repeat.png", texture_name(new_track));
    // The texture object itself is checked as well as the record, since a purge that dropped only
    // the record would leak driver memory.
    EXPECT_EQ(GL_FALSE, glIsTexture(old_track));
    EXPECT_EQ(GL_TRUE, glIsTexture(white));

    purge_textures(1);
    EXPECT_EQ(nullptr, texture_name(white));
    EXPECT_EQ(GL_FALSE, glIsTexture(white));
}

// Names are matched without regard to case. The second spelling gives a warning and the existing
// id, and the record keeps the spelling it was first loaded with.
TEST_F(TextureTest, CaseMismatchWarnsAndReturnsTheFirstRecord)
{
    uint32_t white = load_texture("@colors/white.png");
    ASSERT_NE(0u, white);
    console_clear();
    EXPECT_EQ(white, load_texture("@Colors/WHITE.png"));
    EXPECT_EQ("Warning: case mismatch on '@Colors/WHITE.png'", last_console_line());
    EXPECT_STREQ("@colors/white.png", texture_name(white));
}

TEST_F(TextureTest, AliasFiles)
{
    // The link is followed before a record is made, so the texture goes under its target's name.
    // Link and target share one id whichever is asked for, and no second copy is uploaded.
    uint32_t mud = load_texture("@tiles/mud-repeat.png");
    ASSERT_NE(0u, mud);
    EXPECT_EQ(mud, load_texture("@tiles/dirt-repeat.png"));
    EXPECT_STREQ("@tiles/dirt-repeat.png", texture_name(mud));
    EXPECT_EQ(mud, load_texture("@tiles/mud-repeat.png"));

    // An alias to a missing file: nothing the first time, white ever after.
    EXPECT_EQ(0u, load_texture("@samples/lost-link.png"));
    uint32_t white = load_texture("@colors/white.png");
    EXPECT_EQ(white, load_texture("@samples/lost-link.png"));

    // A link that comes back to itself ends on white too.
    make_folders(user.file("Varnak").c_str());
    write_bytes(user.file("Varnak/loop-a.png"), "LINK @loop-b.png");
    write_bytes(user.file("Varnak/loop-b.png"), "LINK @loop-a.png");
    // Earlier loads started the file system before this folder existed. After the shutdown the
    // next load starts it again by itself, with the folder and its files in place.
    file_system_shutdown();
    EXPECT_EQ(white, load_texture("@loop-a.png"));
}

TEST_F(TextureTest, AnimatedTextureStepsThroughItsSequence)
{
    // Generation 1 keeps the texture from being permanent, so the purge at generation 2 at the end
    // of the test can remove it together with its animation.
    texture_generation = 1;
    uint32_t water = load_texture("@tiles/water.seq");
    ASSERT_NE(0u, water);
    texture_anim *anim = texture_anim_find(water);
    ASSERT_NE(nullptr, anim);
    EXPECT_EQ(32, anim->frames[0].width);
    // Frames differ in red at texel (0, 0): 20, 80, 170. The sequence is 0 1 2 1, period 16.
    struct {
        int tick;
        int red;
    } steps[] = {{0, 20}, {15, 20}, {16, 80}, {32, 170}, {48, 80}, {64, 20}, {100, 170}, {-5, 170}};
    for (const auto &step : steps) {
        animate_textures(step.tick);
        EXPECT_EQ(step.red, texture_level_rgba(water, 0)[0]) << step.tick;
        // current_frame is the frame number, not the position in the sequence. At tick 48 the
        // position is 3, but the frame there is 1.
        EXPECT_EQ(step.red == 20 ? 0 : step.red == 80 ? 1 : 2, anim->current_frame) << step.tick;
        EXPECT_EQ(step.red, anim->frames[anim->current_frame].pixels[0]) << step.tick;
    }
    // Every level is replaced, down to 1 x 1.
    animate_textures(32);
    // The last 4 bytes of a frame's chain are its 1 x 1 level. A 32 x 32 RGBA chain has 1365
    // texels, or 5460 bytes, so the offset is 5456, and the matching texture level is 5.
    EXPECT_EQ(anim->frames[2].pixels[mip_chain_size(32, 32, 4) - 4],
              texture_level_rgba(water, 5)[0]);

    // Frame 2 was showing before the restart. Red 20 at tick 499, one tick before the new start,
    // means the restart went back to the first entry. Tick 516 is then one period in and shows
    // entry 1.
    texture_anim_restart(water, 500);
    animate_textures(499);
    EXPECT_EQ(20, texture_level_rgba(water, 0)[0]);
    animate_textures(516);
    EXPECT_EQ(80, texture_level_rgba(water, 0)[0]);
    texture_anim_pause(water);
    // Unpaused, tick 532 would be two periods after the start and show frame 2 with red 170; the
    // pause holds it at 80.
    animate_textures(532);
    EXPECT_EQ(80, texture_level_rgba(water, 0)[0]);
    texture_anim_pause(12345);  // unknown ids are ignored

    // Without looping the sequence stays on its last entry.
    anim->loop = 0;
    texture_anim_restart(water, 0);
    // Tick 100 is six periods in, past the four entries. With looping it would wrap to entry 2 and
    // red 170; without, it stays on entry 3, which is frame 1 with red 80.
    animate_textures(100);
    EXPECT_EQ(80, texture_level_rgba(water, 0)[0]);

    // The animation goes with its texture.
    texture_generation = 2;
    purge_textures(0);
    EXPECT_EQ(nullptr, texture_anim_find(water));
}

TEST_F(TextureTest, BrokenFilesOfEveryKindGiveAMessageAndNoTexture)
{
    // A complete 2 x 2 frame, 4 bytes a texel, so a sequence built from it fails only for the
    // fault its case is about.
    std::string z7_frame = "Z7 2 2\n" + std::string(16, '\x10');
    // In a .seq header the first number counts sequence entries, the second frames, and the third
    // is the period. With one frame the only valid entry is 0, so both 1 and -1 are refused. The
    // depth case pairs an 8 x 8 frame of 4 bytes a texel with an 8 x 8 image of 3, so the sizes
    // agree and the depth check is reached. An empty message means only the result and the charge
    // are checked.
    struct {
        const char *name;
        std::string contents;
        const char *message;
    } cases[] = {
        {"huge.z7", "Z7 16385 4\n", "Can't read Z7 image: size 16385x4 is out of range"},
        {"flat.ppm", "P6 4 0 255\n", "Can't read PPM image: size 4x0 is out of range"},
        {"dark.ppm", "P6 1 1 0\nabc", "Can't read PPM image: maximum value is 0"},
        {"cut.png", "\x89PNG\r\n\x1a\n\0\0\0\rIHDR", "Can't read PNG '"},
        {"period.seq", "ANIM1 1 1 0 1\n0\n" + z7_frame, "Bad period 0 in .seq"},
        {"entry.seq", "ANIM1 2 1 4 1\n0 1\n" + z7_frame, "Sequence entry 1 out of range reading .seq"},
        {"negative.seq", "ANIM1 1 1 4 1\n-1\n" + z7_frame, "Sequence entry -1 out of range reading .seq"},
        {"frame.seq", "ANIM1 1 1 4 1\n0\nBMP x\n", "Error reading .seq frame 0"},
        {"badz7.seq", "ANIM1 1 1 4 1\n0\nZ7 0 0\n", "Error reading .seq frame 0"},
        {"size.seq", "ANIM1 2 2 4 1\n0 1\n" + z7_frame + "Z7 1 1\n1234", "Width/height mismatch reading .seq"},
        {"depth.seq", "ANIM1 2 2 4 1\n0 1\nZ7 8 8\n" + std::string(256, '\x01') + "PNG @colors/white.png\n",
         "Depth mismatch reading .seq"},
        {"png.seq", "ANIM1 1 1 4 1\n0\nPNG  @nothing/here.png  \n", "Can't read @nothing/here.png"},
        {"eof.seq", "ANIM1 1 1 4 1\n0\nPNG", "EOF while reading .seq"},
        {"short.seq", "ANIM1 1 3 4 1\n0\n" + z7_frame, ""},
        {"huge.seq", "ANIM1 2000000000 2000000000 4 1\n0 1", ""},
        {"empty.png", "", ""},
    };
    for (const auto &c : cases) {
        std::string path = user.file(c.name);
        write_bytes(path, c.contents);
        console_clear();
        // A file can fail after part of it has been decoded, so the charge is compared too: a
        // refused texture must not leave bytes counted.
        uint32_t bytes_before = texture_memory_bytes;
        EXPECT_EQ(0u, load_texture(path.c_str())) << c.name;
        EXPECT_EQ(bytes_before, texture_memory_bytes) << c.name;
        if (c.message[0]) {
            EXPECT_TRUE(console_has(c.message)) << c.name << ": " << last_console_line();
        }
    }
    console_clear();
    EXPECT_EQ(0u, load_texture("@samples/missing.png"));
    EXPECT_EQ(0, console_ring.write_index) << "quiet unless debugging";
    debug_level = 1;
    // The failed name was not remembered, so the file is looked for again and this time the
    // message appears.
    EXPECT_EQ(0u, load_texture("@samples/missing.png"));
    debug_level = 0;
    EXPECT_EQ("Can't open texture \"@samples/missing.png\"", last_console_line());
}

// Joins the non-empty console lines for a failure message. They come in slot order, so once the
// ring has wrapped the newest lines may stand before older ones.
static std::string console_lines()
{
    std::string all;
    for (int i = 0; i < console_ring_lines; i++)
        if (console_ring.lines[i][0])
            all += std::string(console_ring.lines[i]) + "\n";
    return all;
}

// Every image kind, packed with gzip, is refused when the packing fails its check, and
// loads when it does not.
TEST_F(TextureTest, DamagedGzipTexturesAreRefused)
{
    // The contents are complete and the right length, 32 * 32 * 4 = 4096 or 32 * 32 * 3 = 3072
    // bytes of texels, so the failing check is the only reason to refuse them. The sequence
    // reports it as an error in its frame.
    const struct {
        const char *name;
        std::string contents;
        const char *message;
    } cases[] = {
        // More than the gzip layer's window, so reading starts before the check fails.
        {"a.z7", "Z7 32 32\n" + std::string(4096, '\x10'), "Can't read Z7 image: the file is damaged"},
        {"b.z6", "Z6 32 32\n" + std::string(3072, '\x10'), "Can't read Z6 image: the file is damaged"},
        {"c.ppm", "P6 32 32 255\n" + std::string(3072, '\x40'), "Can't read PPM image: the file is damaged"},
        {"d.seq", "ANIM1 1 1 4 1\n0\nZ7 32 32\n" + std::string(4096, '\x10'),
         "Error reading .seq frame 0"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = user.file(c.name);
        // The file on disk ends in .gz but is loaded by the name without it.
        write_bytes(path + ".gz", gzip_of(c.contents));
        EXPECT_NE(0u, load_texture(path.c_str()));
        // Without this purge the next load would find the good texture by name and never read the
        // damaged file.
        purge_textures(1);
        write_bytes(path + ".gz", gzip_failing_check(c.contents));
        console_clear();
        EXPECT_EQ(0u, load_texture(path.c_str()));
        EXPECT_TRUE(console_has(c.message)) << console_lines();
        purge_textures(1);
    }
}

// Links and sequence frames name game data only; a chain of links ends after sixteen.
TEST_F(TextureTest, LinkChainsAndNamesOutsideTheGameData)
{
    make_folders(user.file("Varnak").c_str());
    const struct {
        const char *file, *contents, *refused;
    } outside[] = {
        {"Varnak/abs.png", "LINK /etc/hostname\n", "Refused file name '/etc/hostname' in '@abs.png'"},
        {"Varnak/rel.png", "LINK colors/white.png\n", "Refused file name 'colors/white.png' in '@rel.png'"},
        {"Varnak/frame.seq", "ANIM1 1 1 4 1\n0\nPNG /tmp/x.png\n", "Refused file name '/tmp/x.png' in '@frame.seq'"},
    };
    for (const auto &c : outside) {
        write_bytes(user.file(c.file), c.contents);
        console_clear();
        // Skips the seven characters of "Varnak/", so "Varnak/abs.png" is asked for as "@abs.png".
        std::string name = std::string("@") + (c.file + 7);
        EXPECT_EQ(0u, load_texture(name.c_str())) << c.file;
        EXPECT_TRUE(console_has(c.refused)) << last_console_line();
    }

    // link-N names link-(N+1); the last names a red image.
    auto link_chain = [&](int files) {
        purge_textures(1);
        file_system_shutdown();
        for (int i = 0; i < files; i++)
            write_bytes(user.file("Varnak/link-" + std::to_string(i) + ".png"),
                        "LINK @link-" + std::to_string(i + 1) + ".png");
        // The length 3 is given because the texel holds zero bytes, at which a plain C string
        // would end. The name says .png but the data is PPM: the kind is told from the contents.
        write_bytes(user.file("Varnak/link-" + std::to_string(files) + ".png"),
                    "P6 1 1 255\n" + std::string("\xff\0\0", 3));
        console_clear();
        return load_texture("@link-0.png");
    };
    uint32_t sixteen = link_chain(16);
    EXPECT_NE(0u, sixteen);
    EXPECT_STREQ("@link-16.png", texture_name(sixteen));
    EXPECT_FALSE(console_has("Too many LINK levels"));

    uint32_t seventeen = link_chain(17);
    // The seventeenth link, in link-16, is one too many. The load then gives white instead of
    // failing, and the message names the link that was not followed.
    EXPECT_EQ(load_texture("@colors/white.png"), seventeen);
    EXPECT_TRUE(console_has("Too many LINK levels at '@link-16.png'")) << last_console_line();
    // Far longer chains end the same way, with no deep recursion.
    uint32_t longer = link_chain(3000);
    EXPECT_EQ(load_texture("@colors/white.png"), longer);
}

TEST_F(TextureTest, CpuImagesAreCachedAsRgbaChains)
{
    uint8_t *pixels = NULL;
    int width = 0, height = 0;
    ASSERT_EQ(1, load_image("@samples/gradient.z6", &pixels, &width, &height));
    EXPECT_EQ(32, width);  // a power of two is kept; 48 becomes 32
    EXPECT_EQ(32, height);
    // The source has no alpha, and the cached RGBA copy fills it in as opaque.
    EXPECT_EQ(255, pixels[3]);
    EXPECT_STREQ("@samples/gradient.z6", image_name(pixels));
    uint8_t *again = NULL;
    ASSERT_EQ(1, load_image("!@samples/gradient.z6", &again, &width, &height));
    // The same pointer comes back, so the cache owns the pixels and a caller must not free them.
    // The "!" is not part of the cached name.
    EXPECT_EQ(pixels, again);

    texture_detail = 2;
    ASSERT_EQ(1, load_image("@samples/noise.png", &pixels, &width, &height));
    EXPECT_EQ(128, width);  // drops stop at 16,384 texels
    ASSERT_EQ(1, load_image("@samples/cutout.z7", &pixels, &width, &height));
    EXPECT_EQ(0, pixels[3]);

    // A failed load leaves the caller's pointer alone: the last check of this test still uses it
    // for the cutout image.
    EXPECT_EQ(0, load_image("@samples/no-such.png", &pixels, &width, &height));
    texture_generation = 1;
    // These images were loaded at generation 0, so this purge at generation 1 keeps them and the
    // pointer stays valid.
    purge_textures(0);
    EXPECT_STREQ("@samples/cutout.z7", image_name(pixels));
}

TEST_F(TextureTest, TexturesListedByPrefix)
{
    make_folders(user.file("Varnak/bikes").c_str());
    // The .scram ending is dropped from the listed path, the _norm file is left out of the list,
    // and the tyres file has another prefix, so three of these four files test the filtering of
    // names.
    write_bytes(user.file("Varnak/bikes/wheels-blue.png.scram"), "x");
    write_bytes(user.file("Varnak/bikes/wheels-blue_norm.png"), "x");
    write_bytes(user.file("Varnak/bikes/wheels-red.png"), "x");
    write_bytes(user.file("Varnak/bikes/tyres-red.png"), "x");
    file_system_shutdown();
    growable_array paths = {}, names = {};
    list_textures_with_prefix(&paths, &names, "wheels-");
    std::vector<std::string> listed;
    for (int i = 0; i < paths.count; i++) {
        const char *path = *(const char **)growable_array_at(&paths, i);
        const char *name = *(const char **)growable_array_at(&names, i);
        // The default entry has a null path, and a std::string must not be built from null.
        listed.push_back(std::string(path ? path : "(none)") + " " + name);
    }
    // The user's files first, then the game data's own wheels.
    EXPECT_EQ(std::vector<std::string>({"(none) default", "@bikes/wheels-blue.png blue", "@bikes/wheels-red.png red",
                                        "@wheels-alt1.png alt1", "@wheels-alt2.png alt2"}),
              listed);
    // The default, dirt-repeat and the fourteen dirt/grass transition tiles.
    list_textures_with_prefix(&paths, &names, "dirt-");
    EXPECT_EQ(16, paths.count);
    growable_array_free(&paths);
    growable_array_free(&names);
}

// Setting 1 compresses textures whose info text asks for it, 0 compresses none, and 2 also
// compresses those that do not ask. The purges in between are needed because a cached texture
// keeps the form it was uploaded in.
TEST_F(TextureTest, CompressionFollowsTheInfoTextAndTheSetting)
{
    // The driver may keep a texture uncompressed; what it did decides the charge.
    auto is_compressed = [](uint32_t id) {
        GLint compressed = 0;
        glBindTexture(GL_TEXTURE_2D, id);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_COMPRESSED_ARB, &compressed);
        glBindTexture(GL_TEXTURE_2D, 0);
        return compressed != 0;
    };
    uint32_t fence = load_texture("@samples/fence.png");
    ASSERT_NE(0u, fence);
    EXPECT_STREQ("[numberbackground:0.1,0.2,0.3][mip_max_alpha]\n[compress]\n", texture_info_text(fence));
    EXPECT_EQ(nullptr, texture_info_text(load_texture("@samples/tiny.ppm")));
    uint32_t plain = load_texture("@tiles/grass-repeat.png");
    EXPECT_FALSE(is_compressed(plain));
    // What the driver did with a texture that asks for compression becomes the yardstick for
    // setting 2, so the test holds on drivers that do not compress.
    bool driver_compresses = is_compressed(fence);
    purge_textures(1);

    texture_compression = 0;
    EXPECT_FALSE(is_compressed(load_texture("@samples/fence.png")));
    purge_textures(1);
    texture_compression = 2;
    uint32_t grass = load_texture("@tiles/grass-repeat.png");
    EXPECT_EQ(driver_compresses, is_compressed(grass));
    texture_record *record = texture_find_record(grass);
    ASSERT_NE(nullptr, record);
    if (!driver_compresses) {
        EXPECT_EQ(mip_chain_size(64, 64, 3), record->bytes);
    } else {
        EXPECT_GT(mip_chain_size(64, 64, 3), record->bytes);
    }
}

TEST_F(TextureTest, NumberPlateTextureShowsItsDigits)
{
    load_fonts();
    const uint8_t ink[3] = {200, 30, 10}, paper[3] = {0, 0, 90};
    texture_memory_bytes = 0;
    uint32_t plate = text_texture_create("17", 128, 128, ink, paper);
    ASSERT_NE(0u, plate);
    // The plate is charged as RGBA with all its levels: 21845 texels * 4 = 87380 bytes.
    EXPECT_EQ(mip_chain_size(128, 128, 4), texture_memory_bytes);
    bytes level0 = texture_level_rgba(plate, 0);
    int covered = 0, covered_left = 0, covered_right = 0, full = 0;
    // The outermost texels are skipped, since they form the clear ring checked below.
    for (int y = 1; y < 127; y++)
        for (int x = 1; x < 127; x++) {
            const uint8_t *t = &level0[(y * 128 + x) * 4];
            if (t[3] > 128) {
                covered++;
                (x < 64 ? covered_left : covered_right)++;
            }
            // Where the paint is full the texel takes the ink colour.
            if (t[3] == 255) {
                full++;
                EXPECT_EQ(bytes({200, 30, 10}), bytes(t, t + 3)) << x << "," << y;
            }
        }
    EXPECT_GT(covered, 200);
    EXPECT_GT(full, 0);
    EXPECT_GT(covered_left, 50) << "the 1";
    EXPECT_GT(covered_right, 50) << "the 7";
    // Every level has a clear white ring.
    for (int level = 0; level < 8; level++) {
        bytes pixels = texture_level_rgba(plate, level);
        EXPECT_EQ(bytes({255, 255, 255, 0}), bytes(pixels.begin(), pixels.begin() + 4)) << level;
        EXPECT_EQ(bytes({255, 255, 255, 0}), bytes(pixels.end() - 4, pixels.end())) << level;
    }
    GLuint name = plate;
    glDeleteTextures(1, &name);
    free_fonts();
}
