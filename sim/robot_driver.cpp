// Robot driver and race progress.
//
// A robot's path is the samples it will ride, older first, with k the sample it steers
// for. Each tick, in order: its assists are switched on; k moves on by at most one sample
// when the frame is near it; when fewer than 10 samples are left a racing line of the
// next line interval's segment is chosen and appended, its first samples bent onto a
// Hermite curve from where the path ends; then the bike is driven by the start sequence
// (until the launch is over or 5 s after the drop), by the normal path controller, or by
// recovery driving (careful, then pushed after 19 s without an advance, and restarted at
// a random sample after 40 s).
//
// A line is scored by how its tested times fit the best chains of the next 8 segments
// (the line mode from the personality and the lead), a bonus for the best lap's chain from
// 40 s of race time on, a match with the circle the path is turning on, and how long ago
// any robot picked it or a line ending next to it: a fresh pick makes a line and its
// neighbours less attractive for 3 s, so robots arriving together spread.
//
// The race progress searches the gate-sequence entries around the bike's position p in
// the order p - 3, p - 2, p, p + 1, p + 2 against its front wheel: a crossing back is
// taken only when an entry was missed, a skipped entry is recorded as -1, and an
// uncrossed lap end stops the search, so a finish line is never skipped. Ticks are 1/128 s.
#include "sim/robot_driver.h"
#include "assets/texture_manager.h"
#include "core/random.h"
#include "platform/tova_log.h"
#include "sim/bike_control.h"
#include "sim/bike_record.h"
#include "sim/line_analysis.h"
#include "sim/race_rules.h"
#include "sim/tick_links.h"
#include "sim/racing_lines.h"
#include "sim/rider_pose.h"
#include "sim/robot_control.h"
#include "sim/robot_personality.h"
#include "world/timing_gates.h"
#include "world/track.h"

#include <math.h>
#include <string.h>

static const double tick_seconds = 1.0 / 128;

enum { choice_segments = 8, slots = line_slots_per_segment };

static float clampf(float x, float lo, float hi) { return x < lo ? lo : x > hi ? hi : x; }

// u in [0, 1) from the low 31 bits of the next random number.
static double random_unit(void) { return (random_next() & 0x7fffffffu) * (1.0 / 2147483648.0); }

static line_sample *path_sample(const bike_record *bike, int index)
{
    int n = bike->robot_path.count;
    index = index < 0 ? 0 : index >= n ? n - 1 : index;
    return (line_sample *)growable_array_at(&bike->robot_path, index);
}

static double horizontal_distance2(const float a[3], double x, double z)
{
    double dx = a[0] - x, dz = a[2] - z;
    return dx * dx + dz * dz;
}

// Path advance: at most one sample a tick, unless the next step of the path runs back
// against the bike while it is still more than 4 ft off.
static void advance_path(bike_record *bike)
{
    int k = bike->path_target, n = bike->robot_path.count;
    if (k < 0 || k >= n)
        return;
    dBodyID frame = bike->bodies[bike_frame];
    const dReal *p = dBodyGetPosition(frame), *r = dBodyGetRotation(frame);
    const line_sample *s = path_sample(bike, k), *before = path_sample(bike, k - 1);
    double reach = bike->recovery_count == 3 ? 30 : 60;
    double d2 = horizontal_distance2(&s->x, p[0], p[2]);
    if (d2 >= reach * reach)
        return;
    double sx = s->x - before->x, sz = s->z - before->z;
    if (d2 > 16 && sx * sx + sz * sz > 1 && sx * -r[2] + sz * -r[10] < 0)
        return;
    bike->path_target = k + 1;
    bike->last_advance_tick = race_current_tick();
    if (bike->path_target >= n) {
        bike->robot_path.count = 0;
        bike->path_target = 0;
    }
    if (bike->recovery_count > 0)
        bike->recovery_count--;
}

