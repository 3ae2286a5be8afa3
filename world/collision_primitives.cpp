// Collision primitives: a sphere or a wheel against one ground triangle.
//
// A wheel is a torus: a circle of radius R (the centre of the tyre's cross-section) in
// the plane through its centre c perpendicular to the axle A, swept by a tube of radius
// r. A triangle T0, T1, T2 comes in the order of the ground's cell scan, so its face
// normal N = (T1 - T0) x (T2 - T0) points up; N stays unnormalised unless said. Edge i
// runs from Ti to T(i+1) and its outward normal is Ei x N; a point lies outside edge i
// when (P - Ti).mi > 0. Seen from above, N is replaced by (0, 1, 0).
//
// Everything is single precision except the quartic of the rim-to-edge distance, which
// is solved in double precision: its coefficients mix fourth powers of lengths.
// Nothing here allocates; the loops are fixed (three edges, two Newton starts, at most
// four accepted steps each).
//
// The ground contacts ask only for positive depths, and the edge search is the costly
// part: torus_triangle_contact skips a triangle, and the search skips an edge, that
// provably lies farther than the tyre radius from the rim circle. The bounds are the
// wheel's slab (the torus lies within r of the wheel plane) and its bounding sphere of
// radius R + r, each widened by a margin far above the rounding of the distances, so a
// skipped triangle or edge is one whose search could only have found a distance beyond
// r. Every positive depth, point and normal stays the same to the bit.
#include "world/collision_primitives.h"

#include <float.h>

static const float tiny_fraction = 1e-6f;
static const float rim_touch = 1.0f / 1048576.0f;  // 2^-20

static void copy_point(float out[3], const float p[3])
{
    out[0] = p[0];
    out[1] = p[1];
    out[2] = p[2];
}

static void edge_vector(float out[3], const float tri[3][3], int i)
{
    vec3_sub(out, tri[(i + 1) % 3], tri[i]);
}

static void face_normal_of(float out[3], const float tri[3][3])
{
    float e0[3], e2[3];
    vec3_sub(e0, tri[1], tri[0]);
    vec3_sub(e2, tri[2], tri[0]);
    vec3_cross(out, e0, e2);
}

static int outside_edge(const float tri[3][3], const float n[3], int i, const float p[3])
{
    float e[3], m[3], d[3];
    edge_vector(e, tri, i);
    vec3_cross(m, e, n);
    vec3_sub(d, p, tri[i]);
    return vec3_dot(d, m) > 0.0f;
}

static int outside_some_edge(const float tri[3][3], const float n[3], const float p[3])
{
    for (int i = 0; i < 3; i++)
        if (outside_edge(tri, n, i, p))
            return 1;
    return 0;
}

static int outside_some_edge_from_above(const float tri[3][3], const float p[3])
{
    for (int i = 0; i < 3; i++) {
        float e[3];
        edge_vector(e, tri, i);
        float m[3] = {-e[2], 0.0f, e[0]};
        float d[3];
        vec3_sub(d, p, tri[i]);
        if (vec3_dot(d, m) > 0.0f)
            return 1;
    }
    return 0;
}

// v without its component along a.
static void remove_axial(float out[3], const float v[3], const float a[3])
{
    float aa = vec3_dot(a, a);
    float k = aa > 0.0f ? vec3_dot(v, a) / aa : 0.0f;
    out[0] = v[0] - a[0] * k;
    out[1] = v[1] - a[1] * k;
    out[2] = v[2] - a[2] * k;
}

void rim_point_nearest(float out[3], const float c[3], const float axle[3], float radius, const float p[3])
{
    float v[3];
    vec3_sub(v, p, c);
    remove_axial(v, v, axle);
    float limit = radius * tiny_fraction;
    if (vec3_dot(v, v) < limit) {
        // On the axle line: the first corner direction that is not along the axle.
        for (int k = 1; k < 8; k++) {
            float u[3] = {(k & 1) ? radius : 0.0f, (k & 2) ? radius : 0.0f, (k & 4) ? radius : 0.0f};
            remove_axial(v, u, axle);
            if (vec3_dot(v, v) >= limit)
                break;
        }
    }
    float length = vec3_length(v);
    float s = length > 0.0f ? radius / length : 0.0f;
    out[0] = c[0] + v[0] * s;
    out[1] = c[1] + v[1] * s;
    out[2] = c[2] + v[2] * s;
}

