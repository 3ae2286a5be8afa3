// The ground texture ring under a real (software) OpenGL context: its bookkeeping over
// frames, and the three painting methods against the software compositor.
#include "assets/gl_caps.h"
#include "assets/texture_manager.h"
#include "core/console.h"
#include "core/vfile.h"
#include "platform/tova_gl_window.h"
#include "support/test_support.h"
#include "world/ground_compose.h"
#include "world/lighting.h"
#include "world/terrain_field.h"
#include "world/terrain_files.h"
#include "world/terrain_textures.h"
#include "world/texture_ring.h"

#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <vector>

class GroundRing : public ::testing::Test {
  public:
    static tova_window *window;
    temp_folder user;
    scoped_env xdg{"XDG_DATA_HOME", user.path.c_str()};
    scoped_env home{"VK_HOME", generated_data_dir().c_str()};
    terrain_field *field = NULL;

    static void SetUpTestSuite()
    {
        // The copy method paints in the window's lower-left corner.
        window = tova_open_gl_window("ring", 1024, 768, 32, 8, 16, 0, 0);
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
        file_system_shutdown();
        console_clear();
        lighting_reset();
        terrain_front_end.ground_texture_detail = 0;
        ring_ati_workaround = -1;
    }
    void TearDown() override
    {
        if (field) {
            terrain_unload(field);
            terrain_field_destroy(field);
        }
        terrain_front_end.ground_texture_detail = 0;
        ground_mipmaps = 1;
        lighting_reset();
        purge_textures(1);
        file_system_shutdown();
    }
    void load(int method)
    {
        field = terrain_field_create();
        ASSERT_EQ(1, terrain_load(field, "@rabbithill", method));
    }
    void move_camera(float x, float z)
    {
        field->camera_position[0] = x;
        field->camera_position[1] = 50;
        field->camera_position[2] = z;
    }
    int ready_count(int level)
    {
        int total = 0;
        for (int j = 0; j < 4; j++)
            for (int i = 0; i < 4; i++)
                total += field->ring_tile_ready[level][j][i];
        return total;
    }
    static std::vector<uint8_t> texture_pixels(uint32_t id, int level = 0)
    {
        int width, height;
        glBindTexture(GL_TEXTURE_2D, id);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &width);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &height);
        std::vector<uint8_t> pixels((size_t)width * height * 3);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, level, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        return pixels;
    }
};

tova_window *GroundRing::window = NULL;

TEST_F(GroundRing, FillsCoarseLevelsFirstOneTileAFrame)
{
    load(1);
    int K = 1 << (field->level - 6);
    move_camera(500, 520);
    terrain_update_texture_ring(field);
    // Every block painted at once, then the first tile of level 5.
    for (int b = 0; b < K * K; b++)
        EXPECT_EQ(0, field->block_stamps[b]) << b;
    EXPECT_EQ(K * K + 1, ring_tiles_painted);
    EXPECT_EQ(1, field->ring_tile_ready[5][0][0]);
    EXPECT_EQ(1, ready_count(5));
    for (int frame = 1; frame < 96; frame++) {
        terrain_update_texture_ring(field);
        EXPECT_EQ(1, ring_tiles_painted);
        if (frame == 15) {
            EXPECT_EQ(16, ready_count(5));
            EXPECT_EQ(0, ready_count(4));
        }
    }
    for (int k = 0; k < 6; k++)
        EXPECT_EQ(16, ready_count(k)) << "level " << k;
    terrain_update_texture_ring(field);
    EXPECT_EQ(0, ring_tiles_painted) << "nothing stale";

    // One tile of level 0 (2 vertex cells, 4 ft) along +x: one column of level 0 waits.
    move_camera(500 + 4, 520);
    uint32_t kept = field->ring_textures[0][1][2];
    terrain_update_texture_ring(field);  // level 2 slid too: one of its tiles is painted first
    EXPECT_EQ(12, ready_count(0));
    for (int j = 0; j < 4; j++)
        EXPECT_EQ(0, field->ring_tile_ready[0][j][3]) << j;
    EXPECT_EQ(13, ready_count(2));
    EXPECT_EQ(kept, field->ring_textures[0][1][1]) << "textures rotate with the ring";
    EXPECT_EQ(16, ready_count(1));
    // A jump of four tiles or more at a level leaves none of it ready.
    move_camera(500 + 4 + 4 * 16, 520);
    terrain_update_texture_ring(field);
    EXPECT_EQ(0, ready_count(0));
    EXPECT_EQ(0, ready_count(1));
    EXPECT_LT(ready_count(2), 16);
}

TEST_F(GroundRing, StaleTilesAndBlocksOldestFirst)
{
    load(1);
    move_camera(500, 520);
    for (int frame = 0; frame < 97; frame++)
        terrain_update_texture_ring(field);
    // A ring tile and a block stale since the same generation: the ring tile goes first;
    // an older block goes before both.
    field->ring_tile_stamps[2][1][1] = 40;
    field->block_stamps[3] = 40;
    field->block_stamps[5] = 39;
    terrain_update_texture_ring(field);
    EXPECT_EQ(0, field->block_stamps[5]);
    EXPECT_EQ(40, field->ring_tile_stamps[2][1][1]);
    terrain_update_texture_ring(field);
    EXPECT_EQ(0, field->ring_tile_stamps[2][1][1]);
    EXPECT_EQ(40, field->block_stamps[3]);
    terrain_update_texture_ring(field);
    EXPECT_EQ(0, field->block_stamps[3]);

    // With a first ring level of 6 no ring tile is painted, only stale blocks.
    terrain_front_end.ground_texture_detail = 6;
    move_camera(100, 100);
    field->block_stamps[1] = 7;
    terrain_update_texture_ring(field);
    EXPECT_EQ(1, ring_tiles_painted);
    EXPECT_EQ(0, field->block_stamps[1]);
    for (int k = 0; k < 6; k++)
        EXPECT_LT(ready_count(k), 16);
}

