// The grooming vehicle. A 10 x 10 ft chassis rides on four axles of two wheels; each wheel
// hangs on a hinge about the chassis' x axis whose motor turns it, the left side at
// speed - turn and the right at speed + turn, so the vehicle steers like a tracked one.
// The vehicle faces -z, as a bike does; a positive speed drives it forward.
//
// Each step first makes the wheels' ground contacts (spheres of radius 1, gripping fully
// in the rolling direction and a quarter across it) and then lets the blade work. The
// blade is a horizontal segment 7 ft ahead of, and blade_height up from, a point 2 ft
// below the chassis centre. Every vertex within two cells of it is measured against the
// segment: the cut modes lower the ground onto a ball of two cells' radius whose lowest
// point is the blade, the fill mode raises the ground right under the blade to it, and
// the level mode gives the vertices right under it the mean of their neighbourhood.
// Cut material is walked downhill away from the blade and put down where the slope to the
// next vertex stays at most 0.5; the walk always ends, at the field's edge at the latest,
// and puts the whole amount down, so cutting aside keeps the ground's volume. Groomed
// cells take tile type 0.
//
// The ground is never touched when it is locked (network races), nor outside the field,
// nor when the body positions are not finite. After a step that wrote a vertex the ground
// textures over the measured rectangle are flagged stale and height_generation is raised.
#include "editor/groomer.h"

#include "core/alloc.h"
#include "editor/tile_paint.h"
#include "sim/body_math.h"
#include "world/ground_contacts.h"
#include "world/physics_world.h"
#include "world/terrain_field.h"
#include "world/terrain_textures.h"
#include "world/track.h"

#include <math.h>

static const float chassis_length = 10, chassis_width = 10, chassis_height = 2;
static const float blade_half_width = 6, blade_reach = 7;
static const float motor_force = 10000;
static const float level_reach_squared = 0.25f;  // fill and level act within 0.5 ft

static void design_position(int body, float out[3])
{
    if (body == groomer_wheel_count) {
        vec3_set(out, 0, chassis_height, 0);
        return;
    }
    int axle = body / 2;
    float side = body & 1 ? 0.5f : -0.5f;
    vec3_set(out, side * chassis_length, 1, (axle / 3.0f - 0.5f) * chassis_width);
}

static dBodyID body_of(const groomer_vehicle *vehicle, int body)
{
    return body == groomer_wheel_count ? vehicle->chassis : vehicle->wheels[body];
}

groomer_vehicle *groomer_create(void)
{
    if (!physics_world)
        return NULL;
    groomer_vehicle *vehicle = (groomer_vehicle *)tracked_calloc(1, sizeof(groomer_vehicle));
    if (!vehicle)
        return NULL;
    dMass mass;
    vehicle->chassis = dBodyCreate(physics_world);
    dMassSetBoxTotal(&mass, 7.8125, 10, 5, 10);
    dBodySetMass(vehicle->chassis, &mass);
    for (int i = 0; i < groomer_wheel_count; i++) {
        vehicle->wheels[i] = dBodyCreate(physics_world);
        dMassSetSphereTotal(&mass, 1.25, 1.5);
        dBodySetMass(vehicle->wheels[i], &mass);
    }
    groomer_reset(vehicle);  // places the bodies, so the hinges are anchored in the design pose
    for (int i = 0; i < groomer_wheel_count; i++) {
        float at[3];
        design_position(i, at);
        vehicle->hinges[i] = dJointCreateHinge(physics_world, 0);
        dJointAttach(vehicle->hinges[i], vehicle->chassis, vehicle->wheels[i]);
        dJointSetHingeAnchor(vehicle->hinges[i], at[0], at[1], at[2]);
        dJointSetHingeAxis(vehicle->hinges[i], 1, 0, 0);
    }
    groomer_set_speed(vehicle, 0);
    return vehicle;
}

void groomer_destroy(groomer_vehicle *vehicle)
{
    if (!vehicle)
        return;
    for (dJointID hinge : vehicle->hinges)
        dJointDestroy(hinge);
    for (int i = 0; i <= groomer_wheel_count; i++)
        dBodyDestroy(body_of(vehicle, i));
    tracked_free(vehicle);
}

void groomer_reset(groomer_vehicle *vehicle)
{
    for (int i = 0; i <= groomer_wheel_count; i++) {
        float at[3];
        design_position(i, at);
        body_place_at_rest(body_of(vehicle, i), at);
        dBodyEnable(body_of(vehicle, i));
    }
    vehicle->turn = 0;
    vehicle->blade_height = 0.5f;
    vehicle->blade_rate = 0.5f;
    vehicle->blade_command = 0;
    vehicle->mode = groomer_cut_aside;
    // A reset vehicle stands still, as a new one does.
    if (vehicle->hinges[0])
        groomer_set_speed(vehicle, 0);
}

