// STANDING IN for the rider pose module that the bike step brings: the least bodies of
// the two functions the restore calls, so the branch links before that module lands.
// Drop this file when sim/rider_pose.cpp arrives.
#include "sim/rider_pose.h"

#include "sim/bike_record.h"
#include "world/terrain_field.h"

double bike_ground_height(const terrain_field *terrain, float x, float z)
{
    return terrain_height_at(terrain, x, z);
}

// The riding pose only: both feet on the pegs.
void rider_pose_solve(bike_record *bike, float left[3], float *left_weight, float right[3], float *right_weight)
{
    const bike_catalogue_entry *def = &bike->definition;
    dBodyID frame = bike->bodies[bike_frame];
    dVector3 l, r;
    dBodyGetRelPointPos(frame, def->foot_peg_left[0], def->foot_peg_left[1], def->foot_peg_left[2], l);
    dBodyGetRelPointPos(frame, def->foot_peg_right[0], def->foot_peg_right[1], def->foot_peg_right[2], r);
    for (int i = 0; i < 3; i++) {
        left[i] = (float)l[i];
        right[i] = (float)r[i];
    }
    if (left_weight)
        *left_weight = 0;
    if (right_weight)
        *right_weight = 0;
}
