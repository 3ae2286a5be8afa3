// Ground contacts: a wheel or a sphere against the height field.
//
// The ground is the terrain's triangle mesh: every grid cell splits into two triangles
// along the same alternating diagonals as the height query. A body is tested against
// the cells under its reach (R + r for a wheel, the radius for a sphere), rows outside,
// columns inside, the first triangle of a cell before the second; the deepest contact
// wins and ties keep the earlier triangle. Cells beyond the field continue its border
// heights at their own positions, so a body that leaves the field still lands.
//
// A contact becomes one ODE contact joint in the contact group, soft: the spring and
// damper of the contact turn into ERP and CFM over the fixed step of 1/128 s. Wheels get
// the ground material's friction at the contact's sliding speed and a rolling
// resistance force; shape spheres and the grooming sphere use a fixed spring.
//
// Geometry is single precision; ODE's doubles are converted at the calls. Nothing here
// allocates.
#include "world/ground_contacts.h"
#include "world/collision_primitives.h"
#include "world/collision_shapes.h"
#include "world/physics_world.h"
#include "world/terrain_field.h"

#include <math.h>
#include <string.h>

static const double physics_step = 1.0 / 128.0;

void soft_contact_params(float kp, float kd, float *erp, float *cfm)
{
    double hkp = physics_step * (double)kp;
    double c = 1.0 / (hkp + (double)kd);
    *cfm = (float)c;
    *erp = (float)(hkp * c);
}

dJointID soft_contact_create(dBodyID body1, dBodyID body2, int mode, float mu, float mu2, const float fdir[3],
                             float kp, float kd, const float point[3], const float normal[3], float depth)
{
    // A spring and damper that give no stiffness (a spring-only body against a
    // damper-only one) would make an infinite CFM: such a pair gets no joint.
    if (!(physics_step * (double)kp + (double)kd > 0.0))
        return 0;
    float erp, cfm;
    soft_contact_params(kp, kd, &erp, &cfm);
    if (!isfinite(erp) || !isfinite(cfm))
        return 0;
    dContact contact;
    memset(&contact, 0, sizeof contact);
    contact.surface.mode = mode;
    contact.surface.mu = mu;
    contact.surface.mu2 = (mode & contact_mode_mu2) ? mu2 : 0.0f;
    contact.surface.soft_erp = erp;
    contact.surface.soft_cfm = cfm;
    for (int i = 0; i < 3; i++) {
        contact.geom.pos[i] = point[i];
        contact.geom.normal[i] = normal[i];
        contact.fdir1[i] = (mode & contact_mode_fdir1) ? fdir[i] : 0.0f;
    }
    contact.geom.depth = depth;
    dJointID joint = dJointCreateContact(physics_world, contact_group, &contact);
    dJointAttach(joint, body1, body2);
    return joint;
}

// The vertex positions of the scan: heights read at clamped indices.
static void scan_vertex(const terrain_field *field, int i, int j, float out[3])
{
    int n = field->n;
    int ci = i < 0 ? 0 : (i > n - 1 ? n - 1 : i);
    int cj = j < 0 ? 0 : (j > n - 1 ? n - 1 : j);
    out[0] = (float)i * field->cell;
    out[1] = field->heights[cj * n + ci];
    out[2] = (float)j * field->cell;
}

static void cell_triangles(const terrain_field *field, int i, int j, float tri[2][3][3])
{
    int p = ((i ^ j) & 1) == 0;
    scan_vertex(field, i, j, tri[0][0]);
    scan_vertex(field, i, j + 1, tri[0][1]);
    scan_vertex(field, i + 1, j + p, tri[0][2]);
    scan_vertex(field, i + 1, j + 1, tri[1][0]);
    scan_vertex(field, i + 1, j, tri[1][1]);
    scan_vertex(field, i, j + 1 - p, tri[1][2]);
}

struct cell_range {
    int first_column, last_column, first_row, last_row;
};