// How much earlier this robot passed the last gate the second rider has passed, in
// ticks; 0 unless it leads.
static int lead_ticks(const bike_record *bike)
{
    int first_slot, first_entries, second_slot, second_entries;
    if (!race_order_row(0, &first_slot, &first_entries) || !race_order_row(1, &second_slot, &second_entries) ||
        first_slot != bike->slot)
        return 0;
    const bike_record *second =
        second_slot >= 0 && second_slot < tick_rider_slots ? tick_links.rider_slots[second_slot] : NULL;
    int e = second_entries - 1;
    int a = tick_services.bike_gate_tick(bike, e), b = second ? tick_services.bike_gate_tick(second, e) : -1;
    return a > 0 && b > 0 && b > a ? b - a : 0;
}

// How well a line follows on from the path: at the start, whether it begins under the
// bike; later, whether it starts on the circle the path is turning on, runs along it and
// starts no more than 10 ft/s slower than the path ends.
static void match_lines(const bike_record *bike, const line_slot *lines, float match[slots])
{
    int n = bike->robot_path.count;
    const dReal *p = dBodyGetPosition(bike->bodies[bike_frame]);
    if (n < 3) {
        for (int i = 0; i < slots; i++) {
            match[i] = 0;
            if (lines[i].sample_count <= 0)
                continue;
            const line_sample *s = &lines[i].samples[0];
            double dx = s->x - p[0], dy = s->y - p[1], dz = s->z - p[2];
            float f = clampf((float)((sqrt(dx * dx + dy * dy + dz * dz) - 100) * (-1.0 / 96)), 0, 1);
            match[i] = 10 * f * f * f;
        }
        return;
    }
    const line_sample *a = path_sample(bike, n - 3), *b = path_sample(bike, n - 2), *last = path_sample(bike, n - 1);
    float c[3];
    circle_centre_xz(c, &a->x, &b->x, &last->x);
    double r_end = sqrt(horizontal_distance2(c, last->x, last->z));
    float s_end = fabsf(last->speed);
    for (int i = 0; i < slots; i++) {
        match[i] = 0;
        if (lines[i].sample_count < 2)
            continue;
        const line_sample *s0 = &lines[i].samples[0], *s1 = &lines[i].samples[1];
        double d0 = sqrt(horizontal_distance2(c, s0->x, s0->z)), d1 = sqrt(horizontal_distance2(c, s1->x, s1->z));
        float fa = clampf((s_end - fabsf(s0->speed) - 15) * -0.2f, 0, 1);
        float fb = clampf((float)((fabs(r_end - d0) - 5) * (-2.0 / 7)), 0, 1);
        float fc = clampf((float)((fabs(d1 - d0) - 3) * -0.5), 0, 1);
        float bc = fb * fc;
        match[i] = fa * bc * bc * bc;
    }
}

// The weight of each line from the cheapest chains over the next 8 segments.
static void weigh_lines(int g, int mode, float weight[slots])
{
    static uint8_t choice[(choice_segments - 1) * slots * slots];
    static int cost[slots * slots];
    for (int i = 0; i < slots * slots; i++)
        cost[i] = line_cost_impossible;
    compute_line_transitions(choice, cost, g, choice_segments, mode);
    int best[slots], smallest = 0;
    for (int i = 0; i < slots; i++) {
        best[i] = cost[i * slots];
        for (int j = 1; j < slots; j++)
            if (cost[i * slots + j] < best[i])
                best[i] = cost[i * slots + j];
        if (i == 0 || best[i] < smallest)
            smallest = best[i];
    }
    for (int i = 0; i < slots; i++)
        weight[i] = best[i] <= 0 ? 1.0f : (float)smallest / (float)best[i];

    if (mode <= 2 && track_state.best_lap_chains) {
        int chain = track_state.best_lap_chains[mode * lines_segment_count() + g];
        float c = clampf((float)((race_current_tick() * tick_seconds - 40) * 0.05), 0, 1);
        const line_slot *lines = lines_segment_slots(g);
        for (int i = 0; i < slots; i++)
            if (chain != 0 && lines[i].line_id == chain)
                weight[i] += (1 - weight[i]) * c;
    }
    if (g == 0)
        for (int i = 0; i < slots; i++)
            weight[i] = weight[i] * 0.2f + 0.8f;
}

