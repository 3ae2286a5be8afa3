// Activity of a bike. A simulated bike stays at 1. A bike driven from states sits at 0
// (bodies disabled, posed each tick); a hit by the own bike wakes it to 1, after which it
// decays by 1/128 a tick, falls asleep again at 0.25 (96 ticks later) and reaches 0
// after 32 more, and only then can a hit wake it again. Force accumulators are cleared
// whenever disabled bodies are touched, so nothing stale acts when they wake.
#include "sim/bike_activity.h"

#include "sim/bike_record.h"

#include <math.h>

static const float asleep_limit = 0.25f;

void bike_set_activity(bike_record *bike, float value)
{
    if (bike->activity <= asleep_limit)
        for (dBodyID body : bike->bodies) {
            dBodySetForce(body, 0, 0, 0);
            dBodySetTorque(body, 0, 0, 0);
        }
    bike->activity = value;
    for (dBodyID body : bike->bodies) {
        if (value > asleep_limit)
            dBodyEnable(body);
        else
            dBodyDisable(body);
    }
}

void bike_bodies_wake(bike_record *bike) { bike_set_activity(bike, 1.0f); }
void bike_bodies_sleep(bike_record *bike) { bike_set_activity(bike, 0.0f); }

void bike_bodies_nudge(bike_record *bike)
{
    if (bike->activity == 0)
        bike_set_activity(bike, 1.0f);
    else if (bike->activity <= asleep_limit)
        bike_set_activity(bike, asleep_limit);
}

void bike_activity_decay(bike_record *bike)
{
    if (!(bike->activity > 0))
        return;
    float value = bike->activity - 1.0f / 128.0f;
    value = value < 0 ? 0 : value > 1 ? 1 : value;
    bike_set_activity(bike, value);
}

int bike_is_active(const bike_record *bike) { return bike->activity > asleep_limit; }

void rotate_bike_bodies(bike_record *bike, float axis_x, float axis_y, float axis_z, float angle)
{
    dMatrix3 rotation;
    dRFromAxisAndAngle(rotation, axis_x, axis_y, axis_z, angle);
    for (dBodyID body : bike->bodies) {
        const dReal *p = dBodyGetPosition(body);
        float x = (float)p[0], y = (float)p[1], z = (float)p[2];
        dBodySetRotation(body, rotation);
        dBodySetPosition(body, rotation[0] * x + rotation[1] * y + rotation[2] * z,
                         rotation[4] * x + rotation[5] * y + rotation[6] * z,
                         rotation[8] * x + rotation[9] * y + rotation[10] * z);
    }
}
