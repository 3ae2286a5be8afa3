// Where the rider's feet are. For now the feet stand on the pegs: dabbing and the crashed
// rider's free feet come with the bike step.
#include "sim/rider_pose.h"
#include "sim/bike_record.h"

void rider_pose_solve(bike_record *bike, float left[3], float *left_weight, float right[3], float *right_weight)
{
    float *out[2] = {left, right};
    const float *pegs[2] = {bike->definition.foot_peg_left, bike->definition.foot_peg_right};
    for (int s = 0; s < 2; s++) {
        dVector3 p;
        dBodyGetRelPointPos(bike->bodies[bike_frame], pegs[s][0], pegs[s][1], pegs[s][2], p);
        for (int k = 0; k < 3; k++)
            out[s][k] = (float)p[k];
    }
    if (left_weight)
        *left_weight = 0;
    if (right_weight)
        *right_weight = 0;
}
