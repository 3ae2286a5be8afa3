// Sphere-set shapes.
//
// A ".shp" file is text: the sphere count, then per sphere its centre (three numbers)
// and its radius, friction, spring and damper. load_shape reads a file once and keeps
// the shape in a cache looked up by the exact name asked for (case matters), in the
// order the shapes were loaded; a failed load is not cached, so the next request reads
// the file again. instance_shape hands out a copy per object: before every test the
// copy's sphere centres are moved to the world from the cached shape's, so the cached
// centres never change.
//
// Collisions go sphere by sphere after one bounding-sphere rejection, in one of three
// modes: ODE contact joints in the contact group (0), a test only (-1), or spring and
// damper forces applied straight to the bodies (any other value), never above 1000 per
// sphere pair. Wheels meet shapes as a tyre sphere on the rim nearest each shape sphere.
#include "world/collision_shapes.h"
#include "core/alloc.h"
#include "core/growable_array.h"
#include "core/vfile.h"
#include "platform/tova_log.h"
#include "world/collision_primitives.h"

#include <math.h>
#include <string.h>

static growable_array shape_cache;
static int shape_cache_made;

static size_t shape_block_size(const collision_shape *shape)
{
    return sizeof(collision_shape) + (size_t)shape->sphere_count * sizeof(shape_sphere) + strlen(shape->name) + 1;
}

// Allocates one block for a shape of count spheres named name and points into it.
static collision_shape *shape_block_new(const char *name, int count)
{
    size_t name_size = strlen(name) + 1;
    collision_shape *shape =
        (collision_shape *)xmalloc(sizeof(collision_shape) + (size_t)count * sizeof(shape_sphere) + name_size);
    shape->sphere_count = count;
    shape->spheres = (shape_sphere *)(shape + 1);
    shape->name = (char *)(shape->spheres + count);
    memcpy(shape->name, name, name_size);
    shape->base_shape = NULL;
    shape->bounding_radius = 0.0f;
    return shape;
}

// A sphere the contacts can use: finite numbers, no negative size, friction, spring or
// damper, and some stiffness, since a contact of spring 0 and damper 0 has an infinite
// constraint-force mixing and throws the bodies it touches to infinity.
static int sphere_usable(const shape_sphere *s)
{
    const float values[7] = {s->centre[0], s->centre[1], s->centre[2], s->radius, s->friction, s->spring, s->damper};
    for (float v : values)
        if (!isfinite(v))
            return 0;
    return s->radius >= 0.0f && s->friction >= 0.0f && s->spring >= 0.0f && s->damper >= 0.0f &&
           s->spring + s->damper > 0.0f;
}

// 1 when every sphere was read; -1 - i when sphere i was read but cannot be used.
static int read_spheres(vfile *file, collision_shape *shape)
{
    for (int i = 0; i < shape->sphere_count; i++) {
        shape_sphere *s = &shape->spheres[i];
        if (vfile_scanf(file, "%f", &s->centre[0]) != 1 || vfile_scanf(file, "%f", &s->centre[1]) != 1 ||
            vfile_scanf(file, "%f", &s->centre[2]) != 1)
            return 0;
        if (vfile_scanf(file, "%f %f %f %f", &s->radius, &s->friction, &s->spring, &s->damper) != 4)
            return 0;
        if (!sphere_usable(s))
            return -1 - i;
    }
    return 1;
}

collision_shape *load_shape(const char *name)
{
    if (!shape_cache_made) {
        if (!growable_array_init(&shape_cache, (int)sizeof(collision_shape *)))
            fatal_out_of_memory();
        shape_cache_made = 1;
    }
    for (int i = 0; i < shape_cache.count; i++) {
        collision_shape *cached = *(collision_shape **)growable_array_at(&shape_cache, i);
        if (strcmp(cached->name, name) == 0)
            return cached;
    }
    vfile *file = vfile_open(name, "rb");
    if (!file)
        return NULL;
    int count;
    if (vfile_scanf(file, "%d", &count) != 1) {
        vfile_close(file);
        return NULL;
    }
    if (count < 0 || count > shape_sphere_max) {
        tova_log("Shape file %.900s: bad sphere count %d\n", name, count);
        vfile_close(file);
        return NULL;
    }
    collision_shape *shape = shape_block_new(name, count);
    int read = read_spheres(file, shape);
    if (read == 1 && vfile_error(file))
        read = 0;  // a damaged stream (a gzip check that fails) is a damaged list
    if (read != 1) {
        if (read < 0)
            tova_log("Shape file %.900s: sphere %d has a negative or infinite size, friction, spring or damper, "
                     "or neither spring nor damper\n",
                     name, -1 - read);
        else
            tova_log("Shape file %.900s: damaged sphere list\n", name);
        tracked_free(shape);
        vfile_close(file);
        return NULL;
    }
    vfile_close(file);
    for (int i = 0; i < count; i++) {
        const shape_sphere *s = &shape->spheres[i];
        float reach = vec3_length(s->centre) + s->radius;
        if (reach > shape->bounding_radius)
            shape->bounding_radius = reach;
    }
    growable_array_append(&shape_cache, &shape);  // a shape that cannot be cached still serves
    return shape;
}

