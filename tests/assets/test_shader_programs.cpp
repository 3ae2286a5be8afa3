// The maths of the mapped programs, read back from one-texel textures: normal and
// specular maps of the model programs, the terrain's packed normals and the terrain
// normal composition. Orthographic view, 16 pixels a foot, -4..4 ft, near 0, far 10.
#include "assets/gl_caps.h"
#include "assets/model_cache.h"
#include "assets/model_draw.h"
#include "assets/shaders.h"
#include "core/vfile.h"
#include "platform/tova_gl_window.h"
#include "support/gl_test.h"
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <math.h>
#include <string>
#include <vector>

class ProgramTest : public gl_window_test<128, 128> {
  protected:
    temp_folder user;
    temp_folder data;
    scoped_env xdg{"XDG_DATA_HOME", user.path.c_str()};
    std::vector<GLuint> textures;
    model_mesh *square = nullptr;

    void SetUp() override
    {
        ASSERT_EQ(1, shaders_init());
        use_shaders = 1;
        ASSERT_TRUE(begin_square_frame(4));
        glDisable(GL_DEPTH_TEST);
        glFogf(GL_FOG_DENSITY, 0);
        const float none[4] = {0, 0, 0, 1}, all[4] = {1, 1, 1, 1};
        glLightModelfv(GL_LIGHT_MODEL_AMBIENT, none);
        glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, all);
        std::string path = data.file("square.qb");
        write_bytes(path, "QB1\n8 1 1 1 1 4 2\n"
                          "-4 -4 0 0 0 1 0 0\n4 -4 0 0 0 1 1 0\n4 4 0 0 0 1 1 1\n-4 4 0 0 0 1 0 1\n0 1 2\n0 2 3\n");
        square = load_model(path.c_str());
        ASSERT_NE(nullptr, square);
    }
    void TearDown() override
    {
        tova_end_frame(window);
        for (int unit = 2; unit >= 0; unit--) {
            glActiveTextureARB(GL_TEXTURE0_ARB + unit);
            glBindTexture(GL_TEXTURE_2D, 0);
        }
        glDeleteTextures((GLsizei)textures.size(), textures.data());
        shader_use(0);
        shaders_free();
        use_shaders = 0;
        purge_models(1);
        file_system_shutdown();
    }
    // A one-texel texture on a unit.
    void texel(int unit, int r, int g, int b, int a)
    {
        const unsigned char rgba[4] = {(unsigned char)r, (unsigned char)g, (unsigned char)b, (unsigned char)a};
        GLuint id;
        glGenTextures(1, &id);
        textures.push_back(id);
        glActiveTextureARB(GL_TEXTURE0_ARB + unit);
        glBindTexture(GL_TEXTURE_2D, id);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        glActiveTextureARB(GL_TEXTURE0_ARB);
    }
    static void light(const float ambient[3], const float diffuse[3], const float specular[3], const float to[3])
    {
        const float a[4] = {ambient[0], ambient[1], ambient[2], 1}, d[4] = {diffuse[0], diffuse[1], diffuse[2], 1};
        const float s[4] = {specular[0], specular[1], specular[2], 1}, p[4] = {to[0], to[1], to[2], 0};
        glLightfv(GL_LIGHT0, GL_AMBIENT, a);
        glLightfv(GL_LIGHT0, GL_DIFFUSE, d);
        glLightfv(GL_LIGHT0, GL_SPECULAR, s);
        glLightfv(GL_LIGHT0, GL_POSITION, p);
    }
    void draw_square(int program)
    {
        const float eye[3] = {0, 0, 0}, position[3] = {0, 0, -5}, identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        glLoadIdentity();
        glTranslatef(0, 0, -5);
        shader_use(program);
        model_draw(square, eye, position, identity);
        shader_use(0);
        glLoadIdentity();
    }
    static std::vector<int> pixel(int x, int y)
    {
        unsigned char p[4];
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
        return {p[0], p[1], p[2]};
    }
};
TEST_F(ProgramTest, NormalMapTurnsTheSurfaceAwayFromTheLight)
{
    const float ambient[3] = {0, 0, 0}, diffuse[3] = {1, 0, 0}, specular[3] = {0, 0, 0}, toward[3] = {0, 0, 1};
    light(ambient, diffuse, specular, toward);
    texel(0, 255, 255, 255, 255);
    struct {
        int r, g, b;  // normal-map texel
        int red;      // expected red: the lit fraction
    } cases[] = {{128, 128, 255, 255}, {255, 128, 128, 1}, {128, 255, 128, 1}, {128, 128, 0, 0}};
    for (const auto &c : cases) {
        texel(1, c.r, c.g, c.b, 255);
        glClear(GL_COLOR_BUFFER_BIT);
        draw_square(shader_norm_lit);
        EXPECT_NEAR(c.red, pixel(64, 64)[0], 3) << c.r << " " << c.g << " " << c.b;
    }
}

