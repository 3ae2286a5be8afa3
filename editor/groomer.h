// The grooming vehicle: an eight-wheeled machine with a blade that reshapes the ground it
// drives over. It lives in the shared physics world; nothing in the game creates one.
#pragma once

#include <ode/ode.h>

struct terrain_field;

enum {
    groomer_wheel_count = 8,
    // Blade modes.
    groomer_cut_aside = 0,  // cut, and push the cut material aside
    groomer_cut = 1,
    groomer_fill = 2,
    groomer_level = 3,
};

struct groomer_vehicle {
    dBodyID wheels[groomer_wheel_count];  // axle k: left 2k, right 2k + 1
    dBodyID chassis;
    dJointID hinges[groomer_wheel_count];  // chassis to wheel i
    float turn;           // left wheels run at speed - turn, right ones at speed + turn
    float blade_height;   // height component of the blade's offset direction
    float blade_rate;
    float blade_command;
    int mode;             // groomer_cut_aside .. groomer_level
};

// A new vehicle in the physics world at the origin, or null when out of memory or
// without a world.
groomer_vehicle *groomer_create(void);
// Destroys its bodies and hinges and frees the record; null is ignored.
void groomer_destroy(groomer_vehicle *vehicle);
// Back to the creation pose at rest, the motors stopped and the controls at their defaults.
void groomer_reset(groomer_vehicle *vehicle);
void groomer_move(groomer_vehicle *vehicle, float dx, float dy, float dz);
void groomer_set_speed(groomer_vehicle *vehicle, float speed);
void groomer_set_turn(groomer_vehicle *vehicle, float turn);
void groomer_set_mode(groomer_vehicle *vehicle, int mode);
void groomer_set_blade_rate(groomer_vehicle *vehicle, float rate);
void groomer_set_blade_command(groomer_vehicle *vehicle, float command);
dBodyID groomer_body(const groomer_vehicle *vehicle);
// The wheel contacts for the next world step and the blade's work on the track's ground.
// The caller steps the world afterwards.
void groomer_step(groomer_vehicle *vehicle);

// The vehicle's ground operations. Each is refused on a locked ground.
// The height rule of terrain_set_height; 1 when the vertex was written.
int groomer_set_height(terrain_field *ground, int column, int row, float height);
// Paints tile cell (tx, tz) with type T unless it holds T already, then repairs its eight
// neighbours toward T; no random variant and no change flags.
void groomer_paint_tile(terrain_field *ground, int tx, int tz, int T);
// The corner repair without the change flags; 1 when a cell was written.
int groomer_repair_corners(terrain_field *ground, int tx, int tz, int T, int mask);
// Puts amount feet of material down from vertex (column, row), walking downhill in the
// signs of direction's x and z; with skip_first the start vertex gets nothing. 1 when a
// vertex was written.
int groomer_spread_material(terrain_field *ground, int column, int row, const float direction[3], float amount,
                            int skip_first);
