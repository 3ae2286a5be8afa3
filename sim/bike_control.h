// What the rest of the game asks of and tells one bike: the control setters (player,
// robots, false-start hold), the setup setters (configuration, setup pages), each
// clamping to a fixed range, and the accessors the HUD, sound, demos and network read.
#pragma once

#include <stdint.h>

struct bike_record;
struct dxBody;

enum { rider_control_count = 9 };
// The nine summed input channels, in this order.
enum {
    rider_control_steer = 0,
    rider_control_throttle,
    rider_control_front_brake,
    rider_control_rear_brake,
    rider_control_shift,
    rider_control_clutch_lever,
    rider_control_dab,
    rider_control_back_up,
    rider_control_lean,
};

// Settings the front end owns and sets; read by apply_player_controls.
extern int player_reverse_steering;
extern int player_sticky_dab;

// Controls. The crash-gated ones (throttle, dab, back up, lean) store 0 while the crash
// timer runs. A value that is not finite leaves the stored one.
void bike_set_steer(bike_record *bike, float value);
void bike_set_throttle(bike_record *bike, float value);
void bike_set_front_brake(bike_record *bike, float value);
void bike_set_rear_brake(bike_record *bike, float value);
void bike_set_clutch(bike_record *bike, float value);
void bike_set_dab(bike_record *bike, float value);
void bike_set_back_up(bike_record *bike, float value);
void bike_set_lean(bike_record *bike, float value);
void bike_shift(bike_record *bike, int request);
void bike_set_gear(bike_record *bike, int gear);

// Setup switches.
void bike_set_air_steering(bike_record *bike, int on);
void bike_set_stop_wheelies_mode(bike_record *bike, int mode);
void bike_set_front_brake_flag(bike_record *bike, int on);
void bike_set_rear_brake_flag(bike_record *bike, int on);
void bike_set_auto_shift(bike_record *bike, int on);
void bike_set_auto_dab(bike_record *bike, int on);
void bike_set_auto_align(bike_record *bike, int on);
void bike_set_arcade(bike_record *bike, int on);

// Setup values, each clamped to its range.
void bike_set_max_dab_speed(bike_record *bike, float value);
void bike_set_full_lock_speed(bike_record *bike, float value);
void bike_set_restricted_lock_speed(bike_record *bike, float value);
void bike_set_restricted_lock(bike_record *bike, float value);
void bike_set_direct_steering(bike_record *bike, float value);
void bike_set_slow_damping_speed(bike_record *bike, float value);
void bike_set_slow_damping_factor(bike_record *bike, float value);
void bike_set_land_damping_falloff(bike_record *bike, float value);
void bike_set_land_damping_factor(bike_record *bike, float value);
void bike_set_auto_clutch_rpms(bike_record *bike, float value);
void bike_set_brake_torque(bike_record *bike, float value);
void bike_set_rear_brake_torque(bike_record *bike, float value);
void bike_set_leveling(bike_record *bike, float value);
void bike_set_max_steering_force(bike_record *bike, float value);
void bike_set_roll_damping(bike_record *bike, float value);
void bike_set_roll_limit_angle(bike_record *bike, float value);
void bike_set_roll_limit_factor(bike_record *bike, float value);
void bike_set_steering_damping(bike_record *bike, float value);
void bike_set_steering_strength(bike_record *bike, float value);

void bike_set_sprocket_adjustment(bike_record *bike, float front, float rear);
void bike_set_fork(bike_record *bike, float compression, float slow_compression, float rebound,
                   float slow_rebound, float spring_rate, float preload, float oil_level);
void bike_set_shock(bike_record *bike, float compression, float slow_compression, float rebound,
                    float slow_rebound, float spring_rate, float preload);
void bike_set_rider_springs(bike_record *bike, float vertical, float forward);
void bike_set_rider_damping(bike_record *bike, float vertical, float forward);
void bike_set_rider_mass_distribution(bike_record *bike, float d);

// Accessors.
// 1 while the bike's rider is down and it has not finished: the marshals should wave.
int bike_incident_pending(const bike_record *bike);
int bike_air_steering(const bike_record *bike);
int bike_stop_wheelies_mode(const bike_record *bike);
int bike_front_brake_flag(const bike_record *bike);
int bike_rear_brake_flag(const bike_record *bike);
int bike_auto_shift(const bike_record *bike);
int bike_auto_dab(const bike_record *bike);
int bike_arcade(const bike_record *bike);
float bike_direct_steering(const bike_record *bike);
float bike_slow_damping_speed(const bike_record *bike);
float bike_slow_damping_factor(const bike_record *bike);
float bike_leveling(const bike_record *bike);
float bike_max_steering_force(const bike_record *bike);
float bike_roll_damping(const bike_record *bike);
float bike_roll_limit_angle(const bike_record *bike);
float bike_roll_limit_factor(const bike_record *bike);
float bike_steering_damping(const bike_record *bike);
float bike_steering_strength(const bike_record *bike);
float bike_clutch(const bike_record *bike);
float bike_throttle(const bike_record *bike);
int bike_gear(const bike_record *bike);
// The frame body (first of the seven) and the rider body, or null.
dxBody *bike_main_body(const bike_record *bike);
dxBody *bike_rider_body(const bike_record *bike);
float bike_forward_speed_mph(const bike_record *bike);
const char *bike_name(const bike_record *bike);
const char *bike_class_name(const bike_record *bike);
const char *bike_number(const bike_record *bike);
float bike_redline_rpm(const bike_record *bike);
const char *bike_gear_texture_name(const bike_record *bike);
const char *bike_helmet_texture_name(const bike_record *bike);
const char *bike_graphics_texture_name(const bike_record *bike);
const char *bike_wheels_texture_name(const bike_record *bike);

// Bytes of one packed rider state in the old fixed-frame demos: 26 (version 4), 39
// (version 5), else 0.
int bike_state_size_for_demo_version(int version);

// The local player's nine channels onto the bike, once per tick.
void apply_player_controls(bike_record *bike, const float controls[rider_control_count]);
// 1 while the sticky dab is engaged (the HUD says so).
int sticky_dab_engaged(void);
// Forgets the last dab input and the toggle (a new race, a test).
void apply_player_controls_reset(void);
