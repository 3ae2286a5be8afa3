// Contacts of one bike with the ground, the statues and the other bikes, and the start
// of a crash.
//
// Once per tick and simulated bike, before the world step, bike_prestep_contacts makes
// the ground contacts (both wheels against the ground's triangles, then the sphere sets
// of frame, steering, lower fork, swingarm and rider) and collides the bike with every
// statue of the statue-grid cells within 6 ft of its frame. The tick then tries bike
// against bike. All contacts are joints in the one contact group, which the world step
// empties, or spring-damper forces the shape routines add at once.
//
// A crash starts in one way, whatever threw the rider (the rider shape on the ground
// upside down, a statue met too fast, the step's ejection tests): the rider joint is
// detached, the free feet take the pose's positions and the rider's velocity, and the
// crash timer becomes 512 ticks plus the knockout penalty of this crash. No crash starts
// while one runs or while aggression is negative (a bike protected after being hit).
//
// Blame of a bike-bike contact: fronts (front wheels or lower forks) meeting make both
// bikes aggressive when they move at 10 ft/s or more; a bike whose front ran into the
// other gets aggression 192 and its victim, when already protected, a deeper -640.
#include "sim/bike_contacts.h"
#include "sim/bike_record.h"
#include "sim/body_math.h"
#include "sim/race_rules.h"
#include "sim/rider_pose.h"
#include "core/alloc.h"
#include "world/ground_contacts.h"
#include "world/terrain_field.h"
#include "world/track.h"
#include "world/track_loader.h"
#include "world/track_objects.h"

#include <math.h>

int32_t crash_penalty_ticks[crash_penalty_entries];

static const float identity_rotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

// The shape instance of each body, in body order (the wheels' too).
static shape_instance *body_shape(const bike_record *bike, int body)
{
    switch (body) {
    case bike_frame:
        return bike->frame_shape;
    case bike_front_wheel:
        return bike->front_wheel_shape;
    case bike_rear_wheel:
        return bike->rear_wheel_shape;
    case bike_steering:
        return bike->fork_upper_shape;
    case bike_lower_fork:
        return bike->fork_lower_shape;
    case bike_swingarm:
        return bike->swingarm_shape;
    default:
        return bike->rider_shape;
    }
}

// A part's shape with the pose of its body, or null for a part without a shape.
static shape_instance *part_in_place(const bike_record *bike, int body, float position[3], float rotation[9])
{
    shape_instance *shape = body_shape(bike, body);
    if (shape)
        body_pose(bike->bodies[body], position, rotation);
    return shape;
}

void bike_start_crash(bike_record *bike)
{
    dBodyID rider = bike->bodies[bike_rider];
    dJointAttach(bike->joints[bike_rider_joint], 0, 0);
    rider_pose_solve(bike, bike->left_foot, NULL, bike->right_foot, NULL);
    body_point_velocity_at(rider, bike->left_foot, bike->left_foot_velocity);
    body_point_velocity_at(rider, bike->right_foot, bike->right_foot_velocity);
    int index = bike->crash_count < 0 ? 0 : (bike->crash_count > 15 ? 15 : bike->crash_count);
    bike->crash_count += 1;
    bike->crash_timer = crash_penalty_ticks[index] + 512;
}

float bike_ground_grip(const bike_record *bike)
{
    if (!(bike->flags2 & bike_flag2_arcade))
        return 1.0f;
    float a = bike_lean_angle(bike->bodies[bike_frame]) / 3.14159265358979f;
    return 1.0f - 0.375f * clampf(4.0f * fabsf(a), 0.0f, 1.0f);
}

