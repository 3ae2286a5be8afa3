// Drawing one bike with its rider. No bike can be made yet, so there is nothing to draw:
// the body comes with the bike record.
#include "sim/bike_draw.h"

void draw_bike(bike_record *, int, const float[3]) {}
