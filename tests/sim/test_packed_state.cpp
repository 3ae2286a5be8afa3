// Packed rider states: bytes built by hand for the fields' edges, the control byte in
// both its forms, the old 26-byte layout, round trips of bikes in motion and of a bike
// ridden on the generated track, a rider put back on the seat, and records of random
// bytes.
#include "sim/bike_activity.h"
#include "sim/ride_fixture.h"
#include "sim/rider_pose.h"
#include "state_fixture.h"

#include <random>
#include <string.h>

// Equal records, but for a quaternion component one unit off: ODE normalises the
// decoded quaternion.
static void expect_same_state(const packed_rider_state &first, const packed_rider_state &second,
                              const char *name)
{
    // The two quaternions, bytes 9 to 16 and 26 to 33, are compared as whole 16-bit numbers, since
    // 0x00FF and 0x0100 are one unit apart but differ in both bytes. Apart from them and the two
    // wheel angles, every byte must match exactly.
    for (int at = 0; at < packed_state_bytes; at++) {
        // Where the quaternion being walked begins, so that the parity of at - start finds each
        // component's low byte. The frame's starts at an odd byte and the rider's at an even one,
        // so the parity of at alone would not do.
        int start = at >= 26 ? 26 : 9;
        if ((at >= 9 && at < 17) || (at >= 26 && at < 34)) {
            if ((at - start) % 2 == 0) {
                EXPECT_LE(abs((int)field16(first, at) - (int)field16(second, at)), 1) << name << " byte " << at;
            }
        } else if (at == 34 || at == 35) {
            // -pi and pi are one wheel angle.
            int a = first.bytes[at], b = second.bytes[at];
            // The pair must be 0 and 255, the two ends of the range. 127 and 128 also add up to
            // 255 but are not one angle, hence the second condition.
            EXPECT_TRUE(a == b || (a + b == 255 && (a == 0 || b == 0))) << name << " byte " << at;
        } else {
            EXPECT_EQ(first.bytes[at], second.bytes[at]) << name << " byte " << at;
        }
    }
}

// Gives the tests two ways to a state: set_frame writes a frame pose straight into the body for
// the field edges, and ride lets the physics work the joints. The tests pack that bike, mostly
// unpack the record into a second one, and compare bytes or body poses.
class PackedState : public StateWorld {
  protected:
    // Moves the frame body alone. The other bodies stay behind and the joints no longer fit, so
    // the callers check just the fields they set.
    static void set_frame(bike_record *bike, double x, double y, double z, double w, double qx, double qy, double qz)
    {
        dBodySetPosition(bike->bodies[bike_frame], x, y, z);
        dQuaternion q = {w, qx, qy, qz};
        dBodySetQuaternion(bike->bodies[bike_frame], q);
    }

