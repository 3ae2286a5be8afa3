// Where the rider's feet are, and three small body operations the bike code shares: the
// lean of a body, a horizontal velocity-matching push and the ground height under the
// bike.
#pragma once

#include <ode/ode.h>

struct bike_record;
struct terrain_field;

// The body's lean in radians, -pi/2..pi/2: 0 upright, negative leaning right (+x of its
// heading), positive leaning left; 0 when its forward axis points straight up or down.
float bike_lean_angle(dBodyID body);
// Pushes the body's horizontal velocity toward the target with up to strength pounds;
// nothing within 0.25 ft/s of it, the full strength from 1.5 ft/s off.
void bike_pull_force(dBodyID body, float strength, const float target[3]);
// The height of the ground's triangles at (x, z).
double bike_ground_height(const terrain_field *terrain, float x, float z);

// The world positions of both feet for the bike's present state: on the pegs, lowered
// toward the ground by the dab amount, spread while crashed and blended onto the free
// feet of the record while the crash lasts. A weight (0..1, how far the foot is down) is
// written where an output is given.
void rider_pose_solve(bike_record *bike, float left[3], float *left_weight, float right[3], float *right_weight);
// One tick of the feet: the dab amount falls at 4 per second; riding, the feet follow
// the pose with the rider's velocity; crashed, they fall as free points, rest 0.25 ft
// above the ground and stay within a leg's reach of the hips.
void bike_feet_step(bike_record *bike);

// A free foot kept within reach of its hip (world point on the body).
void foot_reach_limit(dBodyID body, const float hip[3], float reach, float position[3], float velocity[3]);
// A free foot kept on the positive side of a plane through point with unit normal.
void foot_plane_limit(dBodyID body, const float point[3], const float normal[3], float position[3],
                      float velocity[3]);
