// Drawing tests: models and the GLSL programs in a real (software) OpenGL context,
// checked by reading pixels back. The view is orthographic, 16 pixels a foot, x and y
// from -4 to 4 ft, looking along -z with the near plane at 0 and the far plane at 10.
#include "assets/gl_caps.h"
#include "assets/model_cache.h"
#include "assets/model_draw.h"
#include "assets/shaders.h"
#include "core/console.h"
#include "core/vfile.h"
#include "platform/tova_gl_window.h"
#include "support/gl_test.h"
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <math.h>
#include <string>
#include <vector>

typedef std::vector<int> rgb;

// Members are built in declaration order, so user exists before xdg takes its path and outlives
// it. The window and the white texture are shared by the whole suite, while folders, light and
// frame are set up again for each test.
class DrawTest : public gl_window_test<128, 128> {
  protected:
    // One white texel: modulating by it multiplies by 1, so the pixels show the lighting result
    // unchanged.
    static GLuint white;
    temp_folder user;
    temp_folder data;
    scoped_env xdg{"XDG_DATA_HOME", user.path.c_str()};
    scoped_env home{"VK_HOME", generated_data_dir().c_str()};

    static void SetUpTestSuite()
    {
        gl_window_test::SetUpTestSuite();
        const unsigned char texel[4] = {255, 255, 255, 255};
        glGenTextures(1, &white);
        glBindTexture(GL_TEXTURE_2D, white);
        // The default minifying filter reads mip levels; with only level 0 uploaded the texture
        // would then be incomplete and not applied.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
    }
    static void TearDownTestSuite()
    {
        glDeleteTextures(1, &white);
        gl_window_test::TearDownTestSuite();
    }
    void SetUp() override
    {
        file_system_shutdown();
        console_clear();
        use_shaders = 0;
        model_view_position[0] = model_view_position[1] = model_view_position[2] = 0;
        ASSERT_TRUE(begin_square_frame(4));
        glEnable(GL_DEPTH_TEST);
        glDisable(GL_BLEND);
        glDisable(GL_FOG);
        glFogf(GL_FOG_DENSITY, 0);  // the programs always fog by the density
        // A light from the viewer: ambient and diffuse colours that show in the result.
        const float light_position[4] = {0, 0, 1, 0}, none[4] = {0, 0, 0, 1}, all[4] = {1, 1, 1, 1};
        // A fourth component of 0 makes the light directional, here from +z. A face with normal
        // (0, 0, 1) gets the full diffuse colour wherever it lies in the view.
        glLightfv(GL_LIGHT0, GL_POSITION, light_position);
        glLightfv(GL_LIGHT0, GL_SPECULAR, none);
        // GL's default scene ambient is 0.2, which would brighten the lit pixels beyond the
        // light's own colours.
        glLightModelfv(GL_LIGHT_MODEL_AMBIENT, none);
        glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, all);
        glEnable(GL_LIGHTING);
        glEnable(GL_LIGHT0);
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, white);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    }
    void TearDown() override
    {
        tova_end_frame(window);
        glDisable(GL_LIGHTING);
        glDisable(GL_FOG);
        shader_use(0);
        shaders_free();
        use_shaders = 0;
        purge_models(1);
        file_system_shutdown();
    }
    // The material is white, so a face towards the light shows 255 x (ambient + diffuse) in each
    // channel: 0.1 + 0.6 gives 178.5, read back as 178 or 179.
    static void set_light(float ar, float ag, float ab, float dr, float dg, float db)
    {
        const float ambient[4] = {ar, ag, ab, 1}, diffuse[4] = {dr, dg, db, 1};
        glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
        glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
    }
    // The pixel at a point of the view, in feet.
    static rgb pixel_at(float x, float y)
    {
        unsigned char p[3];
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        // Feet become pixels counted from the bottom left corner: (-2.5, 0) is pixel (24, 64). A
        // coordinate must be at least -4 and below 4, since 4 would be pixel 128, one past the
        // edge.
        glReadPixels((int)((x + 4) * 16), (int)((y + 4) * 16), 1, 1, GL_RGB, GL_UNSIGNED_BYTE, p);
        return rgb{p[0], p[1], p[2]};
    }
    static void expect_colour(const rgb &expected, const rgb &got, int tolerance, const std::string &where)
    {
        for (int k = 0; k < 3; k++)
            EXPECT_NEAR(expected[k], got[k], tolerance) << where << " channel " << k;
    }
    // Each call writes over the same fixture.qb, so a test that loads a second text calls
    // purge_models(1) first.
    model_mesh *model_from(const std::string &text)
    {
        std::string path = data.file("fixture.qb");
        write_bytes(path, text);
        return load_model(path.c_str());
    }
};
GLuint DrawTest::white;

