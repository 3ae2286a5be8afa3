// The ground's OpenGL side under a real (software) context: low-detail textures of the
// hardware methods, their refresh after an edit, and the lighting file's textures.
#include "assets/gl_caps.h"
#include "assets/png_io.h"
#include "assets/texture_manager.h"
#include "core/console.h"
#include "core/vfile.h"
#include "platform/tova_gl_window.h"
#include "support/gl_test.h"
#include "support/test_support.h"
#include "world/lighting.h"
#include "world/terrain_field.h"
#include "world/terrain_files.h"
#include "world/terrain_textures.h"
#include "world/terrain_upkeep.h"
#include "world/track.h"

#include <gtest/gtest.h>
#include <string.h>
#include <vector>

// These tests load the "@rabbithill" ground into a live OpenGL context and compare bytes read back
// from its textures with the arrays the field keeps in memory. Each test creates a field, loads
// it, inspects it, then unloads and destroys it. The fixture points two environment variables at a
// temporary folder and the generated data, in that declaration order because the first needs the
// folder's path. Lighting, front-end settings, textures and the file system are process-wide, so
// they are reset around each test. Texture checks rest on one mapping: a vertex's texel lies 64
// further along both axes in block 0.
class TerrainGl : public gl_window_test<64, 64> {
  protected:
    temp_folder user;
    scoped_env xdg{"XDG_DATA_HOME", user.path.c_str()};
    scoped_env home{"VK_HOME", generated_data_dir().c_str()};

    void SetUp() override
    {
        // The members are already constructed when this runs, so file access after the shutdown
        // happens with both environment overrides in place.
        file_system_shutdown();
        console_clear();
        lighting_reset();
    }
    void TearDown() override
    {
        // A global that two of the tests switch on; left set, it would carry over into the next
        // test's terrain_load.
        terrain_front_end.shader_layers = 0;
        lighting_reset();
        purge_textures(1);
        file_system_shutdown();
    }

    static std::vector<uint8_t> texture_pixels(uint32_t id, int *width, int *height)
    {
        glBindTexture(GL_TEXTURE_2D, id);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, width);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, height);
        std::vector<uint8_t> pixels((size_t)*width * *height * 3);
        // Rows are packed at 3 * width bytes. The default alignment of 4 would pad any row whose
        // length is not a multiple of 4 and write past the end of the vector.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        return pixels;
    }
};

TEST_F(TerrainGl, LowDetailTexturesFollowTheShading)
{
    terrain_field *field = terrain_field_create();
    ASSERT_EQ(1, terrain_load(field, "@rabbithill", 2));
    EXPECT_TRUE(console_has("Terrain texture rendering with CopyTexSubImage"));
    // Two blocks per side give four textures, so index 3 below is the far corner block; a
    // different count would make that index wrong, hence the assert.
    ASSERT_EQ(2, field->low_detail_blocks);
    EXPECT_FLOAT_EQ(1.0f / 256, field->low_detail_scale);
    int width, height;
    std::vector<uint8_t> first = texture_pixels(field->low_detail_textures[0], &width, &height);
    EXPECT_EQ(512, width);
    EXPECT_EQ(512, height);
    std::vector<uint8_t> last = texture_pixels(field->low_detail_textures[3], &width, &height);
    EXPECT_EQ(256, width);
    EXPECT_EQ(256, height);
    // Texel (i, j) of block 0 shows vertex (i - 64, j - 64), the margin repeating the edge.
    int n = field->n;
    // Vertex (200, 100) lands on texel (264, 164) of the 512-wide block. Only the first colour
    // byte is compared.
    EXPECT_EQ(field->shading[3 * (100 * n + 200)], first[3 * ((100 + 64) * 512 + 200 + 64)]);
    EXPECT_EQ(field->shading[0], first[0]);
    // The last block's first texel is vertex (320, 320), so vertex (450, 400) is texel (130, 80)
    // in a 256-wide image. Block 0 reaches vertex 447, so the two overlap.
    EXPECT_EQ(field->shading[3 * (400 * n + 450)], last[3 * ((400 - 320) * 256 + 450 - 320)]);

    // An edit makes its block dirty; the upkeep repaints it from fresh shading.
    for (int x = 180; x <= 220; x++)
        terrain_set_height(field, x, 100, field->heights[100 * n + x] + 15.0f);
    // The rectangle is one vertex wider than the edit on every side, because the shading of a
    // vertex also depends on its neighbours' heights.
    terrain_invalidate_rect(field, 179, 99, 221, 101);
    field->height_generation++;
    EXPECT_EQ(1, field->low_detail_dirty[0] & 1);
    terrain_update(field);
    EXPECT_EQ(0, field->low_detail_dirty[0]);
    // The dirty flags hold one bit per vertex: index k sits in byte k >> 3 at bit k & 7.
    EXPECT_EQ(0, field->shading_dirty[(100 * n + 200) >> 3] & (1 << ((100 * n + 200) & 7)));
    std::vector<uint8_t> repainted = texture_pixels(field->low_detail_textures[0], &width, &height);
    // Rows 99 and 101 were not edited themselves; they check that the repaint also reached the
    // surrounding vertices.
    EXPECT_EQ(field->shading[3 * (99 * n + 200)], repainted[3 * ((99 + 64) * 512 + 200 + 64)]);
    EXPECT_EQ(field->shading[3 * (101 * n + 179)], repainted[3 * ((101 + 64) * 512 + 179 + 64)]);
    terrain_unload(field);
    EXPECT_EQ(nullptr, field->low_detail_textures);
    terrain_field_destroy(field);
}

