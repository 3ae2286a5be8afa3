// Bikes over the generated default ground, which gives packed states their field (side
// E, lowest height H), with small helpers for making and comparing states.
#pragma once

#include "bike_fixture.h"
#include "sim/packed_state.h"
#include "world/terrain_field.h"
#include "world/terrain_files.h"
#include "world/track.h"

#include <math.h>
#include <stdio.h>
#include <string>

// The 16-bit field at a byte of a record.
static inline unsigned field16(const packed_rider_state &state, int at)
{
    return state.bytes[at] | state.bytes[at + 1] << 8;
}

class StateWorld : public BikeWorld {
  protected:
    terrain_field *field = NULL;
    double side = 0, low = 0;

    void SetUp() override
    {
        BikeWorld::SetUp();
        field = terrain_field_create();
        ASSERT_EQ(1, terrain_load(field, "@rabbithill", 1));
        track_state.terrain = field;
        side = field->field_size;
        low = field->min_height;
        ASSERT_GT(side, 0);
    }
    void TearDown() override
    {
        track_state.terrain = NULL;
        terrain_unload(field);
        terrain_field_destroy(field);
        BikeWorld::TearDown();
    }

    // The bike moved so that its frame stands at (x, z), height above the ground there.
    void place(bike_record *bike, double x, double z, double height)
    {
        const dReal *p = dBodyGetPosition(bike->bodies[bike_frame]);
        double y = terrain_height_at(field, (float)x, (float)z) + height;
        bike_move(bike, (float)(x - p[0]), (float)(y - p[1]), (float)(z - p[2]));
    }
    static packed_rider_state pack(const bike_record *bike)
    {
        packed_rider_state state;
        pack_bike_state(bike, &state);
        return state;
    }
    static std::string hex(const uint8_t *bytes, int count)
    {
        std::string text;
        char two[4];
        for (int i = 0; i < count; i++) {
            snprintf(two, sizeof two, "%s%02X", i ? " " : "", bytes[i]);
            text += two;
        }
        return text;
    }
    // Every body's position and quaternion finite.
    static bool finite_pose(const bike_record *bike)
    {
        for (dBodyID body : bike->bodies) {
            const dReal *p = dBodyGetPosition(body), *q = dBodyGetQuaternion(body);
            for (int i = 0; i < 3; i++)
                if (!isfinite(p[i]))
                    return false;
            for (int i = 0; i < 4; i++)
                if (!isfinite(q[i]))
                    return false;
        }
        return true;
    }
};
