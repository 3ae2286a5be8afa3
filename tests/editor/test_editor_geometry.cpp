// The shapes and texts of the editor view, read from the builders and label functions
// that the drawing calls: no window is needed. The editor runs on the fixture's
// 1024-foot field in a 1024 x 768 window.
#include "editor/editor_draw.h"
#include "editor_fixture.h"
#include "world/track.h"
#include "world/track_objects.h"

#include <math.h>
#include <initializer_list>
#include <string>

namespace {

const float pi = (float)M_PI;

float distance_to(const ground_vertex &v, float x, float z)
{
    return hypotf(v.x - x, v.z - z);
}

// The vertex is the point at angle a (0 toward +z) on the circle of radius r about (x, z).
void expect_at_angle(const ground_vertex &v, float x, float z, float r, float a)
{
    EXPECT_NEAR(x + sinf(a) * r, v.x, 1e-3f) << a;
    EXPECT_NEAR(z + cosf(a) * r, v.z, 1e-3f) << a;
}

TEST(EditorGeometry, ARingIsSixtyFivePairsBetweenItsTwoRadii)
{
    ground_vertex v[editor_ring_vertex_count];
    ASSERT_EQ(130, editor_ring_vertices(v, 10, -20, 3, 1));
    for (int k = 0; k <= 64; k++) {
        float a = (float)k * pi / 32;
        EXPECT_NEAR(2.5f, distance_to(v[2 * k], 10, -20), 1e-4f) << k;
        EXPECT_NEAR(3.5f, distance_to(v[2 * k + 1], 10, -20), 1e-4f) << k;
        EXPECT_NEAR(10 + sinf(a) * 2.5f, v[2 * k].x, 1e-4f) << k;
        EXPECT_NEAR(-20 + cosf(a) * 3.5f, v[2 * k + 1].z, 1e-4f) << k;
        EXPECT_EQ(0, v[2 * k].y);
    }
    // The strip closes on itself.
    EXPECT_NEAR(v[0].x, v[128].x, 1e-4f);
    EXPECT_NEAR(v[0].z, v[128].z, 1e-4f);
}

TEST(EditorGeometry, TheGlyphsBarbsEndAtTheFarRingsNearEdge)
{
    const float a = 0.5f, b = 4;
    for (float w : {0.375f, 0.25f}) {
        ground_vertex v[editor_glyph_vertex_count];
        ASSERT_EQ(12, editor_glyph_vertices(v, a, b, w));
        float q = w * sqrtf(2.0f) / 2;
        // The shaft runs from the near ring's edge to the far ring's, w wide.
        for (int i = 0; i < 4; i++) {
            EXPECT_FLOAT_EQ(w / 2, fabsf(v[i].x)) << i;
            EXPECT_TRUE(v[i].z == -a || v[i].z == a - b) << v[i].z;
        }
        // Each barb's tip straddles the far ring's near edge at -b + a, and its tail
        // lies a quarter of the length out to one side.
        for (int barb = 0; barb < 2; barb++) {
            const ground_vertex *q4 = &v[4 + 4 * barb];
            EXPECT_FLOAT_EQ(0, q4[0].x);
            EXPECT_FLOAT_EQ(-b + a, (q4[0].z + q4[1].z) / 2);
            EXPECT_FLOAT_EQ(2 * q, q4[0].z - q4[1].z);
            float side = barb == 0 ? -1.0f : 1.0f;
            EXPECT_FLOAT_EQ(side * (b / 4 + q), q4[2].x);
            EXPECT_FLOAT_EQ(side * b / 4, q4[3].x);
            EXPECT_FLOAT_EQ(a - 0.75f * b, q4[2].z);
        }
    }
}

TEST(EditorGeometry, CapsuleAndHalfDiscOutlinesIncludeTheirEndPoints)
{
    struct {
        float px, pz, ax, az;
    } capsules[] = {{0, 0, 0, 10}, {5, 5, -20, 5}, {1, 2, 1, 2}};
    for (const auto &c : capsules) {
        ground_vertex v[editor_capsule_vertex_count];
        ASSERT_EQ(66, editor_capsule_vertices(v, c.px, c.pz, c.ax, c.az, 2));
        float theta = atan2f(c.ax - c.px, c.az - c.pz);
        for (int k = 0; k < 33; k++) {
            EXPECT_NEAR(2, distance_to(v[k], c.px, c.pz), 1e-4f);
            EXPECT_NEAR(2, distance_to(v[33 + k], c.ax, c.az), 1e-4f);
        }
        // The half about P faces away from A, the half about A away from P; the ends
        // of each half are the capsule's sides.
        expect_at_angle(v[0], c.px, c.pz, 2, theta + pi / 2);
        expect_at_angle(v[16], c.px, c.pz, 2, theta + pi);
        expect_at_angle(v[32], c.px, c.pz, 2, theta + 3 * pi / 2);
        expect_at_angle(v[33], c.ax, c.az, 2, theta - pi / 2);
        expect_at_angle(v[49], c.ax, c.az, 2, theta);
        expect_at_angle(v[65], c.ax, c.az, 2, theta + pi / 2);
    }

    struct {
        float dx, dz;
    } gates[] = {{0, 1}, {1, 0}, {-3, -3}};
    for (const auto &g : gates) {
        ground_vertex v[editor_half_disc_vertex_count];
        ASSERT_EQ(34, editor_half_disc_vertices(v, 100, 200, g.dx, g.dz, 12));
        float theta = atan2f(g.dx, g.dz);
        expect_at_angle(v[0], 100, 200, 12, theta - pi / 2);
        expect_at_angle(v[32], 100, 200, 12, theta + pi / 2);
        for (int k = 0; k < 33; k++) {
            EXPECT_NEAR(12, distance_to(v[k], 100, 200), 1e-3f);
            // Every arc point lies on the side the gate faces.
            EXPECT_GE(((v[k].x - 100) * g.dx + (v[k].z - 200) * g.dz), -1e-3f);
        }
        EXPECT_EQ(100, v[33].x);
        EXPECT_EQ(200, v[33].z);
    }
}

TEST(EditorGeometry, TheSnapCellIsTheCellDoubledUpToTwoToTheStrength)
{
    struct {
        float cell;
        double strength;
        float px, pz;
        float x, z, side;
    } cases[] = {
        {2, 3, 13.5f, 21, 8, 16, 8},      // 2 -> 4 -> 8
        {2, 3, 8, 7.99f, 8, 0, 8},        // on a boundary the cell starts there
        {2, -5, 13.5f, 21, 12, 20, 2},    // below one cell: the cell itself
        {4, 5, 100, 31, 96, 0, 32},
        {2, 3.25, 13.5f, 21, 0, 16, 16},  // 2^3.25 is above 8
        {2, 3, -1, -1, -8, -8, 8},
    };
    for (const auto &c : cases) {
        ground_vertex v[editor_snap_cell_vertex_count];
        ASSERT_EQ(4, editor_snap_cell_vertices(v, c.cell, c.strength, c.px, c.pz));
        float expected[4][2] = {{c.x, c.z}, {c.x, c.z + c.side}, {c.x + c.side, c.z + c.side}, {c.x + c.side, c.z}};
        for (int i = 0; i < 4; i++) {
            EXPECT_FLOAT_EQ(expected[i][0], v[i].x) << c.cell << " " << c.strength << " " << i;
            EXPECT_FLOAT_EQ(expected[i][1], v[i].z) << c.cell << " " << c.strength << " " << i;
        }
    }
    ground_vertex v[editor_snap_cell_vertex_count];
    EXPECT_EQ(0, editor_snap_cell_vertices(v, 0, 3, 1, 1));  // would double for ever
    EXPECT_EQ(0, editor_snap_cell_vertices(v, NAN, 3, 1, 1));
}

// The distances of the vertical lines and the heights of the horizontal ones.
void grid_lines(const ground_vertex *v, int n, float d0, std::vector<float> *heights, std::vector<float> *distances)
{
    for (int i = 0; i + 1 < n; i += 2) {
        if (v[i].z == v[i + 1].z) {
            EXPECT_EQ(d0, v[i].x);
            heights->push_back(-v[i].z);
        } else {
            EXPECT_EQ(v[i].x, v[i + 1].x);
            EXPECT_EQ(0, v[i].z);
            EXPECT_EQ(-100, v[i + 1].z);
            distances->push_back(v[i].x);
        }
    }
}

TEST(EditorGeometry, ProfileGridLines)
{
    static ground_vertex v[editor_grid_vertex_max];
    struct {
        float d0, d_last, step;
        std::vector<float> heights, distances;
    } cases[] = {
        {0, 35, 10, {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100}, {0, 10, 20, 30}},
        {5, 40, 10, {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100}, {5, 15, 25, 35}},
        {0, 35, 2.5f, {}, {0, 2.5f, 5, 7.5f, 10, 12.5f, 15, 17.5f, 20, 22.5f, 25, 27.5f, 30, 32.5f, 35}},
        // The last distance below the first: no vertical lines.
        {35, 0, 10, {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100}, {}},
        {35, 0, 2.5f, {}, {}},
    };
    for (const auto &c : cases) {
        int n = editor_profile_grid_vertices(v, editor_grid_vertex_max, c.d0, c.d_last, c.step, c.step);
        std::vector<float> heights, distances;
        grid_lines(v, n, c.d0, &heights, &distances);
        if (c.step == 2.5f) {
            EXPECT_EQ(41u, heights.size());
            EXPECT_EQ(100, heights.back());
        } else {
            EXPECT_EQ(c.heights, heights);
        }
        EXPECT_EQ(c.distances, distances) << c.d0 << " " << c.d_last << " " << c.step;
    }
}

TEST(EditorGeometry, AProfileOfABillionFeetStaysWithinTheBound)
{
    static ground_vertex v[editor_grid_vertex_max];
    for (float step : {10.0f, 2.5f}) {
        int n = editor_profile_grid_vertices(v, editor_grid_vertex_max, 0, 1e9f, step, step);
        std::vector<float> heights, distances;
        grid_lines(v, n, 0, &heights, &distances);
        EXPECT_LE(distances.size(), (size_t)editor_loop_bound);
        EXPECT_GT(distances.size(), (size_t)editor_loop_bound / 2);
        EXPECT_GT(distances.back(), 0.99e9f);  // still across the whole range
        for (size_t i = 1; i < distances.size(); i++)
            ASSERT_GT(distances[i], distances[i - 1]);
    }
    // Far from 0 a float does not grow by the small step; the lines still end.
    int n = editor_profile_grid_vertices(v, editor_grid_vertex_max, 16777216.0f, 16777216.0f + 40000, 2.5f, 2.5f);
    EXPECT_LE(n, editor_grid_vertex_max);
}

struct profile_fixture : editor_fixture {
    gradient *add_gradient(std::initializer_list<gradient_point> points, std::initializer_list<int> types)
    {
        gradient g = {100, 100, 200, 100, {}, {}};
        growable_array_init(&g.points, sizeof(gradient_point));
        growable_array_init(&g.segment_types, 1);
        auto type = types.begin();
        for (const gradient_point &p : points)
            gradient_append_point(&g, p.distance, p.height, *type++);
        growable_array_append(&editor_state.gradients, &g);
        editor_state.current_gradient = editor_state.gradients.count - 1;
        return gradient_at(editor_state.current_gradient);
    }
};

TEST_F(profile_fixture, ACurveSegmentIsSteppedAQuarterFootUpToTheNextPoint)
{
    add_gradient({{0, 0}, {10, 5}, {12.1f, 6}}, {segment_curve, segment_curve, segment_line});
    static ground_vertex v[editor_loop_bound];
    int n = editor_profile_segment_vertices(v, 0);
    ASSERT_EQ(40, n);
    for (int j = 0; j < n; j++) {
        EXPECT_FLOAT_EQ(0.25f * j, v[j].x);
        EXPECT_FLOAT_EQ(-gradient_curve_at(0, 0.25f * j / 10), v[j].z);
    }
    EXPECT_LT(v[n - 1].x, 10);
    // A segment whose length is no multiple of the step still stops short of its end.
    n = editor_profile_segment_vertices(v, 1);
    ASSERT_EQ(9, n);
    EXPECT_FLOAT_EQ(12.0f, v[n - 1].x);
    // The last point and Line points give their own point.
    ASSERT_EQ(1, editor_profile_segment_vertices(v, 2));
    EXPECT_FLOAT_EQ(12.1f, v[0].x);
    EXPECT_FLOAT_EQ(-6, v[0].z);
    EXPECT_EQ(0, editor_profile_segment_vertices(v, 3));
    EXPECT_EQ(0, editor_profile_segment_vertices(v, -1));
}

TEST_F(profile_fixture, LongAndFarCurveSegmentsStayWithinTheBound)
{
    static ground_vertex v[editor_loop_bound];
    struct {
        float d0, d1;
    } cases[] = {{0, 1e9f}, {4194304.0f, 4194314.0f}, {1e9f, 1e9f + 100}};
    for (const auto &c : cases) {
        add_gradient({{c.d0, 0}, {c.d1, 5}}, {segment_curve, segment_line});
        int n = editor_profile_segment_vertices(v, 0);
        EXPECT_GE(n, 1) << c.d0;
        EXPECT_LE(n, (int)editor_loop_bound) << c.d0;
        for (int j = 0; j < n; j++)
            ASSERT_LT(v[j].x, c.d1) << c.d0;
    }
}

TEST_F(profile_fixture, SlopeShownForLineCurveAndLastPoints)
{
    // Chords: 0.5, 0, -0.5.
    add_gradient({{0, 0}, {10, 5}, {20, 5}, {30, 0}}, {segment_line, segment_curve, segment_curve, segment_line});
    struct {
        int point;
        float slope;
    } cases[] = {
        {0, 0.5f},    // a Line point: the chord it starts
        {1, 0.5f},    // a Curve after a Line meets the Line's slope
        {2, -0.25f},  // between two Curves: the mean of the chords
        {3, -0.5f},   // the last point: the last chord
    };
    for (const auto &c : cases)
        EXPECT_FLOAT_EQ(c.slope, editor_profile_point_slope(c.point)) << c.point;
    // A Line point inside the profile shows the chord it starts, not the one before it.
    add_gradient({{0, 0}, {10, 5}, {20, 0}}, {segment_line, segment_line, segment_line});
    EXPECT_FLOAT_EQ(-0.5f, editor_profile_point_slope(1));
}

TEST_F(editor_fixture, PanelLabelTexts)
{
    char text[128];
    editor_actual_radius_label(text, sizeof text);
    EXPECT_STREQ("Actual Radius: 21.33 (42.67)", text);
    focus_slider.value = 0;
    editor_actual_radius_label(text, sizeof text);
    EXPECT_STREQ("Actual Radius: 0.00 (42.67)", text);

    struct {
        double zoom;
        float size;
    } sizes[] = {{-3, 81.92f}, {0, 10.24f}, {1, 5.12f}, {8, 1}};
    for (const auto &s : sizes) {
        zoom_slider.value = s.zoom;
        EXPECT_NEAR(s.size, editor_symbol_size(), 1e-4f) << s.zoom;
    }
    zoom_slider.value = 1;

    track_objects_create_tables();
    billboard unnamed = {};
    growable_array_append(&track_state.billboards, &unnamed);
    for (int index : {-1, 0, 1, 100})
        EXPECT_STREQ("[none]", editor_billboard_texture_label(index)) << index;
    track_objects_free_tables();
}

TEST(EditorLabels, SwitchPointFromTheGateSequence)
{
    // First lap 0, 100001, 2; normal lap 100002, 4, 0.
    int sequence[] = {0, 100001, 2, 100002, 4, 0};
    track_state.lap_sequence = sequence;
    track_state.first_lap_count = 3, track_state.normal_lap_count = 3;
    struct {
        int gate;
        const char *label;
    } cases[] = {
        {0, "Switch Point: Yes"},   {1, "Switch Point: No"},    {2, "Switch Point: Mixed"},
        {3, "Gate not referenced"}, {4, "Switch Point: Yes"},   {-1, "Gate not referenced"},
    };
    for (const auto &c : cases)
        EXPECT_STREQ(c.label, editor_switch_point_label(c.gate)) << c.gate;
    track_state.lap_sequence = NULL;
    track_state.first_lap_count = track_state.normal_lap_count = 0;
    EXPECT_STREQ("Gate not referenced", editor_switch_point_label(0));
}

}  // namespace