// The square painted by each method, read back from its texture.
static std::vector<uint8_t> painted_square(terrain_field *field, int x0, int z0, int size)
{
    uint32_t texture = field->ring_textures[3][0][0];
    terrain_paint_tile(field, texture, 0, 0, x0, z0, size);
    return GroundRing::texture_pixels(texture);
}

TEST_F(GroundRing, ThreeMethodsAgreeWithTheSoftwareCompositor)
{
    // Squares of several sizes, on the loop (decals, dirt) and on the grass.
    struct {
        int x0, z0, size;
    } squares[] = {{200, 120, 8}, {96, 96, 32}, {0, 0, 64}, {150, 200, 1}};
    std::vector<std::vector<uint8_t>> software;
    load(1);
    ASSERT_EQ(1, field->texture_method);
    for (auto &sq : squares) {
        simd_available = 0;
        software.push_back(painted_square(field, sq.x0, sq.z0, sq.size));
    }
    terrain_unload(field);
    terrain_field_destroy(field);
    field = NULL;

    for (int method : {2, 3}) {
        load(method);
        if (field->texture_method != method) {
            ADD_FAILURE() << "method " << method << " not available";
            continue;
        }
        for (size_t s = 0; s < sizeof squares / sizeof squares[0]; s++) {
            std::vector<uint8_t> drawn = painted_square(field, squares[s].x0, squares[s].z0, squares[s].size);
            ASSERT_EQ(software[s].size(), drawn.size());
            double total = 0;
            int far_off = 0;
            for (size_t k = 0; k < drawn.size(); k++) {
                int d = abs((int)drawn[k] - (int)software[s][k]);
                total += d;
                far_off += d > 40;
            }
            double mean = total / drawn.size();
            // Filtering differs (nearest against linear texels, linear low-detail shading;
            // most where one cell is magnified over the whole tile), the picture must not.
            EXPECT_LT(mean, 10.0) << "method " << method << " square " << s;
            EXPECT_LT(far_off, (int)drawn.size() / 50) << "method " << method << " square " << s;
        }
        terrain_unload(field);
        terrain_field_destroy(field);
        field = NULL;
    }
}

TEST_F(GroundRing, RendererQuirkIsDecidedOnce)
{
    load(2);
    move_camera(500, 520);
    terrain_update_texture_ring(field);
    EXPECT_EQ(0, ring_ati_workaround) << gl_caps.renderer;
    // Forced on, large decals are split into smaller quads; the picture stays the same.
    std::vector<uint8_t> whole = painted_square(field, 96, 96, 32);
    ring_ati_workaround = 1;
    std::vector<uint8_t> split = painted_square(field, 96, 96, 32);
    int worst = 0;
    for (size_t k = 0; k < whole.size(); k++)
        worst = std::max(worst, abs((int)whole[k] - (int)split[k]));
    EXPECT_LE(worst, 2);
}

TEST_F(GroundRing, DecalsOfUnusableSizeUnderTheQuirkAreSkippedOrBounded)
{
    load(2);
    move_camera(500, 520);
    terrain_update_texture_ring(field);
    ring_ati_workaround = 1;
    ASSERT_GT(field->decals.count, 0);
    decal *d = (decal *)growable_array_at(&field->decals, 0);
    // The square of 32 tile cells around the decal.
    int x0 = std::max(0, (int)(d->x / field->tile_cell) - 16), z0 = std::max(0, (int)(d->z / field->tile_cell) - 16);
    float drawn_size = d->size;
    std::vector<uint8_t> with = painted_square(field, x0, z0, 32);
    d->size = 0;
    std::vector<uint8_t> without = painted_square(field, x0, z0, 32);
    EXPECT_NE(with, without) << "the decal shows on the square";
    const float skipped[] = {INFINITY, NAN, -4.0f};
    for (float size : skipped) {
        d->size = size;
        EXPECT_EQ(painted_square(field, x0, z0, 32), without) << size;
    }
    // A huge decal is split into at most 64 x 64 pieces, and the drawing finishes.
    d->size = 1e12f;
    EXPECT_EQ(painted_square(field, x0, z0, 32).size(), without.size());
    d->size = drawn_size;
}

TEST_F(GroundRing, ZeroDetailIsClampedToASmallPositiveValue)
{
    float saved = terrain_front_end.ground_detail;
    terrain_front_end.ground_detail = 0;
    load(1);
    terrain_front_end.ground_detail = saved;
    EXPECT_GT(field->detail, 0.0f);
    int nodes = terrain_node_count(field->level);
    for (int k = 0; k < nodes; k++)
        ASSERT_TRUE(std::isfinite(field->node_errors[k])) << "node " << k;
}

TEST_F(GroundRing, IncompleteFramebufferIsReportedAndLeftAlone)
{
    load(3);
    if (field->texture_method != 3)
        GTEST_SKIP() << "no framebuffer objects";
    // A texture of no storage cannot be a colour attachment.
    GLuint empty = 0;
    glGenTextures(1, &empty);
    tile_target_begin(field, empty);
    bool reported = false;
    for (int k = 0; k < console_ring_lines; k++)
        reported |= strstr(console_ring.lines[k], "Framebuffer error ") != NULL;
    EXPECT_TRUE(reported);
    GLint bound = -1;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &bound);
    EXPECT_EQ(0, bound);
    glDepthMask(GL_TRUE);
    glDeleteTextures(1, &empty);
}