// 0 when there is nothing to scan (no ground, or a centre that is not a number).
static int scan_range(const terrain_field *field, const float c[3], float reach, cell_range *range)
{
    if (!field || !field->heights || field->n < 2 || !(field->cell > 0.0f))
        return 0;
    if (!isfinite(c[0]) || !isfinite(c[2]) || !isfinite(reach))
        return 0;
    float inv = 1.0f / field->cell;
    // Far beyond the field the scan still runs, but over a bounded window.
    const float limit = 1.0e8f;
    float x0 = (c[0] - reach) * inv, x1 = (c[0] + reach) * inv;
    float z0 = (c[2] - reach) * inv, z1 = (c[2] + reach) * inv;
    if (fabsf(x0) > limit || fabsf(x1) > limit || fabsf(z0) > limit || fabsf(z1) > limit)
        return 0;
    range->first_column = (int)floorf(x0);
    range->last_column = (int)ceilf(x1) - 1;
    range->first_row = (int)floorf(z0);
    range->last_row = (int)ceilf(z1) - 1;
    return 1;
}

static void normal_fix_up(float normal[3])
{
    if (normal[1] < 0.0f) {
        if (normal[0] * normal[0] + normal[2] * normal[2] < 1.0f / 1024.0f) {
            normal[0] = 0.0f;
            normal[1] = 1.0f;
            normal[2] = 0.0f;
        } else
            normal[1] = 0.0f;
    }
    float length = vec3_length(normal);
    if (length > 0.0f)
        vec3_scale(normal, normal, 1.0f / length);
    else {
        normal[0] = 0.0f;
        normal[1] = 1.0f;
        normal[2] = 0.0f;
    }
}

static void copy3(float out[3], const float in[3])
{
    out[0] = in[0];
    out[1] = in[1];
    out[2] = in[2];
}

static void wheel_geometry(const wheel_contact *wheel, float c[3], float axle[3])
{
    const dReal *position = dBodyGetPosition(wheel->body);
    dVector3 world_axle;
    dBodyVectorToWorld(wheel->body, wheel->axle[0], wheel->axle[1], wheel->axle[2], world_axle);
    for (int i = 0; i < 3; i++) {
        c[i] = (float)position[i];
        axle[i] = (float)world_axle[i];
    }
}

// The deepest contact over the scan: kind 0 a sphere, 1 a wheel.
static int deepest_contact(const terrain_field *field, int kind, const float c[3], const float axle[3],
                           float radius, float tyre, float out_point[3], float out_normal[3], float *out_depth)
{
    cell_range range;
    if (!scan_range(field, c, kind ? radius + tyre : radius, &range))
        return 0;
    float best = 0.0f, best_point[3] = {0, 0, 0}, best_normal[3] = {0, 1, 0};
    for (int j = range.first_row; j <= range.last_row; j++)
        for (int i = range.first_column; i <= range.last_column; i++) {
            float tri[2][3][3];
            cell_triangles(field, i, j, tri);
            for (int t = 0; t < 2; t++) {
                float point[3], normal[3];
                float d = kind ? torus_triangle_contact(point, normal, c, axle, radius, tyre, tri[t])
                               : sphere_triangle_depth(point, normal, c, radius, tri[t]);
                if (d > best) {
                    best = d;
                    copy3(best_point, point);
                    copy3(best_normal, normal);
                }
            }
        }
    if (!(best > 0.0f))
        return 0;
    normal_fix_up(best_normal);
    copy3(out_point, best_point);
    copy3(out_normal, best_normal);
    *out_depth = best;
    return 1;
}

int wheel_terrain_contact_point(const terrain_field *field, const wheel_contact *wheel, float out_point[3],
                                float out_normal[3], float *out_depth)
{
    float c[3], axle[3];
    wheel_geometry(wheel, c, axle);
    return deepest_contact(field, 1, c, axle, wheel->wheel_radius, wheel->tyre_radius, out_point, out_normal,
                           out_depth);
}

// Row (or column) number k of a scan visited from the middle outwards.
static int middle_out(int first, int count, int k)
{
    int m = (count - 1) >> 1;
    return (k & 1) ? first + m + (k + 1) / 2 : first + m - k / 2;
}