// Bends the path from sample j0 to sample b onto a Hermite curve, so the new line joins
// the old path (or the bike itself) smoothly.
static void smooth_join(bike_record *bike, int j0, int b)
{
    line_sample *s0 = path_sample(bike, j0), *s1 = path_sample(bike, b);
    if (s0->speed < 0 || s1->speed < 0 || b <= j0)
        return;
    double span = b - j0;
    double p0[3], t0[3], p1[3], t1[3];
    const line_sample *before = path_sample(bike, j0 - 1), *after = path_sample(bike, b + 1);
    if (j0 == 0) {
        dBodyID frame = bike->bodies[bike_frame];
        const dReal *p = dBodyGetPosition(frame), *r = dBodyGetRotation(frame);
        for (int i = 0; i < 3; i++) {
            p0[i] = p[i];
            t0[i] = -r[2 + 4 * i] * 7.5 * span;
        }
    } else {
        const float a[3] = {s0->x, s0->y, s0->z}, c[3] = {before->x, before->y, before->z};
        for (int i = 0; i < 3; i++) {
            p0[i] = a[i];
            t0[i] = (a[i] - c[i]) * span;
        }
    }
    const float q[3] = {s1->x, s1->y, s1->z}, e[3] = {after->x, after->y, after->z};
    for (int i = 0; i < 3; i++) {
        p1[i] = q[i];
        t1[i] = (e[i] - q[i]) * span;
    }
    float speed0 = s0->speed, speed1 = s1->speed, lean0 = s0->lean, lean1 = s1->lean;
    for (int j = j0 + 1; j < b; j++) {
        double v = (j - j0) / span;
        line_sample *s = path_sample(bike, j);
        float out[3];
        for (int i = 0; i < 3; i++) {
            double c2 = 3 * (p1[i] - p0[i]) - 2 * t0[i] - t1[i];
            double c3 = 2 * (p0[i] - p1[i]) + t0[i] + t1[i];
            out[i] = (float)(p0[i] + t0[i] * v + c2 * v * v + c3 * v * v * v);
        }
        s->x = out[0], s->y = out[1], s->z = out[2];
        s->speed = fminf(s->speed, (float)(speed0 + (speed1 - speed0) * v));
        s->lean = (float)(lean0 + (lean1 - lean0) * v);
    }
}

static void take_line(bike_record *bike, const line_slot *line, int m)
{
    bike->line_ids[m & 3] = line->line_id;
    bike->next_line_interval = m + 1;
    growable_array *path = &bike->robot_path;
    if (bike->path_target > 30) {
        int drop = bike->path_target - 30;
        if (path->count <= drop) {
            path->count = 0;
            bike->path_target = 0;
        } else {
            memmove(path->data, (char *)path->data + (size_t)drop * sizeof(line_sample),
                    (size_t)(path->count - drop) * sizeof(line_sample));
            path->count -= drop;
            bike->path_target = 30;
        }
    }
    if (path->count == 0)
        for (int i = 0; i < 5; i++)
            growable_array_append(path, &line->samples[0]);
    int j0 = path->count - 5 > bike->path_target ? path->count - 5 : bike->path_target;
    int b = path->count;
    // A path that cannot grow keeps what was appended.
    for (int i = 0; i < line->sample_count; i++)
        if (!growable_array_append(path, &line->samples[i]))
            break;
    if (b < path->count)
        smooth_join(bike, j0, b);
    if (m == 0) {
        int k = 1;
        const line_sample *first = path_sample(bike, 0);
        for (; k < path->count; k++) {
            const line_sample *s = path_sample(bike, k);
            double dx = s->x - first->x, dy = s->y - first->y, dz = s->z - first->z;
            if (dx * dx + dy * dy + dz * dz > 100)
                break;
        }
        bike->path_target = k;
        bike->last_advance_tick = (int)(30 / tick_seconds);
    }
}

