// The bars and the bike's own balance: the steering torque, the front wheel's travel
// angle, the bar-rate command of the arcade steering and the robots, and the normal
// handling step.
#pragma once

struct bike_record;

// amount × the steering axis (in world terms) onto the front wheel, its opposite onto
// the frame.
void steer_torque(bike_record *bike, float amount);
// The steering angle at which the front wheel would point along its own velocity;
// 0 below 1 ft/s.
float front_wheel_slip_angle(const bike_record *bike);
// A bar effort in -2/3..2/3 that turns the bars toward the target angle.
float steering_rate_command(const bike_record *bike, float target);
// The steering lock allowed at a front-wheel speed: pi/4 at the full-lock speed and below,
// the restricted lock over the grip under the front wheel (at least 0.125) from the
// restricted-lock speed up, linear in 1/speed between.
float bike_steering_lock(const bike_record *bike, float speed);
// One tick of the normal (non-arcade) handling: one steering torque from the input, the
// lean, the roll rate, the speed, the grip and the setup; writes landing_damping and
// dab_assist_factor (how strongly the rider should put a foot out).
void bike_handling_step(bike_record *bike);
