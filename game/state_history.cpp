// The state history's rings. Walking back from the head, ticks strictly decrease until
// the first empty entry (tick -1); there is at most one entry per tick. Placing a bike
// finds the two entries around the tick, blends them (or runs on past the newest for at
// most 64 ticks, half a second) and hands the result with its neighbours to the bike's
// restore, which poses it and gives it velocities. Every search is bounded by the ring's
// 128 entries and nothing is allocated.
//
// A slot outside 0..159 is refused with a message; a hostile demo can name such a slot
// in every state it holds, so the message prints once until the next demo opens.
#include "game/state_history.h"
#include "core/console.h"
#include "game/demo_files.h"
#include "game/race_session.h"
#include "sim/bike_restore.h"
#include "sim/packed_state.h"

#include <math.h>
#include <string.h>

struct history_ring {
    int ticks[history_entries];
    unsigned char states[history_entries][history_state_bytes];
    int head;
    int unwritten;
};
static history_ring rings[rider_slot_count];
static int cleared_once;
static int slot_message_said;

static int before(int i) { return (i + history_entries - 1) % history_entries; }
static int after(int i) { return (i + 1) % history_entries; }

void clear_state_history(void)
{
    memset(rings, 0, sizeof rings);
    for (history_ring &ring : rings)
        for (int &tick : ring.ticks)
            tick = -1;
    cleared_once = 1;
}

static history_ring *ring_of(int slot)
{
    if ((unsigned)slot >= (unsigned)rider_slot_count)
        return NULL;
    if (!cleared_once)
        clear_state_history();
    return &rings[slot];
}

void add_state_to_history(int slot, const unsigned char state[history_state_bytes], int tick)
{
    history_ring *ring = ring_of(slot);
    if (!ring) {
        if (!slot_message_said)
            console_print("add_state_to_history: slot out of range\n");
        slot_message_said = 1;
        return;
    }
    int i = ring->head;
    for (int n = 0; n < history_entries && ring->ticks[i] > tick; n++)
        i = before(i);
    if (ring->ticks[i] == tick)
        return;
    // Everything newer than the new tick goes: it starts a timeline of its own.
    for (int j = after(i); j != after(ring->head) && ring->ticks[j] > tick; j = after(j))
        ring->ticks[j] = -1;
    int place = after(i);
    ring->ticks[place] = tick;
    memcpy(ring->states[place], state, history_state_bytes);
    ring->head = place;
    if (ring->unwritten < history_entries)
        ring->unwritten++;
}

int history_find_pair(int slot, int tick, int *older, int *newer)
{
    history_ring *ring = ring_of(slot);
    if (!ring)
        return 0;
    int t = tick > 0 ? tick : 0, i = ring->head, n = 0;
    while (n < history_entries && ring->ticks[i] != -1 && ring->ticks[i] >= t) {
        i = before(i);
        n++;
    }
    if (n == 0) {
        if (ring->ticks[ring->head] == -1)
            return 0;
        *newer = ring->head;
        *older = ring->ticks[before(ring->head)] == -1 ? ring->head : before(ring->head);
        return 1;
    }
    if (n == history_entries || ring->ticks[i] == -1) {
        *older = after(i);
        *newer = n == 1 ? *older : after(*older);
        return 1;
    }
    *older = i;
    *newer = after(i);
    return 1;
}

int history_entry_tick(int slot, int index)
{
    history_ring *ring = ring_of(slot);
    if (!ring || (unsigned)index >= (unsigned)history_entries)
        return -1;
    return ring->ticks[index];
}

int history_head(int slot)
{
    history_ring *ring = ring_of(slot);
    return ring ? ring->head : 0;
}

int history_unwritten(int slot)
{
    history_ring *ring = ring_of(slot);
    return ring ? ring->unwritten : 0;
}

const unsigned char *history_entry_state(int slot, int index)
{
    history_ring *ring = ring_of(slot);
    if (!ring || (unsigned)index >= (unsigned)history_entries)
        return NULL;
    return ring->states[index];
}

void history_mark_written(int slot)
{
    history_ring *ring = ring_of(slot);
    if (ring)
        ring->unwritten = 0;
}

void history_rearm_slot_message(void)
{
    slot_message_said = 0;
}

static unsigned get_le(const unsigned char *in, int bytes)
{
    unsigned value = 0;
    for (int i = 0; i < bytes; i++)
        value |= (unsigned)in[i] << (8 * i);
    return value;
}

static void put_le(unsigned char *out, unsigned value, int bytes)
{
    for (int i = 0; i < bytes; i++)
        out[i] = (unsigned char)(value >> (8 * i));
}