TEST_F(ProgramTest, SpecularMapAlphaSetsShininessUnlessItIsFull)
{
    const float none[3] = {0, 0, 0}, white[3] = {1, 1, 1}, toward[3] = {0, 0, 1};
    light(none, none, white, toward);
    texel(0, 255, 255, 255, 255);
    texel(1, 128, 128, 255, 255);
    // The pixel at x = 96, y = 64 has its centre at (2.03125, 0.03125) ft.
    const double v[3] = {2.03125, 0.03125, -5};
    double m = 128 / 255.0 * 2 - 1;
    // The square's texture runs along +x with v stored flipped, so its tangent frame is
    // mirrored and the tangent points along -x; the bitangent n x t is then -y.
    double n[3] = {-m, -m, 1};
    double ln = sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    for (double &k : n)
        k /= ln;
    double lv = sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    double d[3] = {v[0] / lv, v[1] / lv, v[2] / lv};
    double dn = d[0] * n[0] + d[1] * n[1] + d[2] * n[2];
    double rdl = d[2] - 2 * dn * n[2];  // reflect(d, n) . (0, 0, 1)
    struct {
        int alpha;
        double shininess;
    } cases[] = {{255, 8.0}, {0, 0.125}, {64, 64 / 255.0 * 128 + 0.125}};
    for (const auto &c : cases) {
        texel(2, 255, 255, 255, c.alpha);
        glClear(GL_COLOR_BUFFER_BIT);
        draw_square(shader_norm_spec_lit);
        int expected = (int)lround(255 * pow(rdl, c.shininess));
        EXPECT_NEAR(expected, pixel(96, 64)[0], 3) << "alpha " << c.alpha;
    }
}

TEST_F(ProgramTest, TerrainLightingReadsThePackedNormalAndItsLength)
{
    const float ambient[3] = {0.1f, 0.1f, 0.1f}, diffuse[3] = {0.8f, 0, 0}, none[3] = {0, 0, 0}, up[3] = {0, 1, 0};
    light(ambient, diffuse, none, up);
    const float model_ambient[4] = {0.3f, 0.3f, 0.3f, 1};  // not part of the terrain's light
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, model_ambient);
    texel(0, 255, 255, 255, 255);
    texel(2, 0, 0, 0, 0);
    struct {
        int r, g, b;  // packed normal: x, length, z
        int red, green;
    } cases[] = {
        {128, 255, 128, 230, 26},  // straight up, full length: 0.1 + 0.8
        {128, 128, 128, 128, 26},  // half length: 0.1 + 0.4
        {255, 255, 128, 26, 26},   // lying along x: no diffuse light from above
    };
    for (const auto &c : cases) {
        texel(1, c.r, c.g, c.b, 255);
        glClear(GL_COLOR_BUFFER_BIT);
        draw_square(shader_terrain);
        std::vector<int> got = pixel(64, 64);
        EXPECT_NEAR(c.red, got[0], 3) << c.r << " " << c.g << " " << c.b;
        EXPECT_NEAR(c.green, got[1], 3) << c.r << " " << c.g << " " << c.b;
    }
}

TEST_F(ProgramTest, ComposedTerrainNormalsAreLaidFlatPastTheHorizonLimit)
{
    glDisable(GL_LIGHTING);
    texel(1, 128, 200, 128, 255);  // base: straight up, length 200
    // The base coordinate comes from texture matrix 1; any point of the one texel will do.
    glActiveTextureARB(GL_TEXTURE1_ARB);
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glScalef(0.01f, 0.01f, 1);
    glMatrixMode(GL_MODELVIEW);
    glActiveTextureARB(GL_TEXTURE0_ARB);
    const double tilt = 85 * M_PI / 180;
    struct {
        double x, y, z;  // detail normal
        int r, g, b;     // expected packed output (green: the base length)
    } cases[] = {
        {0, 1, 0, 128, 200, 128},
        {sin(tilt), cos(tilt), 0, (int)lround((1 - 126.0 / 128) / 2 * 255), 200, 128},  // x negated, laid flat
        {0, cos(tilt), sin(tilt), 128, 200, (int)lround((1 + 126.0 / 128) / 2 * 255)},
        {sin(0.3), cos(0.3), 0, (int)lround((1 - sin(0.3)) / 2 * 255), 200, 128},    // within the limit: kept
    };
    for (const auto &c : cases) {
        // Detail texel: red x, green z, blue y.
        texel(0, (int)lround((c.x + 1) / 2 * 255), (int)lround((c.z + 1) / 2 * 255), (int)lround((c.y + 1) / 2 * 255),
              255);
        glClear(GL_COLOR_BUFFER_BIT);
        draw_square(shader_terrain_normals);
        std::vector<int> got = pixel(64, 64);
        EXPECT_NEAR(c.r, got[0], 3) << c.x << " " << c.y << " " << c.z;
        EXPECT_NEAR(c.g, got[1], 2) << c.x << " " << c.y << " " << c.z;
        EXPECT_NEAR(c.b, got[2], 3) << c.x << " " << c.y << " " << c.z;
    }
    glActiveTextureARB(GL_TEXTURE1_ARB);
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glActiveTextureARB(GL_TEXTURE0_ARB);
}
