// Erosion recorder and erode messages.
//
// Wheels dig ruts, but no machine digs where the wheel is: a recorder per wheel samples
// where the wheel touches and how hard it pushes along the ground, averages the samples
// into points about half a foot apart (at most 16 samples each) and packs runs of up to
// 64 points into an erode message. The message goes to erode_send: offline straight back
// to erode_receive, online to the race server, which relays it to every client, this one
// included. Demos record the messages and play them back through erode_receive. Only
// decoded points reach the erosion queue, so every machine and every replay deforms its
// ground with identical values.
//
// A message (little-endian, byte by byte): byte 0 is 1; then the range of the deltas
// between consecutive points (min dx, min dz, max dx, max dz as 16-bit codes over
// -1024..1024 ft); point 0 as 24-bit codes over the field and two strength bytes; then
// four bytes per further point: an x and a z step code within the delta range and the
// two strength bytes. A strength byte holds the strength in bits 2-7 and two bits of the
// sample count in bits 0-1. Length = 17 + 4 (P - 1). The encoder takes every step from
// the decoded previous position, so quantisation errors never accumulate.
//
// The queue is one fixed ring; appending never allocates. A point that finds it full is
// dropped, so this machine's ground would drift from the others': the first loss is told
// to the player and every loss is logged.
#include "world/erosion_messages.h"
#include "core/console.h"
#include "platform/tova_log.h"
#include "world/ground_contacts.h"
#include "world/terrain_field.h"
#include "world/track.h"
#include "world/world_hooks.h"

#include <math.h>
#include <stddef.h>
#include <string.h>

erode_queue_state erode_queue = {{}, 0, 0, 0, erode_no_deadline, 0};

static float clamp_float(float v, float low, float high)
{
    // Written so that a value that is not a number lands on the low end.
    return v > high ? high : (v > low ? v : low);
}

void erode_recorder_reset(erode_recorder *recorder)
{
    memset(&recorder->min_dx, 0, sizeof(erode_recorder) - offsetof(erode_recorder, min_dx));
}

// A k-byte code as the decoder reads it: code / (256^k - 1) in single precision.
static float decode_unit(const unsigned char *bytes, int k)
{
    float f = 0.0f, m = 1.0f;
    for (int i = 0; i < k; i++) {
        m = m * 256.0f;
        f = ((float)bytes[i] + f) * (1.0f / 256.0f);
    }
    return (1.0f / (m - 1.0f)) * m * f;
}

static float decode_range(const unsigned char *bytes)
{
    return decode_unit(bytes, 2) * 2048.0f - 1024.0f;
}

static float decode_strength(unsigned char b)
{
    return clamp_float((float)(b >> 2) * (1.0f / 64.0f), 0.0f, 1.0f) * 2.0f - 1.0f;
}

static float decode_step(unsigned char b, float low, float high, float previous)
{
    return (float)((double)((float)b * (1.0f / 256.0f)) * 1.003921568627451 * (double)(high - low) + (double)low +
                   (double)previous);
}

static void put_code(unsigned char *out, unsigned value, int k)
{
    for (int i = 0; i < k; i++)
        out[i] = (unsigned char)((value >> (8 * i)) & 0xFF);
}

static unsigned range_code(float v)
{
    return (unsigned)floorf((v + 1024.0f) * (1.0f / 2048.0f) * 65535.0f + 0.5f);
}

static unsigned char strength_byte(float s, int bits)
{
    int q = (int)floorf((clamp_float(s, -1.0f, 1.0f) + 1.0f) * 0.5f * 255.0f + 0.5f);
    float t = clamp_float((s + 1.0f) * 0.5f, 0.0f, 1.0f);
    return (unsigned char)((q & 0xFC) | bits | (((int)(64.0f * t) << 2) & 0xFF));
}

static unsigned char step_code(float delta, float low, float high)
{
    float span = high - low;
    // Both ends clamped to the same limit leave no room: every step is the low end.
    if (!(span > 0.0f))
        return 0;
    float v = floorf((1.0f / span) * (clamp_float(delta, low, high) - low) * 255.0f + 0.5f);
    return (unsigned char)clamp_float(v, 0.0f, 255.0f);
}