// Three meshes: a lit square at the centre, an unlit square to the left and a
// reflective square to the right (drawn only by the reflection pass).
static const char three_squares[] =
    "QB1\n"
    "0 1 0 0 0 4 2\n"
    "-1 -1 0 0 0 1 0 0\n1 -1 0 0 0 1 1 0\n1 1 0 0 0 1 1 1\n-1 1 0 0 0 1 0 1\n0 1 2\n0 2 3\n"
    "-2 1 0.2 0.5 0.9 4 2\n"
    "-3.5 -1 0 0 0 1 0 0\n-1.5 -1 0 0 0 1 1 0\n-1.5 1 0 0 0 1 1 1\n-3.5 1 0 0 0 1 0 1\n0 1 2\n0 2 3\n"
    "-1 0.5 1 0.6 0.2 4 2\n"
    "1.5 -1 0 0 0 1 0 0\n3.5 -1 0 0 0 1 1 0\n3.5 1 0 0 0 1 1 1\n1.5 1 0 0 0 1 0 1\n0 1 2\n0 2 3\n";

// Slot 0 stands for the fixed function and holds no program, so the real ones start at index 1.
TEST_F(DrawTest, AllSevenProgramsBuildOnThisDriver)
{
    ASSERT_TRUE(gl_caps.has_vertex_shader && gl_caps.has_fragment_shader);
    ASSERT_EQ(1, shaders_init());
    for (int i = 1; i < shader_count; i++) {
        EXPECT_NE(0u, shader_programs.programs[i]) << shader_name(i);
        // 20 is the length of the line with its newline: both stages must begin with the same bone
        // limit.
        EXPECT_EQ(0, strncmp("#define MAX_BONE 10\n", shader_vertex_source(i), 20)) << shader_name(i);
        EXPECT_EQ(0, strncmp("#define MAX_BONE 10\n", shader_fragment_source(i), 20)) << shader_name(i);
    }
    EXPECT_EQ(0u, shader_programs.programs[0]);

    // Binding counts real changes only.
    shader_bind_count = 0;
    shader_use(shader_lit);
    shader_use(shader_lit);
    // With seven programs after slot 0, indices 8 and -1 are out of range. They must leave
    // shader_lit bound and the count at 1.
    shader_use(8);
    shader_use(-1);
    EXPECT_EQ(1, shader_bind_count);
    EXPECT_EQ(shader_lit, shader_programs.bound_index);
    GLint bound = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &bound);
    EXPECT_EQ((GLint)shader_programs.programs[shader_lit], bound);
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    // Setting the matrix binds two programs in turn and ends on the fixed function, not on the
    // program bound before, so a caller has to bind its own again afterwards. The count goes from
    // 1 to 4.
    shader_set_envmat(identity);
    EXPECT_EQ(0, shader_programs.bound_index);
    EXPECT_EQ(4, shader_bind_count);  // env, norm_env, then 0

    // Bones: nothing while the fixed function is bound; refused beyond MAX_BONE.
    float bones[12 * 9] = {0};
    shader_set_bones(2, bones, bones, bones);
    // Still -1: the location has not been looked up, as the call above had no program to set.
    EXPECT_EQ(-1, shader_programs.nbones_location[shader_lit]);
    shader_use(shader_lit);
    // 12 is over the limit of 10, while the arrays do hold 12 bones of 9 floats, so only the count
    // is wrong. The call must still look up the location, or the query below would raise a GL
    // error.
    shader_set_bones(12, bones, bones, bones);
    // Not a value the call could store, so a query that writes nothing is told apart from a stored
    // 0.
    GLint nbones = -5;
    glGetUniformivARB(shader_programs.programs[shader_lit], shader_programs.nbones_location[shader_lit], &nbones);
    EXPECT_EQ(0, nbones);
    EXPECT_EQ(GL_NO_ERROR, glGetError());
}

