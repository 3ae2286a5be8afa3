// The force laws of a simulated bike's body: the rider's seat springs, the fork, the
// shock through its linkage, the arcade steering and the front wheel's steering damping.
// Each becomes a soft contact or a motor of the contact group, or a force on a body, for
// the next world step.
#pragma once

struct bike_record;

// The two soft contacts that hold the rider at the seat and the damping of the rider
// joint; also while the rider is thrown off.
void bike_rider_springs(bike_record *bike);
// The fork force at slider position x (0 extended, down to -fork travel) and rate v
// (positive extending), and the fork's slider motor set from it.
float fork_force(const bike_record *bike, float x, float v);
void bike_fork_step(bike_record *bike);
// The shock's torque at swingarm angle a (0 extended, down to -swingarm travel) and rate
// r, and the pivot's motor set from it.
float shock_torque(const bike_record *bike, float a, float r);
void bike_shock_step(bike_record *bike);
// The arcade bike's lean servo, bars and drift damper (nothing while crashed).
void bike_arcade_steering(bike_record *bike);
// Damps the front wheel's turning about every axis but its axle, against the frame.
void bike_front_wheel_damping(bike_record *bike);
