// The robot riders' low-level controllers: where a robot is along its path, which point
// it steers for, how far it leans, how fast it goes, how it keeps off riders ahead and
// how it launches at the gate drop. They write the bike's control channels.
#pragma once

struct bike_record;

// Velocity axes of a bike, rows side, up, back: back is minus the frame's normalised
// velocity ((0, 0, 1) at rest), side = (back.z, 0, -back.x). A point's lateral
// coordinate is its offset . side, its forward coordinate -(offset . back).
void robot_velocity_axes(const bike_record *bike, float axes[9]);

// The bike's place on its robot path as a fractional sample index: the integer part is
// the first sample ahead of the frame, searched back from the target sample.
float robot_path_progress(const bike_record *bike);
// Throttle, clutch and brakes toward the target speed ts at speed v (ft/s).
void robot_speed_control(bike_record *bike, float v, float ts);
// The controls s seconds into the launch from the gate.
void robot_launch(bike_record *bike, float s);
// The signed radius of the circle tangent to the heading through the point, pushed out
// of the current turning circle of radius r; +-10 for a point behind the bike.
float turn_radius_to_point(const bike_record *bike, const float point[3], float r, const float axes[9]);
// The corners of the rectangle centre + a side + b back, for (a0, b0), (a0, b1), (a1, b1),
// (a1, b0).
void box_corners(float out[4][3], const float centre[3], const float axes[9], float a0, float b0, float a1,
                 float b1);
// The target speed ts lowered for the other rider ahead.
float robot_speed_near_rider(bike_record *bike, float r, const float axes[9], float v, float ts,
                             const bike_record *other);
// One tick of normal driving along the path.
void robot_follow_path(bike_record *bike);