static void choose_line(bike_record *bike)
{
    int m = bike->next_line_interval;
    int g = timing_line_segment(m);
    line_slot *lines = g >= 0 ? lines_segment_slots(g) : NULL;
    if (!lines)
        return;
    int any = 0;
    for (int i = 0; i < slots && !any; i++)
        any = lines[i].sample_count > 0;
    if (!any)
        return;

    const robot_personality *personality = &robot_personalities[bike->robot_personality];
    int mode = lead_ticks(bike) * tick_seconds <= personality->threshold ? personality->close_mode
                                                                         : personality->leading_mode;
    float weight[slots], match[slots];
    weigh_lines(g, mode, weight);
    match_lines(bike, lines, match);

    int tick = race_current_tick();
    int pick = -1;
    float best = 0;
    for (int i = 0; i < slots; i++) {
        float since = (float)((double)(tick - lines[i].tick_last_picked) * tick_seconds);
        float score = weight[i] * clampf(since / 3, 0, 1) + match[i];
        if (score > 0 && (pick < 0 || score > best)) {
            pick = i;
            best = score;
        }
    }
    if (pick < 0)
        pick = 0;
    line_slot *picked = &lines[pick];
    if (debug_level != 0)
        tova_log("auto pilot: picking %d score = %f match = %f last_picked = %f\n", pick, weight[pick], match[pick],
                 (tick - picked->tick_last_picked) * tick_seconds);

    if (picked->sample_count > 0) {
        const line_sample *end = &picked->samples[picked->sample_count - 1];
        for (int i = 0; i < slots; i++) {
            if (i == pick || lines[i].sample_count <= 0)
                continue;
            const line_sample *e = &lines[i].samples[lines[i].sample_count - 1];
            double dx = e->x - end->x, dy = e->y - end->y, dz = e->z - end->z;
            if (dx * dx + dy * dy + dz * dz < 9)
                lines[i].tick_last_picked = tick;
        }
    }
    picked->tick_last_picked = tick;
    if (picked->sample_count > 0)
        take_line(bike, picked, m);
}

// Feet down, brakes on and clutch out at the gate, in the starting gear.
static void hold_at_gate(bike_record *bike, float throttle)
{
    bike_set_dab(bike, 1);
    bike_set_auto_shift(bike, 0);
    bike_set_clutch(bike, 0);
    bike_set_front_brake(bike, 1);
    bike_set_rear_brake(bike, 1);
    bike_set_steer(bike, 0);
    bike_set_gear(bike, bike->definition.gear_ratio[1] > 0 ? 1 : 0);
    bike_set_throttle(bike, throttle);
}

// The start sequence: blips of the throttle until the ready tick, a random wait, revving
// against the gate, the launch at the personality's reaction after the drop. 1 while it
// drives the bike; it ends when the launch is over or 5 s after the drop.
static int start_sequence(bike_record *bike)
{
    double t = race_current_tick() * tick_seconds;
    double drop = race_gate_drop_tick() * tick_seconds, ready = race_ready_tick() * tick_seconds;
    if (t >= drop + 5)
        return 0;
    double v = bike->start_timer;
    if (v == 0)
        v = (random_next() & 0x7fffffffu) * (1.0 / 1073741824.0);
    if (t < ready) {
        if (v >= 0) {
            hold_at_gate(bike, 0);
            if (t > v)
                v = -(t + 0.25 + 0.5 * random_unit());
        } else {
            hold_at_gate(bike, 1);
            if (t > -v)
                v = fmin(t + 2 + 0.5 * random_unit(), ready);
        }
        bike->start_timer = (float)v;
        return 1;
    }
    if (v <= ready)
        v = ready + 0.125 + 0.375 * random_unit();
    if (v < drop && t >= v) {
        const robot_personality *personality = &robot_personalities[bike->robot_personality];
        v = drop + personality->reaction_min + (personality->reaction_max - personality->reaction_min) * random_unit();
    }
    bike->start_timer = (float)v;
    v = bike->start_timer;
    if (v < drop)
        hold_at_gate(bike, 0);
    else if (t < v)
        hold_at_gate(bike, 1);
    else if (t - v < 2)
        robot_launch(bike, (float)(t - v));
    else
        return 0;
    return 1;
}

