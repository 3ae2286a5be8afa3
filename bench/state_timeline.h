// Bikes driven from states on the generated default track, for the benchmarks: the
// ground loaded as the track's, the physics world made, and one timeline of packed
// states of a bike riding a straight line across the field, a state every tick.
#pragma once

#include "core/vfile.h"
#include "sim/bike_activity.h"
#include "sim/bike_build.h"
#include "sim/packed_state.h"
#include "world/physics_world.h"
#include "world/terrain_field.h"
#include "world/terrain_files.h"
#include "world/track.h"

#include <stdlib.h>
#include <vector>

struct state_timeline {
    std::vector<packed_rider_state> states;

    state_timeline()
    {
        setenv("VK_HOME", VK_BENCH_DATA_DIR, 1);
        file_system_shutdown();
        if (!track_state.terrain) {
            track_state.terrain = terrain_field_create();
            if (!terrain_load(track_state.terrain, "@rabbithill", 1))
                abort();
        }
        physics_world_create();
        bike_record *bike = create_bike("vz250f(2017)", 0, "1", NULL, NULL, NULL, NULL);
        const terrain_field *field = track_state.terrain;
        const dReal *p = dBodyGetPosition(bike->bodies[bike_frame]);
        float x = field->field_size / 4, z = field->field_size / 2;
        bike_move(bike, x - (float)p[0], (float)terrain_height_at(field, x, z) + 3 - (float)p[1], z - (float)p[2]);
        for (int tick = 0; tick < 256; tick++) {
            packed_rider_state s;
            pack_bike_state(bike, &s);
            states.push_back(s);
            bike_move(bike, 0.25f, 0, 0);  // 32 ft/s
        }
        destroy_bike(bike);
    }
    ~state_timeline() { physics_world_destroy(); }
    const packed_rider_state *at(size_t tick) const { return &states[tick % states.size()]; }
};
