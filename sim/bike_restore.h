// Driving a bike from a timeline of packed states: posing a sleeping bike with the
// velocities its neighbouring states imply, pulling an awake one toward its state, and
// the angular velocity between two orientations.
#pragma once

struct bike_record;
struct packed_rider_state;

// Applies current to the bike; previous and next are the timeline's entries around it,
// steps the ticks between them, version their layout (4, 5 or 6; another version leaves
// the bike as it is). A sleeping bike (activity at most 0.25) is posed; an awake one is
// blended.
void restore_bike_from_states(bike_record *bike, const packed_rider_state *current,
                              const packed_rider_state *previous, const packed_rider_state *next, int steps,
                              int version);
// The awake path: a spring and damper on the frame whose gains grow as the activity
// falls from 0.75 to 0.25, and the controls taken from the state.
void blend_bike_toward_states(bike_record *bike, const packed_rider_state *current,
                              const packed_rider_state *previous, const packed_rider_state *next, int steps,
                              int version);

// The angular velocity (rad/s, world axes) that turns q0 into q1 in one tick;
// quaternions are (w, x, y, z).
void angular_velocity_between(float out[3], const double q0[4], const double q1[4]);
// The rotation matrix of a unit quaternion, row-major.
void quat_to_matrix3(const double q[4], double m[9]);
// The rotation vector about axis c that carries the arm r by its change d.
void arm_rotation_about_axis(double out[3], const double c[3], const double r[3], const double d[3]);
