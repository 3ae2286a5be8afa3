// The line steps of one bike's race progress. A non-robot's pass is sampled every 32
// ticks into the buffer of its line interval's parity, so the samples of the interval it
// rides and of the one just finished sit side by side; at each line-splitting crossing
// the finished interval's buffer becomes a line when it is whole (no skipped gate, no
// crash on the way), new (not a copy of a stored line) and not slower than what it would
// replace. A robot's pass instead credits the line it followed with its times, or
// charges it a failure when the robot strayed from it, skipped a gate or went down.
//
// An interval's line is judged over two gates: its ticks to middle run from the gate
// that opened the interval to the one that closed it, its segment ticks on to the next,
// so storing and crediting happen one gate after the interval ends, from the bike's
// crossing ticks. A skipped gate leaves -1 in the crossing list, which makes the times
// unknown and stores or credits nothing.
#include "assets/texture_manager.h"
#include "core/alloc.h"
#include "platform/tova_log.h"
#include "sim/bike_record.h"
#include "sim/racing_lines.h"
#include "sim/rider_pose.h"
#include "sim/robot_control.h"
#include "world/timing_gates.h"
#include "world/track.h"

#include <math.h>
#include <string.h>

static const double tick_seconds = 1.0 / 128;

static int crossing_tick(const bike_record *bike, int position)
{
    if (position < 0 || position >= bike->gate_ticks.count)
        return -1;
    return *(const int32_t *)growable_array_at(&bike->gate_ticks, position);
}

static int is_line_split(int position)
{
    int entry = timing_gate_sequence_entry(position);
    return entry >= 0 && entry < track_lap_entry_tag;
}

// The two line-splitting positions before a2 (-1 where there is none).
static void splits_before(int a2, int *a1, int *a0)
{
    *a1 = *a0 = -1;
    int p = a2 - 1;
    for (; p >= 0 && *a1 < 0; p--)
        if (is_line_split(p))
            *a1 = p;
    for (; p >= 0 && *a0 < 0; p--)
        if (is_line_split(p))
            *a0 = p;
}

// 1 when every position from first to last has a crossing tick.
static int crossed_all(const bike_record *bike, int first, int last)
{
    for (int p = first < 0 ? 0 : first; p <= last; p++)
        if (crossing_tick(bike, p) < 0)
            return 0;
    return 1;
}

// The ticks of one interval's pass, from the crossings of a0, a1 and a2 (a negative
// position: race tick 0).
static void pass_ticks(const bike_record *bike, int a0, int a1, int a2, int *middle, int *segment)
{
    int t0 = a0 < 0 ? 0 : crossing_tick(bike, a0);
    int t1 = a1 < 0 ? 0 : crossing_tick(bike, a1);
    *middle = t1 - t0;
    *segment = crossing_tick(bike, a2) - t0;
}

static line_slot *slot_with_id(int segment, int id)
{
    line_slot *slots = lines_segment_slots(segment);
    if (!slots || id == 0)
        return NULL;
    for (int k = 0; k < line_slots_per_segment; k++)
        if (slots[k].line_id == id)
            return &slots[k];
    return NULL;
}

static void empty_buffers(bike_record *bike)
{
    bike->line_samples[0].count = 0;
    bike->line_samples[1].count = 0;
}

void line_sampling_step(bike_record *bike)
{
    if (bike->robot_personality != 0)
        return;
    dBodyID frame = bike->bodies[bike_frame];
    const dReal *p = dBodyGetPosition(frame), *v = dBodyGetLinearVel(frame);
    line_sample sample;
    sample.x = (float)p[0];
    sample.y = (float)p[1];
    sample.z = (float)p[2];
    sample.speed = (float)sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (bike->front_contact.depth <= 0 && bike->rear_contact.depth <= 0)
        sample.speed = -sample.speed;
    sample.lean = bike_lean_angle(frame);
    int s = timing_line_splits_before(bike->gate_position);
    growable_array_append(&bike->line_samples[s & 1], &sample);  // a full buffer drops it
}

