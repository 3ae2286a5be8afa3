#include "world/collision_primitives.h"

#include <gtest/gtest.h>
#include <math.h>

// The right triangle of the ground scan's first kind: legs along +z and +x, face up.
static const float corner_tri[3][3] = {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}};
// A large flat triangle around the origin, so wheels fit inside it.
static const float wide_tri[3][3] = {{-10, 0, -10}, {-10, 0, 20}, {20, 0, -10}};

static void expect_vec(const float got[3], float x, float y, float z, float tolerance, const char *what)
{
    EXPECT_NEAR(got[0], x, tolerance) << what;
    EXPECT_NEAR(got[1], y, tolerance) << what;
    EXPECT_NEAR(got[2], z, tolerance) << what;
}

TEST(SphereTriangle, FacesEdgesAndCorners)
{
    struct sphere_case {
        const char *what;
        float centre[3];
        float radius;
        float depth;
        float normal[3];
        bool contact_fields;  // point and normal checked
    };
    const float third = 1.0f / 0.3f;
    const sphere_case cases[] = {
        {"resting on the face", {0.25f, 0.4f, 0.25f}, 0.5f, 0.1f, {0, 1, 0}, true},
        {"nearest to a vertex", {-0.2f, 0.1f, 1.2f}, 0.5f, 0.2f, {-0.2f * third, 0.1f * third, 0.2f * third}, true},
        {"beside the first edge", {-0.3f, 0.0f, 0.5f}, 0.5f, 0.2f, {-1, 0, 0}, true},
        // Beyond the hypotenuse, yet edge 0's parameter (0.8) is the first in range.
        {"beyond the hypotenuse", {0.8f, 0.1f, 0.8f}, 0.5f, 0.5f - sqrtf(0.64f + 0.01f), {0, 0, 0}, false},
        {"the first edge in range wins, not the nearest", {-0.2f, 0.1f, -0.2f}, 0.5f, 0.5f - 0.99499f, {0, 0, 0},
         false},
        {"fallen three radii below the face", {0.25f, -1.5f, 0.25f}, 0.5f, 2.0f, {0, 1, 0}, true},
    };
    for (const sphere_case &k : cases) {
        float point[3] = {99, 99, 99}, normal[3] = {99, 99, 99};
        float depth = sphere_triangle_depth(point, normal, k.centre, k.radius, corner_tri);
        EXPECT_NEAR(depth, k.depth, 2e-4f) << k.what;
        if (k.contact_fields) {
            expect_vec(normal, k.normal[0], k.normal[1], k.normal[2], 1e-5f, k.what);
            expect_vec(point, k.centre[0] - k.radius * k.normal[0], k.centre[1] - k.radius * k.normal[1],
                       k.centre[2] - k.radius * k.normal[2], 1e-5f, k.what);
        }
    }
}

TEST(SphereTriangle, FarBelowATiltedFaceCountsOnlyInsideSeenFromAbove)
{
    // A steep face; the centre sits three radii below an interior point, inside all three
    // edges along the face normal but outside the triangle seen from above.
    const float steep[3][3] = {{0, 0, 0}, {0, 0, 1}, {1, 1, 0}};
    const float k = 1.5f / sqrtf(2.0f);
    float below_inside[3] = {0.5f + k, 0.5f - k, 0.3f}, point[3], normal[3];
    EXPECT_EQ(sphere_triangle_depth(point, normal, below_inside, 0.5f, steep), 0.0f);
}

