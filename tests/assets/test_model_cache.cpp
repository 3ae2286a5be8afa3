// The model cache (levels of detail found in the game data, sharing, purging by
// generation) and the drawing maths that needs no OpenGL: the level choice, skinning,
// environment coordinates and the POV-Ray export.
#include "assets/model_cache.h"
#include "assets/model_draw.h"
#include "assets/shaders.h"
#include "assets/texture_manager.h"
#include "core/console.h"
#include "core/vfile.h"
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <math.h>
#include <random>
#include <string>
#include <zlib.h>

// One triangle. Each vertex line holds a position, a normal and a texture coordinate, and the last
// line the three vertex indices.
static const char triangle_qb[] = "QB1\n0 1 1 1 1 3 1\n0 0 0 0 0 1 0 0\n1 0 0 0 0 1 1 0\n0 1 0 0 0 1 0 1\n0 1 2\n";

// Searches every line the ring still holds, not just the newest, since one load or purge may print
// several. SetUp clears the ring, so a match comes from the running test.
static bool console_has(const std::string &text)
{
    for (int i = 0; i < console_ring_lines; i++)
        if (std::string(console_ring.lines[i]).find(text) != std::string::npos)
            return true;
    return false;
}

// Gives each test its own game-data folder with a statue, its levels and names that nearly match.
// The folders are declared before the variables that point at them, so they exist first and go
// last. The cache, the generation and the level settings are globals, which is why they are reset
// around each test.
class ModelCacheTest : public ::testing::Test {
  protected:
    temp_folder user;
    temp_folder data;
    scoped_env xdg{"XDG_DATA_HOME", user.path.c_str()};
    scoped_env home{"VK_HOME", data.path.c_str()};

    void SetUp() override
    {
        write_bytes(data.file("statue.qb"), triangle_qb);
        write_bytes(data.file("statue_lod1.qb"), triangle_qb);
        write_gzip(data.file("statue_lod3.qb.gz"), triangle_qb);
        write_bytes(data.file("statue_lodx.qb"), triangle_qb);     // no number: not a level
        write_bytes(data.file("statuette_lod2.qb"), triangle_qb);  // another stem
        write_bytes(data.file("Statue_lod4.qb"), triangle_qb);     // stems match with case
        write_bytes(data.file("other.qb"), triangle_qb);
        // Comes after the files are written, so that the next lookup starts afresh with this
        // test's folders.
        file_system_shutdown();
        console_clear();
        model_generation = 0;
        lod_scale = 1.0f;
        lod_bias = 0.0f;
    }
    void TearDown() override
    {
        // Drops every model whatever its generation; otherwise the next test could be handed a
        // model of the same name loaded from this test's folder.
        purge_models(1);
        file_system_shutdown();
        lod_scale = 1.0f;
        lod_bias = 0.0f;
        debug_level = 0;
    }
    static void write_gzip(const std::string &path, const char *text)
    {
        gzFile f = gzopen(path.c_str(), "wb");
        ASSERT_NE(nullptr, f);
        gzwrite(f, text, (unsigned)strlen(text));
        // Writes out what is still buffered; without it the compressed file would be cut short.
        gzclose(f);
    }
};

