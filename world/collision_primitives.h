// Geometric tests under the ground contacts: how deep a sphere or a wheel torus reaches
// into one ground triangle, with the contact point and normal that go with it.
#pragma once

#include <math.h>

// Small single-precision vector helpers shared by the contact modules.
static inline float vec3_dot(const float a[3], const float b[3])
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
static inline void vec3_sub(float out[3], const float a[3], const float b[3])
{
    out[0] = a[0] - b[0];
    out[1] = a[1] - b[1];
    out[2] = a[2] - b[2];
}
static inline void vec3_cross(float out[3], const float a[3], const float b[3])
{
    float x = a[1] * b[2] - a[2] * b[1];
    float y = a[2] * b[0] - a[0] * b[2];
    float z = a[0] * b[1] - a[1] * b[0];
    out[0] = x;
    out[1] = y;
    out[2] = z;
}
static inline void vec3_scale(float out[3], const float a[3], float s)
{
    out[0] = a[0] * s;
    out[1] = a[1] * s;
    out[2] = a[2] * s;
}
static inline float vec3_length(const float a[3])
{
    return sqrtf(vec3_dot(a, a));
}

// The point of the circle (centre c, plane perpendicular to axle, radius) nearest to p.
// A point on the axle line gets a fallback rim point, never a division by zero.
void rim_point_nearest(float out[3], const float c[3], const float axle[3], float radius, const float p[3]);
// |(b0 - a0) . d| / |d|
float axial_distance(const float a0[3], const float d[3], const float b0[3]);
// 1 and p + d*((q - p).n)/(d.n); 0 and p when d.n is 0.
int line_plane_intersection(float out[3], const float p[3], const float d[3], const float q[3], const float n[3]);

// Depths: positive is a penetration, 0 or less no contact. The triangle's vertices are
// ordered so that (T1 - T0) x (T2 - T0) points up. Point and normal are written with
// every positive depth.
float sphere_triangle_depth(float out_point[3], float out_normal[3], const float c[3], float radius,
                            const float tri[3][3]);
float torus_triangle_depth(float out_point[3], float out_normal[3], const float c[3], const float axle[3],
                           float wheel_radius, float tyre_radius, const float tri[3][3]);
// The same where that is positive, found faster: a triangle or an edge out of the tyre's
// reach is not measured, so a depth of 0 or less may differ. The ground contacts use it.
float torus_triangle_contact(float out_point[3], float out_normal[3], const float c[3], const float axle[3],
                             float wheel_radius, float tyre_radius, const float tri[3][3]);
// The same, but 0 wherever the full test would measure the wheel against the edges.
float torus_triangle_depth_simple(float out_point[3], float out_normal[3], const float c[3],
                                  const float axle[3], float wheel_radius, float tyre_radius,
                                  const float tri[3][3]);
// Distance between the wheel's centre circle and the triangle's boundary (edges and
// vertices); the edge normal it writes is not normalised.
float rim_edge_distance(float out_point[3], float out_normal[3], const float c[3], const float axle[3],
                        float wheel_radius, float tyre_radius, const float tri[3][3], const float face_normal[3]);