TEST(RimPoint, NearestPointAndAxleFallback)
{
    float c[3] = {1, 2, 3}, axle[3] = {0, 0, 2}, out[3];
    float p[3] = {4, 6, 9};
    rim_point_nearest(out, c, axle, 1.5f, p);
    expect_vec(out, 1 + 1.5f * 0.6f, 2 + 1.5f * 0.8f, 3, 1e-5f, "projected");
    // A point on the axle line: a valid rim point, at the radius, in the wheel plane.
    float on_axle[3] = {1, 2, 7};
    rim_point_nearest(out, c, axle, 1.5f, on_axle);
    float d[3];
    vec3_sub(d, out, c);
    EXPECT_TRUE(isfinite(out[0]) && isfinite(out[1]) && isfinite(out[2]));
    EXPECT_NEAR(vec3_length(d), 1.5f, 1e-5f);
    EXPECT_NEAR(d[2], 0.0f, 1e-6f);
}

TEST(LinePlane, ParallelAndCrossing)
{
    float p[3] = {0, 5, 0}, d[3] = {0, -2, 0}, q[3] = {0, 1, 0}, n[3] = {0, 3, 0}, out[3];
    EXPECT_EQ(line_plane_intersection(out, p, d, q, n), 1);
    expect_vec(out, 0, 1, 0, 1e-6f, "crossing");
    float flat[3] = {1, 0, 0};
    EXPECT_EQ(line_plane_intersection(out, p, flat, q, n), 0);
    expect_vec(out, 0, 5, 0, 0, "parallel gives the line point");
    EXPECT_NEAR(axial_distance(q, n, p), 4.0f, 1e-6f);
}

// Wheels of radius R = 1 with a tyre of r = 0.3.
TEST(TorusTriangle, CasesOfTheRimAgainstTheFace)
{
    const float R = 1.0f, r = 0.3f;
    const float upright[3] = {1, 0, 0};  // axle along x: the wheel rolls along z
    struct torus_case {
        const char *what;
        float centre[3];
        float depth;
        float normal[3];
        float point[3];
    };
    const torus_case cases[] = {
        {"resting on the face", {0, R + r - 0.1f, 0}, 0.1f, {0, 1, 0}, {0, 0 - 0.1f, 0}},
        {"rim crossing the face", {0, R - 0.05f, 0}, r + 0.05f, {0, 1, 0}, {0, -0.05f - r, 0}},
        {"whole rim under the face", {0, -1.5f, 0}, 2 * R, {0, 1, 0}, {0, -2.5f, 0}},
        {"clear above the face", {0, R + r + 0.2f, 0}, -0.2f, {0, 0, 0}, {0, 0, 0}},
    };
    for (const torus_case &k : cases) {
        float point[3], normal[3];
        float depth = torus_triangle_depth(point, normal, k.centre, upright, R, r, wide_tri);
        EXPECT_NEAR(depth, k.depth, 1e-5f) << k.what;
        if (k.depth > 0) {
            expect_vec(normal, k.normal[0], k.normal[1], k.normal[2], 1e-5f, k.what);
            expect_vec(point, k.point[0], k.point[1], k.point[2], 1e-5f, k.what);
            float simple_point[3], simple_normal[3];
            EXPECT_NEAR(torus_triangle_depth_simple(simple_point, simple_normal, k.centre, upright, R, r, wide_tri),
                        k.depth, 1e-5f)
                << k.what;
        }
    }
}

TEST(TorusTriangle, WheelBesideAnEdgeMeetsTheEdge)
{
    // The wheel stands in the plane z = 0.5 just outside edge 0 (the line x = 0) with its
    // rim above the face: the rim-to-edge distance decides.
    const float R = 1.0f, r = 0.3f;
    float c[3] = {-0.5f, 0.9f, 0.5f}, axle[3] = {0, 0, 1}, point[3], normal[3];
    float gap = sqrtf(0.25f + 0.81f) - R;
    float depth = torus_triangle_depth(point, normal, c, axle, R, r, corner_tri);
    EXPECT_NEAR(depth, r - gap, 1e-4f);
    expect_vec(point, 0, 0, 0.5f, 1e-4f, "edge point");
    // Not normalised here: the ground contacts normalise it.
    float length = vec3_length(normal);
    EXPECT_NEAR(length, gap, 1e-4f);
    float unit[3];
    vec3_scale(unit, normal, 1.0f / length);
    expect_vec(unit, -0.5f / 1.0296f, 0.9f / 1.0296f, 0, 3e-3f, "towards the rim");
    // The cheap test never measures edges.
    EXPECT_EQ(torus_triangle_depth_simple(point, normal, c, axle, R, r, corner_tri), 0.0f);
}

