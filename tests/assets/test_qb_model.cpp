// The QB reader against small model files written by the tests, and against the
// models the generator makes.
#include "assets/qb_model.h"
#include "core/console.h"
#include "core/vfile.h"
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <math.h>
#include <string>

static void free_model(model_mesh *model)
{
    while (model) {
        model_mesh *next = model->next;
        mesh_free(model);
        model = next;
    }
}

class QbTest : public ::testing::Test {
  protected:
    temp_folder folder;
    scoped_env xdg{"XDG_DATA_HOME", folder.path.c_str()};
    void SetUp() override { console_clear(); }
    void TearDown() override { file_system_shutdown(); }
    model_mesh *read(const std::string &text)
    {
        std::string path = folder.file("m.qb");
        write_bytes(path, text);
        return qb_read_model(path.c_str());
    }
};

TEST_F(QbTest, BoneWeightsKeepFourSlotsAndNormalise)
{
    // Five bones; the first two vertices have five positive weights, the third none.
    model_mesh *m = read("QB2 5 rig\n"
                         "8 1 1 1 1 3 1\n"
                         "0 0 0 0 0 1 0 0  0.5 0.4 0.3 0.2 0.1\n"
                         "1 0 0 0 0 1 1 0  0.1 0.2 0.3 0.4 0.5\n"
                         "0 1 0 0 0 1 0 1  0 0 0 0 0\n"
                         "0 1 2\n");
    ASSERT_NE(nullptr, m);
    EXPECT_EQ(5, m->bone_count);
    // The last positive weight takes the slot of the smallest so far (0.2 on bone 3).
    const float expected_w[4] = {0.5f / 1.3f, 0.4f / 1.3f, 0.3f / 1.3f, 0.1f / 1.3f};
    const int expected_b[4] = {0, 1, 2, 4};
    for (int s = 0; s < 4; s++) {
        EXPECT_NEAR(expected_w[s], m->weights[s], 1e-6) << s;
        EXPECT_EQ(expected_b[s], m->bone_indices[s]) << s;
    }
    // All weights 0: bone 0 in full, through four quarter slots.
    for (int s = 0; s < 4; s++) {
        EXPECT_FLOAT_EQ(0.25f, m->weights[8 + s]);
        EXPECT_EQ(0, m->bone_indices[8 + s]);
    }
    EXPECT_EQ(1, console_count("Warning: vertex with more than 4 bone influences in '"));
    // Posed copies start as the rest pose.
    for (int i = 0; i < 9; i++) {
        EXPECT_EQ(m->positions[i], m->positions[9 + i]);
        EXPECT_EQ(m->normals[i], m->normals[9 + i]);
        EXPECT_EQ(m->tangents[i], m->tangents[9 + i]);
    }
    free_model(m);
}

TEST_F(QbTest, BadAndDegenerateTrianglesAreCountedAndDropped)
{
    model_mesh *m = read("QB1\n"
                         "0 1 1 1 1 4 6\n"
                         "0 0 0 0 0 1 0 0\n"
                         "1 0 0 0 0 1 1 0\n"
                         "0 1 0 0 0 1 0 1\n"
                         "2 0 0 0 0 1 1 1\n"
                         "0 1 2\n"   // kept
                         "0 0 2\n"   // repeated index
                         "0 1 4\n"   // index equal to the vertex count
                         "-1 1 2\n"  // negative index
                         "0 1 3\n"   // collinear: no area
                         "2 1 0\n"); // kept
    ASSERT_NE(nullptr, m);
    EXPECT_EQ(2, m->triangle_count);
    EXPECT_EQ(4, qb_degenerate_count);
    const int kept[6] = {0, 1, 2, 2, 1, 0};
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(kept[i], m->triangles[i]);
    EXPECT_TRUE(console_has("4 degenerate triangles deleted in "));
    free_model(m);
}

