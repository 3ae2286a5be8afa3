// The bike setup the player chose on the setup pages, applied to the player's bike, and
// the Bike choice's chooser callback.
#pragma once

struct bike_record;

// The bike calls apply_bike_setup makes, the speed it reads first, and the clock of the
// refusal rule. They default to the bike's own setters, its main body's speed and the
// game clock; a test installs recorders in their place.
struct bike_setup_calls {
    float (*speed)(const bike_record *bike);  // ft/s
    double (*now)(void);
    void (*set_leveling)(bike_record *bike, float value);
    void (*set_roll_damping)(bike_record *bike, float value);
    void (*set_roll_limit_angle)(bike_record *bike, float value);
    void (*set_roll_limit_factor)(bike_record *bike, float value);
    void (*set_steering_damping)(bike_record *bike, float value);
    void (*set_steering_strength)(bike_record *bike, float value);
    void (*set_max_steering_force)(bike_record *bike, float value);
    void (*set_arcade)(bike_record *bike, int on);
    void (*set_front_brake_flag)(bike_record *bike, int on);
    void (*set_rear_brake_flag)(bike_record *bike, int on);
    void (*set_stop_wheelies_mode)(bike_record *bike, int mode);
    void (*set_auto_shift)(bike_record *bike, int on);
    void (*set_auto_dab)(bike_record *bike, int on);
    void (*set_auto_align)(bike_record *bike, int on);
    void (*set_direct_steering)(bike_record *bike, float value);
    void (*set_slow_damping_speed)(bike_record *bike, float value);
    void (*set_slow_damping_factor)(bike_record *bike, float value);
    void (*set_land_damping_falloff)(bike_record *bike, float value);
    void (*set_land_damping_factor)(bike_record *bike, float value);
    void (*set_full_lock_speed)(bike_record *bike, float value);
    void (*set_restricted_lock_speed)(bike_record *bike, float value);
    void (*set_restricted_lock)(bike_record *bike, float value);
    void (*set_auto_clutch_rpms)(bike_record *bike, float value);
    void (*set_brake_torque)(bike_record *bike, float value);
    void (*set_rear_brake_torque)(bike_record *bike, float value);
    void (*set_max_dab_speed)(bike_record *bike, float value);
    void (*set_sprocket_adjustment)(bike_record *bike, float front, float rear);
    void (*set_fork)(bike_record *bike, float compression, float slow_compression, float rebound,
                     float slow_rebound, float spring_rate, float preload, float oil_level);
    void (*set_shock)(bike_record *bike, float compression, float slow_compression, float rebound,
                      float slow_rebound, float spring_rate, float preload);
    void (*set_rider_springs)(bike_record *bike, float vertical, float forward);
    void (*set_rider_damping)(bike_record *bike, float vertical, float forward);
    void (*set_rider_mass_distribution)(bike_record *bike, float d);
};
extern bike_setup_calls bike_setup_bike;
extern const bike_setup_calls bike_setup_real_bike;
// The time of the last refused application (seconds of the game clock).
extern double bike_setup_refused_time;

// Applies every setting to the bike, or nothing while it moves faster than 0.125 ft/s.
void apply_bike_setup(bike_record *bike);
// The player's bike: the followed slot's, when that slot is the local player's; else null.
bike_record *player_bike(void);
// The mode "Stop Wheelies" passes for its option: "No" 0, "Yes" 3, "Front Only" 2.
int stop_wheelies_mode_for(int option);
// The setter's value for a suspension damping slider (0..100): the high-speed terms
// scale by a power of two, the low-speed ones run -1..1.
float high_speed_damping(double slider);
float low_speed_damping(double slider);
// The arcade index as the server allows it.
int allowed_arcade(void);
// Tells the network client whether the player's arcade setting is on.
void bike_setup_install(void);
// A new Bike: the graphics list of its prefix, index 0, the rider description resent.
void bike_changed(void);
// The chooser callback of the Bike choice.
void chooser_pick_bike(int option);