int erode_encode_points(unsigned char *out, const erode_recorder *recorder, float field_size)
{
    int count = recorder->point_count;
    if (count <= 0)
        return 0;
    if (count > erode_points_per_message)
        count = erode_points_per_message;
    out[0] = 1;
    put_code(out + 1, range_code(clamp_float(recorder->min_dx - 0.0625f, -1024.0f, 1024.0f)), 2);
    put_code(out + 3, range_code(clamp_float(recorder->min_dz - 0.0625f, -1024.0f, 1024.0f)), 2);
    put_code(out + 5, range_code(clamp_float(recorder->max_dx + 0.0625f, -1024.0f, 1024.0f)), 2);
    put_code(out + 7, range_code(clamp_float(recorder->max_dz + 0.0625f, -1024.0f, 1024.0f)), 2);
    float min_x = decode_range(out + 1), min_z = decode_range(out + 3);
    float max_x = decode_range(out + 5), max_z = decode_range(out + 7);

    // Single precision, as every machine computes it; a point on the far edge can round
    // up to 2^24, which is held to the largest 24-bit code.
    const erode_point *p = &recorder->points[0];
    float inverse = field_size > 0.0f ? 1.0f / field_size : 0.0f;
    for (int axis = 0; axis < 2; axis++) {
        float v = clamp_float(axis ? p->z : p->x, 0.0f, field_size);
        float code = floorf(v * inverse * 16777215.0f + 0.5f);
        put_code(out + 9 + 3 * axis, code > 16777215.0f ? 16777215u : (unsigned)code, 3);
    }
    float x = decode_unit(out + 9, 3) * field_size;
    float z = decode_unit(out + 12, 3) * field_size;
    out[15] = strength_byte(p->strength1, p->samples & 3);
    out[16] = strength_byte(p->strength2, (p->samples >> 2) & 3);
    for (int k = 1; k < count; k++) {
        p = &recorder->points[k];
        unsigned char *o = out + 17 + 4 * (k - 1);
        o[0] = step_code(p->x - x, min_x, max_x);
        x = decode_step(o[0], min_x, max_x, x);
        o[1] = step_code(p->z - z, min_z, max_z);
        z = decode_step(o[1], min_z, max_z, z);
        o[2] = strength_byte(p->strength1, p->samples & 3);
        o[3] = strength_byte(p->strength2, (p->samples >> 2) & 3);
    }
    return 17 + 4 * (count - 1);
}

static float loaded_field_size(void)
{
    return track_state.terrain ? track_state.terrain->field_size : 0.0f;
}

int erode_encode(unsigned char *out, const erode_recorder *recorder)
{
    return erode_encode_points(out, recorder, loaded_field_size());
}

// Decodes point by point, handing each to emit; -1 when the message is refused.
static int decode_message(const unsigned char *bytes, int length, float field_size,
                          void (*emit)(const erode_point *, void *), void *context)
{
    if (length < 17 || bytes[0] != 1)
        return 0;
    if ((length - 17) % 4 != 0) {
        tova_log("Erode message refused: %d bytes is not 17 plus 4 per point\n", length);
        return -1;
    }
    int count = (length - 17) / 4 + 1;
    float min_x = decode_range(bytes + 1), min_z = decode_range(bytes + 3);
    float max_x = decode_range(bytes + 5), max_z = decode_range(bytes + 7);
    erode_point p;
    p.x = decode_unit(bytes + 9, 3) * field_size;
    p.z = decode_unit(bytes + 12, 3) * field_size;
    p.strength1 = decode_strength(bytes[15]);
    p.strength2 = decode_strength(bytes[16]);
    p.samples = (bytes[15] & 3) | ((bytes[16] & 3) << 2);
    emit(&p, context);
    for (int k = 1; k < count; k++) {
        const unsigned char *b = bytes + 17 + 4 * (k - 1);
        p.x = decode_step(b[0], min_x, max_x, p.x);
        p.z = decode_step(b[1], min_z, max_z, p.z);
        p.strength1 = decode_strength(b[2]);
        p.strength2 = decode_strength(b[3]);
        p.samples = (b[2] & 3) | ((b[3] & 3) << 2);
        emit(&p, context);
    }
    return count;
}

struct point_list {
    erode_point *points;
    int count;
};

static void emit_to_list(const erode_point *p, void *context)
{
    point_list *list = (point_list *)context;
    list->points[list->count++] = *p;
}

int erode_decode(const unsigned char *bytes, int length, float field_size, erode_point *points)
{
    point_list list = {points, 0};
    int count = decode_message(bytes, length, field_size, emit_to_list, &list);
    return count < 0 ? -1 : list.count;
}

static void emit_to_queue(const erode_point *p, void *context)
{
    int *dropped = (int *)context;
    if (erode_queue.count >= erode_queue_size) {
        (*dropped)++;
        return;
    }
    erode_queue.points[(erode_queue.head + erode_queue.count) % erode_queue_size] = *p;
    erode_queue.count++;
}

void erode_receive(const unsigned char *bytes, int length)
{
    if (!bytes || length < 17)
        return;
    if (!track_state.terrain) {
        tova_log("Erode message dropped: no ground is loaded\n");
        return;
    }
    int dropped = 0;
    decode_message(bytes, length, loaded_field_size(), emit_to_queue, &dropped);
    if (dropped) {
        if (!erode_queue.full_reported) {
            console_print("Erode queue full!");
            erode_queue.full_reported = 1;
        }
        erode_queue.dropped += dropped;
        tova_log("Erode queue full: %d points dropped (%lld this run); the ground now differs from the "
                 "other riders'\n",
                 dropped, erode_queue.dropped);
    }
}

void erode_send(const unsigned char *bytes, int length)
{
    if (!world_up->erode_send_online(bytes, length))
        erode_receive(bytes, length);
}

void erode_queue_reset(void)
{
    erode_queue.head = 0;
    erode_queue.count = 0;
    erode_queue.deadline = erode_no_deadline;
}