TEST_F(DrawTest, LitUnlitAndReflectiveMeshesDrawInTheirPasses)
{
    set_light(0.1f, 0.1f, 0.1f, 0.6f, 0.2f, 0.2f);
    reflections_enabled = 1;
    for (int shaders = 0; shaders < 2; shaders++) {
        if (shaders) {
            ASSERT_EQ(1, shaders_init());
            use_shaders = 1;
            purge_models(1);
        }
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        model_mesh *model = model_from(three_squares);
        ASSERT_NE(nullptr, model);
        EXPECT_EQ(1, model_is_reflective(model));
        const float eye[3] = {0, 0, 0}, position[3] = {0, 0, -5}, identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        glTranslatef(0, 0, -5);
        shader_use(shaders ? shader_lit : 0);
        drawn_triangle_count = 0;
        model_draw(model, eye, position, identity);
        // Two triangles of the lit square and two of the unlit one; the reflective square's two
        // must not count.
        EXPECT_EQ(4, drawn_triangle_count);
        std::string pass = shaders ? "GLSL" : "fixed function";
        // ambient 0.1 + diffuse 0.6 facing the light; no specular.
        expect_colour({179, 77, 77}, pixel_at(0, 0), 2, pass + " lit square");
        // The unlit mesh shows its own header colour, 0.2, 0.5 and 0.9 of 255, whatever the light
        // is.
        expect_colour({51, 128, 230}, pixel_at(-2.5f, 0), 2, pass + " unlit square");
        expect_colour({0, 0, 0}, pixel_at(2.5f, 0), 0, pass + " reflective square in the lit pass");
        // The light state the unlit mesh changed is back.
        float model_ambient[4], light_ambient[4], diffuse[4];
        glGetFloatv(GL_LIGHT_MODEL_AMBIENT, model_ambient);
        glGetLightfv(GL_LIGHT0, GL_AMBIENT, light_ambient);
        glGetMaterialfv(GL_FRONT, GL_DIFFUSE, diffuse);
        EXPECT_FLOAT_EQ(0.0f, model_ambient[0]);
        EXPECT_FLOAT_EQ(0.1f, light_ambient[0]);
        EXPECT_FLOAT_EQ(1.0f, diffuse[0]);

        // The reflection pass: strength x colour on a white environment texture.
        glDisable(GL_LIGHTING);
        shader_use(shaders ? shader_env : 0);
        model_draw_reflective(model, eye, position, identity);
        // Strength 0.5 times the colour (1, 0.6, 0.2) gives 0.5, 0.3 and 0.1 of 255.
        expect_colour({128, 77, 26}, pixel_at(2.5f, 0), 2, pass + " reflective square");
        shader_use(0);
        glEnable(GL_LIGHTING);
        // Undoes the translation, or the second round would add another 5 ft and put the squares
        // on the far plane.
        glLoadIdentity();
    }
    // Neither SetUp nor TearDown resets this switch.
    reflections_enabled = 0;
}

