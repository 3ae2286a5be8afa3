// The default demos: "demos/rabbithill.vkdemo", a version-6 recording of two riders
// going round the dirt loop of rabbithill for two laps, one behind the other, and two
// short fixed-frame demos of one rider ("-v5" and "-v4"). The states are made as a bike
// riding the loop would pack them: the frame over the ground on the centre line, turned
// to the heading of travel, joints at rest, the rider above the seat, wheels turning
// with the distance ridden, a gear and an engine speed from the speed. The recording
// writes a state record every 16 ticks with the states of every fourth tick, as the game
// does, plus one text record, one erosion-level record and one erode message.
#include "datagen.h"
#include "loop_geometry.h"

#include <math.h>
#include <string.h>

namespace {

const double field_side = 1024.0;   // the generated field: 513 vertices 2 ft apart
const double frame_height = 1.6;    // ft above the ground
const double wheel_radius = 1.05;   // ft
const double riding_speed = 50.0;   // ft/s once the gates drop
const int gate_drop_tick = 256;
const int tick_rate = 128;

// The lowest ground height of the field, as the track generator finds it.
double field_low(void)
{
    float low = 1e30f;
    for (int z = 0; z < 513; z++)
        for (int x = 0; x < 513; x++) {
            float h = (float)loop_ground_height(x * 2.0, z * 2.0);
            low = h < low ? h : low;
        }
    return low;
}

unsigned quantise(double v, double lo, double hi, unsigned steps)
{
    double q = floor((v - lo) / (hi - lo) * steps + 0.5);
    return q <= 0 ? 0 : q >= steps ? steps : (unsigned)q;
}

void put_le(unsigned char *out, unsigned value, int bytes)
{
    for (int i = 0; i < bytes; i++)
        out[i] = (unsigned char)(value >> (8 * i));
}

// A rider at distance s along the loop from its start (s < 0: before the line).
struct loop_rider {
    double t;       // loop parameter
    double ridden;  // ft, for the wheels
    double speed;   // ft/s
};

void advance(loop_rider *r, double distance)
{
    // Small steps along the ellipse: dt = ds / |dP/dt|.
    int steps = (int)ceil(fabs(distance) / 0.5) + 1;
    double ds = distance / steps;
    for (int i = 0; i < steps; i++)
        r->t += ds / hypot(loop_a * sin(r->t), loop_b * cos(r->t));
    r->ridden += distance;
}

// The 39-byte state (version 5 and 6), or its 26-byte version-4 form.
void pack_state(const loop_rider *r, double low, unsigned char *b, int version)
{
    double x, z, dx, dz;
    loop_point(r->t, 1.0, &x, &z);
    loop_direction(r->t, &dx, &dz);
    double y = loop_ground_height(x, z) + frame_height;
    // Heading 0 faces -z; the frame turns about y.
    double heading = atan2(-dx, -dz);
    double q[4] = {cos(heading / 2), 0, sin(heading / 2), 0};
    memset(b, 0, 39);
    put_le(b + 0, quantise(x, 0, field_side, 16777215), 3);
    put_le(b + 3, quantise(y, low, low + field_side, 16777215), 3);
    put_le(b + 6, quantise(z, 0, field_side, 16777215), 3);
    for (int i = 0; i < 4; i++)
        put_le(b + 9 + 2 * i, quantise(q[i], -1, 1, 65535), 2);
    b[17] = (unsigned char)quantise(0, -M_PI / 4, M_PI / 4, 255);
    b[18] = 0x80;
    b[19] = 0x80;
    double wheel = fmod(r->ridden / wheel_radius, 2 * M_PI);
    wheel = wheel > M_PI ? wheel - 2 * M_PI : wheel < -M_PI ? wheel + 2 * M_PI : wheel;
    unsigned char wheel_byte = (unsigned char)quantise(wheel, -M_PI, M_PI, 255);
    int gear = r->speed <= 0 ? 0 : r->speed < 25 ? 1 : r->speed < 40 ? 2 : 3;
    unsigned char control = (unsigned char)(gear | (r->speed > 0 ? 10 : 0) << 4);
    double rpm = r->speed <= 0 ? 1500 : 3000 + 180 * r->speed;
    unsigned engine = quantise(rpm, 0, 32768, 65535);
    if (version == 4) {
        b[20] = 0x80;  // the rider mid-way along the seat's slide
        b[21] = b[22] = wheel_byte;
        b[23] = control;
        put_le(b + 24, engine, 2);
        memset(b + 26, 0, 13);
        return;
    }
    const double offset[3] = {0, 1.4, 0};
    for (int i = 0; i < 3; i++)
        put_le(b + 20 + 2 * i, quantise(offset[i], -16, 16, 65535), 2);
    memcpy(b + 26, b + 9, 8);
    b[34] = b[35] = wheel_byte;
    b[36] = control;
    put_le(b + 37, engine, 2);
}

void append_le32(byte_buffer *out, unsigned value)
{
    for (int i = 0; i < 4; i++)
        out->push_back((unsigned char)(value >> (8 * i)));
}

struct chain_writer {
    byte_buffer bytes;
    unsigned previous = 0;
    void record(int tick, int type, const byte_buffer &payload)
    {
        append_le32(&bytes, (unsigned)payload.size() ^ previous);
        append_le32(&bytes, (unsigned)tick);
        bytes.push_back((unsigned char)type);
        bytes.insert(bytes.end(), payload.begin(), payload.end());
        previous = (unsigned)payload.size();
    }
};

// An erode message of eight points half a foot apart along x from the field's middle,
// in the byte layout the erosion decoder reads: the delta range as 16-bit codes over
// -1024..1024 ft, point 0 as 24-bit codes over the field, then a step code pair and two
// strength bytes per further point.
byte_buffer erode_message_bytes(void)
{
    byte_buffer b;
    b.push_back(1);
    const double range[4] = {0.25, -0.25, 0.75, 0.25};  // min dx, min dz, max dx, max dz
    for (double v : range) {
        unsigned code = quantise(v, -1024, 1024, 65535);
        b.push_back((unsigned char)code);
        b.push_back((unsigned char)(code >> 8));
    }
    for (int axis = 0; axis < 2; axis++) {
        unsigned code = quantise(field_side / 2, 0, field_side, 16777215);
        for (int i = 0; i < 3; i++)
            b.push_back((unsigned char)(code >> (8 * i)));
    }
    const unsigned char strength = 0xC0;  // 0.5 of full push, 16 samples
    b.push_back(strength);
    b.push_back(strength);
    for (int k = 1; k < 8; k++) {
        b.push_back(128);  // half way through the delta range: +0.5 ft in x, 0 in z
        b.push_back(128);
        b.push_back(strength);
        b.push_back(strength);
    }
    return b;
}

const char *rider_description = "vz250f(2017)||||\n";

// The riders wait at the line until the gates drop, then ride at a steady speed.
void place_rider(loop_rider *r, double start_back, int tick)
{
    r->t = loop_start_t;
    r->ridden = 0;
    r->speed = 0;
    advance(r, -start_back);
    if (tick > gate_drop_tick) {
        r->speed = riding_speed;
        advance(r, riding_speed * (tick - gate_drop_tick) / tick_rate);
    }
}

void generate_race_demo(datagen_output *out, double low)
{
    const double behind[2] = {8.0, 20.0};  // ft before the line at the start
    double lap = 0;
    {
        loop_rider r = {loop_start_t, 0, 0};
        double t0 = r.t;
        while (r.t < t0 + 2 * M_PI) {
            advance(&r, 1.0);
            lap += 1.0;
        }
    }
    int last_tick = gate_drop_tick + (int)((2 * lap + 60) / riding_speed * tick_rate);
    last_tick -= last_tick % 16;
    std::string header = "VK06 2 0 2 " + std::to_string(gate_drop_tick) + "\nrabbithill\n";
    for (int i = 0; i < 2; i++)
        header += std::string(rider_description) + std::to_string(21 + i) + "\nGenerated rider " +
                  std::to_string(i + 1) + "\n\n";
    chain_writer chain;
    chain.bytes = datagen_text_bytes(header);
    int written_to = -4;
    for (int tick = 0; tick <= last_tick; tick += 16) {
        byte_buffer payload;
        for (int d = 0; d < 2; d++)
            for (int state_tick = written_to + 4; state_tick <= tick; state_tick += 4) {
                loop_rider r;
                place_rider(&r, behind[d], state_tick);
                unsigned char state[39];
                pack_state(&r, low, state, 6);
                payload.push_back((unsigned char)d);
                append_le32(&payload, (unsigned)state_tick);
                payload.insert(payload.end(), state, state + 39);
            }
        written_to = tick;
        chain.record(tick, 1, payload);
        if (tick == gate_drop_tick - 16 * 4)
            chain.record(tick, 2, datagen_text_bytes("Generated race: two laps of rabbithill"));
        if (tick == gate_drop_tick)
            chain.record(tick, 3, datagen_text_bytes("erode 1024"));
        if (tick == gate_drop_tick + 16 * 4)
            chain.record(tick, 5, erode_message_bytes());
    }
    datagen_write_file(out, "demos/rabbithill.vkdemo", chain.bytes);
}

void generate_fixed_frame_demo(datagen_output *out, double low, int version)
{
    std::string header = "VK0" + std::to_string(version) + " 1 0 1 0\nrabbithill\n" + rider_description + "21\n";
    byte_buffer bytes = datagen_text_bytes(header);
    int size = version == 4 ? 26 : 39;
    for (int tick = 0; tick < 3 * tick_rate; tick++) {
        loop_rider r = {loop_start_t, 0, riding_speed};
        advance(&r, riding_speed * tick / tick_rate);
        unsigned char state[39];
        pack_state(&r, low, state, version);
        bytes.insert(bytes.end(), state, state + size);
    }
    datagen_write_file(out, "demos/rabbithill-v" + std::to_string(version) + ".vkdemo", bytes);
}

}  // namespace

void generate_demos(datagen_output *out)
{
    double low = field_low();
    generate_race_demo(out, low);
    generate_fixed_frame_demo(out, low, 5);
    generate_fixed_frame_demo(out, low, 4);
}