static void send_points(const erode_recorder *recorder)
{
    unsigned char message[erode_message_max];
    int length = erode_encode(message, recorder);
    if (length)
        erode_send(message, length);
}

void erode_recorder_flush(erode_recorder *recorder, int32_t tick)
{
    int c = recorder->sample_count;
    if (c == 0)
        return;
    if (recorder->point_count >= erode_points_per_message) {
        send_points(recorder);
        recorder->point_count = 0;
    }
    int i = recorder->point_count;
    float inverse = 1.0f / (float)c;
    erode_point *p = &recorder->points[i];
    p->x = recorder->sum_x * inverse;
    p->z = recorder->sum_z * inverse;
    p->strength1 = recorder->sum_s1 * inverse;
    p->strength2 = recorder->sum_s2 * inverse;
    p->samples = c;
    if (i >= 1) {
        float dx = p->x - recorder->points[i - 1].x, dz = p->z - recorder->points[i - 1].z;
        float min_dx = dx, min_dz = dz, max_dx = dx, max_dz = dz;
        if (i > 1) {
            min_dx = fminf(recorder->min_dx, dx);
            min_dz = fminf(recorder->min_dz, dz);
            max_dx = fmaxf(recorder->max_dx, dx);
            max_dz = fmaxf(recorder->max_dz, dz);
            if (fmaxf(max_dx - min_dx, max_dz - min_dz) > 64.0f) {
                // The point does not fit the message's delta range: send what is there.
                send_points(recorder);
                erode_point first = *p;
                erode_recorder_reset(recorder);
                recorder->points[0] = first;
                recorder->point_count = 1;
                recorder->last_tick = tick;
                return;
            }
        }
        recorder->min_dx = min_dx;
        recorder->min_dz = min_dz;
        recorder->max_dx = max_dx;
        recorder->max_dz = max_dz;
    }
    recorder->point_count = i + 1;
    recorder->last_tick = tick;
}

static void idle_flush(erode_recorder *recorder, int32_t tick)
{
    if (recorder->point_count >= 1 && tick > recorder->last_tick + 64) {
        erode_recorder_flush(recorder, tick);
        send_points(recorder);
        erode_recorder_reset(recorder);
    }
}

void erode_recorder_sample(erode_recorder *recorder, const wheel_contact *wheel, int32_t tick)
{
    const terrain_field *field = track_state.terrain;
    if (!(wheel->depth > 0.0f) || !field || !field->tile_map) {
        idle_flush(recorder, tick);
        return;
    }
    float x = wheel->contact_point[0], z = wheel->contact_point[2];
    const ground_material *material = &field->materials[ground_tile_at(field, x, z)];

    const dReal *linear = dBodyGetLinearVel(wheel->body);
    float body_velocity[3] = {(float)linear[0], (float)linear[1], (float)linear[2]};
    float v = sqrtf(body_velocity[0] * body_velocity[0] + body_velocity[1] * body_velocity[1] +
                    body_velocity[2] * body_velocity[2]);
    float fs = clamp_float((v - material->erode_off_speed) / (material->erode_on_speed - material->erode_off_speed),
                           0.0f, 1.0f);
    const float *pv = wheel->point_velocity;
    float u = sqrtf(pv[0] * pv[0] + pv[1] * pv[1] + pv[2] * pv[2]);
    float fu = clamp_float((u - material->erode_slip_lower) *
                               (1.0f / (material->erode_slip_upper - material->erode_slip_lower)),
                           0.0f, 1.0f);
    float scale = material->erode_slip_base_scale + (material->erode_slip_scale - material->erode_slip_base_scale) * fu;
    float a = (float)wheel->feedback.f1[0] * fs * scale;
    float b = (float)wheel->feedback.f1[2] * fs * scale;

    float q = a * a + b * b;
    float lower = material->erode_lower;
    if (!(q > lower * lower && q > 1.0f / 1024.0f)) {
        idle_flush(recorder, tick);
        return;
    }
    float root = sqrtf(q);
    float r = clamp_float((root - lower) * (1.0f / (material->erode_upper - lower)), 0.0f, 1.0f);
    float k = (0.875f * r + 0.125f) / root;
    a *= k;
    b *= k;

    float d = 0.0f;
    if (recorder->sample_count > 0) {
        float dx = x - recorder->last_x, dz = z - recorder->last_z;
        d = sqrtf(dx * dx + dz * dz);
    }
    recorder->last_x = x;
    recorder->last_z = z;
    if (recorder->sample_count != 16 && recorder->distance + d < 0.5f) {
        recorder->sample_count++;
        recorder->sum_x += x;
        recorder->sum_z += z;
        recorder->sum_s1 += a;
        recorder->sum_s2 += b;
        recorder->distance += d;
        return;
    }
    erode_recorder_flush(recorder, tick);
    recorder->sum_x = x;
    recorder->sum_z = z;
    recorder->sum_s1 = a;
    recorder->sum_s2 = b;
    float carried = recorder->distance + d - 0.5f;
    recorder->distance = (recorder->sample_count == 16 || carried >= 0.5f) ? 0.0f : carried;
    recorder->sample_count = 1;
}
