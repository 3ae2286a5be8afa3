// Rider pose. A body's lean is measured across its heading: its up axis taken against
// the horizontal line square to the way its forward axis (minus body z) points. For now
// the feet stand on the pegs: dabbing and the crashed rider's free feet come with the
// bike step.
#include "sim/rider_pose.h"
#include "sim/bike_record.h"

#include <math.h>

float bike_lean_angle(dBodyID body)
{
    dVector3 p, u, f;
    const dReal *position = dBodyGetPosition(body);
    p[0] = position[0], p[1] = position[1], p[2] = position[2];
    dBodyGetRelPointPos(body, 0, 1, 0, u);
    dBodyGetRelPointPos(body, 0, 0, -1, f);
    double hx = f[0] - p[0], hz = f[2] - p[2];
    double length = sqrt(hx * hx + hz * hz);
    // A body pointing straight up or down has no heading to lean across.
    if (!(length >= 1e-6))
        return 0.0f;
    hx /= length;
    hz /= length;
    double x = (u[0] - p[0]) * -hz + (u[2] - p[2]) * hx;
    x = x < -1 ? -1 : x > 1 ? 1 : x;
    return (float)(acos(x) - M_PI / 2);
}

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