TEST_F(QbTest, MaterialsMeshChainAndOldForm)
{
    // Kind -1 keeps its strength, a lit kind gets 1; v is stored as 1 - v; a later mesh
    // cut short is dropped while the earlier ones stay.
    model_mesh *m = read("QB1\n"
                         "16 0.3 0.1 0.2 0.3 3 1\n"
                         "0 0 0 0 0 1 0.25 0.25\n1 0 0 0 0 1 1 0\n0 1 0 0 0 1 0 1\n0 1 2\n"
                         "-1 0.4 1 1 1 3 1\n"
                         "0 0 0 0 0 1 0 0\n1 0 0 0 0 1 1 0\n0 1 0 0 0 1 0 1\n0 1 2\n"
                         "-2 0.5 1 0 0 3 1\n"
                         "0 0 0 0 0 1 0 0\n1 0 0\n");
    ASSERT_NE(nullptr, m);
    EXPECT_FLOAT_EQ(16.0f, m->kind);
    EXPECT_FLOAT_EQ(1.0f, m->strength);
    EXPECT_FLOAT_EQ(0.2f, m->colour[1]);
    EXPECT_FLOAT_EQ(0.75f, m->uvs[1]);
    EXPECT_EQ(1, m->reflective);  // the first mesh speaks for the model
    ASSERT_NE(nullptr, m->next);
    EXPECT_FLOAT_EQ(0.4f, m->next->strength);
    EXPECT_EQ(nullptr, m->next->next);
    EXPECT_EQ(nullptr, m->weights);
    free_model(m);

    m = read("3 1\n0 0 0 0 0 1 0 0\n1 0 0 0 0 1 1 0\n0 1 0 0 0 1 0 1\n0 1 2\n");
    ASSERT_NE(nullptr, m);
    EXPECT_FLOAT_EQ(32.0f, m->kind);
    EXPECT_FLOAT_EQ(1.0f, m->strength);
    for (int k = 0; k < 3; k++)
        EXPECT_FLOAT_EQ(1.0f, m->colour[k]);
    EXPECT_EQ(0, m->bone_count);
    EXPECT_EQ(1, m->triangle_count);
    EXPECT_EQ(nullptr, m->next);
    free_model(m);
}

TEST_F(QbTest, RefusesFilesItCannotUse)
{
    struct {
        const char *text, *message;
    } cases[] = {
        {"QB3\n0 1 1 1 1 0 0\n", "Unknown QB version 3"},
        {"QB2 11 rig\n0 1 1 1 1 0 0\n", "Can't use a model with 11 bones (at most 10)"},
        {"QB1\n0 1 1 1 1 -1 0\n", "Bad mesh size (-1 vertices, 0 triangles)"},
        {"QB1\n0 1 1 1 1 3 2147483647\n", "Bad mesh size (3 vertices, 2147483647 triangles)"},
        {"QB1\n0 1 1 1 1 1073741824 1073741824\n", "Bad mesh size (1073741824 vertices"},
        {"2000000000 1\n", "Bad mesh size"},
        {"QB1\n0 1 1 1 1 3 1\n0 0 0 0 0 1 0 0\n", nullptr},  // first mesh cut short
        {"QB1\n", nullptr},
        {"", nullptr},
        {"3 1\n0 0 0\n", nullptr},  // old form with missing data
        {"QBx 1\n", nullptr},
    };
    for (const auto &c : cases) {
        console_clear();
        model_mesh *m = read(c.text);
        EXPECT_EQ(nullptr, m) << c.text;
        free_model(m);
        if (c.message) {
            EXPECT_TRUE(console_has(c.message)) << c.text;
        }
    }
    EXPECT_EQ(nullptr, qb_read_model(folder.file("missing.qb").c_str()));
}

// A gzip file that fails its check is refused whole, though every mesh in it decoded.
TEST_F(QbTest, DamagedGzipModelIsRefused)
{
    std::string text = "QB1\n0 1 1 1 1 3 1\n0 0 0 0 0 1 0 0\n1 0 0 0 0 1 1 0\n0 1 0 0 0 1 0 1\n0 1 2\n";
    std::string path = folder.file("z.qb");
    write_bytes(path + ".gz", gzip_of(text));
    model_mesh *good = qb_read_model(path.c_str());
    EXPECT_NE(nullptr, good);
    free_model(good);

    write_bytes(path + ".gz", gzip_failing_check(text));
    console_clear();
    EXPECT_EQ(nullptr, qb_read_model(path.c_str()));
    EXPECT_TRUE(console_has("Can't read QB model '" + path + "': the file is damaged")) << last_console_line();
}

