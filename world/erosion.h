// Erosion application: the queued erode points deform the loaded track's ground.
#pragma once

#include <stdint.h>

// Once per tick while erosion is on. position is the local rider's frame position, or
// null; amount is the erosion level / 1024. The caller lifts the terrain's locked flag
// around the call, since every change goes through terrain_set_height.
void erode_apply_queue(const float *position, float amount, int32_t tick);