int bike_ground_contact(bike_record *bike)
{
    const terrain_field *terrain = track_state.terrain;
    float grip = bike_ground_grip(bike);
    int result = wheel_terrain_contact(terrain, &bike->front_contact, grip) ? 1 : 0;
    result |= wheel_terrain_contact(terrain, &bike->rear_contact, grip) ? 1 : 0;
    static const int shaped[] = {bike_frame, bike_steering, bike_lower_fork, bike_swingarm, bike_rider};
    int parts_down = 0, rider_down = 0;
    for (int body_index : shaped) {
        float position[3], rotation[9];
        shape_instance *shape = part_in_place(bike, body_index, position, rotation);
        if (!shape)
            continue;
        int touched = shape_terrain_contacts(shape, bike->bodies[body_index], position, rotation, terrain) ? 1 : 0;
        if (body_index == bike_frame)
            result |= touched;
        else
            parts_down |= touched;
        if (body_index == bike_rider)
            rider_down = touched;
    }
    if (rider_down) {
        dBodyID rider = bike->bodies[bike_rider];
        float rotation[9], v[3];
        body_rotation(rider, rotation);
        body_velocity(rider, v);
        if (rotation[4] < 0 && vec3_dot(v, v) > 25 && bike->crash_timer < 1 && bike->aggression >= 0)
            bike_start_crash(bike);
    }
    if (parts_down && !bike->rider_down)
        bike->rider_down = 1;
    return result | parts_down;
}

int bike_shape_contacts(bike_record *bike, shape_instance *shape, dBodyID body, const float position[3],
                        const float rotation[9], int mode, int front_test)
{
    int front_mode = front_test ? shape_mode_test : mode;
    int bits = 0;
    if (collide_shape_wheel(shape, body, position, rotation, &bike->front_contact, front_mode))
        bits |= bike_part_front_wheel;
    if (collide_shape_wheel(shape, body, position, rotation, &bike->rear_contact, mode))
        bits |= bike_part_rear_wheel;
    struct part {
        int body, bit, mode;
    };
    const part parts[] = {{bike_frame, bike_part_frame, mode},
                          {bike_steering, bike_part_steering, front_mode},
                          {bike_lower_fork, bike_part_lower_fork, front_mode},
                          {bike_swingarm, bike_part_swingarm, mode},
                          {bike_rider, bike_part_rider, mode}};
    for (const part &p : parts) {
        float own_position[3], own_rotation[9];
        shape_instance *own = part_in_place(bike, p.body, own_position, own_rotation);
        if (own && collide_shape_pair(own, bike->bodies[p.body], own_position, own_rotation, shape, body, position,
                                      rotation, p.mode))
            bits |= p.bit;
    }
    return bits;
}

int bike_object_collision(bike_record *bike, shape_instance *shape, dBodyID body, const float position[3],
                          const float rotation[9])
{
    int bits = bike_shape_contacts(bike, shape, body, position, rotation, shape_mode_joints, 0);
    if ((bits & bike_part_rider) && bike->crash_timer == 0) {
        float v[3];
        body_velocity(bike->bodies[bike_rider], v);
        if (body) {
            float other[3];
            body_velocity(body, other);
            vec3_sub(v, v, other);
        }
        if (vec3_dot(v, v) > 400 && bike->crash_timer < 1 && bike->aggression >= 0)
            bike_start_crash(bike);
    }
    return bits;
}

static float frame_speed(const bike_record *bike)
{
    float v[3];
    body_velocity(bike->bodies[bike_frame], v);
    return vec3_length(v);
}

// A bike whose front ran into the other: it is to blame, and the other, when already
// protected, is protected longer.
static void blame(bike_record *culprit, float culprit_speed, bike_record *victim)
{
    float v = frame_speed(victim);
    if (victim->crash_timer >= 1 || (int)(v * v) < 25)
        return;
    if (culprit_speed >= 10 && culprit->aggression < 192)
        culprit->aggression = 192;
    if (victim->aggression < 0 && victim->aggression > -640)
        victim->aggression = -640;
}