    // A bike thrown through the air for some ticks with its joints worked, so that every
    // joint stands somewhere along its range as a ridden bike's would.
    struct motion {
        const char *name;
        float axis[3], angle;  // the bike's turn from its design pose
        float height;          // ft above the ground
        float speed;           // ft/s forward
        float steer_torque;    // on the steering body about its axis
        float fork_push;       // lb pushing the lower fork up
        float swingarm_push;   // lb pushing the rear wheel up
        float spin;            // rad/s of both wheels
        float dab, throttle;
        int gear, ticks;
    };
    // The bike is turned and placed first, then given its speeds, then pushed tick by tick. The
    // rider's inputs are written after the last tick, so they reach the record exactly as the
    // motion gives them.
    bike_record *ride(const motion &m)
    {
        bike_record *bike = make();
        rotate_bike_bodies(bike, m.axis[0], m.axis[1], m.axis[2], m.angle);
        place(bike, side / 2, side / 2, m.height);
        dVector3 forward;
        // The frame's own -z is forward. It is taken after the turn, so the speed follows the
        // bike's heading.
        dBodyVectorToWorld(bike->bodies[bike_frame], 0, 0, -1, forward);
        // One velocity for every body, so that the parts do not start by pulling at their joints.
        for (dBodyID body : bike->bodies)
            dBodySetLinearVel(body, forward[0] * m.speed, forward[1] * m.speed, forward[2] * m.speed);
        for (int wheel : {bike_front_wheel, bike_rear_wheel}) {
            dVector3 axle;
            // Spin is about the wheel's own -x, which carries its top towards -z: a positive spin
            // is that of a wheel rolling forward.
            dBodyVectorToWorld(bike->bodies[wheel], -1, 0, 0, axle);
            dBodySetAngularVel(bike->bodies[wheel], axle[0] * m.spin, axle[1] * m.spin, axle[2] * m.spin);
        }
        const bike_catalogue_entry *def = &bike->definition;
        for (int t = 0; t < m.ticks; t++) {
            dVector3 axis, up;
            // The steering axis of the design pose, turned into world space anew each tick because
            // the frame turns. It is not scaled to unit length, so the torque applied is
            // steer_torque times the distance between the two centres.
            dBodyVectorToWorld(bike->bodies[bike_frame], def->steering_centre[0] - def->lower_fork_centre[0],
                               def->steering_centre[1] - def->lower_fork_centre[1],
                               def->steering_centre[2] - def->lower_fork_centre[2], axis);
            // ODE clears a body's forces and torques after a step, so the pushes have to be added
            // again before each one.
            dBodyAddTorque(bike->bodies[bike_steering], axis[0] * m.steer_torque, axis[1] * m.steer_torque,
                           axis[2] * m.steer_torque);
            dBodyVectorToWorld(bike->bodies[bike_frame], 0, 1, 0, up);
            dBodyAddForce(bike->bodies[bike_front_wheel], up[0] * m.fork_push, up[1] * m.fork_push,
                          up[2] * m.fork_push);
            dBodyAddForce(bike->bodies[bike_rear_wheel], up[0] * m.swingarm_push, up[1] * m.swingarm_push,
                          up[2] * m.swingarm_push);
            physics_world_step();
        }
        bike->dab_amount = m.dab;
        bike->throttle = m.throttle;
        bike->gear = m.gear;
        // In rad/s: about 5730 rpm, inside the 0 to 32768 rpm the record can hold.
        bike->engine_speed = 600;
        return bike;
    }
};

TEST_F(PackedState, FramePositionAtTheFieldsEdges)
{
    // A coordinate takes three bytes, low byte first, with 0 to side spread over 0 to 0xFFFFFF and
    // y counted from low. Positions outside clamp to the nearer end. Half way is 8388607.5, which
    // rounds up to 0x800000; cutting it down would give FF FF 7F.
    bike_record *bike = make();
    const struct {
        double x, y, z;
        const char *bytes;
    } cases[] = {
        {side, low + side, side, "FF FF FF FF FF FF FF FF FF"},
        {side + 50, low + side + 50, side + 1e-3, "FF FF FF FF FF FF FF FF FF"},
        {-1, low - 5, -1e-3, "00 00 00 00 00 00 00 00 00"},
        {side / 2, low + side / 2, 0, "00 00 80 00 00 80 00 00 00"},
    };
    for (const auto &c : cases) {
        set_frame(bike, c.x, c.y, c.z, 1, 0, 0, 0);
        packed_rider_state state = pack(bike);
        EXPECT_EQ(c.bytes, hex(state.bytes, 9)) << c.x;
    }
    // The far edge decodes there, not at 0.
    bike_record *other = make();
    set_frame(bike, side, low + side, side, 1, 0, 0, 0);
    packed_rider_state state = pack(bike);
    unpack_bike_state(other, &state, 5);
    const dReal *p = dBodyGetPosition(other->bodies[bike_frame]);
    // The largest stored number has to give side itself. Dividing by 0x1000000 instead of 0xFFFFFF
    // would leave the bike one step short.
    EXPECT_DOUBLE_EQ(side, p[0]);
    EXPECT_DOUBLE_EQ(low + side, p[1]);
    EXPECT_DOUBLE_EQ(side, p[2]);
}

