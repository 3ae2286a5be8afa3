// Where the rider's feet are.
#pragma once

struct bike_record;

// The world positions of both feet for the bike's present state, with a weight (0..1, how
// far each foot has left its peg) written where an output is given.
void rider_pose_solve(bike_record *bike, float left[3], float *left_weight, float right[3], float *right_weight);
