// Sphere-set collision shapes: everything solid that is not the ground collides as a set
// of spheres read from a ".shp" file, cached by name, copied per object.
#pragma once

#include "world/ground_contacts.h"

#include <ode/ode.h>

struct shape_sphere {
    float centre[3];  // ft in the shape's frame; in an instance, the last world position
    float radius;
    float friction;
    float spring;     // kp
    float damper;     // kd
};

// The header, the spheres and the name are one block, in that order.
struct collision_shape {
    char *name;  // the file name exactly as asked for
    int sphere_count;
    shape_sphere *spheres;
    collision_shape *base_shape;  // none in a cached shape, the cached shape in an instance
    float bounding_radius;        // largest |centre| + radius; 0 without spheres
};
// An instance is a whole copy of a cached shape in a block of its own; its owner frees
// it with tracked_free.
typedef collision_shape shape_instance;

// The out record of a sphere pair, laid out as a wheel_contact from its contact point on.
struct shape_contact {
    float contact_point[3];
    float point_velocity[3];
    float normal[3];
    float depth;
    dJointFeedback feedback;
};

// Modes of the collision operations.
enum { shape_mode_joints = 0, shape_mode_test = -1, shape_mode_forces = 1 };

// Spheres a ".shp" file may list; more is refused as damaged.
enum { shape_sphere_max = 4096 };

collision_shape *load_shape(const char *name);
shape_instance *instance_shape(const char *name);
const char *shape_name(const collision_shape *shape);
float shape_bounding_radius(const collision_shape *shape);
int shape_get_sphere(const collision_shape *shape, int index, float out_centre[3], float *out_radius);
void free_shape_cache(void);

// Moves an instance's sphere centres to rotation * (cached centre) + position; the
// rotation is row-major, its rows give the world x, y and z.
void shape_move_to_world(shape_instance *instance, const float position[3], const float rotation[9]);

int collide_sphere_pair(shape_sphere *a, dBodyID body_a, shape_sphere *b, dBodyID body_b, int mode,
                        shape_contact *out);
int collide_shape_pair(shape_instance *a, dBodyID body_a, const float position_a[3], const float rotation_a[9],
                       shape_instance *b, dBodyID body_b, const float position_b[3], const float rotation_b[9],
                       int mode);
int collide_shape_wheel(shape_instance *instance, dBodyID body, const float position[3], const float rotation[9],
                        wheel_contact *wheel, int mode);