TEST_F(PackedState, QuaternionComponentsOfTheFrameAndTheRider)
{
    // Components run from -1 to 1 over 0 to 65535, scalar part first and low byte first. Zero
    // falls at 32767.5 and rounds up to 0x8000, so it has no exact stored value.
    bike_record *bike = make();
    const struct {
        double q[4];
        const char *bytes;
    } cases[] = {
        {{1, 0, 0, 0}, "FF FF 00 80 00 80 00 80"},
        {{-1, 0, 0, 0}, "00 00 00 80 00 80 00 80"},
        {{0, 1, 0, 0}, "00 80 FF FF 00 80 00 80"},
        {{0, 0, 0, -1}, "00 80 00 80 00 80 00 00"},
    };
    for (const auto &c : cases) {
        set_frame(bike, side / 2, low + side / 2, side / 2, c.q[0], c.q[1], c.q[2], c.q[3]);
        // The rider gets the frame's world rotation, and his bytes must repeat the frame's. His
        // quaternion is therefore stored in world terms: one relative to the frame would show no
        // turn in any of the cases.
        dBodySetQuaternion(bike->bodies[bike_rider], c.q);
        packed_rider_state state = pack(bike);
        EXPECT_EQ(c.bytes, hex(state.bytes + 9, 8));
        EXPECT_EQ(c.bytes, hex(state.bytes + 26, 8));
    }
}

// A riding byte has the throttle in its high four bits, the dab flag in bit 3 and the gear in the
// low three. A low half of 7 marks a crash, and the high bits then hold the timer. Packing clamps
// the gear to 0 to 6, so a riding byte is not taken for a crash: gear 9 at half throttle gives
// 0x76.
TEST_F(PackedState, ControlByteAndHowItReadsBack)
{
    bike_record *bike = make();
    bike_record *reader = make();
    int top = 5;  // the highest gear the bike has
    // Relies on the bike having at least one gear with a positive ratio.
    while (!(reader->definition.gear_ratio[top] > 0))
        top--;
    // Throttle is cut down to fifteenths, not rounded: 0.99 * 15 = 14.85 stores 14. Timers are
    // capped at 128, and 1 to 128 map to 0 to 15: 127 stores 126 * 15 / 127 = 14 and reads back as
    // 14 * 127 / 15 + 1 = 119. A read_gear of -1 leaves the gear unchecked.
    const struct {
        int crash_timer, gear;
        float throttle, dab;
        int byte;
        int read_timer, read_gear;
        float read_throttle;
    } cases[] = {
        {0, 2, 0.99f, 0, 0xE2, 0, 2, 14 / 15.0f},
        {0, 2, 1.0f, 0, 0xF2, 0, 2, 1},
        {0, 0, 0, 0.5f, 0x08, 0, 0, 0},
        {0, 9, 0.5f, 0, 0x76, 0, top, 7 / 15.0f},
        {0, -3, -1, 0, 0x00, 0, 0, 0},
        {0, 5, 7, 1, 0xFD, 0, top, 1},
        {0, 1, NAN, 0, 0x01, 0, 1, 0},
        {1, 3, 1, 1, 0x07, 1, -1, 0},
        {127, 3, 1, 1, 0xE7, 119, -1, 0},
        {128, 3, 1, 1, 0xF7, 128, -1, 0},
        {512, 3, 1, 1, 0xF7, 128, -1, 0},
    };
    for (const auto &c : cases) {
        bike->crash_timer = c.crash_timer;
        bike->gear = c.gear;
        bike->throttle = c.throttle;
        bike->dab_amount = c.dab;
        packed_rider_state state = pack(bike);
        EXPECT_EQ(c.byte, state.bytes[36]) << c.crash_timer << " " << c.gear << " " << c.throttle;
        // Overwrites what the case before left in the reader. 0.5 is none of the expected
        // throttles, so a throttle that was not written would show.
        reader->gear = 1;
        reader->throttle = 0.5f;
        unpack_bike_state(reader, &state, 5);
        EXPECT_EQ(c.read_timer, reader->crash_timer) << c.crash_timer;
        if (c.read_gear >= 0) {
            EXPECT_EQ(c.read_gear, reader->gear);
        }
        EXPECT_FLOAT_EQ(c.read_throttle, reader->throttle);
    }
}

