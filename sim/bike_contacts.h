// What a bike touches each tick: the ground, placed objects and other bikes, the crash
// that a hard hit starts, and the rope that ties two bodies no farther apart than a
// length.
#pragma once

#include "world/collision_shapes.h"

#include <ode/ode.h>
#include <stdint.h>

struct bike_record;

// Part bits of the contact results.
enum {
    bike_part_frame = 1,
    bike_part_front_wheel = 2,
    bike_part_rear_wheel = 4,
    bike_part_steering = 8,
    bike_part_lower_fork = 16,
    bike_part_swingarm = 32,
    bike_part_rider = 64,
};

enum { crash_penalty_entries = 16, crash_penalty_max_ticks = 460800 };
// Extra ticks down for a rider's first, second, ... crash; the last entry for every later
// one. All 0 unless the race server's knockout command sets them.
extern int32_t crash_penalty_ticks[crash_penalty_entries];

// The scale of the wheels' grip: 1, or for an arcade bike falling from 1 upright to
// 0.625 at 45 degrees of lean and beyond.
float bike_ground_grip(const bike_record *bike);
// 1 when a wheel or a shaped body touches the ground; makes this tick's ground contacts.
// A body other than a wheel or the frame on the ground sets rider_down; the rider shape
// on the ground upside down and faster than 5 ft/s throws the rider.
int bike_ground_contact(bike_record *bike);
// The bike's parts that touch a sphere-set shape at position and rotation (row-major),
// moved by body or fixed (null). mode: shape_mode_joints, shape_mode_test or forces;
// front_test makes the steering, lower fork and front wheel only test.
int bike_shape_contacts(bike_record *bike, shape_instance *shape, dBodyID body, const float position[3],
                        const float rotation[9], int mode, int front_test);
// bike_shape_contacts with joints; the rider meeting the shape faster than 20 ft/s
// (relative to body) is thrown.
int bike_object_collision(bike_record *bike, shape_instance *shape, dBodyID body, const float position[3],
                          const float rotation[9]);
// The parts of b that a's parts touched (0 none), with the blame of the contact in both
// bikes' aggression. online: a's rear parts only test against b.
int bike_bike_collision(bike_record *a, bike_record *b, int online);
// One soft contact (spring 5000, damper 500) pulling the two body points together while
// they are farther apart than length.
void rope_spring(dBodyID a, const float point_a[3], dBodyID b, const float point_b[3], float length);

// Throws the rider: joint detached, free feet set from the pose, crash timer and count.
void bike_start_crash(bike_record *bike);

// Ground and statue contacts of one simulated bike before the world step.
void bike_prestep_contacts(bike_record *bike);