// Recovery: careful riding toward the target sample, then after 19 s without an advance
// a push toward it, and after 40 s a restart at a random sample.
static void recovery_drive(bike_record *bike)
{
    int tick = race_current_tick();
    int n = bike->robot_path.count;
    if ((tick - bike->last_advance_tick) * tick_seconds > 40) {
        bike->recovery_count = 3;
        bike->path_target = tick % n;
        bike->last_advance_tick = tick;
    }
    int p = (int)robot_path_progress(bike);
    int j = -1, end = p + 20 < n ? p + 20 : n;
    for (int i = p; i < end && j < 0; i++)
        if (path_sample(bike, i)->speed < 0 && path_sample(bike, i + 1)->speed < 0)
            j = i;

    dBodyID frame = bike->bodies[bike_frame];
    const line_sample *target = path_sample(bike, bike->path_target);
    if ((tick - bike->last_advance_tick) * tick_seconds <= 19) {
        const dReal *velocity = dBodyGetLinearVel(frame), *spin = dBodyGetAngularVel(frame);
        float v = (float)sqrt(velocity[0] * velocity[0] + velocity[1] * velocity[1] + velocity[2] * velocity[2]);
        float target_speed = 15;
        dVector3 w, q;
        dBodyVectorFromWorld(frame, spin[0], spin[1], spin[2], w);
        bike_set_dab(bike, 0);
        float lean = bike_lean_angle(frame);
        dBodyGetPosRelPoint(frame, target->x, target->y, target->z, q);
        float x = (float)q[0], z = (float)q[2];
        float s = 0.5f;
        if (v < 10) {
            bike_set_dab(bike, 1);
            s = 1.0f / 6;
            if (fabsf(lean) > 1.0f / 6)
                target_speed = 5;
        } else if (v < 20) {
            s = (fmaxf(0, v - 10) * 0.1f * 2 / 3 + 1.0f / 3) * 0.5f;
        }
        float lean_target = fabsf(x) <= -z ? clampf(0.5f * x / z, -s, s) : x >= 0 ? -s : s;
        if (-z < 4 * fabsf(x) || (j >= p && j <= p + 8))
            bike->recovery_count = 3;
        bike_set_steer(bike, clampf(2 * ((float)w[2] - clampf(4 * (lean_target - lean), -4, 4)), -1, 1));
        robot_speed_control(bike, v, target_speed);
        return;
    }
    dBodyID wheel = bike->bodies[bike_front_wheel];
    const dReal *f = dBodyGetPosition(wheel);
    float d[3] = {target->x - (float)f[0], target->y - (float)f[1], target->z - (float)f[2]};
    float length = sqrtf(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    float toward[3] = {0, 0, 0};
    if (length > 0)
        for (int i = 0; i < 3; i++)
            toward[i] = d[i] * 5 / length;
    bike_pull_force(wheel, 2000, toward);
    dBodyAddForce(frame, 0, 16 * bike->total_mass, 0);
    dJointID hinge = bike->joints[bike_steering_hinge];
    float a = (float)dJointGetHingeAngle(hinge), r = (float)dJointGetHingeAngleRate(hinge);
    bike_set_steer(bike, clampf(-(a + r) * 0.25f, -1, 1));
    bike_set_dab(bike, 1);
    bike_set_clutch(bike, 0);
    bike_set_throttle(bike, 0);
    bike_set_front_brake(bike, 0);
    bike_set_rear_brake(bike, 0);
}

void robot_drive(bike_record *bike)
{
    if (bike->robot_personality == 0)
        return;
    bike_set_stop_wheelies_mode(bike, 3);
    bike_set_front_brake_flag(bike, 1);
    bike_set_rear_brake_flag(bike, 1);
    bike_set_auto_shift(bike, 1);

    advance_path(bike);
    if (bike->path_target >= bike->robot_path.count - 10 && lines_segment_count() > 0 && !bike->finished)
        choose_line(bike);

    if (bike->path_target >= bike->robot_path.count) {
        bike_set_throttle(bike, 0);
        bike_set_clutch(bike, 0);
        bike_set_front_brake(bike, 1);
        bike_set_rear_brake(bike, 1);
        bike_set_steer(bike, 0);
        bike_set_dab(bike, 1);
        return;
    }
    if (start_sequence(bike))
        return;
    if (bike->recovery_count == 0)
        robot_follow_path(bike);
    else
        recovery_drive(bike);
}

// 1 when the front wheel has crossed the checkpoint of gate-sequence position i.
static int front_wheel_crossed(const bike_record *bike, int i)
{
    int e = timing_gate_sequence_entry(i);
    if (e >= track_lap_entry_tag)
        e -= track_lap_entry_tag;
    if (e < 0 || e >= track_state.checkpoint_count)
        return 0;
    const checkpoint *c = &track_state.checkpoints[e];
    const dReal *f = dBodyGetPosition(bike->bodies[bike_front_wheel]);
    double dx = f[0] - c->centre[0], dz = f[2] - c->centre[2];
    return dx * dx + dz * dz <= (double)c->radius * c->radius && dx * c->direction[0] + dz * c->direction[2] >= 0;
}

// 1 when gate-sequence position i ends a lap.
static int ends_lap(int i)
{
    int n0 = track_state.first_lap_count, n = track_state.normal_lap_count;
    return i + 1 - n0 >= 0 && (i + 1 - n0) % n == 0;
}

// The finished robot rides out the rest of its path ever slower, down to a quarter.
static void slow_path_down(bike_record *bike)
{
    int r = (int)robot_path_progress(bike), n = bike->robot_path.count;
    for (int i = r; i < n; i++)
        path_sample(bike, i)->speed *= 0.25f + 0.75f * (float)(n - i) / (float)(n - r);
}

static void check_finish(bike_record *bike, int q)
{
    int n0 = track_state.first_lap_count, n = track_state.normal_lap_count;
    if (q - n0 < 0 || (q - n0) % n != 0 || bike->finished)
        return;
    int laps = race_total_laps();
    int last = laps == 0 ? 0 : n0 - 1 + n * (laps - 1);
    int leader_slot, leader_entries;
    int leader_past = race_order_row(0, &leader_slot, &leader_entries) && leader_entries > last;
    if (!leader_past && (q - n0) / n + 1 < laps)
        return;
    bike->finished = 1;
    if (bike->robot_personality != 0)
        slow_path_down(bike);
}

void bike_progress_tick(bike_record *bike)
{
    // The lap arithmetic needs checkpoints and both laps' entries.
    if (!track_has_lap_timing() || bike->finished)
        return;
    int tick = race_current_tick();
    if ((tick & 31) == 0)
        line_sampling_step(bike);
    if (bike->rider_down == 1)
        line_rider_down_step(bike, tick);

    static const int offsets[] = {-3, -2, 0, 1, 2};
    int p = bike->gate_position, missed = 0, found = 0, d = 0;
    for (int k = 0; k < 5 && !found; k++) {
        d = offsets[k];
        int i = p + d;
        if (i < 0)
            continue;
        int has_tick = tick_services.bike_gate_tick(bike, i) >= 0;
        if (!has_tick)
            missed = 1;
        if (front_wheel_crossed(bike, i)) {
            if (d < 0 && !missed)
                continue;
            found = 1;
        } else if (ends_lap(i) && !has_tick) {
            return;
        }
    }
    if (!found)
        return;
    if (bike->rider_down != 0)
        line_cancel_step(bike);
    bike->gate_position = p + d;
    tick_services.bike_store_gate_tick(bike, p + d, tick);

    if (timing_gate_sequence_entry(p + d) < track_lap_entry_tag) {
        if (bike->robot_personality != 0)
            line_testing_step(bike);
        else
            line_storing_step(bike, d);
    }
    bike->gate_position++;
    check_finish(bike, bike->gate_position);
    tick_services.update_standings();
    bike->rider_down = 0;
}
