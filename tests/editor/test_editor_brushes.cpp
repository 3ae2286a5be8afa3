// The height brushes, the gradient profiles and the level-of-detail samplers.
#include "editor_fixture.h"

#include "editor/gradient_ops.h"

#include <math.h>
#include <random>

namespace {

struct brush_fixture : editor_fixture {
    void SetUp() override
    {
        build(false);
        flatten_ground(0);
    }
    void flatten_ground(float h)
    {
        for (int k = 0; k < n() * n(); k++)
            field->heights[k] = h;
        editor_state.changed = 1;
        editor_commit();
    }
    // Random heights of k x scale feet (k below modulus), stored as the newest level.
    void random_ground(unsigned seed, unsigned modulus, float scale)
    {
        std::mt19937 random(seed);
        for (int k = 0; k < n() * n(); k++)
            field->heights[k] = (float)(random() % modulus) * scale;
        editor_state.changed = 1;
        editor_commit();
    }
    // Distance of vertex (c, r) from the field centre.
    static float centre_distance(int c, int r) { return hypotf(c * 4.0f - 512, r * 4.0f - 512); }
};

TEST_F(brush_fixture, RaiseFollowsTheWeightOfTheDistance)
{
    struct {
        double focus;
        int column;  // in row 128, the row of the centre
        float raised;
    } cases[] = {
        {0.5, 128, 8}, {0.5, 133, 8},  // within 21.33 ft
        {0.5, 136, 4},                 // 32 ft: x = 0.5, w = 0.5
        {0.5, 139, 0},                 // 44 ft: beyond 42.67
        {1, 138, 8},                   // hard edge: 40 ft inside Rw
        {0, 128, 8},
        {0, 136, 1.25f},               // x = 0.75: w = 0.15625
    };
    for (const auto &c : cases) {
        flatten_ground(0);
        focus_slider.value = c.focus;
        editor_select_mode(mode_raise);
        stroke(512, 384);
        EXPECT_NEAR(c.raised, height(c.column, 128), 1e-4) << c.focus << " " << c.column;
    }
}

TEST_F(brush_fixture, HoldingStillRaisesOnceAndAnotherStrokeRaisesAgain)
{
    stroke(512, 384, 600);
    EXPECT_FLOAT_EQ(8, height(128, 128));
    stroke(512, 384, 600);
    EXPECT_FLOAT_EQ(16, height(128, 128));
    EXPECT_STREQ("OK", editor_state.status);
}

TEST_F(brush_fixture, SubModeRaiseOnlyKeepsLowerFromChangingAnything)
{
    std::vector<float> before = heights();
    submode_choice.current = 1;
    editor_select_mode(mode_lower);
    stroke(512, 384, 100);
    EXPECT_EQ(before, heights());
    submode_choice.current = 2;
    stroke(512, 384);
    EXPECT_FLOAT_EQ(-8, height(128, 128));
}

TEST_F(brush_fixture, TheLineAnchorMakesTheFirstApplicationAStraightStroke)
{
    mouse_position[0] = 512 - 150, mouse_position[1] = 384;  // 100 ft left of the centre
    type('l');
    stroke(512, 384);
    for (int c = 103; c <= 128; c += 5)
        EXPECT_FLOAT_EQ(8, height(c, 128)) << c;
    EXPECT_FLOAT_EQ(0, height(128, 140));
}

TEST_F(brush_fixture, ALockedGroundWritesNothingYetWantsAnUpdate)
{
    field->locked = 1;
    std::vector<float> before = heights();
    press_at(512, 384);
    steps(1);
    EXPECT_EQ(before, heights());
    EXPECT_STREQ("Update needed!", editor_state.status);
    EXPECT_EQ(1, editor_state.changed);
    release();
    field->locked = 0;
}

TEST_F(brush_fixture, SetHeightRefusesValuesThatAreNotNumbers)
{
    for (float bad : {NAN, INFINITY, -INFINITY}) {
        editor_set_height(field, 3, 3, bad);
        EXPECT_EQ(0, height(3, 3));
        EXPECT_TRUE(isfinite(field->max_height) && isfinite(field->min_height));
    }
    editor_set_height(field, -1, 3, 5);
    editor_set_height(field, 3, n(), 5);
    editor_set_height(field, 3, 3, 5);
    EXPECT_EQ(5, height(3, 3));
    EXPECT_EQ(7, field->modified_flags);
}

// The disc mean of the baseline at (c, r) with radius m, counted the slow way.
static float disc_mean(const std::vector<float> &b, int n, int c, int r, int m)
{
    double sum = 0;
    int count = 0;
    for (int dz = -(m - 1); dz <= m - 1; dz++) {
        int w = (int)truncf(sqrtf((float)(m * m - dz * dz)));
        for (int dx = -w; dx <= w; dx++) {
            int x = std::min(std::max(c + dx, 0), n - 1), z = std::min(std::max(r + dz, 0), n - 1);
            sum += b[z * n + x];
            count++;
        }
    }
    return (float)(sum / count);
}

TEST_F(brush_fixture, SmoothIsTheDiscMeanOfTheBaseline)
{
    struct {
        double strength;
        int m;
    } cases[] = {{-5, 1}, {3, 8}};
    for (const auto &c : cases) {
        random_ground(7, 1000, 0.01f);
        std::vector<float> baseline = heights();
        strength_slider.value = c.strength;
        focus_slider.value = 1;
        editor_select_mode(mode_smooth);
        stroke(512, 384);
        // Every vertex inside the hard-edged disc moved to its mean, or was left where
        // it was further from the baseline already (never here: the ground was fresh).
        int checked = 0;
        for (int r = 100; r <= 156; r++)
            for (int col = 100; col <= 156; col++) {
                if (centre_distance(col, r) >= 42.6f)
                    continue;
                float mean = disc_mean(baseline, n(), col, r, c.m);
                ASSERT_NEAR(mean, height(col, r), 2e-3) << c.m << " at " << col << "," << r;
                checked++;
            }
        EXPECT_GT(checked, 300);  // about pi 10.6^2 vertices
        editor_select_mode(mode_raise);
    }
}

// An application flags the shading (and normal-light entries) of the 3 x 3 blocks around
// the vertices it changed and nothing else, and raises the bounds over them in order.
// Smooth over plateaus leaves the inside of each alone, so the written vertices come in
// many short runs.
TEST_F(brush_fixture, AnApplicationFlagsTheGroundAroundExactlyWhatItChanged)
{
    for (bool normals : {false, true}) {
        rebuild(normals);
        for (int k = 0; k < n() * n(); k++)
            field->heights[k] = (float)(((k % n()) / 9 + (k / n()) / 7) % 3);
        editor_state.changed = 1;
        editor_commit();
        std::vector<float> before = heights();
        float max_height = field->max_height, min_height = field->min_height;
        strength_slider.value = 1;  // m = 2
        editor_select_mode(mode_smooth);
        press_at(512, 384);
        steps(1);  // one application; the release would commit and refresh
        int changed = 0;
        for (int r = 0; r < n(); r++)
            for (int c = 0; c < n(); c++) {
                float h = height(c, r);
                if (memcmp(&h, &before[r * n() + c], sizeof h) == 0)
                    continue;
                changed++;
                if (h > max_height)
                    max_height = h;
                if (h < min_height)
                    min_height = h;
            }
        ASSERT_GT(changed, 100);
        for (int r = 0; r < n(); r++)
            for (int c = 0; c < n(); c++) {
                int near = 0;
                for (int dr = -1; dr <= 1; dr++)
                    for (int dc = -1; dc <= 1; dc++) {
                        int x = c + dc, z = r + dr;
                        if (x >= 0 && z >= 0 && x < n() && z < n() && before[z * n() + x] != height(x, z))
                            near = 1;
                    }
                int k = r * n() + c;
                ASSERT_EQ(near, terrain_bit_get(field->shading_dirty, k)) << normals << " at " << c << "," << r;
                if (normals) {
                    ASSERT_EQ(near, terrain_bit_get(field->normal_dirty, k)) << "at " << c << "," << r;
                }
            }
        EXPECT_EQ(max_height, field->max_height);
        EXPECT_EQ(min_height, field->min_height);
        EXPECT_EQ(7, field->modified_flags);
        release();
    }
}

TEST_F(brush_fixture, SmoothAtTheFieldCornerCountsEdgeVerticesAgain)
{
    random_ground(3, 100, 1);
    std::vector<float> baseline = heights();
    strength_slider.value = 2;  // m = 4
    focus_slider.value = 1;
    zoom_slider.value = 0;  // 4/3 ft a pixel: Radius 64 is 85 ft
    editor_state.camera_x = 0, editor_state.camera_z = 0;
    editor_select_mode(mode_smooth);
    stroke(512, 384);
    for (int r = 0; r < 10; r++)
        for (int c = 0; c < 10; c++)
            ASSERT_NEAR(disc_mean(baseline, n(), c, r, 4), height(c, r), 1e-3) << c << "," << r;
}

TEST_F(brush_fixture, SmudgePullsTheGroundAlongTheDrag)
{
    // A step in the ground at x = 512: high to the left.
    for (int r = 0; r < n(); r++)
        for (int c = 0; c < 128; c++)
            field->heights[r * n() + c] = 10;
    editor_state.changed = 1;
    editor_commit();
    editor_select_mode(mode_smudge);
    strength_slider.value = 3;  // over 8 cells behind
    press_at(497, 384);         // 10 ft left of the step
    steps(32);                  // the first application finds the mouse on the trailing point
    mouse_position[0] = 512;  // dragged right by 10 ft
    steps(1);
    release();
    // Right of the step, the vertices now carry some of the high ground behind them.
    EXPECT_GT(height(130, 128), 0.5f);
    EXPECT_LT(height(130, 128), 10.0f);
}

TEST_F(brush_fixture, SnapAtTheFinestLevelRewritesTheCellWithItsBaseline)
{
    random_ground(5, 100, 1);
    std::vector<float> baseline = heights();
    for (int k = 0; k < n() * n(); k++)
        field->heights[k] += 1;  // live heights differ from the baseline
    strength_slider.value = 1;  // A = 2 below the cell of 4: k = 0
    editor_select_mode(mode_snap);
    mouse_position[0] = 512 + 3, mouse_position[1] = 384 + 3;  // 2 ft into cell (128, 128)
    editor_state.button = 1;
    editor_state.step_counter = 0;
    steps(1);
    editor_state.button = 0;
    for (int r = 127; r <= 130; r++)
        for (int c = 127; c <= 130; c++) {
            bool in_cell = r >= 128 && r <= 129 && c >= 128 && c <= 129;
            EXPECT_FLOAT_EQ(baseline[r * n() + c] + (in_cell ? 0 : 1), height(c, r)) << c << "," << r;
        }
}

TEST_F(brush_fixture, GradientLinearPaintApproachesTheProfileByHalves)
{
    editor_new_gradient();
    gradient *g = current_gradient_record();
    ASSERT_NE(nullptr, g);
    g->x0 = 400, g->z0 = 512, g->x1 = 600, g->z1 = 512;
    gradient_clear_points(g);
    gradient_append_point(g, 0, 20, segment_line);
    gradient_append_point(g, 200, 20, segment_line);
    flatten_ground(4);
    strength_slider.value = -1;
    focus_slider.value = 1;
    editor_select_mode(mode_gradient_linear_paint);
    float expected[] = {12, 20, 20};
    for (float e : expected) {
        stroke(512, 384);
        EXPECT_FLOAT_EQ(e, height(128, 128));
    }
}

TEST_F(brush_fixture, ProfilesAlongAndAroundTheGradient)
{
    editor_new_gradient();
    gradient *g = current_gradient_record();
    g->x0 = 100, g->z0 = 100, g->x1 = 200, g->z1 = 100;
    struct point {
        float d, h;
        int type;
    };
    struct {
        const char *name;
        std::vector<point> points;
        float x, z;  // a query point
        bool radial;
        float height;
    } cases[] = {
        {"single point", {{30, 7, 0}}, 150, 180, false, 7},
        {"single point radial", {{30, 7, 0}}, 0, 0, true, 7},
        {"line midway", {{0, 0, 0}, {100, 10, 0}}, 150, 140, false, 5},
        {"two curves equal the line", {{0, 0, 1}, {100, 10, 1}}, 125, 100, false, 2.5f},
        {"on an interior point", {{0, 0, 0}, {40, 4, 1}, {100, 10, 0}}, 140, 100, false, 4},
        {"on the last distance", {{0, 0, 0}, {100, 10, 0}}, 200, 100, false, 10},
        {"behind p0", {{0, 3, 0}, {100, 10, 0}}, 50, 100, false, 3},
        {"past p1", {{0, 3, 0}, {100, 10, 0}}, 400, 100, false, 10},
        {"radial on p1's side", {{0, 0, 0}, {100, 10, 0}}, 100, 150, true, 5},
        {"radial behind p0 on the axis", {{0, 6, 0}, {100, 10, 0}}, 60, 100, true, 6},
        {"radial behind p0 off the axis", {{0, 0, 0}, {100, 10, 0}}, 60, 130, true, 3},
        {"coincident distances beside a curve", {{0, 0, 1}, {50, 5, 0}, {50, 8, 1}, {100, 8, 0}}, 25, 100, false,
         NAN},
    };
    for (const auto &c : cases) {
        gradient_clear_points(g);
        for (const point &p : c.points)
            gradient_append_point(g, p.d, p.h, p.type);
        float h = c.radial ? gradient_radial_at(c.x, c.z) : gradient_linear_at(c.x, c.z);
        if (isnan(c.height))
            EXPECT_TRUE(isfinite(h)) << c.name;
        else
            EXPECT_NEAR(c.height, h, 1e-4) << c.name;
    }
    // A Curve next to a Line meets it with the Line's slope: no kink at the joint.
    gradient_clear_points(g);
    gradient_append_point(g, 0, 0, segment_curve);
    gradient_append_point(g, 50, 10, segment_line);
    gradient_append_point(g, 100, 30, segment_line);
    EXPECT_FLOAT_EQ(0.4f, gradient_point_slope(1));
    float left = gradient_profile_at(49.99f), right = gradient_profile_at(50.01f);
    EXPECT_NEAR((right - 10) / 0.01f, (10 - left) / 0.01f, 0.05f);

    // Without a gradient every query is 0; a gradient without length reads its start.
    editor_state.current_gradient = 5;
    EXPECT_EQ(0, gradient_linear_at(150, 100));
    EXPECT_EQ(0, gradient_profile_at(10));
    editor_state.current_gradient = 0;
    g->x1 = g->x0, g->z1 = g->z0;
    EXPECT_FLOAT_EQ(0, gradient_linear_at(150, 100));
    EXPECT_TRUE(isfinite(gradient_radial_at(50, 100)));
}

TEST_F(brush_fixture, GradientOperations)
{
    // Flatten follows the line's length.
    editor_new_gradient();
    gradient *g = current_gradient_record();
    EXPECT_FLOAT_EQ(512, g->x0);
    EXPECT_FLOAT_EQ(562, g->x1);
    ASSERT_EQ(2, g->points.count);
    g->x0 = 0, g->z0 = 0, g->x1 = 30, g->z1 = 40;
    field->modified_flags = 0;
    type('f');
    EXPECT_EQ(7, field->modified_flags);
    ASSERT_EQ(2, g->points.count);
    EXPECT_FLOAT_EQ(50, ((gradient_point *)g->points.data)[1].distance);
    EXPECT_FLOAT_EQ(0, ((gradient_point *)g->points.data)[1].height);

    // Two gradients sharing an end: the later one wins.
    editor_new_gradient();
    editor_new_gradient();
    gradient_at(1)->x1 = 512, gradient_at(1)->z1 = 512;
    editor_state.current_gradient = 0;
    mouse_position[0] = 512, mouse_position[1] = 384;
    gradient_pick_by_end();
    EXPECT_EQ(2, editor_state.current_gradient);

    // Edit press: on a point selects it, between points inserts, on a distance not.
    g = current_gradient_record();
    g->x0 = 412, g->z0 = 512, g->x1 = 612, g->z1 = 512;
    gradient_clear_points(g);
    gradient_append_point(g, 0, 0, segment_line);
    gradient_append_point(g, 200, 0, segment_curve);
    zoom_slider.value = 3;  // s = 1.28 ft; 1/6 ft a pixel
    mouse_position[0] = 512, mouse_position[1] = 384 - 30;  // graph point (100, 5)
    gradient_edit_press();
    ASSERT_EQ(3, g->points.count);
    EXPECT_EQ(1, editor_state.selected_point);
    EXPECT_FLOAT_EQ(100, ((gradient_point *)g->points.data)[1].distance);
    EXPECT_FLOAT_EQ(5, ((gradient_point *)g->points.data)[1].height);
    EXPECT_EQ(segment_line, ((uint8_t *)g->segment_types.data)[1]);
    EXPECT_EQ(segment_curve, ((uint8_t *)g->segment_types.data)[2]);
    mouse_position[1] = 384 - 120;  // on the point's distance, 15 ft above it
    gradient_edit_press();
    EXPECT_EQ(3, g->points.count);
    EXPECT_EQ(0, editor_state.drag_part);
}

TEST_F(brush_fixture, LodSamplingAtTheFinestLevelIsTheGroundInterpolation)
{
    random_ground(11, 4000, 0.01f);
    std::mt19937 random(12);
    std::uniform_real_distribution<float> coordinate(0, 1024);
    for (int i = 0; i < 300; i++) {
        float x = coordinate(random), z = coordinate(random);
        if (i < 20)
            z = x;  // on cell diagonals
        if (i >= 20 && i < 40)
            z = (float)((int)x / 4 * 4) + 4 - fmodf(x, 4);  // on the other diagonal
        float expected = (float)terrain_height_at(field, x, z);
        ASSERT_NEAR(expected, lod_snap_height_at(field, field->level, x, z), 1e-4f * (1 + fabsf(expected)))
            << x << "," << z;
    }
    for (int r = 0; r < n(); r += 17)
        for (int c = 0; c < n(); c += 13)
            ASSERT_NEAR(height(c, r), lod_snap_height_vertex(field, field->level, c, r), 1e-5f) << c << "," << r;

    // A coarse level: a vertex inside a coarse cell takes the plane of its triangle.
    for (int r = 0; r <= 8; r++)
        for (int c = 0; c <= 8; c++)
            editor_state.stroke_baseline[r * n() + c] = (float)(3 * c + 5 * r);
    int coarse = field->level - 3;  // 8 vertices a cell
    EXPECT_FLOAT_EQ(3 * 3 + 5 * 2, lod_snap_height_vertex(field, coarse, 3, 2));
    EXPECT_FLOAT_EQ(3 * 6 + 5 * 5, lod_snap_height_vertex(field, coarse, 6, 5));
    EXPECT_FLOAT_EQ(3 * 0.75f + 5 * 1.5f, lod_snap_height_at(field, coarse, 3, 6));
}

}  // namespace
