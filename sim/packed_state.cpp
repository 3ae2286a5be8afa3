// Packing a bike into its 39-byte state and posing a bike from one.
//
// Every continuous quantity is clamped to its range [lo, hi] and stored as
// floor(f x S + 0.5), f = (v - lo) / (hi - lo), S = 2^bits - 1; a value that is not a
// number stores lo. Fractions and products are taken in double from ODE's doubles and
// the stored integer is held to 0..S, so a frame exactly at the far edge of the field
// keeps all bits set instead of wrapping to 0. Multi-byte fields are little-endian,
// written byte by byte. E (the field's side) and H (its lowest height) come from the
// loaded ground; with none loaded every position stores 0.
//
// The unpacker poses the seven bodies in a fixed order, each from one placed before
// it: frame, steering, swing arm, lower fork, rider, front wheel, rear wheel. A body's
// rotation is its parent's rotation times a turn about a design-space axis, so the
// joints stand exactly as they did when the bike was made (every joint's zero is the
// design pose). It never touches velocities. Then the control byte: a crashed state
// detaches the rider; a riding state brings a crashed rider back onto the seat, joined
// there, while the rider body keeps the pose the state gave it.
#include "sim/packed_state.h"

#include "sim/bike_record.h"
#include "world/terrain_field.h"
#include "world/track.h"

#include <math.h>
#include <string.h>

static const uint32_t steps24 = 16777215, steps16 = 65535, steps8 = 255;
static const double quarter_pi = M_PI / 4;
static const double rider_reach = 16;     // ft, per axis
static const double rpm_top = 32768;
static const double rad_per_s_to_rpm = 60 / (2 * M_PI);

// Byte positions that differ between the two layouts.
struct state_layout {
    int front_axle, rear_axle, control, engine;
};
static const state_layout layout_v4 = {21, 22, 23, 24};
static const state_layout layout_v5 = {34, 35, 36, 37};

static const state_layout *layout_of(int version)
{
    if (version == 4)
        return &layout_v4;
    if (version == 5 || version == 6)
        return &layout_v5;
    return NULL;
}

static void field_extent(double *side, double *low)
{
    const terrain_field *field = track_state.terrain;
    *side = field && isfinite(field->field_size) && field->field_size > 0 ? field->field_size : 0;
    *low = field && isfinite(field->min_height) ? field->min_height : 0;
}

static uint32_t quantise(double v, double lo, double hi, uint32_t steps)
{
    if (!(hi > lo) || !(v > lo))
        return 0;
    if (v >= hi)
        return steps;
    double q = floor((v - lo) / (hi - lo) * steps + 0.5);
    return q >= steps ? steps : (uint32_t)q;
}

static double dequantise(uint32_t q, double lo, double hi, uint32_t steps)
{
    return lo + (double)q / steps * (hi - lo);
}

static void put_le(uint8_t *out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; i++)
        out[i] = (uint8_t)(value >> (8 * i));
}

static uint32_t get_le(const uint8_t *in, int bytes)
{
    uint32_t value = 0;
    for (int i = 0; i < bytes; i++)
        value |= (uint32_t)in[i] << (8 * i);
    return value;
}

static void put_quaternion(uint8_t *out, const dReal *q)
{
    for (int i = 0; i < 4; i++)
        put_le(out + 2 * i, quantise(q[i], -1, 1, steps16), 2);
}

// Decoded components are never all 0 (65535 is odd), so the length is positive.
static void get_quaternion(const uint8_t *in, double q[4])
{
    double length = 0;
    for (int i = 0; i < 4; i++) {
        q[i] = dequantise(get_le(in + 2 * i, 2), -1, 1, steps16);
        length += q[i] * q[i];
    }
    length = sqrt(length);
    for (int i = 0; i < 4; i++)
        q[i] /= length;
}

static uint8_t control_byte(const bike_record *bike)
{
    if (bike->crash_timer >= 1) {
        int64_t timer = bike->crash_timer > 128 ? 128 : bike->crash_timer;
        int n = (int)((15 * timer - 15) / 127);
        return (uint8_t)(7 | (n > 15 ? 15 : n) << 4);
    }
    int gear = bike->gear < 0 ? 0 : bike->gear > 6 ? 6 : bike->gear;
    double throttle = bike->throttle > 0 ? (bike->throttle < 1 ? bike->throttle : 1) : 0;
    int n = (int)trunc(15 * throttle);
    return (uint8_t)(gear | (bike->dab_amount > 0 ? 8 : 0) | n << 4);
}