float axial_distance(const float a0[3], const float d[3], const float b0[3])
{
    float v[3];
    vec3_sub(v, b0, a0);
    float length = vec3_length(d);
    if (length == 0.0f)
        return 0.0f;
    return fabsf(vec3_dot(v, d)) / length;
}

int line_plane_intersection(float out[3], const float p[3], const float d[3], const float q[3], const float n[3])
{
    float dn = vec3_dot(d, n);
    if (dn == 0.0f) {
        out[0] = p[0];
        out[1] = p[1];
        out[2] = p[2];
        return 0;
    }
    float v[3];
    vec3_sub(v, q, p);
    float t = vec3_dot(v, n) / dn;
    out[0] = p[0] + d[0] * t;
    out[1] = p[1] + d[1] * t;
    out[2] = p[2] + d[2] * t;
    return 1;
}

static float sphere_from_offset(float out_point[3], float out_normal[3], const float c[3], float radius,
                                const float q[3])
{
    float length = vec3_length(q);
    if (length > 0.0f)
        vec3_scale(out_normal, q, 1.0f / length);
    else {
        out_normal[0] = 0.0f;
        out_normal[1] = 1.0f;
        out_normal[2] = 0.0f;
    }
    out_point[0] = c[0] - radius * out_normal[0];
    out_point[1] = c[1] - radius * out_normal[1];
    out_point[2] = c[2] - radius * out_normal[2];
    return radius - length;
}

float sphere_triangle_depth(float out_point[3], float out_normal[3], const float c[3], float radius,
                            const float tri[3][3])
{
    float n[3];
    face_normal_of(n, tri);
    if (outside_some_edge(tri, n, c)) {
        // The first edge whose nearest-point parameter is in range, not the nearest edge.
        for (int j = 0; j < 3; j++) {
            float e[3], w[3];
            edge_vector(e, tri, j);
            vec3_sub(w, c, tri[j]);
            float ee = vec3_dot(e, e);
            if (ee <= 0.0f)
                continue;
            float t = vec3_dot(w, e) / ee;
            if (t >= 0.0f && t <= 1.0f) {
                float q[3] = {w[0] - t * e[0], w[1] - t * e[1], w[2] - t * e[2]};
                return sphere_from_offset(out_point, out_normal, c, radius, q);
            }
        }
        int best = 0;
        float best_d2 = 0.0f;
        for (int k = 0; k < 3; k++) {
            float q[3];
            vec3_sub(q, c, tri[k]);
            float d2 = vec3_dot(q, q);
            if (k == 0 || d2 < best_d2) {
                best = k;
                best_d2 = d2;
            }
        }
        float q[3];
        vec3_sub(q, c, tri[best]);
        return sphere_from_offset(out_point, out_normal, c, radius, q);
    }
    float length = vec3_length(n);
    if (length == 0.0f)
        return 0.0f;  // a degenerate triangle has no face to press into
    float unit[3];
    vec3_scale(unit, n, 1.0f / length);
    float w[3];
    vec3_sub(w, c, tri[0]);
    float s = radius - vec3_dot(unit, w);
    if (s > 2.0f * radius && outside_some_edge_from_above(tri, c))
        return 0.0f;
    out_normal[0] = unit[0];
    out_normal[1] = unit[1];
    out_normal[2] = unit[2];
    out_point[0] = c[0] - radius * unit[0];
    out_point[1] = c[1] - radius * unit[1];
    out_point[2] = c[2] - radius * unit[2];
    return s;
}

// The quartic whose roots are the stationary points of the distance between the edge
// line Ti + t.Ei and the circle.
struct edge_quartic {
    double c4, c3, c2, c1, c0;
};

static double quartic_value(const edge_quartic *q, double t)
{
    return (((q->c4 * t + q->c3) * t + q->c2) * t + q->c1) * t + q->c0;
}

static double quartic_slope(const edge_quartic *q, double t)
{
    return ((4.0 * q->c4 * t + 3.0 * q->c3) * t + 2.0 * q->c2) * t + q->c1;
}

