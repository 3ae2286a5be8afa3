// One rider at one tick in 39 bytes: the frame's place and turn, steering, suspension,
// the rider's offset and turn, the wheel angles, gear, dab and throttle (or the crash
// state) and the engine speed. The state history, demos and datagrams copy the bytes as
// they are. Version 4 records (old demos) are the 26-byte form and sit in the first 26
// bytes of the record.
#pragma once

#include <stdint.h>

struct bike_record;

enum { packed_state_bytes = 39, packed_state_v4_bytes = 26 };

struct packed_rider_state {
    uint8_t bytes[packed_state_bytes];
};

// The bike's present state quantised into out.
void pack_bike_state(const bike_record *bike, packed_rider_state *out);
// Poses all seven bodies from the record (version 4: the 26-byte layout; 5 and 6: the
// 39-byte one) and takes the gear, throttle, crash state and engine speed from it.
// Velocities are left as they were; another version leaves the bike as it is.
void unpack_bike_state(bike_record *bike, const packed_rider_state *state, int version);

// Pieces of a record the restore and the blend read without posing the bike.
// Where the gear, dab and throttle byte lies: 36, 23 for version 4, -1 for a version
// that has no layout.
int packed_state_control_offset(int version);
// The frame's position (feet) and quaternion (w, x, y, z) as decoded.
void packed_state_frame(const packed_rider_state *state, double position[3], double quaternion[4]);
// The rider's offset from the frame in world axes: the stored one (versions 5 and 6), or
// the seat moved along the slide line and turned with the frame (version 4).
void packed_state_rider_offset(const bike_record *bike, const packed_rider_state *state, int version,
                               double offset[3]);
// The steering angle (radians) and the engine speed (rad/s) the record holds.
double packed_state_steering_angle(const packed_rider_state *state);
double packed_state_engine_speed(const packed_rider_state *state, int version);
// The control byte's effect: a crashed value detaches the rider, zeroes the throttle and
// sets the crash timer (1..128 ticks); a riding one seats a crashed rider again (the
// rider body keeps its present pose, the joint is made at the seat), ends the crash and
// takes the gear and the throttle.
void packed_state_apply_control(bike_record *bike, int value);