void line_cancel_step(bike_record *bike)
{
    if (bike->rider_down != 0)
        bike->cancel_mask |= 1 << (timing_line_splits_before(bike->gate_position) & 1);
}

// 1 when the buffer holds a line the segment already has.
static int duplicates_stored_line(const line_slot *slots, const line_sample *samples, int n)
{
    for (int k = 0; k < line_slots_per_segment; k++) {
        if (slots[k].sample_count != n)
            continue;
        int same = 1;
        for (int i = 0; i < n && same; i++) {
            const line_sample *a = &slots[k].samples[i], *b = &samples[i];
            float dx = a->x - b->x, dy = a->y - b->y, dz = a->z - b->z;
            same = fabsf(a->speed - b->speed) <= 0.0625f && dx * dx + dy * dy + dz * dz <= 0.00390625f;
        }
        if (same)
            return 1;
    }
    return 0;
}

static void store_line(line_slot *target, int segment, const growable_array *buffer, int middle, int total)
{
    int n = buffer->count;
    if (debug_level != 0) {
        double t = target->times_tested;
        tova_log("auto pilot: evicting %d (times: %.2f %.2f tested (%d %d): %.2f %.2f repl: %f %f)\n", segment,
                 target->ticks_to_middle * tick_seconds, target->segment_ticks * tick_seconds, target->times_tested,
                 target->failures, t > 0 ? target->sum_tested_ticks_to_middle / t * tick_seconds : 0.0,
                 t > 0 ? target->sum_tested_segment_ticks / t * tick_seconds : 0.0, middle * tick_seconds,
                 total * tick_seconds);
    }
    line_sample *copy = (line_sample *)xmalloc((size_t)n * sizeof(line_sample));
    memcpy(copy, buffer->data, (size_t)n * sizeof(line_sample));
    line_slot_make_empty(target);
    target->samples = copy;
    target->sample_count = n;
    target->ticks_to_middle = middle;
    target->segment_ticks = total;
    target->line_id = ++track_state.next_line_id;
}

void line_storing_step(bike_record *bike, int d)
{
    if (d != 0) {
        empty_buffers(bike);
        return;
    }
    int a2 = bike->gate_position;
    int s = timing_line_splits_before(a2);
    int b = (s - 1) & 1;
    growable_array *buffer = &bike->line_samples[b];
    int a1, a0;
    splits_before(a2, &a1, &a0);
    if (s > 0 && lines_segment_count() > 0 && crossed_all(bike, a0, a2)) {
        int middle, total;
        pass_ticks(bike, a0, a1, a2, &middle, &total);
        int g = timing_line_segment(s - 1);
        line_slot *slots = lines_segment_slots(g);
        const line_sample *samples = (const line_sample *)buffer->data;
        if (buffer->count == 0 || (bike->cancel_mask & (1 << b))) {
            if (debug_level != 0)
                tova_log("auto pilot: %d canceled\n", g);
        } else if (duplicates_stored_line(slots, samples, buffer->count)) {
            if (debug_level != 0)
                tova_log("auto pilot: %d rejected (duplicate)\n", g);
        } else {
            int target = -1;
            for (int k = 0; k < line_slots_per_segment && target < 0; k++)
                if (slots[k].sample_count == 0)
                    target = k;
            if (target < 0)
                target = choose_line_slot_to_evict(slots);
            // A full segment with nothing it may give up keeps its lines.
            if (target >= 0 && expected_line_time(&slots[target]) < (int)(5 * (int64_t)total / 4)) {
                if (debug_level != 0)
                    tova_log("auto pilot: %d rejected (too slow)\n", g);
            } else if (target >= 0) {
                store_line(&slots[target], g, buffer, middle, total);
            }
        }
    }
    buffer->count = 0;
    bike->cancel_mask &= ~(1 << b);
}