TEST_F(PackedState, HighestGearReadsAsTheHighestTheBikeHas)
{
    bike_record *bike = make();
    bike_record *reader = make();
    // Just the reader's gearbox is shortened, and neither a zero nor a negative ratio counts as a
    // gear. Packing stores 6, 6, 5 and 4, each above what the reader has left.
    reader->definition.gear_ratio[5] = 0;
    reader->definition.gear_ratio[4] = -1;
    for (int gear : {9, 6, 5, 4}) {
        bike->gear = gear;
        packed_rider_state state = pack(bike);
        unpack_bike_state(reader, &state, 5);
        EXPECT_EQ(3, reader->gear) << gear;
    }
}

TEST_F(PackedState, EngineSpeedClampsToItsRange)
{
    bike_record *bike = make();
    bike_record *reader = make();
    const double rpm = 2 * M_PI / 60;  // rad/s per rpm
    // 0 to 32768 rpm is spread over 0 to 65535, about half an rpm a step. 16384 rpm falls at
    // 32767.5, is stored as 32768 and reads back as about 16384.25.
    const struct {
        double speed;
        unsigned stored;
        double read_rpm;
    } cases[] = {
        {40000 * rpm, 65535, 32768},
        {32768 * rpm, 65535, 32768},
        {-50, 0, 0},
        {NAN, 0, 0},
        {16384 * rpm, 32768, 32768 * 32768 / 65535.0},
    };
    for (const auto &c : cases) {
        bike->engine_speed = (float)c.speed;
        packed_rider_state state = pack(bike);
        EXPECT_EQ(c.stored, field16(state, 37)) << c.speed;
        unpack_bike_state(reader, &state, 6);
        EXPECT_NEAR(c.read_rpm, reader->engine_speed / rpm, 0.01) << c.speed;
    }
}

TEST_F(PackedState, LowBitOfTheSuspensionBytesCarriesNothing)
{
    // Both wheels are pushed up for 20 ticks. The checks against 250 make sure the suspension
    // really moved, or the comparison of the two bikes would say little.
    motion m = {"compressed", {0, 1, 0}, 0, 3, 0, 0, 6000, 6000, 0, 0, 0, 0, 20};
    bike_record *bike = ride(m);
    packed_rider_state clear = pack(bike);
    EXPECT_EQ(0, clear.bytes[18] & 1);
    EXPECT_EQ(0, clear.bytes[19] & 1);
    EXPECT_LT(clear.bytes[18], 250) << "the swing arm moved";
    EXPECT_LT(clear.bytes[19], 250) << "the fork moved";
    packed_rider_state set = clear;
    set.bytes[18] |= 1;
    set.bytes[19] |= 1;
    bike_record *a = make(), *b = make();
    unpack_bike_state(a, &clear, 5);
    unpack_bike_state(b, &set, 5);
    // Compared without a tolerance: once the low bit is dropped, both records go through the same
    // arithmetic.
    for (int k = 0; k < bike_body_count; k++)
        for (int i = 0; i < 3; i++)
            EXPECT_EQ(dBodyGetPosition(a->bodies[k])[i], dBodyGetPosition(b->bodies[k])[i]) << k;
    EXPECT_EQ(hex(clear.bytes, 39), hex(pack(b).bytes, 39));
}