TEST_F(ModelCacheTest, LevelsOfDetailAreFoundBesideTheFileAndChosenByDistance)
{
    model_mesh *model = load_model("@statue.qb");
    ASSERT_NE(nullptr, model);
    ASSERT_NE(nullptr, model->next_lod);
    ASSERT_NE(nullptr, model->next_lod->next_lod);
    EXPECT_EQ(nullptr, model->next_lod->next_lod->next_lod);
    // Level 1 starts at distance 2 and level 3 at 8, two to the power of the number in the file
    // name. The missing level 2 leaves no gap in the chain.
    EXPECT_FLOAT_EQ(2.0f, model->next_lod->lod_distance);
    EXPECT_FLOAT_EQ(8.0f, model->next_lod->next_lod->lod_distance);
    EXPECT_STREQ("@statue_lod3.qb", model->next_lod->next_lod->name);
    const model_mesh *levels[3] = {model, model->next_lod, model->next_lod->next_lod};

    struct {
        // With scale 1 the bias is added to the distance: 5.9 + 2 is 7.9, still level 1, while 6 +
        // 2 reaches 8 and gives level 2. With bias 0 the scale multiplies: 4 * 2 is 8, level 2,
        // and 15 * 0.5 is 7.5, level 1. A level begins exactly at its own distance, and past the
        // last one the last stays.
        float scale, bias, distance;
        int level;
    } cases[] = {
        {1, 0, 0, 0},   {1, 0, 1.99f, 0}, {1, 0, 2, 1},  {1, 0, 7.9f, 1}, {1, 0, 8, 2},  {1, 0, 100, 2},
        {1, 2, 0, 1},   {1, 2, 5.9f, 1},  {1, 2, 6, 2},  {2, 0, 0.9f, 0}, {2, 0, 1, 1},  {2, 0, 4, 2},
        {1, 9, 0, 2},   {0.5f, 0, 15, 1}, {1, -1, 2.5f, 0},
    };
    const float camera[3] = {10, 5, -3};
    for (const auto &c : cases) {
        lod_scale = c.scale;
        lod_bias = c.bias;
        // Moved along one axis only, so the distance to the camera is the one in the table.
        float position[3] = {camera[0], camera[1], camera[2] + c.distance};
        EXPECT_EQ(levels[c.level], model_choose_level(model, position, camera))
            << "scale " << c.scale << " bias " << c.bias << " distance " << c.distance;
    }
}

TEST_F(ModelCacheTest, LevelsAreOrderedWhateverTheFileOrder)
{
    model_mesh *model = load_model("@other.qb");
    ASSERT_NE(nullptr, model);
    const float distances[] = {64, 2, 8, 8, 0.5f};
    for (int i = 0; i < 5; i++) {
        model_mesh *level = qb_read_model(data.file("other.qb").c_str());
        ASSERT_NE(nullptr, level);
        // The first letter of the name marks the order of insertion, a for 64 up to e for 0.5, so
        // that the two levels at 8 can be told apart below.
        level->name[0] = (char)('a' + i);
        model_insert_level(model, level, distances[i]);
    }
    float last = 0;
    int count = 0;
    for (model_mesh *level = model->next_lod; level; level = level->next_lod, count++) {
        EXPECT_GE(level->lod_distance, last);
        last = level->lod_distance;
    }
    EXPECT_EQ(5, count);
    // A level goes ahead of the levels with the same distance: 0.5, 2, the second 8, the first 8, 64.
    std::string order;
    for (model_mesh *level = model->next_lod; level; level = level->next_lod)
        order += level->name[0];
    EXPECT_EQ("ebdca", order);
}

TEST_F(ModelCacheTest, SharesModelsAndPurgesByGeneration)
{
    model_mesh *permanent = load_model("@other.qb");
    ASSERT_NE(nullptr, permanent);
    EXPECT_EQ(permanent, load_model("@other.qb"));
    EXPECT_EQ(permanent, load_model("@OTHER.qb"));
    EXPECT_TRUE(console_has("Warning: case mismatch on '@OTHER.qb'"));
    EXPECT_EQ(1, model_cache_count());
    // A failed load must leave no entry behind, hence the unchanged count.
    EXPECT_EQ(nullptr, load_model("@missing.qb"));
    EXPECT_EQ(1, model_cache_count());

    model_generation = 1;  // first track
    model_mesh *kept = load_model("@statue.qb");
    load_model("@statuette_lod2.qb");
    // The statue counts once: its two further levels hang on it and are not entries of their own.
    EXPECT_EQ(3, model_cache_count());
    purge_models(0);
    EXPECT_EQ(3, model_cache_count());

    model_generation = 2;  // next track asks for the statue again only
    EXPECT_EQ(kept, load_model("@statue.qb"));
    debug_level = 1;
    // The statue was stamped 2 by the load above and stays. The statuette still carries 1 and
    // goes. The first model carries 0, which this kind of purge spares although it is not the
    // current generation.
    purge_models(0);
    EXPECT_EQ(2, model_cache_count());
    EXPECT_TRUE(console_has("deleting model @statuette_lod2.qb"));
    EXPECT_EQ(0u, permanent->generation);
    EXPECT_EQ(permanent, load_model("@other.qb"));
    EXPECT_EQ(2u, permanent->generation);  // re-stamped on use

    purge_models(1);
    EXPECT_EQ(0, model_cache_count());
}