static double newton_search(const edge_quartic *q, double t)
{
    const double flat = 1.0 / 1073741824.0;  // 2^-30
    double f = quartic_value(q, t);
    for (int accepted = 0; accepted < 4; accepted++) {
        double g = quartic_slope(q, t);
        if (fabs(g) < flat)
            break;
        double next = t - f / g;
        double f_next = quartic_value(q, next);
        if (!(fabs(f_next) <= fabs(f)))
            break;
        t = next;
        f = f_next;
    }
    return t;
}

static float point_to_circle(const float c[3], const float axle[3], float radius, const float p[3], float k[3])
{
    rim_point_nearest(k, c, axle, radius, p);
    float d[3];
    vec3_sub(d, p, k);
    return vec3_length(d);
}

// The reach tests. A point farther than r + margin from the wheel plane, or than
// R + r + margin from the centre, is farther than r from every point of the rim's disc
// (the edge search measures edges to the circle, vertices to the disc).
struct wheel_reach {
    float unit_axle[3];
    float slab;         // r + margin
    float outer;        // R + r + margin
    float inner;        // R - r - margin, when positive: inside it an edge misses the circle
};

static int wheel_reach_make(wheel_reach *reach, const float c[3], const float axle[3], float R, float r)
{
    float aa = vec3_dot(axle, axle);
    if (!(aa > 0.0f) || !isfinite(aa) || !(R >= 0.0f) || !(r >= 0.0f))
        return 0;
    vec3_scale(reach->unit_axle, axle, 1.0f / sqrtf(aa));
    float margin = 1.0e-3f * (R + r) + 4.0e-6f * (fabsf(c[0]) + fabsf(c[1]) + fabsf(c[2]) + R + r);
    reach->slab = r + margin;
    reach->outer = R + r + margin;
    reach->inner = R - r - margin;
    return isfinite(margin);
}

// Height of p over the wheel plane through c.
static float plane_offset(const wheel_reach *reach, const float c[3], const float p[3])
{
    float d[3];
    vec3_sub(d, p, c);
    return vec3_dot(d, reach->unit_axle);
}

// Written so that a NaN anywhere never skips anything.
static int beyond_slab(const wheel_reach *reach, const float *offsets, int count)
{
    int above = 1, below = 1;
    for (int k = 0; k < count; k++) {
        above = above && offsets[k] > reach->slab;
        below = below && offsets[k] < -reach->slab;
    }
    return above || below;
}

static int edge_out_of_reach(const wheel_reach *reach, const float c[3], const float a[3], const float b[3])
{
    float offsets[2] = {plane_offset(reach, c, a), plane_offset(reach, c, b)};
    if (beyond_slab(reach, offsets, 2))
        return 1;
    float e[3], w[3], wb[3];
    vec3_sub(e, b, a);
    vec3_sub(w, c, a);
    vec3_sub(wb, c, b);
    if (reach->inner > 0.0f) {
        float inner2 = reach->inner * reach->inner;
        if (vec3_dot(w, w) < inner2 && vec3_dot(wb, wb) < inner2)
            return 1;
    }
    float ee = vec3_dot(e, e);
    float t = ee > 0.0f ? vec3_dot(w, e) / ee : 0.0f;
    t = t > 1.0f ? 1.0f : (t > 0.0f ? t : 0.0f);
    float q[3] = {w[0] - t * e[0], w[1] - t * e[1], w[2] - t * e[2]};
    return vec3_dot(q, q) > reach->outer * reach->outer;
}

// 1 when no point of the triangle comes within r of the rim's disc.
static int triangle_out_of_reach(const wheel_reach *reach, const float c[3], const float tri[3][3])
{
    float offsets[3];
    for (int k = 0; k < 3; k++)
        offsets[k] = plane_offset(reach, c, tri[k]);
    if (beyond_slab(reach, offsets, 3))
        return 1;
    float gap2 = 0.0f;
    for (int axis = 0; axis < 3; axis++) {
        float low = tri[0][axis], high = tri[0][axis];
        for (int k = 1; k < 3; k++) {
            low = tri[k][axis] < low ? tri[k][axis] : low;
            high = tri[k][axis] > high ? tri[k][axis] : high;
        }
        float gap = c[axis] < low ? low - c[axis] : (c[axis] > high ? c[axis] - high : 0.0f);
        gap2 += gap * gap;
    }
    return gap2 > reach->outer * reach->outer;
}