int wheel_terrain_contact_point_simple(const terrain_field *field, const wheel_contact *wheel, float out_point[3],
                                       float out_normal[3], float *out_depth)
{
    float c[3], axle[3];
    wheel_geometry(wheel, c, axle);
    cell_range range;
    if (!scan_range(field, c, wheel->wheel_radius + wheel->tyre_radius, &range))
        return 0;
    int rows = range.last_row - range.first_row + 1;
    int columns = range.last_column - range.first_column + 1;
    for (int kr = 0; kr < rows; kr++) {
        int j = middle_out(range.first_row, rows, kr);
        for (int kc = 0; kc < columns; kc++) {
            int i = middle_out(range.first_column, columns, kc);
            float tri[2][3][3];
            cell_triangles(field, i, j, tri);
            for (int t = 0; t < 2; t++) {
                float point[3], normal[3];
                float d = torus_triangle_depth_simple(point, normal, c, axle, wheel->wheel_radius,
                                                      wheel->tyre_radius, tri[t]);
                if (d > 0.0f) {
                    normal_fix_up(normal);
                    copy3(out_point, point);
                    copy3(out_normal, normal);
                    *out_depth = d;
                    return 1;
                }
            }
        }
    }
    return 0;
}

int sphere_terrain_contact_point(const terrain_field *field, const float centre[3], float radius,
                                 float out_point[3], float out_normal[3], float *out_depth)
{
    return deepest_contact(field, 0, centre, NULL, radius, 0.0f, out_point, out_normal, out_depth);
}

int ground_tile_at(const terrain_field *field, float x, float z)
{
    int m = 1 << field->level;
    float scale = 0.5f / field->cell;
    float fx = x * scale, fz = z * scale;
    float top = (float)(m - 1);
    // Written so that a value that is not a number lands on 0.
    fx = fx > top ? top : (fx > 0.0f ? fx : 0.0f);
    fz = fz > top ? top : (fz > 0.0f ? fz : 0.0f);
    return field->tile_map[(int)fz * m + (int)fx];
}

float ground_friction(const terrain_field *field, int tile, float speed_squared)
{
    const float *keys = field->friction_key[tile];
    const float *values = field->friction_value[tile];
    int i = 0;
    while (i < tile_points_max && keys[i] != 0.0f && keys[i] * keys[i] <= speed_squared)
        i++;
    if (i == 0)
        return values[0];
    if (i == tile_points_max || keys[i] == 0.0f)
        return values[i - 1];
    float low = keys[i - 1] * keys[i - 1], high = keys[i] * keys[i];
    float f = (speed_squared - low) / (high - low);
    f = f > 1.0f ? 1.0f : (f > 0.0f ? f : 0.0f);
    return values[i - 1] + (values[i] - values[i - 1]) * f;
}

static void rolling_resistance(const terrain_field *field, int tile, float speed, float *ra, float *rb)
{
    const float *keys = field->roll_key[tile];
    const float(*pairs)[2] = field->roll_resist[tile];
    int i = 0;
    while (i < tile_points_max && keys[i] != 0.0f && keys[i] <= speed)
        i++;
    if (i == 0) {
        *ra = pairs[0][0];
        *rb = pairs[0][1];
    } else if (i == tile_points_max || keys[i] == 0.0f) {
        *ra = pairs[i - 1][0];
        *rb = pairs[i - 1][1];
    } else {
        float f = (speed - keys[i - 1]) / (keys[i] - keys[i - 1]);
        f = f > 1.0f ? 1.0f : (f > 0.0f ? f : 0.0f);
        *ra = pairs[i - 1][0] + (pairs[i][0] - pairs[i - 1][0]) * f;
        *rb = pairs[i - 1][1] + (pairs[i][1] - pairs[i - 1][1]) * f;
    }
}