void pack_bike_state(const bike_record *bike, packed_rider_state *out)
{
    const bike_catalogue_entry *def = &bike->definition;
    const dBodyID *body = bike->bodies;
    const dJointID *joint = bike->joints;
    uint8_t *b = out->bytes;
    double side, low;
    field_extent(&side, &low);

    const dReal *p = dBodyGetPosition(body[bike_frame]);
    put_le(b + 0, quantise(p[0], 0, side, steps24), 3);
    put_le(b + 3, quantise(p[1], low, low + side, steps24), 3);
    put_le(b + 6, quantise(p[2], 0, side, steps24), 3);
    put_quaternion(b + 9, dBodyGetQuaternion(body[bike_frame]));
    b[17] = (uint8_t)quantise(dJointGetHingeAngle(joint[bike_steering_hinge]), -quarter_pi, quarter_pi, steps8);
    double swingarm_travel = def->swingarm_travel, fork_travel = def->fork_travel;
    b[18] = (uint8_t)(quantise(dJointGetHingeAngle(joint[bike_swingarm_pivot]), -swingarm_travel, 0, steps8) & 0xFE);
    b[19] = (uint8_t)(quantise(dJointGetSliderPosition(joint[bike_fork_slider]), -fork_travel, 0, steps8) & 0xFE);
    const dReal *r = dBodyGetPosition(body[bike_rider]);
    for (int i = 0; i < 3; i++)
        put_le(b + 20 + 2 * i, quantise(r[i] - p[i], -rider_reach, rider_reach, steps16), 2);
    put_quaternion(b + 26, dBodyGetQuaternion(body[bike_rider]));
    b[34] = (uint8_t)quantise(dJointGetHingeAngle(joint[bike_front_axle]), -M_PI, M_PI, steps8);
    b[35] = (uint8_t)quantise(dJointGetHingeAngle(joint[bike_rear_axle]), -M_PI, M_PI, steps8);
    b[36] = control_byte(bike);
    put_le(b + 37, quantise(bike->engine_speed * rad_per_s_to_rpm, 0, rpm_top, steps16), 2);
}

int packed_state_control_offset(int version)
{
    const state_layout *layout = layout_of(version);
    return layout ? layout->control : -1;
}

void packed_state_frame(const packed_rider_state *state, double position[3], double quaternion[4])
{
    const uint8_t *b = state->bytes;
    double side, low;
    field_extent(&side, &low);
    position[0] = dequantise(get_le(b + 0, 3), 0, side, steps24);
    position[1] = dequantise(get_le(b + 3, 3), low, low + side, steps24);
    position[2] = dequantise(get_le(b + 6, 3), 0, side, steps24);
    get_quaternion(b + 9, quaternion);
}

double packed_state_steering_angle(const packed_rider_state *state)
{
    return dequantise(state->bytes[17], -quarter_pi, quarter_pi, steps8);
}

double packed_state_engine_speed(const packed_rider_state *state, int version)
{
    const state_layout *layout = layout_of(version);
    if (!layout)
        return 0;
    return dequantise(get_le(state->bytes + layout->engine, 2), 0, rpm_top, steps16) / rad_per_s_to_rpm;
}

static void vec_sub(double out[3], const float a[3], const float b[3])
{
    for (int i = 0; i < 3; i++)
        out[i] = (double)a[i] - b[i];
}

void packed_state_rider_offset(const bike_record *bike, const packed_rider_state *state, int version,
                               double offset[3])
{
    if (version != 4) {
        for (int i = 0; i < 3; i++)
            offset[i] = dequantise(get_le(state->bytes + 20 + 2 * i, 2), -rider_reach, rider_reach, steps16);
        return;
    }
    const bike_catalogue_entry *def = &bike->definition;
    const float *direction = def->rider_slide_direction;
    double n = sqrt((double)direction[0] * direction[0] + (double)direction[1] * direction[1] +
                    (double)direction[2] * direction[2]);
    double t = dequantise(state->bytes[20], def->rider_slide_range[0], def->rider_slide_range[1], steps8);
    double local[3], p[3], q[4];
    for (int i = 0; i < 3; i++)
        local[i] = (double)def->rider_centre[i] - def->frame_centre[i] + (n > 0 ? t * direction[i] / n : 0);
    packed_state_frame(state, p, q);
    dMatrix3 r;
    dQtoR(q, r);
    for (int i = 0; i < 3; i++)
        offset[i] = r[4 * i] * local[0] + r[4 * i + 1] * local[1] + r[4 * i + 2] * local[2];
}

// The body at the base's point v, turned from the base's rotation by the angle about a
// design-space axis.
static void place_on(dBodyID body, dBodyID base, const double v[3], const double axis[3], double angle)
{
    dVector3 w;
    dBodyGetRelPointPos(base, v[0], v[1], v[2], w);
    dBodySetPosition(body, w[0], w[1], w[2]);
    dQuaternion turn, q;
    dQFromAxisAndAngle(turn, axis[0], axis[1], axis[2], angle);
    dQMultiply0(q, dBodyGetQuaternion(base), turn);
    dBodySetQuaternion(body, q);
}

static double wheel_angle(uint8_t b) { return dequantise(b, -M_PI, M_PI, steps8); }