TEST_F(DrawTest, SkinnedRiderFollowsItsBones)
{
    // With ambient light alone the colour doesn't depend on the normals, so it is the same for
    // each bone: 0.2, 0.4 and 0.9 of 255.
    set_light(0.2f, 0.4f, 0.9f, 0, 0, 0);
    const rgb rider_colour = {51, 102, 230};
    for (int shaders = 0; shaders < 2; shaders++) {
        if (shaders) {
            ASSERT_EQ(1, shaders_init());
            use_shaders = 1;
        }
        purge_models(1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        model_mesh *rider = load_model("@rider_body.qb");
        ASSERT_NE(nullptr, rider);
        ASSERT_EQ(9, rider->bone_count);
        const float centres[9][3] = {{-1.456f, 0.875f, 0.01f}, {1.456f, 0.875f, 0.01f}, {-0.556f, 0.875f, 0.01f},
                                     {0.556f, 0.875f, 0.01f},  {-0.269f, -2.208f, 0.01f}, {0.269f, -2.208f, 0.01f},
                                     {-0.269f, -0.88f, 0.01f}, {0.269f, -0.88f, 0.01f}, {0, -0.88f, 0.01f}};
        float translations[9][3], rotations[9][9];
        // A bone whose translation equals its centre and whose rotation is the identity leaves its
        // vertices in the rest pose.
        for (int b = 0; b < 9; b++) {
            memcpy(translations[b], centres[b], sizeof centres[b]);
            const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
            memcpy(rotations[b], identity, sizeof identity);
        }
        translations[8][0] += 2.5f;  // the torso moves 2.5 ft right; arms and legs stay
        const float eye[3] = {0, 0, 0}, position[3] = {0, 0, -5}, identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        glTranslatef(0, 0, -5);
        shader_use(shaders ? shader_lit : 0);
        model_draw_lit(rider, eye, position, identity, &centres[0][0], &translations[0][0], &rotations[0][0], 9);
        shader_use(0);
        glLoadIdentity();
        std::string pass = shaders ? "GLSL" : "processor";
        expect_colour(rider_colour, pixel_at(2.5f, 0), 2, pass + " torso where it moved");
        expect_colour({0, 0, 0}, pixel_at(0, 0), 0, pass + " torso's rest place");
        expect_colour(rider_colour, pixel_at(-0.3f, -1.6f), 2, pass + " left thigh");
        expect_colour(rider_colour, pixel_at(-1.0f, 0.875f), 2, pass + " left upper arm");
    }
}

TEST_F(DrawTest, FogFollowsTheDepthExponentially)
{
    ASSERT_EQ(1, shaders_init());
    use_shaders = 1;
    // Full ambient on white gives 255 without fog, and black fog adds nothing, so the pixel is 255
    // times the share of light that gets through.
    set_light(1, 1, 1, 0, 0, 0);
    const float fog_colour[4] = {0, 0, 0, 1};
    glFogfv(GL_FOG_COLOR, fog_colour);
    glFogi(GL_FOG_MODE, GL_EXP);
    // The header's first number is the mesh kind (0 lit, -1 reflective, -2 unlit) and its last two
    // are the vertex and triangle counts. Each vertex is position, normal and texture coordinates;
    // the triangles are vertex indices.
    model_mesh *square = model_from("QB1\n0 1 0 0 0 4 2\n"
                                    "-4 -4 0 0 0 1 0 0\n4 -4 0 0 0 1 1 0\n4 4 0 0 0 1 1 1\n-4 4 0 0 0 1 0 1\n"
                                    "0 1 2\n0 2 3\n");
    ASSERT_NE(nullptr, square);
    struct {
        float density, eye_z;
    } cases[] = {{0, -5}, {1, -5}, {2, -5}, {4, -5}, {2, -2.5f}, {2, -7.5f}, {0.5f, -9}};
    for (const auto &c : cases) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        // GL_FOG stays disabled: the programs take the density directly, and density 0 means no
        // fog.
        glFogf(GL_FOG_DENSITY, c.density);
        glLoadIdentity();
        glTranslatef(0, 0, c.eye_z);
        shader_use(shader_lit);
        const float eye[3] = {0, 0, 0}, position[3] = {0, 0, c.eye_z}, identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        model_draw(square, eye, position, identity);
        shader_use(0);
        float z = -c.eye_z / 10.0f;  // window depth of an orthographic view from 0 to 10
        // Distance counts in window depth, 0 to 1, not in feet: at 5 ft z is 0.5, so density 2
        // gives 255 x exp(-1) = 93.8, expected as 94.
        int expected = (int)lround(255.0 * exp(-c.density * z));
        rgb got = pixel_at(1, 1);
        EXPECT_NEAR(expected, got[0], 2) << "density " << c.density << " depth " << z;
        EXPECT_NEAR(expected, got[2], 2) << "density " << c.density << " depth " << z;
    }
    glLoadIdentity();
}