TEST_F(PackedState, VersionFourPutsTheRiderOnTheSlideLine)
{
    bike_record *bike = ride({"leaning", {0.3f, 1, 0.2f}, 0.7f, 3, 20, 2, 0, 0, 30, 0, 0.5f, 2, 6});
    packed_rider_state full = pack(bike);
    packed_rider_state old;
    memset(&old, 0xAA, sizeof old);  // nothing past byte 25 may be read
    // The first 20 bytes, frame pose, steering and suspension, are laid out alike in both. The old
    // record then has one byte for the rider's place on the slide, two wheel angles, the control
    // byte and the engine speed.
    memcpy(old.bytes, full.bytes, 20);
    old.bytes[20] = 51;
    old.bytes[21] = full.bytes[34];
    old.bytes[22] = full.bytes[35];
    old.bytes[23] = 0x53;  // gear 3, throttle 5/15
    old.bytes[24] = 0x00;
    old.bytes[25] = 0x40;  // a quarter of 32768 rpm
    bike_record *reader = make();
    unpack_bike_state(reader, &old, 4);

    const bike_catalogue_entry *def = &reader->definition;
    const float *n = def->rider_slide_direction;
    // The slide range is a length along the direction, so the direction is brought to unit length.
    // One of length 2 would otherwise double the rider's shift. Byte 51 of 255 is a fifth of the
    // range.
    double length = sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    double t = def->rider_slide_range[0] + (def->rider_slide_range[1] - def->rider_slide_range[0]) * 51 / 255.0;
    dVector3 expected;
    dBodyGetRelPointPos(reader->bodies[bike_frame], def->rider_centre[0] - def->frame_centre[0] + t * n[0] / length,
                        def->rider_centre[1] - def->frame_centre[1] + t * n[1] / length,
                        def->rider_centre[2] - def->frame_centre[2] + t * n[2] / length, expected);
    const dReal *rider = dBodyGetPosition(reader->bodies[bike_rider]);
    for (int i = 0; i < 3; i++)
        EXPECT_NEAR(expected[i], rider[i], 1e-6);
    const dReal *qf = dBodyGetQuaternion(reader->bodies[bike_frame]);
    const dReal *qr = dBodyGetQuaternion(reader->bodies[bike_rider]);
    // The old record has no rotation for the rider, so he takes the frame's.
    for (int i = 0; i < 4; i++)
        EXPECT_DOUBLE_EQ(qf[i], qr[i]);
    EXPECT_EQ(3, reader->gear);
    EXPECT_FLOAT_EQ(5 / 15.0f, reader->throttle);
    // 0x4000 reads as 16384 / 65535 * 32768 = 8192.125 rpm, about 0.013 rad/s above the value
    // here.
    EXPECT_NEAR(8192 * 2 * M_PI / 60, reader->engine_speed, 0.1);
    // Frame, steering, suspension and wheels read as the full record has them.
    packed_rider_state again = pack(reader);
    // Bytes 9 to 16 are left out, because the quaternion may come back a unit off.
    EXPECT_EQ(hex(full.bytes, 9), hex(again.bytes, 9));
    EXPECT_EQ(hex(full.bytes + 17, 3), hex(again.bytes + 17, 3));
    EXPECT_EQ(hex(full.bytes + 34, 2), hex(again.bytes + 34, 2));
}

TEST_F(PackedState, RidingStatesSurviveARoundTrip)
{
    // The cases steer both ways, work fork and swing arm singly and together, and differ in gear
    // and throttle. A throttle of 0.9 stores 13, reads as 13/15 and must pack to 13 again.
    const motion cases[] = {
        {"straight", {0, 1, 0}, 0.4f, 1.5f, 40, 0, 0, 0, 80, 0, 1, 3, 8},
        {"leaning", {0.2f, 0.4f, 1}, 0.6f, 2, 30, 15, 2500, 0, 60, 0, 0.6f, 2, 12},
        {"steered the other way", {0, 1, 0}, -2.5f, 2, 10, -25, 0, 3000, 20, 0, 0.2f, 1, 12},
        {"in the air", {1, 0.2f, 0}, 0.5f, 40, 50, 5, 0, 0, 120, 0, 0.9f, 4, 30},
        {"dabbing", {0, 0.3f, 1}, -0.8f, 1, 5, 8, 4000, 2000, 10, 0.7f, 0.1f, 0, 10},
    };
    for (const motion &m : cases) {
        bike_record *bike = ride(m);
        packed_rider_state first = pack(bike);
        bike_record *copy = make();
        // The record has one bit for a dab, not its amount. Without this line that bit could
        // differ in the second record.
        copy->dab_amount = bike->dab_amount;
        unpack_bike_state(copy, &first, 5);
        packed_rider_state second = pack(copy);
        expect_same_state(first, second, m.name);
        // The state's steering and suspension are really away from the design pose.
        if (m.steer_torque != 0) {
            // 127 is straight steering. A case whose torque turned nothing would otherwise pass
            // unnoticed.
            EXPECT_NE(127, first.bytes[17]) << m.name;
        }
    }
}

