// The player's settings: the widget records the menu pages draw and the configuration
// file reads and writes, the settings that are plain globals, the stability preset and
// the values derived from the graphics settings for the renderers.
#pragma once

#include "game/ui_widgets.h"
#include "sim/bike_roost.h"  // roost_frequency, which the roost emitter reads

// Race settings.
extern choice_widget track_choice;
extern choice_widget record_demo_choice;
extern choice_widget robot_skill_choice;
extern slider_widget minutes_slider;
extern slider_widget laps_slider;
enum { gate_count = 40 };
extern choice_widget gate_choices[gate_count];  // option index is the lineup code 0..4
extern slider_widget ghost_fade_slider;
extern choice_widget backup_aborts_choice;
extern choice_widget playback_mode_choice;

// The bike setup block.
extern choice_widget bike_choice;
extern text_entry_widget name_entry;
extern text_entry_widget number_entry;
extern choice_widget riding_gear_choice;
extern choice_widget helmet_choice;
extern choice_widget bike_graphics_choice;
extern choice_widget wheel_graphics_choice;
extern slider_widget stability_slider;
enum {
    stability_leveling,
    stability_roll_damping,
    stability_roll_limit_angle,
    stability_roll_limit_factor,
    stability_steering_damping,
    stability_steering_strength,
    stability_max_steering_force,
    stability_direct_steering,
    stability_slow_damping_speed,
    stability_slow_damping_factor,
    stability_land_damping_falloff,
    stability_land_damping_factor,
    stability_full_lock_speed,
    stability_restricted_lock_speed,
    stability_restricted_lock,
    stability_slider_count
};
extern slider_widget stability_sliders[stability_slider_count];  // the Advanced Stability page
extern choice_widget arcade_choice;
extern choice_widget front_brake_choice;
extern choice_widget rear_brake_choice;
extern choice_widget stop_wheelies_choice;
extern choice_widget auto_shift_choice;
extern choice_widget auto_dab_choice;
extern choice_widget auto_align_choice;
extern choice_widget sticky_dab_choice;
extern choice_widget reverse_steering_choice;
extern choice_widget lean_indicator_choice;
extern slider_widget auto_clutch_slider;
extern slider_widget front_brake_torque_slider;
extern slider_widget rear_brake_torque_slider;
extern slider_widget max_dab_speed_slider;
enum {
    suspension_fork_compression,
    suspension_fork_slow_compression,
    suspension_fork_rebound,
    suspension_fork_slow_rebound,
    suspension_fork_spring_rate,
    suspension_fork_preload,
    suspension_fork_oil_level,
    suspension_shock_compression,
    suspension_shock_slow_compression,
    suspension_shock_rebound,
    suspension_shock_slow_rebound,
    suspension_shock_spring_rate,
    suspension_shock_preload,
    suspension_front_sprocket,
    suspension_rear_sprocket,
    suspension_rider_yspring,
    suspension_rider_ydamping,
    suspension_rider_zspring,
    suspension_rider_zdamping,
    suspension_rider_mass_distribution,
    suspension_slider_count
};
extern slider_widget suspension_sliders[suspension_slider_count];  // the Suspension and Gearing page

// Graphics, view and sound.
extern choice_widget video_mode_choice;
extern text_entry_widget server_entry;
extern slider_widget ground_detail_slider;
extern slider_widget ground_texture_levels_slider;
extern choice_widget ground_texture_resolution_choice;
extern choice_widget ground_mipmaps_choice;
extern choice_widget compress_textures_choice;
extern choice_widget terrain_method_choice;
extern choice_widget use_shaders_choice;
extern choice_widget use_fbo_choice;
extern slider_widget model_detail_slider;
extern slider_widget model_texture_detail_slider;
extern slider_widget roost_density_slider;
extern choice_widget lens_flare_choice;
extern choice_widget reflections_choice;
extern choice_widget hide_rider_choice;
extern choice_widget rigid_camera_choice;
extern slider_widget fov_slider;
extern slider_widget first_person_height_slider;
extern slider_widget first_person_angle_slider;
extern slider_widget third_person_height_slider;
extern slider_widget third_person_distance_slider;
extern slider_widget volume_slider;
extern slider_widget competitor_volume_slider;

// Settings that are plain globals.
extern int xres, yres;  // window size in pixels
extern int draw_fps, draw_time, draw_ping, draw_speed;
extern int spy;
extern const char *config_track_name;  // interned folder; "rabbithill" until read
extern int billboard_optimize_lookahead;
extern int message_lines;
extern int demo_backups;
extern float map_scale;
enum { server_history_slots = 16, server_history_size = 128 };
extern char server_name_history[server_history_slots][server_history_size];

// The size of each "Video Mode" option; (0, 0) for the desktop's and for "Windowed".
extern const int (*video_mode_sizes)[2];
// The graphics model of the Bike choice's current model ("vz250fv2014-").
const char *bike_graphics_prefix(void);

// Sets the fifteen advanced stability sliders from the preset table at the Stability
// value s (0..100) without clamping them to their ranges: the table segment 0..4.
int apply_stability_preset(int stability);
// The twelve advanced graphics settings of a preset: 0 Compatibility, 1 High FPS,
// 2 Normal, 3 High Detail.
void apply_graphics_preset(int preset);
// The preset whose twelve values all the settings hold now (sliders exactly), or -1.
int current_graphics_preset(void);
// Writes the values the renderers read from the graphics settings as they stand.
void derive_graphics_values(void);