TEST(ModelReflection, OnlyWithReflectionsOn)
{
    model_mesh *m = mesh_alloc(0, 0, 0, "x");
    m->reflective = 1;
    reflections_enabled = 0;
    EXPECT_EQ(0, model_is_reflective(m));
    reflections_enabled = 1;
    EXPECT_EQ(1, model_is_reflective(m));
    m->reflective = 0;
    EXPECT_EQ(0, model_is_reflective(m));
    reflections_enabled = 0;
    mesh_free(m);
}

// The pose by plain 4 x 4 matrices: M_b = translate(t_b) R_b translate(-c_b), blended.
static void matrix_pose(const float *rest, const float *weights, const int *bones, const float *centres,
                        const float *translations, const float *rotations, double out[3])
{
    out[0] = out[1] = out[2] = 0;
    for (int s = 0; s < 4; s++) {
        // Slots with no weight are left out, so their bone index is never used.
        if (weights[s] <= 0)
            continue;
        int b = bones[s];
        double m[4][4] = {{0}};
        for (int col = 0; col < 3; col++)
            for (int row = 0; row < 3; row++)
                m[row][col] = rotations[b * 9 + col * 3 + row];
        m[3][3] = 1;
        for (int row = 0; row < 3; row++) {
            // The last column becomes t - R c, so the bone's centre lands exactly on t whatever
            // the rotation is.
            double shift = 0;
            for (int col = 0; col < 3; col++)
                shift -= m[row][col] * centres[b * 3 + col];
            m[row][3] = shift + translations[b * 3 + row];
        }
        double p[4] = {rest[0], rest[1], rest[2], 1};
        for (int row = 0; row < 3; row++) {
            double v = 0;
            for (int col = 0; col < 4; col++)
                v += m[row][col] * p[col];
            // Adds up to a point between the poses of the bones, which holds only if the four
            // weights sum to 1.
            out[row] += weights[s] * v;
        }
    }
}

static void random_rotation(std::mt19937 &random, float r[9])
{
    std::uniform_real_distribution<float> angle(-3.1f, 3.1f);
    float a = angle(random), b = angle(random);
    // Rotation about z by a, then about x by b; columns are the images of x, y, z.
    float z[9] = {cosf(a), sinf(a), 0, -sinf(a), cosf(a), 0, 0, 0, 1};
    float x[9] = {1, 0, 0, 0, cosf(b), sinf(b), 0, -sinf(b), cosf(b)};
    for (int col = 0; col < 3; col++)
        for (int row = 0; row < 3; row++) {
            // One element of x times z, both stored by columns. The factor on the right acts
            // first, so swapping them would turn about x before z.
            float v = 0;
            for (int k = 0; k < 3; k++)
                v += x[k * 3 + row] * z[col * 3 + k];
            r[col * 3 + row] = v;
        }
}