TEST_F(PackedState, TumblingRiderSurvivesARoundTrip)
{
    bike_record *bike = ride({"straight", {0, 1, 0}, 0.3f, 6, 30, 10, 0, 0, 50, 0, 0.5f, 2, 2});
    // Detached before he gets his own speed, or the joint would hold him to the bike.
    dJointAttach(bike->joints[bike_rider_joint], 0, 0);
    // Above the cap on purpose: 300 stores as 0xF7, reads as 128 and packs as 0xF7 again.
    bike->crash_timer = 300;
    dBodySetLinearVel(bike->bodies[bike_rider], 3, 9, -20);
    dBodySetAngularVel(bike->bodies[bike_rider], 4, -2, 7);
    for (int t = 0; t < 40; t++)
        physics_world_step();
    packed_rider_state first = pack(bike);
    bike_record *copy = make();
    unpack_bike_state(copy, &first, 6);
    EXPECT_EQ(0, dJointGetBody(copy->joints[bike_rider_joint], 0));
    expect_same_state(first, pack(copy), "tumbling");
}

TEST_F(PackedState, RidingStateSeatsACrashedRider)
{
    bike_record *bike = ride({"straight", {0, 1, 0}, 0.3f, 2, 30, 10, 0, 0, 50, 0, 0.5f, 2, 6});
    packed_rider_state state = pack(bike);

    bike_record *crashed = make();
    place(crashed, side / 3, side / 3, 4);
    dJointAttach(crashed->joints[bike_rider_joint], 0, 0);
    crashed->crash_timer = 40;
    const dReal *r = dBodyGetPosition(crashed->bodies[bike_rider]);
    // About 3.2 ft off the seat. ODE fixes a joint's anchors from where the bodies stand when the
    // anchor is set, so a joint made with him out here would keep that gap and fail the anchor
    // check below.
    dBodySetPosition(crashed->bodies[bike_rider], r[0] + 3, r[1] - 1, r[2]);
    unpack_bike_state(crashed, &state, 5);

    EXPECT_EQ(0, crashed->crash_timer);
    dJointID joint = crashed->joints[bike_rider_joint];
    EXPECT_EQ(crashed->bodies[bike_rider], dJointGetBody(joint, 0));
    EXPECT_EQ(crashed->bodies[bike_frame], dJointGetBody(joint, 1));
    // The rider stands where the state put him, and the joint was made at the seat, so
    // its two anchors meet within the offset's step.
    const dReal *want = dBodyGetPosition(bike->bodies[bike_rider]);
    const dReal *got = dBodyGetPosition(crashed->bodies[bike_rider]);
    for (int i = 0; i < 3; i++)
        EXPECT_NEAR(want[i], got[i], 1e-3);
    dVector3 a1, a2;
    dJointGetHinge2Anchor(joint, a1);
    dJointGetHinge2Anchor2(joint, a2);
    EXPECT_LT(sqrt((a1[0] - a2[0]) * (a1[0] - a2[0]) + (a1[1] - a2[1]) * (a1[1] - a2[1]) +
                   (a1[2] - a2[2]) * (a1[2] - a2[2])),
              0.05);
}