static double clamp01(double f)
{
    return f < 0 ? 0 : f > 1 ? 1 : f;
}

// A field of bytes as a fraction of its full scale, blended and stored back.
static void blend_fraction(unsigned char *out, const unsigned char *a, const unsigned char *b, int bytes, double t)
{
    double scale = bytes == 3 ? 16777215.0 : bytes == 2 ? 65535.0 : 255.0;
    double fa = get_le(a, bytes) / scale, fb = get_le(b, bytes) / scale;
    put_le(out, (unsigned)floor(clamp01(fa + (fb - fa) * t) * scale + 0.5), bytes);
}

// Quaternions take the shorter way round, and the blend is made unit again.
static void blend_quaternion(unsigned char *out, const unsigned char *a, const unsigned char *b, double t)
{
    double qa[4], qb[4], q[4], dot = 0, length = 0;
    for (int i = 0; i < 4; i++) {
        qa[i] = get_le(a + 2 * i, 2) / 65535.0 * 2 - 1;
        qb[i] = get_le(b + 2 * i, 2) / 65535.0 * 2 - 1;
        dot += qa[i] * qb[i];
    }
    for (int i = 0; i < 4; i++) {
        if (dot < 0)
            qa[i] = -qa[i];
        q[i] = qa[i] + (qb[i] - qa[i]) * t;
        length += q[i] * q[i];
    }
    length = sqrt(length);
    for (int i = 0; i < 4; i++) {
        double c = length > 0 ? q[i] / length : 0;
        c = c < -1 ? -1 : c > 1 ? 1 : c;
        put_le(out + 2 * i, (unsigned)floor((c + 1) / 2 * 65535 + 0.5), 2);
    }
}

// A wheel turns at most 7/8 of a turn forwards or 1/8 backwards between two states.
static unsigned char blend_wheel(unsigned char a, unsigned char b, double t)
{
    // In 255ths of a turn, so that a blend through the wrap lands on 0 exactly.
    int qa = a, qb = b;
    if (qb * 8 < qa * 8 - 255)
        qa -= 255;
    else if (qb * 8 > qa * 8 + 7 * 255)
        qb -= 255;
    double f = (qa + (qb - qa) * t) / 255.0;
    if (f < 0)
        f += 1;
    return (unsigned char)floor(clamp01(f) * 255 + 0.5);
}

void interpolate_packed_states(unsigned char out[history_state_bytes], const unsigned char a[history_state_bytes],
                               const unsigned char b[history_state_bytes], float t)
{
    if (t == 0 || demo_playback_version() == 4) {
        memcpy(out, a, history_state_bytes);
        return;
    }
    for (int axis = 0; axis < 3; axis++)
        blend_fraction(out + 3 * axis, a + 3 * axis, b + 3 * axis, 3, t);
    double s = t < 1 ? t : 1;
    blend_quaternion(out + 9, a + 9, b + 9, s);
    for (int i = 17; i < 20; i++)
        blend_fraction(out + i, a + i, b + i, 1, s);
    for (int i = 20; i < 26; i += 2)
        blend_fraction(out + i, a + i, b + i, 2, s);
    blend_quaternion(out + 26, a + 26, b + 26, s);
    out[34] = blend_wheel(a[34], b[34], s);
    out[35] = blend_wheel(a[35], b[35], s);
    out[36] = a[36];
    blend_fraction(out + 37, a + 37, b + 37, 2, s);
}

void apply_history_to_rider(int slot, int tick)
{
    int older, newer;
    int t = tick > 0 ? tick : 0;
    if (!history_find_pair(slot, t, &older, &newer) || !rider_slots[slot])
        return;
    history_ring *ring = &rings[slot];
    int version = demo_playback_version() ? demo_playback_version() : 5;
    int a = ring->ticks[older], b = ring->ticks[newer];
    const packed_rider_state *sa = (const packed_rider_state *)ring->states[older];
    const packed_rider_state *sb = (const packed_rider_state *)ring->states[newer];
    bike_record *bike = rider_slots[slot];
    if (t <= a || a == b) {
        restore_bike_from_states(bike, sa, sa, sa, 1, version);
    } else if (t == b) {
        restore_bike_from_states(bike, sb, sa, sb, b - a, version);
    } else {
        int tt = t < b + 64 ? t : b + 64;
        packed_rider_state blend;
        interpolate_packed_states(blend.bytes, sa->bytes, sb->bytes, (float)(tt - a) / (float)(b - a));
        restore_bike_from_states(bike, &blend, sa, sb, b - a, version);
    }
}
