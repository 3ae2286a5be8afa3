// Putting a bike on the loaded track's start grid as a race does: slot k stands at
// row k div G of gate k mod G (G gates), 10 ft a row behind the gate along its heading,
// set down on the ground and raised in steps of 0.25 ft until both tyres clear it.
// Header-only so the drawing tests and the scene benchmark place bikes alike.
#pragma once

#include "sim/bike_activity.h"
#include "sim/bike_build.h"
#include "world/terrain_field.h"
#include "world/track.h"

#include <math.h>

inline int place_on_start_grid(bike_record *bike, int k)
{
    int gates = track_state.start_gate_count;
    terrain_field *field = track_state.terrain;
    if (gates <= 0 || !field)
        return 0;
    int gate = k % gates, row = k / gates;
    float h = track_state.start_gate_headings[gate];
    float x = track_state.start_gate_positions[gate][0] + 10 * (row + 0.0625f) * sinf(h);
    float z = track_state.start_gate_positions[gate][2] + 10 * (row + 0.0625f) * cosf(h);
    float y = (float)terrain_height_at(field, x, z);
    for (int tries = 0; tries < 64; tries++, y += 0.25f) {
        bike_reset_bodies(bike);
        rotate_bike_bodies(bike, 0, 1, 0, h);
        bike_move(bike, x, y, z);
        int clear = 1;
        const float *wheels[2] = {bike->definition.front_wheel, bike->definition.rear_wheel};
        dBodyID bodies[2] = {bike->bodies[bike_front_wheel], bike->bodies[bike_rear_wheel]};
        for (int w = 0; w < 2; w++) {
            const dReal *p = dBodyGetPosition(bodies[w]);
            float bottom = (float)p[1] - wheels[w][3] - wheels[w][4];
            clear &= bottom >= (float)terrain_height_at(field, (float)p[0], (float)p[2]);
        }
        if (clear)
            return 1;
    }
    return 0;
}