void groomer_move(groomer_vehicle *vehicle, float dx, float dy, float dz)
{
    for (int i = 0; i <= groomer_wheel_count; i++) {
        const dReal *p = dBodyGetPosition(body_of(vehicle, i));
        dBodySetPosition(body_of(vehicle, i), p[0] + dx, p[1] + dy, p[2] + dz);
    }
}

void groomer_set_speed(groomer_vehicle *vehicle, float speed)
{
    for (int i = 0; i < groomer_wheel_count; i++) {
        dJointSetHingeParam(vehicle->hinges[i], dParamVel, i & 1 ? speed + vehicle->turn : speed - vehicle->turn);
        dJointSetHingeParam(vehicle->hinges[i], dParamFMax, motor_force);
    }
}

void groomer_set_turn(groomer_vehicle *vehicle, float turn)
{
    vehicle->turn = turn;
}

void groomer_set_mode(groomer_vehicle *vehicle, int mode)
{
    vehicle->mode = mode;
}

void groomer_set_blade_rate(groomer_vehicle *vehicle, float rate)
{
    vehicle->blade_rate = rate;
}

void groomer_set_blade_command(groomer_vehicle *vehicle, float command)
{
    vehicle->blade_command = command;
}

dBodyID groomer_body(const groomer_vehicle *vehicle)
{
    return vehicle->chassis;
}

int groomer_set_height(terrain_field *ground, int column, int row, float height)
{
    int n = ground->n;
    if (column < 0 || row < 0 || column >= n || row >= n || ground->locked)
        return 0;
    terrain_set_height(ground, column, row, height);
    return 1;
}

void groomer_paint_tile(terrain_field *ground, int tx, int tz, int T)
{
    // The lock holds for the tiles as for the heights: the materials decide how bikes ride,
    // and a locked ground must stay the same on every machine of a race.
    tile_paint_cell(ground, tx, tz, T, tile_paint_skip_same | tile_paint_check_lock);
}

int groomer_repair_corners(terrain_field *ground, int tx, int tz, int T, int mask)
{
    return tile_repair_corners_with(ground, tx, tz, T, mask, tile_paint_check_lock);
}

static int sign_of(float v)
{
    return v > 0 ? 1 : v < 0 ? -1 : 0;  // not a number counts as 0
}

int groomer_spread_material(terrain_field *ground, int column, int row, const float direction[3], float amount,
                            int skip_first)
{
    int n = ground->n;
    if (column < 0 || row < 0 || column >= n || row >= n || ground->locked)
        return 0;
    const float *h = ground->heights;
    int sx = sign_of(direction[0]), sz = sign_of(direction[2]);
    float rise = 0.5f * ground->cell;
    int x = column, z = row, written = 0;
    // Every move steps one vertex toward an edge, so 2n moves are more than any walk takes.
    for (int moves = 0; moves < 2 * n; moves++) {
        int nx = x + sx, nz = z + sz;
        int along_x = sx && nx >= 0 && nx < n, along_z = sz && nz >= 0 && nz < n;
        if (!along_x && !along_z)
            break;  // no direction, or the field's edge ahead: the rest stays here
        int next;
        if (along_x && (!along_z || h[z * n + nx] <= h[nz * n + x]))
            next = z * n + nx, nz = z;
        else
            next = nz * n + x, nx = x;
        if (!(skip_first && moves == 0)) {
            float here = h[z * n + x], top = h[next] + rise;
            if (here + amount <= top)
                return groomer_set_height(ground, x, z, here + amount) | written;
            if (top > here) {
                written |= groomer_set_height(ground, x, z, top);
                amount -= top - here;
            }
        }
        x = nx, z = nz;
    }
    return groomer_set_height(ground, x, z, h[z * n + x] + amount) | written;
}

// The blade's ends; 0 when they are not finite (a body flung away by the solver).
static int blade_ends(const groomer_vehicle *vehicle, float a[3], float b[3])
{
    float back[3];  // the chassis faces its -z axis
    body_axis(vehicle->chassis, 2, back);
    float flat = sqrtf(back[0] * back[0] + back[2] * back[2]);
    float u[3] = {-back[0] / flat, vehicle->blade_height, -back[2] / flat};
    vec3_scale(u, u, 1.0f / vec3_length(u));
    const float below[3] = {0, -chassis_height, 0};
    float centre[3];
    body_point(vehicle->chassis, below, centre);
    for (int i = 0; i < 3; i++)
        centre[i] += blade_reach * u[i];
    float p[3] = {u[2], 0, -u[0]};
    for (int i = 0; i < 3; i++) {
        a[i] = centre[i] + blade_half_width * p[i];
        b[i] = centre[i] - blade_half_width * p[i];
        if (!isfinite(a[i]) || !isfinite(b[i]))
            return 0;
    }
    return 1;
}

