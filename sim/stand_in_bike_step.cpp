// STANDING IN for the bike step's own bodies until it lands: the least forms of the
// front wheel's travel angle, the bar-rate command, the velocity-matching push and the
// ground test of a bike set on the grid, so the robot controllers link and can be
// tested. Drop this file when the bike step merges.
#include "sim/bike_contacts.h"
#include "sim/bike_record.h"
#include "sim/handling.h"
#include "sim/rider_pose.h"
#include "world/ground_contacts.h"
#include "world/track.h"

#include <math.h>

static float clamp_to(float x, float lo, float hi) { return x < lo ? lo : x > hi ? hi : x; }

float front_wheel_slip_angle(const bike_record *) { return 0.0f; }

float steering_rate_command(const bike_record *bike, float target)
{
    dJointID hinge = bike->joints[bike_steering_hinge];
    if (!hinge)
        return 0.0f;
    float a = (float)dJointGetHingeAngle(hinge), r = (float)dJointGetHingeAngleRate(hinge);
    return clamp_to(0.5f * (8 * clamp_to(target - a, -0.25f, 0.25f) - r), -2.0f / 3, 2.0f / 3);
}

void bike_pull_force(dBodyID body, float strength, const float target[3])
{
    const dReal *v = dBodyGetLinearVel(body);
    float d[3] = {(float)v[0] - target[0], (float)v[1] - target[1], (float)v[2] - target[2]};
    float length = sqrtf(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    if (length <= 0.25f)
        return;
    float k = clamp_to((length - 0.25f) * 0.8f, 0, 1) * strength / length;
    dBodyAddForce(body, -k * d[0], 0.0, -k * d[2]);
}

// Only whether a wheel touches the ground; no contact joints are made.
int bike_ground_contact(bike_record *bike)
{
    float point[3], normal[3], depth = 0;
    const terrain_field *field = track_state.terrain;
    if (!field)
        return 0;
    return wheel_terrain_contact_point(field, &bike->front_contact, point, normal, &depth) ||
           wheel_terrain_contact_point(field, &bike->rear_contact, point, normal, &depth);
}
