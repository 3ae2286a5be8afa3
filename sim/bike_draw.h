// Drawing one bike with its rider.
#pragma once

struct bike_record;

// mode 0 the whole bike and rider, 1 the first-person bike without the rider, 2 the
// first-person bike with the rider's first-person body. Lit with model_alpha.
void draw_bike(bike_record *bike, int mode, const float eye[3]);