// Vertex indices first..last within the field covering low - reach .. high + reach feet;
// 0 when none does.
static int vertex_span(float low, float high, float reach, const terrain_field *ground, int *first, int *last)
{
    double lo = floor((low - reach) / ground->cell), hi = ceil((high + reach) / ground->cell);
    lo = lo < 0 ? 0 : lo;
    hi = hi > ground->n - 1 ? ground->n - 1 : hi;
    if (!(lo <= hi))
        return 0;
    *first = (int)lo, *last = (int)hi;
    return 1;
}

// The mean of the heights around (x, z) within the field, itself included.
static float neighbourhood_mean(const terrain_field *ground, int x, int z)
{
    int n = ground->n, count = 0;
    double sum = 0;
    for (int vz = z - 1; vz <= z + 1; vz++)
        for (int vx = x - 1; vx <= x + 1; vx++)
            if (vx >= 0 && vz >= 0 && vx < n && vz < n)
                sum += ground->heights[vz * n + vx], count++;
    return (float)(sum / count);
}

struct level_target {
    int x, z;
    float height;
};

static void blade_work(groomer_vehicle *vehicle, terrain_field *ground)
{
    float a[3], b[3];
    if (!ground->heights || !(ground->cell > 0) || !blade_ends(vehicle, a, b))
        return;
    float cell = ground->cell, c = 2 * cell;
    int x0, x1, z0, z1;
    if (!vertex_span(fminf(a[0], b[0]), fmaxf(a[0], b[0]), c, ground, &x0, &x1) ||
        !vertex_span(fminf(a[2], b[2]), fmaxf(a[2], b[2]), c, ground, &z0, &z1))
        return;
    int n = ground->n, mode = vehicle->mode, changed = 0;
    level_target *targets = NULL;
    int target_count = 0;
    if (mode == groomer_level) {
        targets = (level_target *)tracked_malloc(sizeof(level_target) * (size_t)(x1 - x0 + 1) * (z1 - z0 + 1));
        if (!targets)
            return;
    }
    float ab[3];
    vec3_sub(ab, b, a);
    float ab2 = vec3_dot(ab, ab);
    for (int row = z0; row <= z1; row++)
        for (int column = x0; column <= x1; column++) {
            float height = ground->heights[row * n + column];
            float v[3] = {column * cell, height - c, row * cell}, av[3];
            vec3_sub(av, v, a);
            float t = ab2 > 0 ? vec3_dot(av, ab) / ab2 : 0;
            t = clampf(t, 0, 1);
            float closest[3] = {a[0] + t * ab[0], a[1] + t * ab[1], a[2] + t * ab[2]}, e[3];
            vec3_sub(e, closest, v);
            float d2 = e[0] * e[0] + e[2] * e[2];
            if (mode == groomer_cut_aside || mode == groomer_cut) {
                float k = c * c - d2 > 0 ? sqrtf(c * c - d2) - e[1] : 0;
                if (!(k > 0) || !groomer_set_height(ground, column, row, height - k))
                    continue;
                changed = 1;
                groomer_paint_tile(ground, column / 2, row / 2, 0);
                if (mode == groomer_cut_aside) {
                    float away[3] = {-e[0], -e[1], -e[2]};
                    groomer_spread_material(ground, column, row, away, k, 1);
                }
            } else if (mode == groomer_fill && d2 <= level_reach_squared) {
                float above = closest[1] - height;
                if (above >= 0 && groomer_spread_material(ground, column, row, e, above, 0)) {
                    changed = 1;
                    groomer_paint_tile(ground, column / 2, row / 2, 0);
                }
            } else if (mode == groomer_level && d2 <= level_reach_squared) {
                targets[target_count++] = {column, row, neighbourhood_mean(ground, column, row)};
            }
        }
    // The means were all taken from the ground as it was before this step.
    for (int i = 0; i < target_count; i++)
        changed |= groomer_set_height(ground, targets[i].x, targets[i].z, targets[i].height);
    tracked_free(targets);
    if (changed) {
        terrain_invalidate_rect(ground, x0, z0, x1, z1);
        ground->height_generation++;
    }
}

void groomer_step(groomer_vehicle *vehicle)
{
    terrain_field *ground = track_state.terrain;
    if (!ground)
        return;
    for (dBodyID wheel : vehicle->wheels) {
        float centre[3], axle[3];
        body_position(wheel, centre);
        body_axis(wheel, 0, axle);
        vec3_scale(axle, axle, -1);
        sphere_terrain_contact_fdir(ground, centre, 1, 1, 0.25f, axle, wheel);
    }
    blade_work(vehicle, ground);
}
