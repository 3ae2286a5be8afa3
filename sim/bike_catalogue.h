// The built-in bike catalogue: one read-only entry per rideable model, with its geometry,
// masses, suspension ranges, linkage curve, gearing, torque curves, rider geometry and
// file names, and the conversions the setup pages show a model's ranges in.
#pragma once

// Where two names are given for one field (an anonymous union), both are in use: the
// setup and drawing code reads the first, the construction code the second.
struct bike_catalogue_entry {
    union {
        const char *model;
        const char *model_name;
    };
    const char *bike_class;  // "450f", "250f", "250", "125" or "50"
    union {
        struct {
            float front_wheel_centre[3];
            float front_rim_radius;  // axle to the centre line of the tyre torus
            float front_tyre_radius;
            float front_tyre_mass;
            float front_hub_radius;
            float front_hub_mass;
        };
        float front_wheel[8];
    };
    union {
        struct {
            float rear_wheel_centre[3];
            float rear_rim_radius;
            float rear_tyre_radius;
            float rear_tyre_mass;
            float rear_hub_radius;
            float rear_hub_mass;
        };
        float rear_wheel[8];
    };
    float frame_centre[3];
    float frame_mass;  // without the rider's share
    union {
        float frame_box[3];
        float frame_size[3];
    };
    float steering_centre[3];
    float swingarm_centre[3];
    union {
        float swingarm_pivot[3];
        float pivot_point[3];
    };
    float lower_fork_centre[3];
    float fork_leg_spacing;
    union {
        float fork_length;
        float fork_leg_length;
    };
    float fork_mass;  // both legs
    float fork_spring_min, fork_spring_max;
    float fork_preload_min, fork_preload_max;
    float fork_oil_level_min, fork_oil_level_max;
    float fork_high_compression, fork_low_compression, fork_high_rebound, fork_low_rebound;
    float fork_travel;
    union {
        float swingarm_mass;
        float swingarm_arm_mass;  // each of the two arms
    };
    float shock_spring_min, shock_spring_max;
    float shock_preload_min, shock_preload_max;
    float shock_high_compression, shock_low_compression, shock_high_rebound, shock_low_rebound;
    union {
        struct {
            float linkage_mid, linkage_end, swingarm_travel, linkage_break;
            float linkage_slope_start, linkage_slope_mid, linkage_slope_end;
        };
        struct {
            float knot_compression, full_compression, swingarm_travel_rad, knot_position;
            float start_slope, knot_slope, end_slope;
        };
        float linkage[7];
    };
    float primary_ratio;
    float front_sprocket_teeth;
    float rear_sprocket_teeth;
    float gear_ratio[6];  // 0 or less: no such gear
    float engine_inertia;
    float driveline_spring;
    float driveline_damping;
    float closed_throttle_torque[50];  // every 500 rpm from 0
    float open_throttle_torque[50];
    float shift_down_rpm;
    float shift_up_rpm;
    union {
        float redline_rpm;
        float spare_rpm;
    };
    float rider_slide_direction[3];  // only for decoding the oldest packed states
    float rider_centre[3];
    float rider_slide_range[2];
    float rider_mass;
    const char *frame_model, *frame_shape, *graphics_texture;
    const char *fork_upper_model, *fork_upper_shape;
    const char *fork_lower_model, *fork_lower_shape;
    const char *swingarm_model, *swingarm_shape;
    const char *front_wheel_model, *front_wheel_shape;
    const char *rear_wheel_model, *rear_wheel_shape;
    const char *wheels_texture;
    const char *rider_head_model, *helmet_texture;
    const char *rider_body_model, *rider_body_first_person_model;
    const char *rider_shape;
    const char *gear_texture;
    const char *side_plates_model, *front_plate_model;
    const char *rider_plate_model;
    union {
        struct {
            float rider_head_point[3];
            float rider_shoulder_left[3], rider_shoulder_right[3];  // the hands' anchors
            float rider_hip_left[3], rider_hip_right[3];
            float bar_grip_left[3], bar_grip_right[3];  // steering-body coordinates
            float foot_peg_left[3], foot_peg_right[3];  // frame coordinates
        };
        float rider_points[9][3];
    };
    float upper_arm_length, forearm_length, thigh_length, shin_length;
    union {
        const float (*rider_bone_centres)[3];
        const float (*pose_points)[3];
    };
};

enum { bike_catalogue_size = 80 };

// Table order, then null.
extern const bike_catalogue_entry *const bike_catalogue[bike_catalogue_size + 1];

// The first entry whose model name equals the name exactly, or null.
const bike_catalogue_entry *find_bike_definition(const char *model_name);
// Shock travel and its slope at swingarm travel fraction t (a piecewise cubic with its
// knot at linkage_break; t exactly at the knot belongs to the first piece).
void linkage_curve(const bike_catalogue_entry *entry, float t, float *value, float *slope);

// Setup-page units at setting t (clamped to 0..1).
float bike_def_fork_rate_display(const bike_catalogue_entry *entry, float t);       // kg/mm a leg
float bike_def_fork_preload_display(const bike_catalogue_entry *entry, float t);    // mm
float bike_def_fork_oil_level_display(const bike_catalogue_entry *entry, float t);  // mm
float bike_def_shock_rate_display(const bike_catalogue_entry *entry, float t);      // kg/mm
float bike_def_shock_preload_display(const bike_catalogue_entry *entry, float t);   // mm
float bike_def_front_sprocket_teeth(const bike_catalogue_entry *entry);
float bike_def_rear_sprocket_teeth(const bike_catalogue_entry *entry);