shape_instance *instance_shape(const char *name)
{
    collision_shape *cached = load_shape(name);
    if (!cached)
        return NULL;
    size_t size = shape_block_size(cached);
    shape_instance *instance = (shape_instance *)xmalloc(size);
    memcpy(instance, cached, size);
    instance->spheres = (shape_sphere *)(instance + 1);
    instance->name = (char *)(instance->spheres + instance->sphere_count);
    instance->base_shape = cached;
    return instance;
}

const char *shape_name(const collision_shape *shape)
{
    return shape->name;
}

float shape_bounding_radius(const collision_shape *shape)
{
    return shape->bounding_radius;
}

int shape_get_sphere(const collision_shape *shape, int index, float out_centre[3], float *out_radius)
{
    if (index < 0 || index >= shape->sphere_count)
        return 0;
    const shape_sphere *s = &shape->spheres[index];
    out_centre[0] = s->centre[0];
    out_centre[1] = s->centre[1];
    out_centre[2] = s->centre[2];
    *out_radius = s->radius;
    return 1;
}

void free_shape_cache(void)
{
    if (!shape_cache_made)
        return;
    for (int i = 0; i < shape_cache.count; i++)
        tracked_free(*(collision_shape **)growable_array_at(&shape_cache, i));
    growable_array_free(&shape_cache);
    shape_cache_made = 0;
}

void shape_move_to_world(shape_instance *instance, const float position[3], const float rotation[9])
{
    const collision_shape *base = instance->base_shape ? instance->base_shape : instance;
    for (int i = 0; i < instance->sphere_count; i++) {
        const float *v = base->spheres[i].centre;
        float *out = instance->spheres[i].centre;
        float x = rotation[0] * v[0] + rotation[1] * v[1] + rotation[2] * v[2] + position[0];
        float y = rotation[3] * v[0] + rotation[4] * v[1] + rotation[5] * v[2] + position[1];
        float z = rotation[6] * v[0] + rotation[7] * v[1] + rotation[8] * v[2] + position[2];
        out[0] = x;
        out[1] = y;
        out[2] = z;
    }
}

static void body_point_velocity(dBodyID body, const float p[3], float out[3])
{
    if (!body) {
        out[0] = out[1] = out[2] = 0.0f;
        return;
    }
    dVector3 v;
    dBodyGetPointVel(body, p[0], p[1], p[2], v);
    out[0] = (float)v[0];
    out[1] = (float)v[1];
    out[2] = (float)v[2];
}