TEST(ModelSkinning, ProcessorPoseEqualsTheMatrixFormula)
{
    // A fixed seed, so that a failing vertex turns up again on the next run.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> coordinate(-3, 3);
    const int bones = 9, vertices = 50;
    model_mesh *m = mesh_alloc(vertices, 0, bones, "rider");
    ASSERT_NE(nullptr, m);
    for (int v = 0; v < vertices; v++) {
        // One raw weight per bone. Vertex v gets 1 + v % 4 draws, so one to four bones; a bone
        // drawn twice gathers both amounts, and no vertex needs more than the four slots that
        // mesh_assign_weights fills.
        float raw[bones] = {0};
        for (int k = 0; k < 1 + v % 4; k++)
            raw[random() % bones] += 0.1f + (random() % 10) * 0.1f;
        mesh_assign_weights(raw, bones, &m->weights[v * 4], &m->bone_indices[v * 4]);
        float n[3] = {coordinate(random), coordinate(random), coordinate(random)};
        float l = sqrtf(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        for (int k = 0; k < 3; k++) {
            // The rest pose lives in the second half of each array, from vertex number vertices
            // on. mesh_skin reads it there and writes the posed vertex to the first half, so
            // posing again never builds on an earlier pose.
            m->positions[vertices * 3 + v * 3 + k] = coordinate(random);
            m->normals[vertices * 3 + v * 3 + k] = n[k] / l;
            m->tangents[vertices * 3 + v * 3 + k] = k == 0 ? 1.0f : 0.0f;
        }
    }
    float centres[bones * 3], translations[bones * 3], rotations[bones * 9];
    for (int b = 0; b < bones; b++) {
        for (int k = 0; k < 3; k++)
            centres[b * 3 + k] = coordinate(random), translations[b * 3 + k] = coordinate(random);
        random_rotation(random, &rotations[b * 9]);
    }

    // Not posed with GLSL in use, nor for another bone count.
    use_shaders = 1;
    mesh_skin(m, centres, translations, rotations, bones);
    // The first half still holds its zeros, which shows that nothing was posed.
    EXPECT_EQ(0.0f, m->positions[0]);
    use_shaders = 0;
    mesh_skin(m, centres, translations, rotations, bones - 1);
    EXPECT_EQ(0.0f, m->positions[0]);

    mesh_skin(m, centres, translations, rotations, bones);
    for (int v = 0; v < vertices; v++) {
        double expected[3];
        matrix_pose(&m->positions[vertices * 3 + v * 3], &m->weights[v * 4], &m->bone_indices[v * 4], centres,
                    translations, rotations, expected);
        for (int k = 0; k < 3; k++)
            EXPECT_NEAR(expected[k], m->positions[v * 3 + k], 1e-4) << v;
        // Blending the normals of bones that turn differently gives a shorter vector, so a length
        // of 1 shows that it was normalised after the blend.
        EXPECT_NEAR(1.0f, sqrtf(m->normals[v * 3] * m->normals[v * 3] + m->normals[v * 3 + 1] * m->normals[v * 3 + 1] +
                                m->normals[v * 3 + 2] * m->normals[v * 3 + 2]),
                    1e-5);
    }
    // A vertex on one bone: its normal turns with that bone's rotation alone.
    for (int v = 0; v < vertices; v++) {
        // Exactly 1 in the first slot means a single bone, as for every vertex with v % 4 equal to
        // 0. Blended normals have no such simple expected value.
        if (m->weights[v * 4] != 1.0f)
            continue;
        const float *r = &rotations[m->bone_indices[v * 4] * 9], *n = &m->normals[vertices * 3 + v * 3];
        for (int k = 0; k < 3; k++)
            EXPECT_NEAR(n[0] * r[k] + n[1] * r[3 + k] + n[2] * r[6 + k], m->normals[v * 3 + k], 1e-5);
    }
    mesh_free(m);
}

TEST(ModelReflection, EnvironmentCoordinatesMapUpToTheCentreAndTheHorizonToQuarterRadius)
{
    struct {
        // The reflected direction is placed on a disc around (0.5, 0.5). With the eye at z = 10
        // and the normal +z the view bounces back along +z, which is on the horizon: a quarter
        // away from the centre, so v is 0.5 + 0.25. Straight down lies on the rim, half a unit
        // away.
        float eye[3], normal[3], u, v;
    } cases[] = {
        {{0, 10, 0}, {0, 1, 0}, 0.5f, 0.5f},   // looking straight down at a floor: sees the sky's top
        {{0, 0, 10}, {0, 0, 1}, 0.5f, 0.75f},  // looking along -z at a wall facing +z: the +z horizon
        {{10, 0, 0}, {1, 0, 0}, 0.75f, 0.5f},  // the +x horizon
        {{0, -10, 0}, {0, -1, 0}, 1.0f, 0.5f}, // looking up at a ceiling: straight down, the rim
    };
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const float position[3] = {0, 0, 0};
    for (const auto &c : cases) {
        model_mesh *m = mesh_alloc(1, 0, 0, "mirror");
        memcpy(m->normals, c.normal, sizeof c.normal);
        mesh_environment_coords(m, c.eye, position, identity);
        EXPECT_NEAR(c.u, m->uvs[0], 1e-5) << c.eye[0] << " " << c.eye[1] << " " << c.eye[2];
        EXPECT_NEAR(c.v, m->uvs[1], 1e-5) << c.eye[0] << " " << c.eye[1] << " " << c.eye[2];
        mesh_free(m);
    }
    // The model's rotation counts: a model turned a quarter about y reflects the same
    // world direction as before.
    const float turned[9] = {0, 0, -1, 0, 1, 0, 1, 0, 0};
    model_mesh *m = mesh_alloc(1, 0, 0, "mirror");
    const float model_normal[3] = {1, 0, 0};  // (1, 0, 0) in the model is world +z after the turn
    memcpy(m->normals, model_normal, sizeof model_normal);
    const float eye[3] = {0, 0, 10};
    mesh_environment_coords(m, eye, position, turned);
    // The same result as for the wall facing +z in the table. If the rotation were ignored, the
    // view along -z would pass at a right angle to the normal (1, 0, 0), go on unchanged to the -z
    // horizon and give v = 0.25.
    EXPECT_NEAR(0.5f, m->uvs[0], 1e-5);
    EXPECT_NEAR(0.75f, m->uvs[1], 1e-5);
    mesh_free(m);
}

TEST(ModelExport, PovRayBlocksHaveNoCommaAfterTheLastEntry)
{
    temp_folder folder;
    std::string path = folder.file("m.qb");
    write_bytes(path, triangle_qb);
    model_mesh *m = qb_read_model(path.c_str());
    ASSERT_NE(nullptr, m);
    std::string out = folder.file("m.pov");
    vfile *stream = vfile_open(out.c_str(), "wb");
    ASSERT_NE(nullptr, stream);
    pov_write_model(m, stream);
    vfile_close(stream);
    // Each block gives its count before its entries. The second texture coordinate is written as 1
    // minus the one in the file: the first vertex has 0 0 there and comes out as 0, 1.
    EXPECT_EQ("mesh2 {\n"
              "\tvertex_vectors {\n\t\t3\n"
              "\t\t<0.000000,0.000000,0.000000>,\n\t\t<1.000000,0.000000,0.000000>,\n"
              "\t\t<0.000000,1.000000,0.000000>\n\t}\n"
              "\tnormal_vectors {\n\t\t3\n"
              "\t\t<0.000000,0.000000,1.000000>,\n\t\t<0.000000,0.000000,1.000000>,\n"
              "\t\t<0.000000,0.000000,1.000000>\n\t}\n"
              "\tuv_vectors {\n\t\t3\n"
              "\t\t<0.000000,1.000000>,\n\t\t<1.000000,1.000000>,\n\t\t<0.000000,0.000000>\n\t}\n"
              "\tface_indices {\n\t\t1\n\t\t<0,1,2>\n\t}\n"
              "}\n",
              read_bytes(out));

    // Two meshes make a union of two blocks.
    m->next = qb_read_model(path.c_str());
    stream = vfile_open(out.c_str(), "wb");
    pov_write_model(m, stream);
    vfile_close(stream);
    std::string text = read_bytes(out);
    EXPECT_EQ(0u, text.find("union {\nmesh2 {\n"));
    // The text searched for is four characters long, so it has to be the very end: one brace
    // closes the last mesh and the other the union.
    EXPECT_EQ(text.size() - 4, text.rfind("}\n}\n"));
    EXPECT_NE(std::string::npos, text.find("}\nmesh2 {\n"));
    // Freed first, while m can still be asked for it; each mesh is released by its own call.
    mesh_free(m->next);
    mesh_free(m);
}