void unpack_bike_state(bike_record *bike, const packed_rider_state *state, int version)
{
    const state_layout *layout = layout_of(version);
    if (!layout)
        return;
    const bike_catalogue_entry *def = &bike->definition;
    dBodyID *body = bike->bodies;
    const uint8_t *b = state->bytes;
    static const double x_axis[3] = {1, 0, 0}, wheel_axis[3] = {-1, 0, 0};

    double p[3], q[4];
    packed_state_frame(state, p, q);
    dBodySetPosition(body[bike_frame], p[0], p[1], p[2]);
    dBodySetQuaternion(body[bike_frame], q);

    double v[3], axis[3];
    vec_sub(v, def->steering_centre, def->frame_centre);
    vec_sub(axis, def->steering_centre, def->lower_fork_centre);
    place_on(body[bike_steering], body[bike_frame], v, axis, packed_state_steering_angle(state));

    // The swing arm's centre turned about the pivot by alpha.
    double swingarm_travel = def->swingarm_travel;
    double alpha = dequantise(b[18] & 0xFE, -swingarm_travel, 0, steps8);
    double arm[3];
    vec_sub(arm, def->swingarm_centre, def->pivot_point);
    double c = cos(alpha), s = sin(alpha);
    double turned[3] = {arm[0], arm[1] * c - arm[2] * s, arm[1] * s + arm[2] * c};
    for (int i = 0; i < 3; i++)
        v[i] = (double)def->pivot_point[i] + turned[i] - def->frame_centre[i];
    place_on(body[bike_swingarm], body[bike_frame], v, x_axis, alpha);

    // The lower fork slid along the fork from the steering body.
    double fork_travel = def->fork_travel;
    double slide = dequantise(b[19] & 0xFE, -fork_travel, 0, steps8);
    double down[3];
    vec_sub(down, def->lower_fork_centre, def->steering_centre);
    double length = sqrt(down[0] * down[0] + down[1] * down[1] + down[2] * down[2]);
    for (int i = 0; i < 3; i++)
        v[i] = down[i] + (length > 0 ? slide * down[i] / length : 0);
    place_on(body[bike_lower_fork], body[bike_steering], v, x_axis, 0);

    double offset[3];
    packed_state_rider_offset(bike, state, version, offset);
    dBodySetPosition(body[bike_rider], p[0] + offset[0], p[1] + offset[1], p[2] + offset[2]);
    if (version == 4) {
        dBodySetQuaternion(body[bike_rider], dBodyGetQuaternion(body[bike_frame]));
    } else {
        double rider_q[4];
        get_quaternion(b + 26, rider_q);
        dBodySetQuaternion(body[bike_rider], rider_q);
    }

    vec_sub(v, def->front_wheel_centre, def->lower_fork_centre);
    place_on(body[bike_front_wheel], body[bike_lower_fork], v, wheel_axis, wheel_angle(b[layout->front_axle]));
    vec_sub(v, def->rear_wheel_centre, def->swingarm_centre);
    place_on(body[bike_rear_wheel], body[bike_swingarm], v, wheel_axis, wheel_angle(b[layout->rear_axle]));

    packed_state_apply_control(bike, b[layout->control]);
    bike->engine_speed = (float)packed_state_engine_speed(state, version);
}

// The rider body at the seat with the frame's rotation and the rider joint made there.
static void seat_rider(bike_record *bike)
{
    const bike_catalogue_entry *def = &bike->definition;
    dBodyID frame = bike->bodies[bike_frame], rider = bike->bodies[bike_rider];
    dVector3 seat, anchor, axis1, axis2;
    dBodyGetRelPointPos(frame, def->rider_centre[0] - def->frame_centre[0], def->rider_centre[1] - def->frame_centre[1],
                        def->rider_centre[2] - def->frame_centre[2], seat);
    dBodySetPosition(rider, seat[0], seat[1], seat[2]);
    dBodySetRotation(rider, dBodyGetRotation(frame));
    dJointID joint = bike->joints[bike_rider_joint];
    dJointAttach(joint, rider, frame);
    // The anchor and axes the joint was made with, for the frame's present pose.
    dBodyGetRelPointPos(frame, -def->frame_centre[0], def->rider_centre[1] - def->frame_centre[1],
                        -50 - def->frame_centre[2], anchor);
    dBodyVectorToWorld(frame, 0, 1, 1, axis1);
    dBodyVectorToWorld(frame, 1, 0, 0, axis2);
    dJointSetHinge2Anchor(joint, anchor[0], anchor[1], anchor[2]);
    dJointSetHinge2Axes(joint, axis1, axis2);
}

void packed_state_apply_control(bike_record *bike, int value)
{
    int n = value >> 4 & 15;
    if ((value & 7) == 7) {
        dJointAttach(bike->joints[bike_rider_joint], 0, 0);
        bike->throttle = 0;
        bike->crash_timer = n * 127 / 15 + 1;
        return;
    }
    if (bike->crash_timer != 0) {
        dBodyID rider = bike->bodies[bike_rider];
        dVector3 position;
        dQuaternion q;
        memcpy(position, dBodyGetPosition(rider), sizeof position);
        memcpy(q, dBodyGetQuaternion(rider), sizeof q);
        seat_rider(bike);
        dBodySetPosition(rider, position[0], position[1], position[2]);
        dBodySetQuaternion(rider, q);
    }
    bike->crash_timer = 0;
    int gear = (value & 7) > 5 ? 5 : value & 7;
    while (gear > 0 && !(bike->definition.gear_ratio[gear] > 0))
        gear--;
    bike->gear = gear;
    bike->throttle = n / 15.0f;
}