TEST_F(TerrainGl, FramebufferMethodAndShaderLayers)
{
    read_lighting("@rabbithill/lighting");
    EXPECT_EQ(1, track_state.flares.count);
    const flare *sun = (const flare *)growable_array_at(&track_state.flares, 0);
    EXPECT_EQ(1, sun->kind);
    EXPECT_EQ(3, sun->element_count);
    EXPECT_NE(0u, sun->element_textures[0]) << "@colors/white.png";
    EXPECT_FLOAT_EQ(0.5f, lighting_state.near_plane);

    // Both switches are set before terrain_load, and the field's own shader_layers is checked
    // after it.
    lighting_state.dynamic_lighting = 1;
    terrain_front_end.shader_layers = 1;
    terrain_field *field = terrain_field_create();
    ASSERT_EQ(1, terrain_load(field, "@rabbithill", 3));
    // Without framebuffer objects the load must still succeed, but the method and its message are
    // not checked; the layer checks below run either way.
    if (gl_caps.has_framebuffer_object) {
        EXPECT_EQ(3, field->texture_method);
        EXPECT_NE(0u, field->framebuffer);
        EXPECT_TRUE(console_has("Terrain texture rendering with framebuffer objects"));
    }
    ASSERT_EQ(1, field->shader_layers);
    ASSERT_NE(nullptr, field->normal_light);
    // Level ground faces up: both normal bytes near 128, the light byte 255 (no shadows).
    int n = field->n, k = 3 * (256 * n + 421);  // on the loop at (842, 512) ft
    EXPECT_NEAR(128, field->normal_light[k], 40);
    EXPECT_EQ(255, field->normal_light[k + 1]);
    int width, height;
    std::vector<uint8_t> block = texture_pixels(field->low_detail_textures[0], &width, &height);
    // With shader layers on, the block texture carries normal_light instead of the shading
    // colours. Vertex (10, 10) is texel (74, 74), and the third byte is compared.
    EXPECT_EQ(field->normal_light[3 * (10 * n + 10) + 2], block[3 * (74 * 512 + 74) + 2]);
    terrain_unload(field);
    EXPECT_EQ(0u, field->framebuffer);
    terrain_field_destroy(field);
}

TEST_F(TerrainGl, DecalCompanionsComeWithShaderLayers)
{
    // The track's own decals (the per-user root comes first), each a small image; the
    // arrow has a normal map only as PPM and a specular map as PNG, the plain one none.
    std::string root = user.path + "Varnak/";
    make_folders((root + "rabbithill").c_str());
    make_folders((root + "decals").c_str());
    write_bytes(root + "rabbithill/decals",
                "[ 100 100 ] 0 4 1 @decals/arrow.png\n[ 200 200 ] 0 4 1 @decals/plain.png\n");
    const uint8_t pixels[4 * 4 * 3] = {0};
    ASSERT_EQ(1, png_write_rgb8("@decals/arrow.png", pixels, 4, 4));
    ASSERT_EQ(1, png_write_rgb8("@decals/plain.png", pixels, 4, 4));
    ASSERT_EQ(1, png_write_rgb8("@decals/arrow_tspec.png", pixels, 4, 4));
    // A binary PPM: the text header, then 4 * 4 * 3 = 48 bytes, all 128.
    std::string ppm = "P6\n4 4\n255\n" + std::string(48, (char)128);
    write_bytes(root + "decals/arrow_tnorm.ppm", ppm);
    file_system_shutdown();

    struct companion_case {
        int shader_layers;
        const char *arrow_normal, *arrow_specular;  // texture names, or null for none
    } cases[] = {
        {1, "@decals/arrow_tnorm.ppm", "@decals/arrow_tspec.png"},
        {0, nullptr, nullptr},
    };
    // Both passes use the same files, so the missing companions in the second come from the layer
    // switch alone.
    for (const companion_case &c : cases) {
        lighting_state.dynamic_lighting = 1;
        terrain_front_end.shader_layers = c.shader_layers;
        terrain_field *field = terrain_field_create();
        ASSERT_EQ(1, terrain_load(field, "@rabbithill", 2));
        ASSERT_EQ(c.shader_layers, field->shader_layers);
        // The decals are read by index next, in the order of their lines in the decals file, so a
        // wrong count must stop the test here.
        ASSERT_EQ(2, field->decals.count);
        const decal *arrow = (const decal *)growable_array_at(&field->decals, 0);
        const decal *plain = (const decal *)growable_array_at(&field->decals, 1);
        EXPECT_STREQ("@decals/arrow.png", texture_name(arrow->texture));
        if (c.arrow_normal) {
            EXPECT_STREQ(c.arrow_normal, texture_name(arrow->normal_texture));
            EXPECT_STREQ(c.arrow_specular, texture_name(arrow->spec_texture));
        } else {
            EXPECT_EQ(0u, arrow->normal_texture);
            EXPECT_EQ(0u, arrow->spec_texture);
        }
        // The plain decal has no companion files, so its ids stay 0 even with shader layers on.
        EXPECT_EQ(0u, plain->normal_texture);
        EXPECT_EQ(0u, plain->spec_texture);
        terrain_unload(field);
        terrain_field_destroy(field);
    }
}
