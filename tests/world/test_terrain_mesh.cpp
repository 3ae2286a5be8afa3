// The level-of-detail mesh's shape, without OpenGL: the fans of one draw are rasterised
// over the field's cells, and every point of the ground must be covered exactly once.
// Covering the plane once is not enough for a closed surface: a vertex lying inside a
// neighbour's edge (a T-junction) opens a crack once heights differ, so every inner edge
// must also be shared by exactly two triangles.
#include "terrain_fixture.h"
#include "world/terrain_mesh.h"
#include "world/terrain_textures.h"
#include "world/terrain_upkeep.h"

#include <gtest/gtest.h>
#include <limits.h>
#include <map>
#include <math.h>
#include <utility>
#include <vector>

static float hills(int x, int z)
{
    return 9.0f * sinf(x * 0.061f) * cosf(z * 0.047f) + 0.5f * (float)((x * 31 + z * 17) % 5);
}

struct coverage {
    int side;                       // cells per side
    std::vector<int> hits;          // two samples per cell
    int fans = 0;
    int outer_vertices = 0;
    std::vector<int> levels_used;   // fans per texture level 0..6
    std::map<std::pair<long, long>, int> edges;  // undirected triangle edges and their uses
    coverage(int cells) : side(cells), hits((size_t)cells * cells * 2, 0), levels_used(7, 0) {}
    long key(int x, int z) const { return (long)z * (side + 1) + x; }
    void add_edge(int ax, int az, int bx, int bz)
    {
        long a = key(ax, az), b = key(bx, bz);
        edges[a < b ? std::make_pair(a, b) : std::make_pair(b, a)]++;
    }
};

// Sample points that never lie on a fan edge: edges join integer cells along the axes and
// the diagonals, and these offsets keep x, z, x + z and x - z off the integers.
static const float sample_offsets[2][2] = {{0.37f, 0.61f}, {0.71f, 0.13f}};

static double edge(double ax, double az, double bx, double bz, double px, double pz)
{
    return (bx - ax) * (pz - az) - (bz - az) * (px - ax);
}

static void rasterise(const int *cells, int count, int level, void *context)
{
    coverage *c = (coverage *)context;
    c->fans++;
    c->outer_vertices += count - 1;
    c->levels_used[level]++;
    for (int v = 1; v + 1 < count; v++) {
        double ax = cells[0], az = cells[1];
        double bx = cells[2 * v], bz = cells[2 * v + 1];
        double qx = cells[2 * v + 2], qz = cells[2 * v + 3];
        double area = edge(ax, az, bx, bz, qx, qz);
        if (area == 0)
            continue;
        c->add_edge(cells[0], cells[1], cells[2 * v], cells[2 * v + 1]);
        c->add_edge(cells[2 * v], cells[2 * v + 1], cells[2 * v + 2], cells[2 * v + 3]);
        c->add_edge(cells[2 * v + 2], cells[2 * v + 3], cells[0], cells[1]);
        int x0 = (int)fmin(ax, fmin(bx, qx)), x1 = (int)fmax(ax, fmax(bx, qx));
        int z0 = (int)fmin(az, fmin(bz, qz)), z1 = (int)fmax(az, fmax(bz, qz));
        for (int z = z0; z < z1; z++)
            for (int x = x0; x < x1; x++)
                for (int s = 0; s < 2; s++) {
                    double px = x + sample_offsets[s][0], pz = z + sample_offsets[s][1];
                    double e0 = edge(ax, az, bx, bz, px, pz), e1 = edge(bx, bz, qx, qz, px, pz),
                           e2 = edge(qx, qz, ax, az, px, pz);
                    bool inside = area > 0 ? (e0 > 0 && e1 > 0 && e2 > 0) : (e0 < 0 && e1 < 0 && e2 < 0);
                    if (inside && x >= 0 && z >= 0 && x < c->side && z < c->side)
                        c->hits[((size_t)z * c->side + x) * 2 + s]++;
                }
    }
}

