// Stands in for the bike step until it lands (drop this file at that merge). The bodies
// are only as much as the tick needs to be run and measured: ground contacts for both
// wheels and every shaped part, statue and bike-bike contacts as plain sphere-set joints,
// and a bike step that adds no force, so a bike rolls and falls as ODE moves it.
#include "sim/bike_contacts.h"
#include "sim/bike_record.h"
#include "sim/bike_step.h"
#include "world/ground_contacts.h"
#include "world/track.h"
#include "world/track_loader.h"
#include "world/track_objects.h"
#include "world/terrain_field.h"
#include "sim/tick_links.h"

#include <math.h>

// The default case answers for the rider and for any index without a case of its own, so a new
// body needs its own case or it collides with the rider's shape. The result can be null, and
// callers skip such a part.
static shape_instance *body_shape(const bike_record *bike, int body)
{
    switch (body) {
    case bike_frame: return bike->frame_shape;
    case bike_front_wheel: return bike->front_wheel_shape;
    case bike_rear_wheel: return bike->rear_wheel_shape;
    case bike_steering: return bike->fork_upper_shape;
    case bike_lower_fork: return bike->fork_lower_shape;
    case bike_swingarm: return bike->swingarm_shape;
    default: return bike->rider_shape;
    }
}

static void body_pose(dBodyID body, float position[3], float rotation[9])
{
    const dReal *p = dBodyGetPosition(body), *r = dBodyGetRotation(body);
    for (int i = 0; i < 3; i++) {
        position[i] = (float)p[i];
        // ODE stores a rotation as three rows of four values, so the source steps by 4 and the
        // packed copy by 3: row 1, column 2 is read from r[6] and written to rotation[5].
        for (int j = 0; j < 3; j++)
            rotation[3 * i + j] = (float)r[4 * i + j];
    }
}

int bike_ground_contact(bike_record *bike)
{
    const terrain_field *terrain = track_state.terrain;
    if (!terrain)
        return 0;
    int result = wheel_terrain_contact(terrain, &bike->front_contact, 1.0f) ? 1 : 0;
    // The |= evaluates its right side even when result is already 1, so a touching front wheel
    // doesn't stop the rear wheel or the parts below from being tested.
    result |= wheel_terrain_contact(terrain, &bike->rear_contact, 1.0f) ? 1 : 0;
    // The wheels are left out because the two calls above have already tested them through their
    // own contact records.
    static const int shaped[] = {bike_frame, bike_steering, bike_lower_fork, bike_swingarm, bike_rider};
    for (int b : shaped) {
        shape_instance *shape = body_shape(bike, b);
        if (!shape)
            continue;
        float position[3], rotation[9];
        body_pose(bike->bodies[b], position, rotation);
        result |= shape_terrain_contacts(shape, bike->bodies[b], position, rotation, terrain) ? 1 : 0;
    }
    return result;
}

// Returns a mask with bit b set for each body b of the bike that touched: bodies 0 and 3 give 1 |
// 8 = 9. The loop doesn't stop at the first hit, so every shaped part is tested against the
// object.
int bike_object_collision(bike_record *bike, shape_instance *shape, dBodyID body, const float position[3],
                          const float rotation[9])
{
    int bits = 0;
    for (int b = 0; b < bike_body_count; b++) {
        shape_instance *part = body_shape(bike, b);
        if (!part)
            continue;
        float p[3], r[9];
        body_pose(bike->bodies[b], p, r);
        if (collide_shape_pair(part, bike->bodies[b], p, r, shape, body, position, rotation, shape_mode_joints))
            bits |= 1 << b;
    }
    return bits;
}

// Tests each shaped part of a against each of b. The mask names b's bodies only: if one part of a
// hits bodies 0 and 4 of b, the result is 1 | 16 = 17, and which part of a it was is lost.
int bike_bike_collision(bike_record *a, bike_record *b, int online)
{
    int bits = 0;
    for (int i = 0; i < bike_body_count; i++) {
        shape_instance *part_a = body_shape(a, i);
        if (!part_a)
            continue;
        float pa[3], ra[9];
        body_pose(a->bodies[i], pa, ra);
        for (int j = 0; j < bike_body_count; j++) {
            shape_instance *part_b = body_shape(b, j);
            if (!part_b)
                continue;
            float pb[3], rb[9];
            body_pose(b->bodies[j], pb, rb);
            if (collide_shape_pair(part_a, a->bodies[i], pa, ra, part_b, b->bodies[j], pb, rb, shape_mode_joints))
                bits |= 1 << j;
        }
    }
    // One touching pair is enough to stamp both bikes with the same tick.
    if (bits)
        a->last_bike_contact_tick = b->last_bike_contact_tick = *tick_links.current_tick;
    return bits;
}

void bike_prestep_contacts(bike_record *bike)
{
    bike_ground_contact(bike);
    const terrain_field *terrain = track_state.terrain;
    if (!terrain)
        return;
    const dReal *p = dBodyGetPosition(bike->bodies[bike_frame]);
    float size = terrain->field_size;
    // Only the grid cell under the frame's position is searched, by x and z. A null cell ends the
    // loop below before its first pass.
    const growable_array *cell = statue_grid_cell(statue_grid_cell_number((float)p[0], size),
                                                  statue_grid_cell_number((float)p[2], size));
    static const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (int i = 0; cell && i < cell->count; i++) {
        statue *s = track_statue(((const int *)cell->data)[i]);
        if (!s || !s->shape)
            continue;
        float position[3] = {s->x, s->y, s->z};
        // A statue has no body, hence the 0. A non-zero facing_distance replaces its stored
        // orientation with the identity, and contact with any part of the bike sets hit_tick.
        if (bike_object_collision(bike, s->shape, 0, position, s->facing_distance != 0 ? identity : s->orientation))
            s->hit_tick = *tick_links.current_tick;
    }
}

void bike_step(bike_record *bike)
{
}
