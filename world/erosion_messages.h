// Erosion recorder and erode messages: wheel contacts become compact byte messages that
// every machine decodes into the one erosion queue.
#pragma once

#include <stdint.h>

struct wheel_contact;

enum {
    erode_points_per_message = 64,
    erode_message_max = 17 + 4 * (erode_points_per_message - 1),  // 269 bytes
    erode_queue_size = 131072,
    erode_hold_limit = erode_queue_size / 2,  // backlog beyond which the local rider is not waited for
    erode_no_deadline = 2147483647,
};

struct erode_point {
    float x, z;          // feet
    float strength1;     // along the wheel's push in x, -1..1
    float strength2;     // in z
    int32_t samples;     // 1..16 when recorded; 16 arrives as 0
};

// One per wheel, inside the bike record.
struct erode_recorder {
    erode_point points[erode_points_per_message];  // the message being built
    // From here on everything is zeroed by erode_recorder_reset.
    float min_dx, min_dz, max_dx, max_dz;  // range of the deltas between consecutive points
    int32_t last_tick;    // tick of the last point added
    int32_t point_count;
    float last_x, last_z;  // the last sample's position
    float sum_x, sum_z, sum_s1, sum_s2;  // pending samples
    float distance;       // path covered by the pending samples
    int32_t sample_count;  // pending samples, 0..16
};

// The one queue of decoded points, shared by the decoder and the ground deformation.
struct erode_queue_state {
    erode_point points[erode_queue_size];
    int head;
    int count;
    int full_reported;    // the "queue full" latch
    int32_t deadline;     // proximity hold of the local rider; erode_no_deadline for none
    long long dropped;    // points lost to a full queue over the run
};
extern erode_queue_state erode_queue;

void erode_recorder_reset(erode_recorder *recorder);
// Once per tick and wheel, after the world step, on the loaded track's ground.
void erode_recorder_sample(erode_recorder *recorder, const wheel_contact *wheel, int32_t tick);
void erode_recorder_flush(erode_recorder *recorder, int32_t tick);
// The recorder's points as a message, or 0 when it has none. out holds erode_message_max.
int erode_encode(unsigned char *out, const erode_recorder *recorder);
// Offline: straight back to erode_receive. Online: a reliable message to the race
// server, which relays it to every client, the sender included.
void erode_send(const unsigned char *bytes, int length);
// Decodes a message and appends its points to the queue, measured against the loaded
// track's field size.
void erode_receive(const unsigned char *bytes, int length);
void erode_queue_reset(void);

// Decoding with an explicit field size: the points of a message, or -1 when the message
// is refused. points holds (length - 17) / 4 + 1 entries.
int erode_decode(const unsigned char *bytes, int length, float field_size, erode_point *points);
// Encoding with an explicit field size.
int erode_encode_points(unsigned char *out, const erode_recorder *recorder, float field_size);
