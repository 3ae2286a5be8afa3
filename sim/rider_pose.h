// The rider's pose and the small body operations the bike code shares; so far the lean
// of a body and the feet on the pegs.
#pragma once

#include <ode/ode.h>

struct bike_record;

// The body's lean in radians, -pi/2..pi/2: 0 upright, negative leaning right (+x of its
// heading), positive leaning left; 0 when its forward axis points straight up or down.
float bike_lean_angle(dBodyID body);
// Pushes the body's horizontal velocity toward the target with up to strength pounds;
// nothing within 0.25 ft/s of it, the full strength from 1.5 ft/s off.
void bike_pull_force(dBodyID body, float strength, const float target[3]);

// The world positions of both feet for the bike's present state, with a weight (0..1, how
// far each foot has left its peg) written where an output is given.
void rider_pose_solve(bike_record *bike, float left[3], float *left_weight, float right[3], float *right_weight);
