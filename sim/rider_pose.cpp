// Rider pose. A body's lean is measured across its heading: its up axis taken against
// the horizontal line square to the way its forward axis (minus body z) points.
#include "sim/rider_pose.h"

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
