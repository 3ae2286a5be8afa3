// One simulated motorcycle with its rider: a copy of its catalogue entry, its seven ODE
// bodies and six joints, wheel contacts, controls, drive line, setup, race and robot
// state, appearance handles and the bookkeeping of crashes, feet and activity. Made by
// create_bike, freed by destroy_bike; owned by the rider slot that holds it.
#pragma once

#include "core/growable_array.h"
#include "sim/bike_catalogue.h"
#include "world/erosion_messages.h"
#include "world/ground_contacts.h"

#include <ode/ode.h>
#include <stdint.h>

struct model_mesh;
struct collision_shape;

// Bodies and joints in record order.
enum {
    bike_frame = 0,
    bike_front_wheel,
    bike_rear_wheel,
    bike_steering,
    bike_lower_fork,
    bike_swingarm,
    bike_rider,
    bike_body_count
};
enum {
    bike_front_axle = 0,
    bike_rear_axle,
    bike_steering_hinge,
    bike_fork_slider,
    bike_swingarm_pivot,
    bike_rider_joint,
    bike_joint_count
};

// The two flag bytes of the setup switches.
enum {
    bike_flag_air_steering = 1 << 0,
    bike_flag_stop_wheelies_shift = 1,  // bits 1-2: 0 no, 1 yes, 2 front only, 3 both
    bike_flag_stop_wheelies_mask = 3 << 1,
    bike_flag_front_brake_antilock = 1 << 3,
    bike_flag_rear_brake_antilock = 1 << 4,
    bike_flag_auto_shift = 1 << 5,
    bike_flag_auto_dab = 1 << 6,
    bike_flag_auto_align = 1 << 7,
    bike_flag2_arcade = 1 << 0,
};

enum { bike_number_max = 7 };

struct bike_record {
    bike_catalogue_entry definition;

    dBodyID bodies[bike_body_count];
    dJointID joints[bike_joint_count];
    dJointFeedback joint_feedback[bike_joint_count];
    wheel_contact front_contact;
    wheel_contact rear_contact;

    // Controls.
    float throttle;     // 0..1
    float clutch;       // engagement, 0 disengaged .. 1 engaged
    float front_brake;  // lever 0..1
    float rear_brake;
    float steer;        // -1..1, positive to the right
    float dab_request;  // 0..1
    float dab_amount;   // 0..1, how far the foot is out
    float back_up;      // 0..1
    float lean;         // -1..1, fore and aft
    int32_t gear;       // 0 = first
    int32_t shift_request;  // -1, 0 or 1; acted on when it changes

    // Drive line.
    float windup_angle;  // radians, -pi..pi
    float engine_speed;  // rad/s
    float engine_inertia;
    float final_ratio;

    // Fork and shock: damping coefficients (setting x base), spring rate, preload, air gap.
    float fork_compression, fork_slow_compression, fork_rebound, fork_slow_rebound;
    float fork_spring_rate, fork_preload, fork_oil_level;
    float shock_compression, shock_slow_compression, shock_rebound, shock_slow_rebound;
    float shock_spring_rate, shock_preload;
    float rider_yspring, rider_ydamping, rider_zspring, rider_zdamping;

    // Race progress.
    int32_t gate_position;
    growable_array gate_ticks;  // int32_t crossing ticks, -1 for a skipped entry

    // Robot rider and line learning.
    growable_array line_samples[2];  // line_sample
    int32_t cancel_mask;             // bits 0 and 1
    growable_array robot_path;       // line_sample
    int32_t path_segment;
    int32_t path_target;
    int32_t last_advance_tick;  // race tick at which the target last moved on
    int32_t recovery_count;
    int32_t next_line_interval;
    int32_t robot_personality;  // 0 = not a robot
    float start_timer;          // s
    float last_robot_throttle;
    int32_t last_speed_limit_tick;  // -1000000 after a reset
    int32_t line_ids[4];

    float total_mass;  // the seven bodies, slugs

    // Handling setup.
    float roll_damping, leveling, roll_limit_factor, roll_limit_angle;
    float steering_damping, steering_strength, max_steering_force, direct_steering;
    float slow_damping_speed, slow_damping_factor, land_damping_falloff, land_damping_factor;
    float auto_clutch_rpms, brake_torque, rear_brake_torque, max_dab_speed;
    float full_lock_speed, restricted_lock_speed, restricted_lock;

    // Appearance: models are model_mesh chains of the model cache, textures are texture
    // ids (0 none), shapes are instances this record owns.
    model_mesh *frame_model;
    collision_shape *frame_shape;
    uint32_t graphics_texture, graphics_normal_map, graphics_specular_map;
    model_mesh *fork_upper_model;
    collision_shape *fork_upper_shape;
    model_mesh *fork_lower_model;
    collision_shape *fork_lower_shape;
    model_mesh *swingarm_model;
    collision_shape *swingarm_shape;
    model_mesh *front_wheel_model;
    collision_shape *front_wheel_shape;
    model_mesh *rear_wheel_model;
    collision_shape *rear_wheel_shape;
    uint32_t wheels_texture, wheels_normal_map, wheels_specular_map;
    model_mesh *head_model;
    model_mesh *rider_body_model;
    model_mesh *rider_body_fp_model;
    collision_shape *rider_shape;
    uint32_t helmet_texture, helmet_normal_map, helmet_specular_map;
    uint32_t gear_texture, gear_normal_map, gear_specular_map;
    model_mesh *side_plates_model;
    model_mesh *front_plate_model;
    model_mesh *rider_plate_model;

    uint32_t plate_texture;
    uint32_t plate_bytes;  // texture memory the plate was charged
    char number[bike_number_max + 1];
    int32_t slot;  // 0..159

    int32_t last_bike_contact_tick;  // -1 none
    int32_t rider_down;              // 0, 1 or 2
    float landing_damping;
    int32_t fall_tick, landing_tick;
    int32_t crash_timer;  // ticks until the rider is back on; 0 while riding
    int32_t crash_count;
    float left_foot[3], left_foot_velocity[3], right_foot[3], right_foot_velocity[3];
    float rider_velocities[4][3];  // ring, entry tick & 3
    int32_t finished;
    float aggression;
    float dab_assist_factor;
    float activity;  // 0..1; simulated above 0.25
    int32_t first_bike_contact_tick;
    float foot_out_demand;
    erode_recorder front_ruts;
    erode_recorder rear_ruts;

    uint8_t flags;   // bike_flag_*
    uint8_t flags2;  // bike_flag2_*
};