static float length3(const float *v)
{
    return sqrtf(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

TEST_F(QbTest, TangentsFollowTheTextureOrFallBackToEdges)
{
    struct {
        const char *uvs;  // u v of the three corners
        float tangent[3];
    } cases[] = {
        {"0 0  1 0  0 1", {1, 0, 0}},   // u along +x
        {"1 0  0 0  1 1", {1, 0, 0}},   // u along -x, mirrored: negated to keep the frame right-handed
        {"0 0  0 1  1 0", {0, -1, 0}},  // u along +y, mirrored
        {"0.5 0.5  0.5 0.5  0.5 0.5", {0, 1, 0}},  // no mapping: the longer edge (p2 - p0)
    };
    for (const auto &c : cases) {
        std::string uv = c.uvs;
        float u[6];
        sscanf(uv.c_str(), "%f %f %f %f %f %f", &u[0], &u[1], &u[2], &u[3], &u[4], &u[5]);
        char text[512];
        snprintf(text, sizeof text,
                 "QB1\n0 1 1 1 1 3 1\n0 0 0 0 0 1 %g %g\n1 0 0 0 0 1 %g %g\n0 2 0 0 0 1 %g %g\n0 1 2\n", u[0],
                 1 - u[1], u[2], 1 - u[3], u[4], 1 - u[5]);
        model_mesh *m = read(text);
        ASSERT_NE(nullptr, m) << c.uvs;
        for (int v = 0; v < 3; v++) {
            EXPECT_NEAR(1.0f, length3(&m->tangents[v * 3]), 1e-6) << c.uvs;
            for (int k = 0; k < 3; k++)
                EXPECT_NEAR(c.tangent[k], m->tangents[v * 3 + k], 1e-5) << c.uvs << " vertex " << v;
        }
        free_model(m);
    }
}

TEST(QbMesh, TangentsOfUnusedOrZeroLengthEdgesAreUnit)
{
    // A vertex no triangle uses and a triangle with all corners equal (filtered later,
    // but tangents come first) still get unit tangents.
    model_mesh *m = mesh_alloc(4, 1, 0, "fixture");
    ASSERT_NE(nullptr, m);
    const int tri[3] = {0, 1, 2};
    memcpy(m->triangles, tri, sizeof tri);
    mesh_compute_tangents(m);
    for (int v = 0; v < 4; v++) {
        EXPECT_FLOAT_EQ(1.0f, m->tangents[v * 3]) << v;
        EXPECT_FLOAT_EQ(0.0f, m->tangents[v * 3 + 1]) << v;
    }
    EXPECT_EQ(1, mesh_filter_triangles(m));
    EXPECT_EQ(0, m->triangle_count);
    mesh_free(m);
    EXPECT_EQ(nullptr, mesh_alloc(qb_max_vertices + 1, 0, 0, "x"));
    EXPECT_EQ(nullptr, mesh_alloc(0, 0, MAX_BONE + 1, "x"));
}

// Every model the generator writes reads without loss, and the rider is what drawing
// needs: nine bones, weights summing to 1 and some vertices with four influences.
TEST(GeneratedModels, ReadCleanly)
{
    temp_folder user;
    scoped_env xdg("XDG_DATA_HOME", user.path.c_str());
    scoped_env home("VK_HOME", generated_data_dir().c_str());
    file_system_shutdown();
    console_clear();
    int models = 0;
    for (const char *const *name = file_list(); name && *name; name++) {
        std::string n = *name;
        if (n.size() < 3 || n.compare(n.size() - 3, 3, ".qb") != 0)
            continue;
        model_mesh *m = qb_read_model(("@" + n).c_str());
        ASSERT_NE(nullptr, m) << n;
        EXPECT_EQ(0, qb_degenerate_count) << n;
        for (model_mesh *mesh = m; mesh; mesh = mesh->next)
            EXPECT_GT(mesh->triangle_count, 0) << n;
        free_model(m);
        models++;
    }
    EXPECT_GT(models, 500);
    EXPECT_FALSE(console_has("Warning"));

    model_mesh *rider = qb_read_model("@rider_body.qb");
    ASSERT_NE(nullptr, rider);
    EXPECT_EQ(9, rider->bone_count);
    int four = 0;
    for (model_mesh *mesh = rider; mesh; mesh = mesh->next)
        for (int v = 0; v < mesh->vertex_count; v++) {
            const float *w = &mesh->weights[v * 4];
            EXPECT_NEAR(1.0f, w[0] + w[1] + w[2] + w[3], 1e-5);
            if (w[0] > 0 && w[1] > 0 && w[2] > 0 && w[3] > 0)
                four++;
            for (int s = 0; s < 4; s++)
                EXPECT_LT(mesh->bone_indices[v * 4 + s], 9);
        }
    EXPECT_GT(four, 0);
    free_model(rider);
    for (const char *name : {"@vz250fv2014_frame.qb", "@front_wheel.qb", "@startgate.qb", "@statues/fence.qb"}) {
        model_mesh *m = qb_read_model(name);
        EXPECT_NE(nullptr, m) << name;
        free_model(m);
    }
    file_system_shutdown();
}