TEST_F(PackedState, CrashedStateDetachesTheRider)
{
    bike_record *bike = ride({"straight", {0, 1, 0}, 0.3f, 2, 30, 10, 0, 0, 50, 0, 0.5f, 2, 6});
    bike->crash_timer = 60;
    packed_rider_state state = pack(bike);
    bike_record *reader = make();
    // Set to full so that the 0 checked below has to come from unpacking.
    reader->throttle = 1;
    unpack_bike_state(reader, &state, 5);
    EXPECT_EQ(0, dJointGetBody(reader->joints[bike_rider_joint], 0));
    EXPECT_EQ(0, dJointGetBody(reader->joints[bike_rider_joint], 1));
    EXPECT_EQ(0, reader->throttle);
    // Packing stores (900 - 15) / 127 = 6, and 6 * 127 / 15 + 1 = 51 comes back. Both divisions
    // cut down, so a timer never reads longer than it was.
    EXPECT_EQ((int)((15 * 60 - 15) / 127) * 127 / 15 + 1, reader->crash_timer);
}

TEST_F(PackedState, WithoutAGroundPositionsStoreZero)
{
    bike_record *bike = make();
    place(bike, side / 2, side / 2, 3);
    // Taken away after the bike is placed, so the zeros come from packing and not from where the
    // bike stands. Unpacking also runs without terrain and must still give a finite pose.
    track_state.terrain = NULL;
    packed_rider_state state = pack(bike);
    EXPECT_EQ("00 00 00 00 00 00 00 00 00", hex(state.bytes, 9));
    bike_record *reader = make();
    unpack_bike_state(reader, &state, 5);
    EXPECT_TRUE(finite_pose(reader));
    EXPECT_EQ(0, dBodyGetPosition(reader->bodies[bike_frame])[0]);
}

TEST_F(PackedState, UnpackingLeavesVelocitiesAndUnknownVersionsLeaveEverything)
{
    bike_record *bike = ride({"straight", {0, 1, 0}, 0.3f, 2, 30, 10, 0, 0, 50, 0, 0.5f, 2, 6});
    packed_rider_state state = pack(bike);
    bike_record *reader = make();
    for (dBodyID body : reader->bodies) {
        dBodySetLinearVel(body, 1, 2, 3);
        dBodySetAngularVel(body, 4, 5, 6);
    }
    unpack_bike_state(reader, &state, 5);
    for (dBodyID body : reader->bodies) {
        EXPECT_EQ(2, dBodyGetLinearVel(body)[1]);
        EXPECT_EQ(6, dBodyGetAngularVel(body)[2]);
    }
    packed_rider_state before = pack(reader);
    // A bike in its starting pose differs from what the reader holds, so decoding any part of this
    // record under a version outside 4 to 6 would change the reader's bytes.
    packed_rider_state other = pack(make());
    for (int version : {0, 3, 7, -1, 1000}) {
        unpack_bike_state(reader, &other, version);
        EXPECT_EQ(hex(before.bytes, 39), hex(pack(reader).bytes, 39)) << version;
    }
}