TEST_F(DrawTest, ArraysAndImmediateCallsDrawAlikeAndPassesStopWhereTheyShould)
{
    set_light(0.1f, 0.1f, 0.1f, 0.6f, 0.2f, 0.2f);
    model_mesh *model = model_from(three_squares);
    ASSERT_NE(nullptr, model);
    EXPECT_NE(0u, model->display_list);      // lit and rigid: compiled
    EXPECT_EQ(0u, model->next->display_list);  // unlit: drawn from its arrays
    const float eye[3] = {0, 0, 0}, position[3] = {0, 0, -5}, identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    // The model is loaded once and drawn under both settings, and the same colours are expected
    // from each.
    for (int immediate = 0; immediate < 2; immediate++) {
        no_vertex_arrays = immediate;
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glLoadIdentity();
        glTranslatef(0, 0, -5);
        model_draw(model, eye, position, identity);
        std::string how = immediate ? "immediate" : "arrays";
        expect_colour({179, 77, 77}, pixel_at(0, 0), 2, how + " lit square");
        expect_colour({51, 128, 230}, pixel_at(-2.5f, 0), 2, how + " unlit square");
    }
    no_vertex_arrays = 0;
    glLoadIdentity();

    // Lit, reflective, lit: the lit pass stops at the reflective mesh and the reflection
    // pass draws only it, so the third mesh is drawn by neither.
    purge_models(1);
    // The meshes have 1, 1 and 2 triangles, so the counts tell which were drawn: a pass that went
    // on to the third mesh would count 3 instead of 1.
    model_mesh *stops = model_from("QB1\n"
                                   "0 1 0 0 0 3 1\n0 0 0 0 0 1 0 0\n1 0 0 0 0 1 1 0\n0 1 0 0 0 1 0 1\n0 1 2\n"
                                   "-1 1 1 1 1 3 1\n0 0 0 0 0 1 0 0\n1 0 0 0 0 1 1 0\n0 1 0 0 0 1 0 1\n0 1 2\n"
                                   "0 1 0 0 0 4 2\n0 0 0 0 0 1 0 0\n1 0 0 0 0 1 1 0\n0 1 0 0 0 1 0 1\n"
                                   "1 1 0 0 0 1 1 1\n0 1 2\n1 3 2\n");
    ASSERT_NE(nullptr, stops);
    drawn_triangle_count = 0;
    model_draw(stops, eye, position, identity);
    EXPECT_EQ(1, drawn_triangle_count);
    drawn_triangle_count = 0;
    model_draw_reflective(stops, eye, position, identity);
    EXPECT_EQ(1, drawn_triangle_count);
}

TEST_F(DrawTest, WireframeOutlinesTheTriangles)
{
    // Without light and texture the lines take the plain white of glColor3f, so an edge pixel is
    // exactly 255.
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glColor3f(1, 1, 1);
    model_mesh *model = model_from("QB1\n0 1 1 1 1 3 1\n"  // corners on pixel centres
                                   "-2.96875 -2.96875 0 0 0 1 0 0\n2.96875 -2.96875 0 0 0 1 1 0\n"
                                   "-2.96875 2.96875 0 0 0 1 0 1\n0 1 2\n");
    ASSERT_NE(nullptr, model);
    glTranslatef(0, 0, -5);
    model_draw_wireframe(model);
    glLoadIdentity();
    // -2.96875 ft is 16.5 pixels from the border of the view, the middle of pixel 16, so the line
    // runs through the pixel that is read.
    EXPECT_EQ(255, pixel_at(0, -2.96875f)[0]);  // on the bottom edge
    EXPECT_EQ(255, pixel_at(-2.96875f, 0)[0]);  // on the left edge
    EXPECT_EQ(0, pixel_at(-1.5f, -1.5f)[0]); // inside: not filled
}