// The edge distance; with a reach, edges out of it are not searched and stand at
// FLT_MAX, which changes the result only where it exceeds r.
static float edge_distance(float out_point[3], float out_normal[3], const float c[3], const float axle[3],
                           float wheel_radius, float tyre_radius, const float tri[3][3], const float face_normal[3],
                           const wheel_reach *reach)
{
    float candidate_point[3][3];
    float candidate[6];
    const double R2 = (double)wheel_radius * wheel_radius;
    const double sigma = 1.0 / (double)vec3_dot(axle, axle);
    for (int i = 0; i < 3; i++) {
        if (reach && edge_out_of_reach(reach, c, tri[i], tri[(i + 1) % 3])) {
            candidate[i] = FLT_MAX;
            copy_point(candidate_point[i], tri[i]);
            continue;
        }
        float e[3], wf[3];
        edge_vector(e, tri, i);
        vec3_sub(wf, c, tri[i]);
        double Ln = vec3_dot(e, e), b = vec3_dot(e, wf), k = vec3_dot(e, axle);
        double W = vec3_dot(wf, wf), m = vec3_dot(wf, axle);
        edge_quartic q;
        q.c4 = Ln * Ln * k * k * sigma - Ln * Ln * Ln;
        q.c3 = 4 * b * Ln * Ln - 2 * m * Ln * Ln * k * sigma - 2 * Ln * b * k * k * sigma;
        q.c2 = Ln * Ln * m * m * sigma + R2 * Ln * Ln - W * Ln * Ln - 5 * Ln * b * b + 4 * Ln * b * k * m * sigma +
               b * b * k * k * sigma - 2 * Ln * k * k * sigma * R2 + k * k * k * k * sigma * sigma * R2;
        q.c1 = 2 * Ln * k * m * sigma * R2 + 2 * b * b * b - 2 * Ln * b * R2 + 2 * Ln * b * W +
               2 * b * k * k * sigma * R2 - 2 * Ln * b * m * m * sigma - 2 * b * b * k * m * sigma -
               2 * k * k * k * m * sigma * sigma * R2;
        q.c0 = k * k * m * m * sigma * sigma * R2 + b * b * m * m * sigma + b * b * R2 - b * b * W -
               2 * b * k * m * sigma * R2;
        double t_star = Ln > 0.0 ? b / Ln : 0.0;
        float u[3];
        vec3_cross(u, e, axle);
        vec3_cross(u, u, axle);
        double delta;
        if (vec3_dot(u, u) >= wheel_radius * tiny_fraction && Ln > 0.0) {
            vec3_scale(u, u, wheel_radius / vec3_length(u));
            delta = fabs((double)vec3_dot(u, e)) / Ln;
        } else
            delta = wheel_radius * 0.001;
        float best_distance = 0.0f;
        for (int start = 0; start < 2; start++) {
            double t = newton_search(&q, start == 0 ? t_star - delta : t_star + delta);
            if (!(t >= 0.0))
                t = 0.0;  // also a NaN start from a degenerate edge
            if (t > 1.0)
                t = 1.0;
            float tf = (float)t;
            float p[3] = {tri[i][0] + tf * e[0], tri[i][1] + tf * e[1], tri[i][2] + tf * e[2]};
            float k_point[3];
            float distance = point_to_circle(c, axle, wheel_radius, p, k_point);
            if (start == 0 || distance < best_distance) {
                best_distance = distance;
                candidate_point[i][0] = p[0];
                candidate_point[i][1] = p[1];
                candidate_point[i][2] = p[2];
            }
        }
        candidate[i] = best_distance;
    }
    for (int k = 0; k < 3; k++) {
        float p[3];
        vec3_sub(p, tri[k], c);
        remove_axial(p, p, axle);
        float pp = vec3_dot(p, p);
        if (pp > wheel_radius * wheel_radius)
            vec3_scale(p, p, wheel_radius / sqrtf(pp));
        float d[3] = {c[0] + p[0] - tri[k][0], c[1] + p[1] - tri[k][1], c[2] + p[2] - tri[k][2]};
        candidate[3 + k] = vec3_length(d);
    }
    int winner = 0;
    for (int i = 1; i < 6; i++)
        if (candidate[i] < candidate[winner])
            winner = i;

    if (winner < 3) {
        const float *q = candidate_point[winner];
        float k_point[3];
        rim_point_nearest(k_point, c, axle, wheel_radius, q);
        if (candidate[winner] > rim_touch) {
            out_point[0] = q[0];
            out_point[1] = q[1];
            out_point[2] = q[2];
            vec3_sub(out_normal, k_point, q);
        } else {
            // The edge touches the circle: the normal is across the edge and the rim's tangent.
            float e[3], rel[3], tau[3], n[3];
            edge_vector(e, tri, winner);
            vec3_sub(rel, k_point, c);
            vec3_cross(tau, rel, axle);
            if (vec3_dot(tau, face_normal) < 0.0f)
                vec3_scale(tau, tau, -1.0f);
            vec3_cross(n, e, tau);
            if (vec3_dot(n, n) < rim_touch) {
                n[0] = face_normal[0];
                n[1] = face_normal[1];
                n[2] = face_normal[2];
            }
            vec3_scale(out_normal, n, 1.0f / vec3_length(n));
            out_point[0] = k_point[0] - tyre_radius * out_normal[0];
            out_point[1] = k_point[1] - tyre_radius * out_normal[1];
            out_point[2] = k_point[2] - tyre_radius * out_normal[2];
        }
    } else {
        const float *v = tri[winner - 3];
        float d[3];
        vec3_sub(d, v, c);
        float sign = vec3_dot(d, axle) > 0.0f ? -1.0f : 1.0f;
        out_point[0] = v[0];
        out_point[1] = v[1];
        out_point[2] = v[2];
        vec3_scale(out_normal, axle, sign);
    }
    return candidate[winner];
}

