// Least body until the bike's contacts are built: a wheel touches the ground when the
// lowest point of its tyre lies at or below the terrain height under its axle.
#include "sim/bike_contacts.h"
#include "sim/bike_record.h"
#include "world/terrain_field.h"
#include "world/track.h"

static int wheel_touches(const terrain_field *terrain, dBodyID body, float radius)
{
    if (!body)
        return 0;
    const dReal *p = dBodyGetPosition(body);
    return p[1] - radius <= terrain_height_at(terrain, (float)p[0], (float)p[2]);
}

int bike_ground_contact(bike_record *bike)
{
    const terrain_field *terrain = track_state.terrain;
    if (!terrain || !terrain->heights)
        return 0;
    const bike_catalogue_entry *d = &bike->definition;
    return wheel_touches(terrain, bike->bodies[bike_front_wheel], d->front_rim_radius + d->front_tyre_radius) ||
           wheel_touches(terrain, bike->bodies[bike_rear_wheel], d->rear_rim_radius + d->rear_tyre_radius);
}