static coverage draw_covered(terrain_field *field, const float eye[3], const float direction[3])
{
    coverage c(field->n - 1);
    for (int a = 0; a < 3; a++) {
        field->camera_position[a] = eye[a];
        field->camera_direction[a] = direction[a];
    }
    terrain_mesh_capture(rasterise, &c);
    terrain_draw(field);
    terrain_mesh_capture(NULL, NULL);
    return c;
}

static void expect_covered_once(const coverage &c, const char *what)
{
    int holes = 0, overlaps = 0;
    for (int h : c.hits) {
        holes += h == 0;
        overlaps += h > 1;
    }
    EXPECT_EQ(0, holes) << what;
    EXPECT_EQ(0, overlaps) << what;
    // Edges along the field's border belong to one triangle, every other to two.
    int open = 0;
    for (const auto &e : c.edges) {
        long ax = e.first.first % (c.side + 1), az = e.first.first / (c.side + 1);
        long bx = e.first.second % (c.side + 1), bz = e.first.second / (c.side + 1);
        bool border = (ax == bx && (ax == 0 || ax == c.side)) || (az == bz && (az == 0 || az == c.side));
        open += e.second != (border ? 1 : 2);
    }
    EXPECT_EQ(0, open) << what << ": edges not shared by two triangles (T-junctions)";
}

TEST(TerrainMesh, CoversTheFieldOnceAtEveryDetail)
{
    static const float down[3] = {0, -1, 0};
    struct {
        float detail;
        float eye[3];
    } cases[] = {
        {0.001f, {100, 40, 140}},  {0.25f, {100, 40, 140}}, {1.0f, {3, 12, 500}},    {4.0f, {257, 30, 257}},
        {16.0f, {511, 5, 2}},      {100.0f, {37, 60, 401}}, {4.0f, {-900, 50, -900}}, {1.0f, {5000, 80, 260}},
        // A camera flung away by a broken simulation still draws the whole field.
        {1.0f, {1e30f, 80, -1e30f}}, {1.0f, {NAN, NAN, NAN}},
    };
    terrain_field *field = make_test_field(8, 1.0f, hills);
    for (auto &tc : cases) {
        field->detail = tc.detail;
        field->height_generation++;
        ASSERT_EQ(1, terrain_update_errors(field, INT_MAX));
        for (int ring_detail : {0, 3, 6}) {
            terrain_front_end.ground_texture_detail = ring_detail;
            coverage c = draw_covered(field, tc.eye, down);
            char what[96];
            snprintf(what, sizeof what, "detail %g eye (%g, %g) ring %d", tc.detail, tc.eye[0], tc.eye[2],
                     ring_detail);
            expect_covered_once(c, what);
            EXPECT_EQ(c.outer_vertices, field->ground_vertices_drawn) << what;
        }
    }
    terrain_front_end.ground_texture_detail = 0;
    free_test_field(field);
}

TEST(TerrainMesh, CameraCellsStayWholeNumbers)
{
    struct {
        float position, cell;
        int expected;
    } cases[] = {
        {100.5f, 1, 100},   {-0.5f, 1, -1},   {7.9f, 2, 3},
        {1e30f, 1, terrain_camera_cell_limit},  {-1e30f, 1, -terrain_camera_cell_limit},
        {INFINITY, 1, terrain_camera_cell_limit}, {NAN, 1, -terrain_camera_cell_limit},
    };
    for (auto &tc : cases)
        EXPECT_EQ(tc.expected, terrain_camera_cell(tc.position, tc.cell)) << tc.position;
}