float rim_edge_distance(float out_point[3], float out_normal[3], const float c[3], const float axle[3],
                        float wheel_radius, float tyre_radius, const float tri[3][3], const float face_normal[3])
{
    return edge_distance(out_point, out_normal, c, axle, wheel_radius, tyre_radius, tri, face_normal, NULL);
}

// The direction in the wheel plane pointing away from the face normal. A wheel lying
// flat on the face has no such direction; any direction in its plane serves, since
// every rim point is then equally low.
static void rim_low_direction(float out[3], const float n[3], const float axle[3], float radius)
{
    float w[3];
    vec3_cross(w, n, axle);
    vec3_cross(w, w, axle);
    if (vec3_dot(w, n) > 0.0f)
        vec3_scale(w, w, -1.0f);
    float length = vec3_length(w);
    if (!(length > 0.0f)) {
        float zero[3] = {0.0f, 0.0f, 0.0f};
        rim_point_nearest(w, zero, axle, 1.0f, zero);
        length = vec3_length(w);
    }
    vec3_scale(out, w, 1.0f / length);
}

enum { depth_simple, depth_full, depth_contact };

// The depth the edges give: none for the simple test, and none for a contact test of a
// triangle out of reach (where r less the distance could not be positive).
static float edge_depth(float out_point[3], float out_normal[3], const float c[3], const float axle[3], float R,
                        float r, const float tri[3][3], const float n[3], int kind, const wheel_reach *reach)
{
    if (kind == depth_simple)
        return 0.0f;
    if (reach && triangle_out_of_reach(reach, c, tri))
        return 0.0f;
    return r - edge_distance(out_point, out_normal, c, axle, R, r, tri, n, reach);
}

