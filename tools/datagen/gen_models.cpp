// The QB models of the default data: every bike part for each model stem of the bike
// catalogue, the wheels, the rider (nine bones, up to four weights a vertex), the
// rider's head and plate, the start gate and a few statues, each with coarser levels
// of detail "<stem>_lod<N>.qb" (used from 2^N ft on).
//
// Models are built from a few primitives (boxes, tubes between two points, tori) in the
// coordinates of the body they are drawn at: a bike part relative to its body's centre
// (x right, y up, forward toward -z, feet), the head relative to its pivot, the rider in
// the rest pose of its bones (arms out along x, legs down along -y). Reflective meshes
// (kind -1) come last in a file: the lit pass stops at the first one.
#include "tools/datagen/datagen.h"

#include <math.h>
#include <stdio.h>
#include <string.h>
#include <string>
#include <vector>

namespace {

const int bone_count = 9;

struct vec3 {
    double x, y, z;
};

vec3 operator+(vec3 a, vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
vec3 operator-(vec3 a, vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
vec3 operator*(vec3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
vec3 cross(vec3 a, vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double length(vec3 a) { return sqrt(a.x * a.x + a.y * a.y + a.z * a.z); }
vec3 unit(vec3 a)
{
    double l = length(a);
    return l > 0 ? a * (1.0 / l) : vec3{1, 0, 0};
}

struct vertex {
    vec3 position, normal;
    double u, v;
    double weights[bone_count];
};

// Bone weights of one vertex as at most four (bone, weight) pairs.
struct skin {
    int bones[4];
    double weights[4];
    int count;
};

skin rigid(int bone) { return {{bone}, {1.0}, 1}; }

struct mesh {
    double kind, strength, red, green, blue;
    std::vector<vertex> vertices;
    std::vector<int> triangles;
    skin weighting = rigid(0);

    int add(vec3 p, vec3 n, double u, double v, const skin &s)
    {
        vertex vx = {p, unit(n), u, v, {0}};
        for (int i = 0; i < s.count; i++)
            vx.weights[s.bones[i]] += s.weights[i];
        vertices.push_back(vx);
        return (int)vertices.size() - 1;
    }
    int add(vec3 p, vec3 n, double u, double v) { return add(p, n, u, v, weighting); }
    void triangle(int a, int b, int c)
    {
        triangles.push_back(a);
        triangles.push_back(b);
        triangles.push_back(c);
    }
    void quad(int a, int b, int c, int d)
    {
        triangle(a, b, c);
        triangle(a, c, d);
    }
};

mesh material(double kind, double strength, double r, double g, double b)
{
    mesh m;
    m.kind = kind;
    m.strength = strength;
    m.red = r;
    m.green = g;
    m.blue = b;
    return m;
}

// An axis-aligned box from its centre and half sizes, outward faces counter-clockwise.
void add_box(mesh *m, vec3 centre, vec3 half)
{
    static const int axes[6][3] = {{0, 1, 2}, {0, 1, 2}, {1, 2, 0}, {1, 2, 0}, {2, 0, 1}, {2, 0, 1}};
    for (int face = 0; face < 6; face++) {
        double sign = face % 2 ? -1.0 : 1.0;
        double c[3] = {0, 0, 0};
        int n = axes[face][2], a = axes[face][0], b = axes[face][1];
        double h[3] = {half.x, half.y, half.z};
        int corner[4];
        for (int k = 0; k < 4; k++) {
            double sa = (k == 1 || k == 2) ? 1 : -1, sb = k >= 2 ? 1 : -1;
            c[n] = sign * h[n];
            c[a] = sa * h[a] * sign;
            c[b] = sb * h[b];
            double nn[3] = {0, 0, 0};
            nn[n] = sign;
            corner[k] = m->add(centre + vec3{c[0], c[1], c[2]}, {nn[0], nn[1], nn[2]}, (sa + 1) / 2, (sb + 1) / 2);
        }
        // The winding follows the right-hand rule about the face normal.
        vec3 e1 = m->vertices[corner[1]].position - m->vertices[corner[0]].position;
        vec3 e2 = m->vertices[corner[2]].position - m->vertices[corner[0]].position;
        vec3 nrm = m->vertices[corner[0]].normal;
        vec3 x = cross(e1, e2);
        if (x.x * nrm.x + x.y * nrm.y + x.z * nrm.z >= 0)
            m->quad(corner[0], corner[1], corner[2], corner[3]);
        else
            m->quad(corner[0], corner[3], corner[2], corner[1]);
    }
}

// Two unit vectors perpendicular to an axis.
void frame_of(vec3 axis, vec3 *side, vec3 *up)
{
    vec3 helper = fabs(axis.y) < 0.9 ? vec3{0, 1, 0} : vec3{1, 0, 0};
    *side = unit(cross(axis, helper));
    *up = cross(*side, axis);
}

// A tube from a to b with open ends, its faces counter-clockwise seen from outside; the
// skin of each ring comes from ring_skin(t).
template <typename skin_of>
void add_tube(mesh *m, vec3 a, vec3 b, double radius, int sides, int rings, skin_of ring_skin)
{
    vec3 axis = unit(b - a), side, up;
    frame_of(axis, &side, &up);
    int first = (int)m->vertices.size();
    for (int r = 0; r <= rings; r++) {
        double t = (double)r / rings;
        skin s = ring_skin(t);
        for (int k = 0; k <= sides; k++) {
            double angle = 2 * M_PI * k / sides;
            vec3 n = side * cos(angle) + up * sin(angle);
            m->add(a + (b - a) * t + n * radius, n, (double)k / sides, t, s);
        }
    }
    for (int r = 0; r < rings; r++)
        for (int k = 0; k < sides; k++) {
            int p = first + r * (sides + 1) + k, q = p + sides + 1;
            m->quad(p, q, q + 1, p + 1);
        }
}

void add_tube(mesh *m, vec3 a, vec3 b, double radius, int sides)
{
    skin s = m->weighting;
    add_tube(m, a, b, radius, sides, 1, [s](double) { return s; });
}

// A torus about the x axis (a tyre or a rim).
void add_torus(mesh *m, double ring_radius, double tube_radius, int segments, int sides)
{
    int first = (int)m->vertices.size();
    for (int i = 0; i <= segments; i++) {
        double a = 2 * M_PI * i / segments;
        vec3 centre = {0, cos(a) * ring_radius, sin(a) * ring_radius};
        vec3 out = {0, cos(a), sin(a)};
        for (int k = 0; k <= sides; k++) {
            double b = 2 * M_PI * k / sides;
            vec3 n = out * cos(b) + vec3{1, 0, 0} * sin(b);
            m->add(centre + n * tube_radius, n, (double)i / segments, (double)k / sides);
        }
    }
    for (int i = 0; i < segments; i++)
        for (int k = 0; k < sides; k++) {
            int p = first + i * (sides + 1) + k, q = p + sides + 1;
            m->quad(p, q, q + 1, p + 1);
        }
}

// A sphere (the helmet).
void add_sphere(mesh *m, vec3 centre, double radius, int slices, int stacks)
{
    int first = (int)m->vertices.size();
    for (int i = 0; i <= stacks; i++) {
        double phi = M_PI * i / stacks;
        for (int k = 0; k <= slices; k++) {
            double theta = 2 * M_PI * k / slices;
            vec3 n = {sin(phi) * cos(theta), cos(phi), sin(phi) * sin(theta)};
            m->add(centre + n * radius, n, (double)k / slices, (double)i / stacks);
        }
    }
    for (int i = 0; i < stacks; i++)
        for (int k = 0; k < slices; k++) {
            int p = first + i * (slices + 1) + k, q = p + slices + 1;
            if (i > 0)
                m->triangle(p, p + 1, q);
            if (i < stacks - 1)
                m->triangle(p + 1, q + 1, q);
        }
}

// A flat two-sided panel for number plates, its texture filling it.
void add_plate(mesh *m, vec3 centre, vec3 right, vec3 up)
{
    vec3 n = unit(cross(right, up));
    for (int face = 0; face < 2; face++) {
        vec3 fn = face ? n * -1.0 : n;
        vec3 r = face ? right * -1.0 : right;
        int a = m->add(centre - r - up, fn, 0, 0), b = m->add(centre + r - up, fn, 1, 0);
        int c = m->add(centre + r + up, fn, 1, 1), d = m->add(centre - r + up, fn, 0, 1);
        m->quad(a, b, c, d);
    }
}

std::string number(double value)
{
    char text[32];
    snprintf(text, sizeof text, "%.4f", value);
    std::string s = text;
    while (s.size() > 1 && s.back() == '0')
        s.pop_back();
    if (s.back() == '.')
        s.pop_back();
    if (s == "-0")
        s = "0";
    return s;
}

std::string qb_text(const std::vector<mesh> &meshes, bool skinned)
{
    std::string text = skinned ? "QB2\n9 rider\n" : "QB1\n";
    for (const mesh &m : meshes) {
        text += number(m.kind) + " " + number(m.strength) + " " + number(m.red) + " " + number(m.green) + " " +
                number(m.blue) + " " + std::to_string(m.vertices.size()) + " " +
                std::to_string(m.triangles.size() / 3) + "\n";
        for (const vertex &v : m.vertices) {
            text += number(v.position.x) + " " + number(v.position.y) + " " + number(v.position.z) + " " +
                    number(v.normal.x) + " " + number(v.normal.y) + " " + number(v.normal.z) + " " + number(v.u) +
                    " " + number(v.v);
            if (skinned)
                for (int b = 0; b < bone_count; b++)
                    text += " " + number(v.weights[b]);
            text += "\n";
        }
        for (size_t t = 0; t < m.triangles.size(); t += 3)
            text += std::to_string(m.triangles[t]) + " " + std::to_string(m.triangles[t + 1]) + " " +
                    std::to_string(m.triangles[t + 2]) + "\n";
    }
    return text;
}

// A model and its coarser levels: build(detail) gives the meshes at a detail from 0
// (finest) up; lod_powers lists N for each coarser level.
template <typename builder>
void write_model(datagen_output *out, const std::string &stem, bool skinned, const std::vector<int> &lod_powers,
                 builder build)
{
    datagen_write_text(out, stem + ".qb", qb_text(build(0), skinned));
    for (size_t level = 0; level < lod_powers.size(); level++)
        datagen_write_text(out, stem + "_lod" + std::to_string(lod_powers[level]) + ".qb",
                           qb_text(build((int)level + 1), skinned));
}

int sides_at(int detail) { return detail == 0 ? 10 : detail == 1 ? 6 : 4; }

// --- bike parts, relative to their bodies (catalogue positions of the default bike) ---

const vec3 frame_centre = {0, 1.98, 3.6}, steering_centre = {0, 2.9, 2.16}, lower_fork_centre = {0, 1.77, 1.59},
           swingarm_centre = {0, 1.34, 4.99}, swingarm_pivot = {0, 1.6, 4.08}, front_axle = {0, 1.09, 1.11},
           rear_axle = {0, 1.04, 6.0};

std::vector<mesh> frame_part(int detail, const double colour[3])
{
    int sides = sides_at(detail);
    vec3 o = frame_centre;
    mesh body = material(24, 1, colour[0], colour[1], colour[2]);
    add_box(&body, vec3{0, 3.25, 3.2} - o, {0.42, 0.3, 0.65});   // tank
    add_box(&body, vec3{0, 3.0, 4.7} - o, {0.3, 0.1, 1.05});     // seat
    add_box(&body, vec3{0, 2.85, 5.9} - o, {0.32, 0.06, 0.5});   // rear fender
    add_box(&body, vec3{0.45, 2.85, 2.9} - o, {0.04, 0.35, 0.4});  // shrouds
    add_box(&body, vec3{-0.45, 2.85, 2.9} - o, {0.04, 0.35, 0.4});
    mesh metal = material(48, 1, 0.6, 0.6, 0.6);
    add_box(&metal, vec3{0, 1.75, 3.7} - o, {0.32, 0.5, 0.55});  // engine
    for (double x : {-0.22, 0.22}) {
        add_tube(&metal, vec3{0, 3.3, 2.35} - o, vec3{x, 2.0, 3.0} - o, 0.07, sides);
        add_tube(&metal, vec3{x, 2.0, 3.0} - o, vec3{x, 1.3, 3.6} - o, 0.07, sides);
        add_tube(&metal, vec3{0, 3.3, 2.35} - o, vec3{x, 2.95, 4.0} - o, 0.07, sides);
        add_tube(&metal, vec3{x, 2.95, 4.0} - o, vec3{x, 2.8, 6.0} - o, 0.05, sides);
    }
    mesh chrome = material(-1, 0.5, 0.8, 0.8, 0.85);
    add_tube(&chrome, vec3{0.3, 2.0, 3.2} - o, vec3{0.38, 2.7, 5.6} - o, 0.12, sides);
    return {body, metal, chrome};
}

std::vector<mesh> fork_upper_part(int detail)
{
    int sides = sides_at(detail);
    vec3 o = steering_centre;
    mesh metal = material(48, 1, 0.7, 0.7, 0.7);
    add_tube(&metal, vec3{-1.2, 4.045, 2.913} - o, vec3{1.2, 4.045, 2.913} - o, 0.06, sides);  // bars
    add_box(&metal, vec3{0, 3.45, 2.45} - o, {0.55, 0.06, 0.18});                                // clamp
    mesh tubes = material(-1, 0.6, 0.9, 0.8, 0.4);
    for (double x : {-0.4167, 0.4167})
        add_tube(&tubes, vec3{x, 3.5, 2.47} - o, vec3{x, 2.0, 1.71} - o, 0.09, sides);
    return {metal, tubes};
}

std::vector<mesh> fork_lower_part(int detail, const double colour[3])
{
    int sides = sides_at(detail);
    vec3 o = lower_fork_centre;
    mesh legs = material(32, 1, 0.2, 0.2, 0.2);
    for (double x : {-0.4167, 0.4167})
        add_tube(&legs, vec3{x, 2.3, 1.86} - o, vec3{x, 1.09, 1.11} - o, 0.11, sides);
    mesh fender = material(16, 1, colour[0], colour[1], colour[2]);
    add_box(&fender, vec3{0, 2.45, 1.0} - o, {0.3, 0.05, 0.7});
    return {legs, fender};
}

std::vector<mesh> swingarm_part(int detail)
{
    int sides = sides_at(detail);
    vec3 o = swingarm_centre;
    mesh metal = material(40, 1, 0.65, 0.65, 0.7);
    for (double x : {-0.35, 0.35})
        add_tube(&metal, vec3{x * 0.8, 0, 0} + swingarm_pivot - o, vec3{x, 0, 0} + rear_axle - o, 0.1, sides);
    add_box(&metal, vec3{0, 1.5, 4.4} - o, {0.35, 0.08, 0.12});
    return {metal};
}

std::vector<mesh> plates_part(bool front)
{
    mesh plate = material(8, 1, 0.3, 0.3, 0.3);
    if (front) {
        add_plate(&plate, vec3{0, 3.45, 1.75} - steering_centre, {0.45, 0, 0}, {0, 0.4, -0.1});
    } else {
        for (double x : {-0.46, 0.46})
            add_plate(&plate, vec3{x, 2.75, 5.1} - frame_centre, {0, 0, 0.45}, {0, 0.35, 0});
    }
    return {plate};
}

std::vector<mesh> wheel_part(int detail, double rim_radius)
{
    int segments = detail == 0 ? 24 : detail == 1 ? 14 : 8;
    int sides = detail == 0 ? 8 : detail == 1 ? 6 : 4;
    mesh tyre = material(4, 1, 0.15, 0.15, 0.15);
    add_torus(&tyre, rim_radius, 0.3333333, segments, sides);
    mesh rim = material(32, 1, 0.7, 0.7, 0.7);
    add_torus(&rim, rim_radius - 0.3, 0.05, segments, 4);
    int spokes = detail == 0 ? 12 : 6;
    for (int i = 0; i < spokes; i++) {
        double a = 2 * M_PI * i / spokes;
        double x = i % 2 ? 0.12 : -0.12;
        add_tube(&rim, {x, 0, 0}, {0, cos(a) * (rim_radius - 0.3), sin(a) * (rim_radius - 0.3)}, 0.015, 3);
    }
    mesh hub = material(-1, 0.5, 0.9, 0.9, 0.9);
    add_tube(&hub, {-0.25, 0, 0}, {0.25, 0, 0}, 0.15, sides);
    return {tyre, rim, hub};
}

// --- the rider: rest pose of the nine bones ---

enum { left_forearm, right_forearm, left_upper_arm, right_upper_arm, left_shin, right_shin, left_thigh, right_thigh,
       torso };

const vec3 left_elbow = {-1.456, 0.875, 0.01}, right_elbow = {1.456, 0.875, 0.01},
           left_shoulder = {-0.556, 0.875, 0.01}, right_shoulder = {0.556, 0.875, 0.01},
           left_knee = {-0.269, -2.208, 0.01}, right_knee = {0.269, -2.208, 0.01}, left_hip = {-0.269, -0.88, 0.01},
           right_hip = {0.269, -0.88, 0.01};

// Near a joint a ring of vertices leans on the bone above it; at the shoulders and hips
// it also takes a little from the other side, so those rings carry four weights.
skin joint_blend(int own, int parent, int other, int child, double t)
{
    if (t >= 0.3)
        return rigid(own);
    double k = t / 0.3;
    double w_own = 0.5 + 0.5 * k;
    if (other < 0)
        return {{own, parent}, {w_own, 1 - w_own}, 2};
    double rest = 1 - w_own;
    return {{own, parent, other, child}, {w_own, rest * 0.7, rest * 0.2, rest * 0.1}, 4};
}

void add_limb(mesh *m, vec3 a, vec3 b, double radius, int sides, int rings, int own, int parent, int other, int child)
{
    add_tube(m, a, b, radius, sides, rings,
             [=](double t) { return joint_blend(own, parent, other, child, t); });
}

std::vector<mesh> rider_part(int detail, bool first_person)
{
    int sides = sides_at(detail) + 2, rings = detail == 0 ? 6 : 3;
    mesh gear = material(6, 1, 0.3, 0.3, 0.3);
    if (!first_person) {
        // Torso: the pelvis ring shares its weight with both thighs.
        add_tube(&gear, {0, -1.05, 0.01}, {0, 1.05, 0.01}, 0.45, sides, rings, [](double t) {
            if (t > 0.15)
                return rigid(torso);
            double k = t / 0.15;
            return skin{{torso, left_thigh, right_thigh}, {0.5 + 0.5 * k, 0.25 * (1 - k), 0.25 * (1 - k)}, 3};
        });
    }
    const double hand = 1.15;
    add_limb(&gear, left_shoulder, left_elbow, 0.17, sides, rings, left_upper_arm, torso, right_upper_arm,
             left_forearm);
    add_limb(&gear, right_shoulder, right_elbow, 0.17, sides, rings, right_upper_arm, torso, left_upper_arm,
             right_forearm);
    add_limb(&gear, left_elbow, left_elbow - vec3{hand, 0, 0}, 0.14, sides, rings, left_forearm, left_upper_arm, -1, -1);
    add_limb(&gear, right_elbow, right_elbow + vec3{hand, 0, 0}, 0.14, sides, rings, right_forearm, right_upper_arm, -1,
             -1);
    add_limb(&gear, left_hip, left_knee, 0.22, sides, rings, left_thigh, torso, right_thigh, left_shin);
    add_limb(&gear, right_hip, right_knee, 0.22, sides, rings, right_thigh, torso, left_thigh, right_shin);
    add_limb(&gear, left_knee, left_knee - vec3{0, 1.701, 0}, 0.17, sides, rings, left_shin, left_thigh, -1, -1);
    add_limb(&gear, right_knee, right_knee - vec3{0, 1.701, 0}, 0.17, sides, rings, right_shin, right_thigh, -1, -1);
    mesh boots = material(20, 1, 0.4, 0.4, 0.4);
    boots.weighting = rigid(left_shin);
    add_box(&boots, left_knee - vec3{0, 1.62, 0.15}, {0.15, 0.12, 0.32});
    boots.weighting = rigid(right_shin);
    add_box(&boots, right_knee - vec3{0, 1.62, 0.15}, {0.15, 0.12, 0.32});
    boots.weighting = rigid(left_forearm);
    add_box(&boots, left_elbow - vec3{hand, 0, 0}, {0.1, 0.12, 0.1});
    boots.weighting = rigid(right_forearm);
    add_box(&boots, right_elbow + vec3{hand, 0, 0}, {0.1, 0.12, 0.1});
    return {gear, boots};
}

std::vector<mesh> rider_plate_part()
{
    mesh plate = material(8, 1, 0.3, 0.3, 0.3);
    plate.weighting = rigid(torso);
    add_plate(&plate, {0, 0.3, 0.47}, {0.35, 0, 0}, {0, 0.35, 0});
    return {plate};
}

std::vector<mesh> head_part(int detail)
{
    mesh shell = material(40, 1, 0.5, 0.5, 0.5);
    add_sphere(&shell, {0, 0.3, 0}, 0.45, detail == 0 ? 16 : 8, detail == 0 ? 10 : 5);
    add_box(&shell, {0, 0.55, -0.5}, {0.2, 0.03, 0.15});  // peak
    mesh visor = material(-1, 0.7, 0.6, 0.6, 0.7);
    add_box(&visor, {0, 0.25, -0.4}, {0.28, 0.1, 0.06});
    return {shell, visor};
}

// --- track furniture ---

// One rider's gate as it lies once dropped: a plate flat on the ground, hinged along
// the statue's x axis and reaching 3.2 ft toward the riders (+z). The statue stands 3 ft
// before the start position, so the raise before the drop tilts the plate up by
// 3 pi / 16 into an edge 1.8 ft high about a foot in front of row 0's front tyre.
std::vector<mesh> start_gate_part(int detail)
{
    mesh frame = material(16, 1, 0.5, 0.5, 0.5);
    for (double x : {-1.45, 1.45})
        add_box(&frame, {x, 0.1, 0.1}, {0.1, 0.1, 0.1});  // hinge blocks
    mesh gate = material(8, 1, 0.9, 0.9, 0.9);
    add_box(&gate, {0, 0.2, 1.6}, {1.4, 0.2, 1.6});
    return {frame, gate};
}

std::vector<mesh> fence_part(int detail)
{
    // 10 ft long and 3 ft high, as its collision shape.
    mesh wood = material(4, 1, 0.2, 0.2, 0.2);
    for (double x = -5; x <= 5; x += detail == 0 ? 2.5 : 5)
        add_box(&wood, {x, 1.5, 0}, {0.12, 1.5, 0.12});
    for (double y : {0.8, 2.2})
        add_box(&wood, {0, y, 0.15}, {5.1, 0.2, 0.04});
    return {wood};
}

std::vector<mesh> ramp_part(int detail)
{
    mesh ramp = material(4, 1, 0.2, 0.2, 0.2);
    // A wedge 8 ft long and 4 ft wide rising from 0 at +z to 3 ft at -z, as its shape.
    vec3 p[6] = {{-2, 0, 4}, {2, 0, 4}, {2, 0, -4}, {-2, 0, -4}, {2, 3, -4}, {-2, 3, -4}};
    vec3 slope = unit(cross(p[1] - p[0], p[4] - p[0]));
    int a = ramp.add(p[0], slope, 0, 0), b = ramp.add(p[1], slope, 1, 0);
    int c = ramp.add(p[4], slope, 1, 1), d = ramp.add(p[5], slope, 0, 1);
    ramp.quad(a, b, c, d);
    vec3 back = {0, 0, -1};
    a = ramp.add(p[3], back, 0, 0), b = ramp.add(p[5], back, 0, 1);
    c = ramp.add(p[4], back, 1, 1), d = ramp.add(p[2], back, 1, 0);
    ramp.quad(a, b, c, d);
    for (double sx : {-1.0, 1.0}) {
        vec3 n = {sx, 0, 0};
        int i0 = ramp.add(sx < 0 ? p[0] : p[1], n, 0, 0), i1 = ramp.add(sx < 0 ? p[3] : p[2], n, 1, 0);
        int i2 = ramp.add(sx < 0 ? p[5] : p[4], n, 1, 1);
        if (sx < 0)
            ramp.triangle(i0, i2, i1);
        else
            ramp.triangle(i0, i1, i2);
    }
    return {ramp};
}

std::vector<mesh> haybale_part(int)
{
    mesh straw = material(2, 1, 0.1, 0.1, 0.05);
    add_box(&straw, {0, 1, 0}, {2, 1, 1});
    return {straw};
}

}  // namespace

// The model stems of the bike catalogue: every part name is "<stem>_<part>.qb".
const char *const bike_stems[bike_stem_count] = {
    "450nxfv2016", "trf450v2017", "hc450v2016", "gx450fv2016", "sqz450", "vz450fv2014", "350nxfv2016",
    "trf450v2013", "gx450f", "vz450f", "450nxfv2013", "350nxfv2013", "trf450", "450nxf", "350nxf", "250nx",
    "tr250", "gx250", "sq250", "vz250", "trf250v2018", "hc250v2016", "gx250fv2017", "sqz250v2010", "vz250fv2014",
    "250nxfv2016", "trf250v2014", "gx250fv2013", "vz250fv2010", "250nxfv2013", "trf250v2010", "trf250", "gx250f",
    "sqz250", "vz250f", "250nxf", "tr125", "gx125", "sq125", "vz125", "125nx",
};

// A stem's plastics colour: one hue per maker prefix, so related models look related.
void stem_colour(const std::string &stem, double colour[3])
{
    static const struct {
        const char *prefix;
        double rgb[3];
    } makers[] = {{"trf", {0.85, 0.1, 0.1}}, {"tr", {0.85, 0.1, 0.1}}, {"gx", {0.1, 0.2, 0.85}},
                  {"sq", {0.95, 0.85, 0.1}}, {"vz", {0.15, 0.7, 0.2}},  {"hc", {0.95, 0.95, 0.95}}};
    colour[0] = 1.0, colour[1] = 0.45, colour[2] = 0.05;  // the "nx" models
    for (const auto &maker : makers)
        if (stem.compare(0, strlen(maker.prefix), maker.prefix) == 0) {
            colour[0] = maker.rgb[0], colour[1] = maker.rgb[1], colour[2] = maker.rgb[2];
            break;
        }
}


void generate_models(datagen_output *out)
{
    const std::vector<int> bike_lods = {4, 6};
    for (const char *stem_text : bike_stems) {
        std::string stem = stem_text;
        double colour[3];
        stem_colour(stem, colour);
        write_model(out, stem + "_frame", false, bike_lods, [&](int d) { return frame_part(d, colour); });
        write_model(out, stem + "_fork_upper", false, bike_lods, [](int d) { return fork_upper_part(d); });
        write_model(out, stem + "_fork_lower", false, bike_lods, [&](int d) { return fork_lower_part(d, colour); });
        write_model(out, stem + "_swingarm", false, bike_lods, [](int d) { return swingarm_part(d); });
        write_model(out, stem + "_side_plates", false, {}, [](int) { return plates_part(false); });
        write_model(out, stem + "_front_plate", false, {}, [](int) { return plates_part(true); });
    }
    // One graphics variant with its own parts: "-works" beside the default model's stem.
    const double works[3] = {0.1, 0.1, 0.12};
    const std::string works_stem = "vz250fv2014";
    write_model(out, works_stem + "_frame-works", false, {}, [&](int d) { return frame_part(d, works); });
    write_model(out, works_stem + "_fork_upper-works", false, {}, [](int d) { return fork_upper_part(d); });
    write_model(out, works_stem + "_fork_lower-works", false, {}, [&](int d) { return fork_lower_part(d, works); });
    write_model(out, works_stem + "_swingarm-works", false, {}, [](int d) { return swingarm_part(d); });
    write_model(out, works_stem + "_side_plates-works", false, {}, [](int) { return plates_part(false); });
    write_model(out, works_stem + "_front_plate-works", false, {}, [](int) { return plates_part(true); });
    write_model(out, "front_wheel", false, {3, 5}, [](int d) { return wheel_part(d, 0.8333333); });
    write_model(out, "rear_wheel", false, {3, 5}, [](int d) { return wheel_part(d, 0.75); });
    write_model(out, "rider_body", true, {4, 6}, [](int d) { return rider_part(d, false); });
    write_model(out, "rider_body_fp", true, {}, [](int d) { return rider_part(d, true); });
    write_model(out, "rider_plate", true, {}, [](int) { return rider_plate_part(); });
    write_model(out, "rider_head", false, {4}, [](int d) { return head_part(d); });
    // The timing gates' default start gate, and the same gate as a placeable statue.
    write_model(out, "startgate", false, {5}, [](int d) { return start_gate_part(d); });
    write_model(out, "statues/startgate", false, {5}, [](int d) { return start_gate_part(d); });
    write_model(out, "statues/fence", false, {6}, [](int d) { return fence_part(d); });
    write_model(out, "statues/ramp", false, {}, [](int d) { return ramp_part(d); });
    write_model(out, "statues/haybale", false, {}, [](int d) { return haybale_part(d); });
}