// Charges the line of one interval without touching the rest of the ring.
static void charge_interval(bike_record *bike, int interval)
{
    int32_t *entry = &bike->line_ids[interval & 3];
    int id = *entry;
    *entry = 0;
    line_slot *slot = slot_with_id(timing_line_segment(interval), id);
    if (slot)
        slot->failures++;
}

void line_failure_step(bike_record *bike, int interval)
{
    charge_interval(bike, interval);
    memset(bike->line_ids, 0, sizeof bike->line_ids);
}

static const line_sample *path_sample(const bike_record *bike, int index)
{
    int n = bike->robot_path.count;
    if (n <= 0)
        return NULL;
    index = index < 0 ? 0 : index >= n ? n - 1 : index;
    return (const line_sample *)growable_array_at(&bike->robot_path, index);
}

// 1 when the robot rode its path: within 4 ft of the path's step it is on, and not more
// than 1/15 faster than the path asks there.
static int kept_to_path(const bike_record *bike)
{
    int r = (int)robot_path_progress(bike);
    const line_sample *a = path_sample(bike, r - 1), *b = path_sample(bike, r);
    if (!a || !b)
        return 0;
    dBodyID frame = bike->bodies[bike_frame];
    const dReal *p = dBodyGetPosition(frame), *v = dBodyGetLinearVel(frame);
    double ab[3] = {(double)b->x - a->x, (double)b->y - a->y, (double)b->z - a->z};
    double ap[3] = {p[0] - a->x, p[1] - a->y, p[2] - a->z};
    double length2 = ab[0] * ab[0] + ab[1] * ab[1] + ab[2] * ab[2];
    // Both ends on one sample (the path's first or last): the distance to that sample.
    double u = length2 > 0 ? (ap[0] * ab[0] + ap[1] * ab[1] + ap[2] * ab[2]) / length2 : 0;
    double off2 = 0;
    for (int i = 0; i < 3; i++)
        off2 += (ap[i] - u * ab[i]) * (ap[i] - u * ab[i]);
    double speed = sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    return off2 <= 16 && (0.9375 * speed <= fabs(a->speed) || 0.9375 * speed <= fabs(b->speed));
}

void line_testing_step(bike_record *bike)
{
    int a2 = bike->gate_position;
    int s = timing_line_splits_before(a2);
    if (s > 0 && lines_segment_count() > 0) {
        int a1, a0;
        splits_before(a2, &a1, &a0);
        int missed = -1;
        for (int p = a0 + 1 < 0 ? 0 : a0 + 1; p <= a1 && missed < 0; p++)
            if (crossing_tick(bike, p) < 0)
                missed = p;
        if (!kept_to_path(bike)) {
            line_failure_step(bike, s);
        } else if (missed >= 0) {
            line_failure_step(bike, timing_line_splits_before(missed));
        } else if (crossed_all(bike, a0, a2)) {
            int middle, total;
            pass_ticks(bike, a0, a1, a2, &middle, &total);
            line_slot *slot = slot_with_id(timing_line_segment(s - 1), bike->line_ids[(s - 1) & 3]);
            if (slot) {
                slot->times_tested++;
                if (middle < slot->best_tested_ticks_to_middle)
                    slot->best_tested_ticks_to_middle = middle;
                if (total < slot->best_tested_segment_ticks)
                    slot->best_tested_segment_ticks = total;
                slot->sum_tested_ticks_to_middle += middle;
                slot->sum_tested_segment_ticks += total;
            }
        }
    }
    empty_buffers(bike);
}

void line_rider_down_step(bike_record *bike, int tick)
{
    if (bike->rider_down != 1)
        return;
    bike->rider_down = 2;
    if (bike->robot_personality == 0)
        return;
    int position = bike->gate_position;
    charge_interval(bike, timing_line_splits_before(position));
    int c = crossing_tick(bike, position - 1);
    if ((tick - c) * tick_seconds < 1.0)
        charge_interval(bike, timing_line_splits_before(position - 1));
    memset(bike->line_ids, 0, sizeof bike->line_ids);
}