static float torus_depth(float out_point[3], float out_normal[3], const float c[3], const float axle[3],
                         float R, float r, const float tri[3][3], int kind)
{
    wheel_reach reach_record;
    const wheel_reach *reach =
        kind == depth_contact && wheel_reach_make(&reach_record, c, axle, R, r) ? &reach_record : NULL;
    float n[3];
    face_normal_of(n, tri);
    float nn = vec3_dot(n, n);
    if (!(nn > 0.0f) || !(vec3_dot(axle, axle) > 0.0f))
        return 0.0f;
    float unit_n[3];
    vec3_scale(unit_n, n, 1.0f / sqrtf(nn));
    float w[3];
    rim_low_direction(w, n, axle, R);
    float low[3] = {c[0] + R * w[0], c[1] + R * w[1], c[2] + R * w[2]};
    float high[3] = {c[0] - R * w[0], c[1] - R * w[1], c[2] - R * w[2]};
    float rel[3];
    vec3_sub(rel, low, tri[0]);
    float low_height = vec3_dot(rel, n);
    if (low_height > 0.0f) {
        if (outside_some_edge(tri, n, low))
            return edge_depth(out_point, out_normal, c, axle, R, r, tri, n, kind, reach);
        float k = low_height / nn;
        float q[3] = {low[0] - n[0] * k, low[1] - n[1] * k, low[2] - n[2] * k};
        float rim[3];
        rim_point_nearest(rim, c, axle, R, q);
        out_normal[0] = unit_n[0];
        out_normal[1] = unit_n[1];
        out_normal[2] = unit_n[2];
        out_point[0] = rim[0] - r * unit_n[0];
        out_point[1] = rim[1] - r * unit_n[1];
        out_point[2] = rim[2] - r * unit_n[2];
        float d[3];
        vec3_sub(d, q, low);
        return r - vec3_length(d);
    }
    vec3_sub(rel, high, tri[0]);
    if (vec3_dot(rel, n) > 0.0f) {
        // The rim crosses the face plane.
        float x[3];
        line_plane_intersection(x, c, w, tri[0], n);
        if (!outside_some_edge(tri, n, x)) {
            out_normal[0] = unit_n[0];
            out_normal[1] = unit_n[1];
            out_normal[2] = unit_n[2];
            out_point[0] = low[0] - r * unit_n[0];
            out_point[1] = low[1] - r * unit_n[1];
            out_point[2] = low[2] - r * unit_n[2];
            return r + axial_distance(tri[0], n, low);
        }
        int side[3];
        for (int i = 0; i < 3; i++) {
            float d[3];
            vec3_sub(d, tri[i], c);
            side[i] = vec3_dot(d, axle) <= 0.0f;
        }
        for (int i = 0; i < 3; i++) {
            if (!outside_edge(tri, n, i, x) || side[i] == side[(i + 1) % 3])
                continue;
            float e[3], y[3];
            edge_vector(e, tri, i);
            line_plane_intersection(y, tri[i], e, c, axle);
            float yc[3];
            vec3_sub(yc, y, c);
            if (!(vec3_dot(yc, yc) < R * R))
                continue;
            float tau[3], across[3];
            vec3_cross(tau, yc, axle);
            if (vec3_dot(tau, n) < 0.0f)
                vec3_scale(tau, tau, -1.0f);
            vec3_cross(across, e, tau);
            float length = vec3_length(across);
            if (!(length > 0.0f))
                continue;
            vec3_scale(out_normal, across, 1.0f / length);
            float rim[3];
            rim_point_nearest(rim, c, axle, R, y);
            out_point[0] = rim[0] - r * out_normal[0];
            out_point[1] = rim[1] - r * out_normal[1];
            out_point[2] = rim[2] - r * out_normal[2];
            return r - rim_touch;
        }
        return edge_depth(out_point, out_normal, c, axle, R, r, tri, n, kind, reach);
    }
    // The whole rim lies under the face plane.
    if (!outside_some_edge_from_above(tri, c)) {
        out_point[0] = low[0];
        out_point[1] = low[1];
        out_point[2] = low[2];
        out_normal[0] = 0.0f;
        out_normal[1] = 1.0f;
        out_normal[2] = 0.0f;
        return 2.0f * R;
    }
    return edge_depth(out_point, out_normal, c, axle, R, r, tri, n, kind, reach);
}

float torus_triangle_depth(float out_point[3], float out_normal[3], const float c[3], const float axle[3],
                           float wheel_radius, float tyre_radius, const float tri[3][3])
{
    return torus_depth(out_point, out_normal, c, axle, wheel_radius, tyre_radius, tri, depth_full);
}

float torus_triangle_contact(float out_point[3], float out_normal[3], const float c[3], const float axle[3],
                             float wheel_radius, float tyre_radius, const float tri[3][3])
{
    return torus_depth(out_point, out_normal, c, axle, wheel_radius, tyre_radius, tri, depth_contact);
}

float torus_triangle_depth_simple(float out_point[3], float out_normal[3], const float c[3],
                                  const float axle[3], float wheel_radius, float tyre_radius,
                                  const float tri[3][3])
{
    return torus_depth(out_point, out_normal, c, axle, wheel_radius, tyre_radius, tri, depth_simple);
}