TEST_F(PackedState, RandomRecordsDecodeToFinitePosesInTheField)
{
    // The seed is fixed and the standard fixes the generator's sequence, so a failing round comes
    // back under the same number.
    std::mt19937 random(19);
    bike_record *bike = make();
    for (int round = 0; round < 600; round++) {
        packed_rider_state state;
        for (uint8_t &byte : state.bytes)
            byte = (uint8_t)random();
        // Versions 4, 5 and 6 in turn, 200 rounds each. The bike is not reset between them, so
        // every record acts on whatever the one before left, a detached rider included.
        int version = 4 + round % 3;
        unpack_bike_state(bike, &state, version);
        ASSERT_TRUE(finite_pose(bike)) << round;
        const dReal *p = dBodyGetPosition(bike->bodies[bike_frame]);
        ASSERT_GE(p[0], 0);
        ASSERT_LE(p[0], side);
        ASSERT_GE(p[1], low);
        ASSERT_LE(p[1], low + side);
        ASSERT_GE(p[2], 0);
        ASSERT_LE(p[2], side);
        const dReal *r = dBodyGetPosition(bike->bodies[bike_rider]);
        // The bound holds on each world axis however the frame is turned. An offset that turned
        // with the frame could break it: 16 ft on two axes, turned by 45 degrees, reaches 22.6 on
        // one.
        for (int i = 0; i < 3; i++)
            ASSERT_LE(fabs(r[i] - p[i]), 16 + 1e-9) << round;
        for (int k = 0; k < bike_body_count; k++)
            for (int i = 0; i < 3; i++)
                ASSERT_LT(fabs(dBodyGetPosition(bike->bodies[k])[i] - p[i]), 20) << round << " body " << k;
        ASSERT_TRUE(isfinite(bike->engine_speed));
        ASSERT_GE(bike->crash_timer, 0);
        ASSERT_LE(bike->crash_timer, 128);
    }
    // The bike still steps after all that.
    physics_world_step();
    EXPECT_TRUE(finite_pose(bike));
}

// A bike ridden on the generated track as the tick rides the local player: over the
// ramp, turning and braking to a dab. Every sixth tick's state is carried into a second
// bike and packed again.
class RiddenState : public BikeWorld {
  protected:
    // The hooks are registered before the track is loaded. If loading fails, the fatal assertion
    // makes GoogleTest skip the test body, but TearDown still runs.
    void SetUp() override
    {
        BikeWorld::SetUp();
        register_library_hooks();
        track_set_folder("rabbithill");
        ASSERT_EQ(1, load_track());
        reset_race_clock();
    }
    void TearDown() override
    {
        unload_track();
        BikeWorld::TearDown();
        scene_links_default();
        tick_links_default();
    }
};

TEST_F(RiddenState, StatesOfARideSurviveARoundTrip)
{
    bike_record *bike = make();
    bike_record *copy = make();
    place_bike(bike, 512 - 60, 272, heading_toward(1, 0));  // before the ramp, heading for it
    for (int t = 0; t < 64; t++)
        tick_bike(bike);
    const float v[3] = {40, 0, 0};
    launch_bike(bike, v);
    int airborne = 0, leaning = 0, dabbing = 0;
    for (int t = 0; t < 6 * 128; t++) {
        // 256 ticks to a phase: t = 0 to 255, 256 to 511 and 512 to 767.
        int phase = t / 256;  // over the ramp, then turning, then braking
        bike_set_throttle(bike, phase == 0 ? 0.7f : phase == 1 ? 0.5f : 0);
        bike_set_steer(bike, phase == 1 ? 0.5f : 0);
        bike_set_front_brake(bike, phase == 2 ? 1.0f : 0);
        bike_set_rear_brake(bike, phase == 2 ? 1.0f : 0);
        bike_set_dab(bike, phase == 2 ? 1.0f : 0);
        tick_bike(bike);
        if (t % 6)
            continue;
        // Neither wheel touching counts as airborne. The three counters prove that the ride passed
        // through these states; a bike that stood still would survive the round trip as well.
        airborne += bike->front_contact.depth <= 0 && bike->rear_contact.depth <= 0;
        leaning += fabsf(bike_lean_angle(bike->bodies[bike_frame])) > 0.2f;
        // Crashed states are not counted, since their control byte has no dab flag.
        dabbing += bike->dab_amount > 0 && bike->crash_timer == 0;
        packed_rider_state first;
        pack_bike_state(bike, &first);
        copy->dab_amount = bike->dab_amount;
        // The copy is not reset either, so each record has to replace all that the last one set.
        unpack_bike_state(copy, &first, 5);
        packed_rider_state second;
        pack_bike_state(copy, &second);
        expect_same_state(first, second, ("tick " + std::to_string(t)).c_str());
    }
    EXPECT_GT(airborne, 0);
    EXPECT_GT(leaning, 0);
    EXPECT_GT(dabbing, 0);
}