int bike_bike_collision(bike_record *a, bike_record *b, int online)
{
    int tick = race_current_tick();
    int repeat = a->last_bike_contact_tick == tick || b->last_bike_contact_tick == tick;
    int mode = repeat ? shape_mode_forces : shape_mode_joints;
    struct part {
        int body, front_test, front_bit;
    };
    const part parts[] = {{bike_front_wheel, 0, bike_part_front_wheel}, {bike_rear_wheel, online, 0},
                          {bike_frame, online, 0},
                          {bike_steering, 0, 0},
                          {bike_lower_fork, 0, bike_part_lower_fork},
                          {bike_swingarm, online, 0},
                          {bike_rider, online, 0}};
    int hits = 0, a_front = 0;
    for (const part &p : parts) {
        float position[3], rotation[9];
        shape_instance *shape = part_in_place(a, p.body, position, rotation);
        if (!shape)
            continue;
        int hit = bike_shape_contacts(b, shape, a->bodies[p.body], position, rotation, mode, p.front_test);
        hits |= hit;
        if (hit)
            a_front |= p.front_bit;
    }
    if (!hits)
        return 0;
    float speed_a = frame_speed(a), speed_b = frame_speed(b);
    if (a_front & hits) {
        if (speed_a >= 10 && a->aggression < 128)
            a->aggression = 128;
        if (speed_b >= 10 && b->aggression < 128)
            b->aggression = 128;
    } else if (!a_front && (hits & (bike_part_front_wheel | bike_part_lower_fork))) {
        blame(b, speed_b, a);
    } else if (a_front) {
        blame(a, speed_a, b);
    }
    a->last_bike_contact_tick = b->last_bike_contact_tick = tick;
    for (int i = 0; i < 4; i++)
        a->line_ids[i] = b->line_ids[i] = 0;
    return hits;
}

void rope_spring(dBodyID a, const float point_a[3], dBodyID b, const float point_b[3], float length)
{
    float w1[3], w2[3], d[3];
    body_point(a, point_a, w1);
    body_point(b, point_b, w2);
    vec3_sub(d, w2, w1);
    float dd = vec3_dot(d, d);
    if (dd <= length * length)
        return;
    soft_contact_create(a, b, contact_mode_soft_erp | contact_mode_soft_cfm, 0.0f, 0.0f, NULL, 5000.0f, 500.0f, w1,
                        d, sqrtf(dd) - length);
}

// The two scratch lists of the statue lookup keep their storage between calls.
static growable_array statue_scratch[2];

// result = the ascending union of a and the cell's ascending list, each index once.
static void merge_statue_lists(const growable_array *a, const growable_array *cell, growable_array *result)
{
    result->count = 0;
    const int *x = (const int *)a->data, *y = (const int *)cell->data;
    int i = 0, j = 0;
    while (i < a->count || j < cell->count) {
        int next;
        if (j >= cell->count || (i < a->count && x[i] < y[j]))
            next = x[i++];
        else if (i >= a->count || y[j] < x[i])
            next = y[j++];
        else {
            next = x[i++];
            j++;
        }
        if (!growable_array_append(result, &next))
            fatal_out_of_memory();
    }
}

// The statues of the grid cells within 6 ft of (x, z), ascending, each once.
static const growable_array *statues_near(float x, float z)
{
    float size = track_state.terrain->field_size;
    int x0 = statue_grid_cell_number(x - 6, size), x1 = statue_grid_cell_number(x + 6, size);
    int z0 = statue_grid_cell_number(z - 6, size), z1 = statue_grid_cell_number(z + 6, size);
    if (x0 == x1 && z0 == z1)
        return statue_grid_cell(x0, z0);
    for (growable_array &scratch : statue_scratch)
        if (!scratch.data && !growable_array_init(&scratch, (int)sizeof(int)))
            fatal_out_of_memory();
    statue_scratch[0].count = statue_scratch[1].count = 0;
    int current = 0;
    for (int row = z0; row <= z1; row++)
        for (int column = x0; column <= x1; column++) {
            const growable_array *cell = statue_grid_cell(column, row);
            if (!cell->data)
                continue;
            merge_statue_lists(&statue_scratch[current], cell, &statue_scratch[current ^ 1]);
            current ^= 1;
        }
    return &statue_scratch[current];
}

void bike_prestep_contacts(bike_record *bike)
{
    bike_ground_contact(bike);
    float p[3];
    body_position(bike->bodies[bike_frame], p);
    const growable_array *near = statues_near(p[0], p[2]);
    if (!near || !near->data)
        return;
    for (int k = 0; k < near->count; k++) {
        statue *s = track_statue(((const int *)near->data)[k]);
        if (!s || !s->shape)
            continue;
        float position[3] = {s->x, s->y, s->z};
        const float *rotation = s->facing_distance != 0 ? identity_rotation : s->orientation;
        if (bike_object_collision(bike, s->shape, NULL, position, rotation))
            s->hit_tick = race_current_tick();
    }
}
