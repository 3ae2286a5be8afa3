// The rider's helpers run after the drive line each tick: the joint-drift correction,
// the dab assist with its auto align, and the aim point auto align turns toward.
#pragma once

struct bike_record;

// Removes from the frame the net force and torque the six joints left on the bike in
// the last world step; nothing on ticks 0 and 1, while crashed or with a joint detached.
void joint_drift_correction(bike_record *bike);
// Where the bike should head: the robot's next path sample, a point ahead on the best
// racing line of the segment, or the next checkpoint's end point. 1 and the point, or
// 0 when the track offers none (no path, no lines, no timing). depth: 0 from outside.
int steering_aim_point(bike_record *bike, float out[3], int depth);
// The foot put down: raises the dab amount, holds or recovers the lean and, at walking
// pace with auto align, turns the bike toward its aim point.
void bike_dab_assist(bike_record *bike);