int collide_sphere_pair(shape_sphere *a, dBodyID body_a, shape_sphere *b, dBodyID body_b, int mode,
                        shape_contact *out)
{
    float d[3];
    vec3_sub(d, b->centre, a->centre);
    float dd = vec3_dot(d, d);
    float reach = a->radius + b->radius;
    if (!(reach * reach > dd))
        return 0;
    if (!body_a && !body_b)
        return 1;
    float smaller = a->radius < b->radius ? a->radius : b->radius;
    // Centres this close give no direction to push along.
    if ((dd < 1.0f / 256.0f && dd < smaller * smaller / 256.0f) || dd == 0.0f)
        return 1;
    float dist = sqrtf(dd);
    float depth = reach - dist;
    float n[3];
    vec3_scale(n, d, 1.0f / dist);
    float k = (a->radius - depth * 0.5f) / dist;
    float p[3] = {a->centre[0] + d[0] * k, a->centre[1] + d[1] * k, a->centre[2] + d[2] * k};
    if (out) {
        memcpy(out->contact_point, p, sizeof p);
        body_point_velocity(body_a, p, out->point_velocity);
        memcpy(out->normal, n, sizeof n);
        out->depth = depth;
        memset(&out->feedback, 0, sizeof out->feedback);
    }
    if (mode == shape_mode_test)
        return 1;
    float mu = a->friction < b->friction ? a->friction : b->friction;
    float kp = a->spring < b->spring ? a->spring : b->spring;
    float kd = a->damper < b->damper ? a->damper : b->damper;
    if (mode == shape_mode_joints) {
        soft_contact_create(body_b, body_a, contact_mode_basic, mu, 0.0f, NULL, kp, kd, p, n, depth);
        return 1;
    }
    float va[3], vb[3], rel[3];
    body_point_velocity(body_a, p, va);
    body_point_velocity(body_b, p, vb);
    vec3_sub(rel, va, vb);
    float force = depth * kp + vec3_dot(rel, n) * kd;
    force = force > 1000.0f ? 1000.0f : (force < -1000.0f ? -1000.0f : force);
    if (body_b && dBodyIsEnabled(body_b))
        dBodyAddForceAtPos(body_b, force * n[0], force * n[1], force * n[2], p[0], p[1], p[2]);
    if (body_a && dBodyIsEnabled(body_a))
        dBodyAddForceAtPos(body_a, -force * n[0], -force * n[1], -force * n[2], p[0], p[1], p[2]);
    return 1;
}

int collide_shape_pair(shape_instance *a, dBodyID body_a, const float position_a[3], const float rotation_a[9],
                       shape_instance *b, dBodyID body_b, const float position_b[3], const float rotation_b[9],
                       int mode)
{
    float d[3];
    vec3_sub(d, position_b, position_a);
    float reach = a->bounding_radius + b->bounding_radius;
    if (reach * reach <= vec3_dot(d, d))
        return 0;
    shape_move_to_world(a, position_a, rotation_a);
    shape_move_to_world(b, position_b, rotation_b);
    int result = 0;
    for (int i = 0; i < a->sphere_count; i++)
        for (int j = 0; j < b->sphere_count; j++)
            result |= collide_sphere_pair(&a->spheres[i], body_a, &b->spheres[j], body_b, mode, NULL);
    return result;
}

int collide_shape_wheel(shape_instance *instance, dBodyID body, const float position[3], const float rotation[9],
                        wheel_contact *wheel, int mode)
{
    const dReal *wheel_position = dBodyGetPosition(wheel->body);
    float c[3] = {(float)wheel_position[0], (float)wheel_position[1], (float)wheel_position[2]};
    float d[3];
    vec3_sub(d, c, position);
    float reach = wheel->wheel_radius + wheel->tyre_radius + instance->bounding_radius;
    if (vec3_dot(d, d) >= reach * reach)
        return 0;
    dVector3 world_axle;
    dBodyVectorToWorld(wheel->body, wheel->axle[0], wheel->axle[1], wheel->axle[2], world_axle);
    float axle[3] = {(float)world_axle[0], (float)world_axle[1], (float)world_axle[2]};
    shape_move_to_world(instance, position, rotation);
    shape_sphere tyre = {{0, 0, 0}, wheel->tyre_radius, 1.0f, 25000.0f, 2500.0f};
    int result = 0;
    float best_depth = 0.0f;
    shape_contact best;
    memset(&best, 0, sizeof best);
    for (int i = 0; i < instance->sphere_count; i++) {
        shape_sphere *s = &instance->spheres[i];
        rim_point_nearest(tyre.centre, c, axle, wheel->wheel_radius, s->centre);
        shape_contact record;
        memset(&record, 0, sizeof record);
        int hit = collide_sphere_pair(&tyre, wheel->body, s, body, mode, &record);
        result |= hit;
        if (hit && record.depth > best_depth) {
            best_depth = record.depth;
            best = record;
        }
    }
    if (best_depth > 0.0f && wheel->depth == 0.0f) {
        memcpy(wheel->contact_point, best.contact_point, sizeof best.contact_point);
        memcpy(wheel->point_velocity, best.point_velocity, sizeof best.point_velocity);
        memcpy(wheel->normal, best.normal, sizeof best.normal);
        wheel->depth = best.depth;
        memset(&wheel->feedback, 0, sizeof wheel->feedback);
    }
    return result;
}
