// Robot controllers. The path is the robot's list of line samples, older first; the
// target index is the sample it steers for. A sample is behind the bike when it lies
// behind the frame's forward direction (minus the body z axis).
#include "sim/robot_controllers.h"
#include "sim/bike_record.h"
#include "sim/racing_lines.h"

float robot_path_progress(const bike_record *bike)
{
    int k = bike->path_target;
    int n = bike->robot_path.count;
    if (k > n)
        k = n;
    dBodyID frame = bike->bodies[bike_frame];
    const dReal *p = dBodyGetPosition(frame), *r = dBodyGetRotation(frame);
    double f[3] = {-r[2], -r[6], -r[10]};
    const line_sample *path = (const line_sample *)bike->robot_path.data;
    double ahead = 0;  // d of sample j + 1
    for (int j = k - 1; j >= 0; j--) {
        double d = (path[j].x - p[0]) * f[0] + (path[j].y - p[1]) * f[1] + (path[j].z - p[2]) * f[2];
        if (d < 0) {
            if (j == k - 1)
                return (float)k;
            double u = -d / (ahead - d);
            return (float)(j + 1 + (u < 0 ? 0 : u > 1 ? 1 : u));
        }
        ahead = d;
    }
    return 0.0f;
}
