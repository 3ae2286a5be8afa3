// The engine and drivetrain. Until the bike's physics step drives the engine, its torque
// is read straight from the catalogue's two torque curves, every 500 rpm, blended by the
// throttle; there is no wheelie cut yet.
#include "sim/drivetrain.h"
#include "sim/bike_record.h"

#include <math.h>

float bike_engine_rpm(const bike_record *bike)
{
    return bike->engine_speed * 9.549296585513721f;
}

float engine_torque(const bike_record *bike)
{
    const bike_catalogue_entry *entry = &bike->definition;
    float x = (float)(9.549296585513721 * bike->engine_speed) * 0.002f;
    x = x > 49.0f ? 49.0f : (x > 0.0f ? x : 0.0f);
    int i = (int)floorf(x);
    float f = x - (float)i;
    int j = i + 1 < 49 ? i + 1 : 49;
    float closed = entry->closed_throttle_torque[i] +
                   (entry->closed_throttle_torque[j] - entry->closed_throttle_torque[i]) * f;
    float open = entry->open_throttle_torque[i] + (entry->open_throttle_torque[j] - entry->open_throttle_torque[i]) * f;
    return closed + (open - closed) * bike->throttle;
}