int wheel_terrain_contact(const terrain_field *field, wheel_contact *wheel, float grip_scale)
{
    float point[3], normal[3], depth;
    if (!wheel_terrain_contact_point(field, wheel, point, normal, &depth)) {
        wheel->depth = 0.0f;
        return 0;
    }
    dVector3 velocity;
    dBodyGetPointVel(wheel->body, point[0], point[1], point[2], velocity);
    float pv[3] = {(float)velocity[0], (float)velocity[1], (float)velocity[2]};
    copy3(wheel->contact_point, point);
    copy3(wheel->point_velocity, pv);
    copy3(wheel->normal, normal);
    wheel->depth = depth;

    int tile = ground_tile_at(field, point[0], point[2]);
    float mu = ground_friction(field, tile, vec3_dot(pv, pv)) * grip_scale;

    float c = depth / wheel->tyre_radius;
    if (!(c < 1.0f))
        c = 1.0f;
    float c3 = c * c * c;
    float kp = 24000.0f * c3 + 1000.0f;
    float kd = 2300.0f * c3 + 200.0f;

    int mode = contact_mode_basic;
    float d[3];
    vec3_cross(d, normal, pv);
    if (vec3_dot(d, d) < 1.0f / 1024.0f) {
        dVector3 world_axle;
        dBodyVectorToWorld(wheel->body, wheel->axle[0], wheel->axle[1], wheel->axle[2], world_axle);
        float axle[3] = {(float)world_axle[0], (float)world_axle[1], (float)world_axle[2]};
        vec3_cross(d, normal, axle);
    }
    float dd = vec3_dot(d, d);
    if (dd > 0.0f) {
        mode |= contact_mode_fdir1;
        vec3_scale(d, d, 1.0f / sqrtf(dd));
    }
    dJointID joint = soft_contact_create(wheel->body, 0, mode, mu, 0.0f, d, kp, kd, point, normal, depth);
    if (joint)
        dJointSetFeedback(joint, &wheel->feedback);

    const dReal *linear = dBodyGetLinearVel(wheel->body);
    float v[3] = {(float)linear[0], (float)linear[1], (float)linear[2]};
    float nv = vec3_dot(normal, v);
    float vt[3] = {v[0] - normal[0] * nv, v[1] - normal[1] * nv, v[2] - normal[2] * nv};
    float sigma = vec3_length(vt);
    float ra, rb;
    rolling_resistance(field, tile, sigma, &ra, &rb);
    if (sigma > 1.0f)
        vec3_scale(vt, vt, 1.0f / sigma);
    float push = ra + (rb - ra) * c;
    dBodyAddForce(wheel->body, -push * vt[0], -push * vt[1], -push * vt[2]);
    return 1;
}

int sphere_terrain_contact_fdir(const terrain_field *field, const float centre[3], float radius, float mu,
                                float mu2, const float direction[3], dBodyID body)
{
    float point[3], normal[3], depth;
    if (!sphere_terrain_contact_point(field, centre, radius, point, normal, &depth))
        return 0;
    if (!body)
        return 1;
    double e[3] = {
        (double)normal[1] * direction[2] - (double)normal[2] * direction[1],
        (double)normal[2] * direction[0] - (double)normal[0] * direction[2],
        (double)normal[0] * direction[1] - (double)normal[1] * direction[0],
    };
    double ee = e[0] * e[0] + e[1] * e[1] + e[2] * e[2];
    int mode = contact_mode_basic;
    float fdir[3] = {0, 0, 0};
    if (ee > 0.0) {
        mode |= contact_mode_mu2 | contact_mode_fdir1;
        double length = sqrt(ee);
        for (int i = 0; i < 3; i++)
            fdir[i] = (float)(e[i] / length);
    }
    soft_contact_create(body, 0, mode, mu, mu2, fdir, 2500.0f, 250.0f, point, normal, depth);
    return 1;
}

int shape_terrain_contacts(shape_instance *instance, dBodyID body, const float position[3],
                           const float rotation[9], const terrain_field *field)
{
    shape_move_to_world(instance, position, rotation);
    int touched = 0;
    for (int i = 0; i < instance->sphere_count; i++) {
        const shape_sphere *sphere = &instance->spheres[i];
        float point[3], normal[3], depth;
        if (!sphere_terrain_contact_point(field, sphere->centre, sphere->radius, point, normal, &depth))
            continue;
        touched = 1;
        if (body)
            soft_contact_create(body, 0, contact_mode_basic, sphere->friction, 0.0f, NULL, 2500.0f, 250.0f, point,
                                normal, depth);
    }
    return touched;
}