TEST(TorusTriangle, WheelPastACornerMeetsTheCorner)
{
    // The wheel plane z = 1.2 lies beyond the corner (0, 0, 1), whose projection falls
    // inside the disc: the corner is nearer than any edge point, and the normal is the
    // axle turned from the corner's side towards the wheel plane.
    const float R = 1.0f, r = 0.3f;
    float c[3] = {0.0f, 0.9f, 1.2f}, axle[3] = {0, 0, 1}, point[3], normal[3];
    float depth = torus_triangle_depth(point, normal, c, axle, R, r, corner_tri);
    EXPECT_NEAR(depth, r - 0.2f, 1e-5f);
    expect_vec(point, 0, 0, 1, 0, "the corner");
    expect_vec(normal, 0, 0, 1, 0, "along the axle");
}

TEST(TorusTriangle, RimCrossingTheFaceBesideTheTriangleMeetsTheEdgeItCuts)
{
    // The rim dips through the face plane just outside edge 0 (x = 0), whose line cuts the
    // wheel plane z = 0.5 inside the disc: the contact is across that edge and the rim.
    const float R = 1.0f, r = 0.3f;
    float c[3] = {-0.3f, 0.5f, 0.5f}, axle[3] = {0, 0, 1}, point[3], normal[3];
    float depth = torus_triangle_depth(point, normal, c, axle, R, r, corner_tri);
    EXPECT_NEAR(depth, r, 1e-5f);
    float k = 1.0f / sqrtf(0.34f);
    expect_vec(normal, -0.3f * k, 0.5f * k, 0, 1e-5f, "across the edge and the rim");
    expect_vec(point, -0.3f + 0.3f * k + r * 0.3f * k, 0.5f - 0.5f * k - r * 0.5f * k, 0.5f, 1e-5f, "under the rim");
    float simple_point[3], simple_normal[3];
    EXPECT_NEAR(torus_triangle_depth_simple(simple_point, simple_normal, c, axle, R, r, corner_tri), depth, 0);
}

TEST(RimEdgeDistance, VertexWinnerNormalFacesTheWheelPlane)
{
    // A triangle standing off to one side of the wheel plane (x = 0), its near corner
    // inside the disc: the corner wins and the normal is the axle turned towards the plane.
    const float tri[3][3] = {{0.5f, 0, 0}, {3, 0, 0.5f}, {3, 0, -0.5f}};
    float face[3] = {0, 1, 0};
    float c[3] = {0, 0.2f, 0}, axle[3] = {1, 0, 0}, point[3], normal[3];
    float distance = rim_edge_distance(point, normal, c, axle, 1.0f, 0.3f, tri, face);
    EXPECT_NEAR(distance, 0.5f, 1e-5f);
    expect_vec(point, 0.5f, 0, 0, 0, "the corner");
    expect_vec(normal, -1, 0, 0, 0, "towards the wheel plane");
}

TEST(TorusTriangle, WheelLyingFlatOnTheFaceGivesAFiniteContact)
{
    // The axle parallel to the face normal has no lowest rim point; any rim point serves.
    float c[3] = {0, 0.2f, 0}, axle[3] = {0, 1, 0}, point[3], normal[3];
    float depth = torus_triangle_depth(point, normal, c, axle, 1.0f, 0.3f, wide_tri);
    EXPECT_NEAR(depth, 0.1f, 1e-5f);
    EXPECT_TRUE(isfinite(point[0]) && isfinite(point[1]) && isfinite(point[2]));
    expect_vec(normal, 0, 1, 0, 1e-6f, "face normal");
}