TEST(TerrainMesh, SubtreesBehindTheCameraAreDropped)
{
    terrain_field *field = make_test_field(8, 1.0f, hills);
    field->detail = 1.0f;
    ASSERT_EQ(1, terrain_update_errors(field, INT_MAX));
    static const float eye[3] = {256, 20, 256};
    // Looking along +x from the middle: whole subtrees behind the eye are dropped (the
    // level-2 nodes left of x = 128 here), a node reaching past the eye is drawn whole.
    static const float east[3] = {1, 0, 0};
    coverage ahead = draw_covered(field, eye, east);
    int behind = 0, before = 0;
    for (int z = 0; z < ahead.side; z++)
        for (int x = 0; x < ahead.side; x++) {
            int h = ahead.hits[((size_t)z * ahead.side + x) * 2];
            if (x < 128)
                behind += h;
            if (x >= 256)
                before += h == 1;
        }
    EXPECT_EQ(0, behind);
    EXPECT_EQ(256 * 512, before);
    free_test_field(field);
}

TEST(TerrainMesh, FansUseTheFinestReadyRingTileElseTheBlock)
{
    terrain_field *field = make_test_field(8, 1.0f, hills);
    field->detail = 1.0f;
    ASSERT_EQ(1, terrain_update_errors(field, INT_MAX));
    static const float eye[3] = {256, 20, 256};
    static const float down[3] = {0, -1, 0};
    terrain_front_end.ground_texture_detail = 0;

    coverage none = draw_covered(field, eye, down);
    EXPECT_EQ(none.fans, none.levels_used[6]);

    for (int j = 0; j < 4; j++)
        for (int i = 0; i < 4; i++)
            field->ring_tile_ready[5][j][i] = 1;
    coverage coarse = draw_covered(field, eye, down);
    EXPECT_GT(coarse.levels_used[5], 0);
    EXPECT_EQ(coarse.fans, coarse.levels_used[5] + coarse.levels_used[6]);

    for (int j = 0; j < 4; j++)
        for (int i = 0; i < 4; i++)
            field->ring_tile_ready[0][j][i] = 1;
    coverage fine = draw_covered(field, eye, down);
    EXPECT_GT(fine.levels_used[0], 0);
    EXPECT_EQ(0, fine.levels_used[1] + fine.levels_used[2] + fine.levels_used[3] + fine.levels_used[4]);
    free_test_field(field);
}

// The drawn ground's worst height error over the triangles whose centres lie 30 to 100
// feet (across) from the eye, measured at the centres against the physics ground.
struct drawn_error {
    const terrain_field *field;
    float eye[3];
    double worst = 0;
    int measured = 0;
};

static void measure_fan(const int *cells, int count, int, void *context)
{
    drawn_error *e = (drawn_error *)context;
    const terrain_field *field = e->field;
    auto height = [&](int k) { return field->heights[cells[2 * k + 1] * field->n + cells[2 * k]]; };
    for (int v = 1; v + 1 < count; v++) {
        float x = (cells[0] + cells[2 * v] + cells[2 * v + 2]) / 3.0f * field->cell;
        float z = (cells[1] + cells[2 * v + 1] + cells[2 * v + 3]) / 3.0f * field->cell;
        float across = hypotf(x - e->eye[0], z - e->eye[2]);
        if (across < 30 || across > 100)
            continue;
        double drawn = (height(0) + height(v) + height(v + 1)) / 3.0;
        e->worst = fmax(e->worst, fabs(drawn - terrain_height_at(field, x, z)));
        e->measured++;
    }
}

TEST(TerrainMesh, DefaultDetailKeepsTheDrawnGroundOnThePhysicsGround)
{
    terrain_field *field = make_test_field(8, 1.0f, hills);
    field->detail = terrain_front_end.ground_detail;
    ASSERT_EQ(1, terrain_update_errors(field, INT_MAX));
    drawn_error e = {field, {256, 20, 256}};
    static const float ahead[3] = {0, -0.3f, 1};
    for (int a = 0; a < 3; a++) {
        field->camera_position[a] = e.eye[a];
        field->camera_direction[a] = ahead[a];
    }
    terrain_mesh_capture(measure_fan, &e);
    terrain_draw(field);
    terrain_mesh_capture(NULL, NULL);
    EXPECT_GT(e.measured, 1000);
    EXPECT_LT(e.worst, 0.3) << "feet between the drawn and the physics ground";
    free_test_field(field);
}
