// The rider's skeleton for drawing: nine bones placed each frame so that the hands hold
// the grips and the feet stand where the rider pose puts them, elbows and knees bent by
// a two-bone solver toward hint points, a torso that follows the rider body, and a head
// that looks along the direction of travel within neck limits.
#pragma once

struct bike_record;

// The bones in the order the rider model's skin weights index them; each pivots at the
// joint named after it in the rest pose (arms out along x, legs down along -y).
enum {
    bone_left_forearm,    // left elbow
    bone_right_forearm,   // right elbow
    bone_left_upper_arm,  // left shoulder
    bone_right_upper_arm, // right shoulder
    bone_left_shin,       // left knee
    bone_right_shin,      // right knee
    bone_left_thigh,      // left hip
    bone_right_thigh,     // right hip
    bone_torso,           // pelvis
    rider_bone_count
};

// What the bone and head routines read, gathered once per drawn rider so that nothing
// reads (or writes) an ODE body while drawing. Poses are a position and a row-major
// rotation whose columns are the body's x, y and z axes in world coordinates. Points are
// in the frame of the body named; [0] is left (negative x), [1] right.
struct rider_pose_input {
    float rider_position[3];
    float rider_rotation[9];  // as drawn: the lean may have pitched it
    float rider_velocity[3];
    float steering_position[3];
    float steering_rotation[9];
    float head_point[3];   // rider body
    float shoulders[2][3]; // rider body
    float hips[2][3];      // rider body
    float grips[2][3];     // steering body
    float upper_arm_length, forearm_length, thigh_length, shin_length;
    float throttle;        // 0..1
    float feet[2][3];      // world, from the rider pose
    float foot_weights[2]; // how far each foot has left its peg (dab, crash)
};

// The bike's current pose and controls, its catalogue points and the feet from
// rider_pose_solve. Reads the bodies; writes nothing but *input.
void rider_pose_gather(const bike_record *bike, rider_pose_input *input);

// The middle joint of a two-bone limb from root toward end, bent toward pole; out may be
// pole. The limb reaches at most 0.95 of its full length; an end nearer than the bones'
// difference folds the first bone along the line. side (the rider body's x axis) is the
// bend direction taken when the pole lies on the root-end line.
void solve_two_bone(float out[3], const float root[3], float first_length, const float end[3],
                    float second_length, const float pole[3], const float side[3]);

// The elbow hint points (world), [0] left and [1] right.
void rider_elbow_poles(const rider_pose_input *input, float poles[2][3]);

// Bones 0 to 3, 4 to 7, and 8. Translations are the bones' world pivots; each rotation
// is three unit vectors, the world images of the rest pose's x, y and z axes.
void pose_rider_arms(const rider_pose_input *input, float translations[9][3], float rotations[9][9]);
void pose_rider_legs(const rider_pose_input *input, float translations[9][3], float rotations[9][9]);
void pose_rider_torso(const rider_pose_input *input, float translations[9][3], float rotations[9][9]);

// The head's world position and row-major rotation (columns: its x, y, z axes).
void rider_head_pose(const rider_pose_input *input, float position_out[3], float rotation_out[9]);
