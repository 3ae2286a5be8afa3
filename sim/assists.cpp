// The rider's assists, run by the bike step after the drive line.
//
// Drift correction: ODE's iterative joints leave a small net force and torque on the
// bike as a whole after each world step, which would push a bike at rest around. The
// six joints' feedback records hold what each joint put on its two bodies; their sum
// (torques taken about the frame's position) is taken off the frame.
//
// Dab assist, in order: a crashed rider's foot comes out at once; otherwise only with
// the dab asked for, a foot that can reach the ground (the front wheel down, or the
// rider body near the ground) and the bike slow enough (below the max dab speed, 75 ft/s
// for a protected bike; above 15 ft/s only on both wheels and leaning hard). The dab
// amount rises at 8 per second; arcade bikes get nothing more. Below 5 ft/s, lying over
// between pi/8 and 63 degrees, auto align turns the frame about the world's y axis
// toward the aim point, and pivots it on the wheels while the point lies outside a
// narrow cone ahead. Then the lean support pushes the frame 4 ft above its centre
// toward a small roll rate back to upright, weakened near upright, with speed (where a
// foot can no longer hold the bike) and by the rider's steering away from the lean.
//
// Aim point: a robot's next path sample; a human's point 128 ticks ahead on the racing
// line with the best time to the segment's middle gate, or the next segment's; else the
// next checkpoint. A track without timing or lines has no aim point: auto align then
// leaves the frame alone and only the lean support runs.
#include "sim/assists.h"
#include "sim/bike_record.h"
#include "sim/body_math.h"
#include "sim/race_rules.h"
#include "sim/racing_lines.h"
#include "sim/rider_pose.h"
#include "world/ground_contacts.h"
#include "world/timing_gates.h"
#include "world/track.h"

#include <math.h>

static const double physics_step = 1.0 / 128.0;
static const float pi_f = 3.14159265358979f;

void joint_drift_correction(bike_record *bike)
{
    if (race_current_tick() <= 1 || bike->crash_timer >= 1)
        return;
    dBodyID frame = bike->bodies[bike_frame];
    float p0[3];
    body_position(frame, p0);
    float force[3] = {0, 0, 0}, torque[3] = {0, 0, 0};
    for (int i = 0; i < bike_joint_count; i++) {
        dBodyID b1 = dJointGetBody(bike->joints[i], 0), b2 = dJointGetBody(bike->joints[i], 1);
        if (!b1 || !b2)
            return;
        const dJointFeedback *fb = &bike->joint_feedback[i];
        float f1[3], t1[3], f2[3], t2[3], p1[3], p2[3], arm[3], moment[3];
        vec3_from_ode(f1, fb->f1);
        vec3_from_ode(t1, fb->t1);
        vec3_from_ode(f2, fb->f2);
        vec3_from_ode(t2, fb->t2);
        body_position(b1, p1);
        body_position(b2, p2);
        vec3_add(force, force, f1);
        vec3_add(force, force, f2);
        vec3_add(torque, torque, t1);
        vec3_add(torque, torque, t2);
        vec3_sub(arm, p1, p0);
        vec3_cross(moment, arm, f1);
        vec3_add(torque, torque, moment);
        vec3_sub(arm, p2, p0);
        vec3_cross(moment, arm, f2);
        vec3_add(torque, torque, moment);
    }
    dBodyAddForce(frame, -force[0], -force[1], -force[2]);
    dBodyAddTorque(frame, -torque[0], -torque[1], -torque[2]);
}

// The slot of the segment with samples and the fewest ticks to the middle gate (the
// first of equals), or null.
static const line_slot *best_line_slot(int segment)
{
    if (segment < 0 || !track_state.lines_database)
        return NULL;
    const line_slot *slots = track_state.lines_database + (size_t)segment * line_slots_per_segment;
    const line_slot *best = NULL;
    for (int i = 0; i < line_slots_per_segment; i++) {
        const line_slot *slot = &slots[i];
        if (slot->sample_count > 0 && slot->samples &&
            (!best || slot->ticks_to_middle < best->ticks_to_middle))
            best = slot;
    }
    return best;
}

static void sample_position(const line_sample *sample, float out[3])
{
    vec3_set(out, sample->x, sample->y, sample->z);
}

// The first end point of the next checkpoint of the gate sequence: its centre moved by
// its radius across its direction.
static int next_checkpoint_point(const bike_record *bike, float out[3])
{
    int entry = timing_gate_sequence_entry(bike->gate_position);
    if (entry < 0)
        return 0;
    if (entry >= track_lap_entry_tag)
        entry -= track_lap_entry_tag;
    if (entry >= track_state.checkpoint_count || !track_state.checkpoints)
        return 0;
    const checkpoint *c = &track_state.checkpoints[entry];
    float dx = c->direction[0], dz = c->direction[2];
    float length = sqrtf(dx * dx + dz * dz);
    vec3_set(out, c->centre[0], c->centre[1], c->centre[2]);
    if (length > 0) {
        out[0] -= dz / length * c->radius;
        out[2] += dx / length * c->radius;
    }
    return 1;
}

int steering_aim_point(bike_record *bike, float out[3], int depth)
{
    const growable_array *path = &bike->robot_path;
    if (bike->robot_personality) {
        if (path->count > 0 && bike->path_target < path->count) {
            int index = bike->path_target < 0 ? 0 : bike->path_target;
            sample_position((const line_sample *)growable_array_at(path, index), out);
            return 1;
        }
        return next_checkpoint_point(bike, out);
    }
    int gates = timing_line_splits_before(bike->gate_position) + depth;
    const line_slot *slot = best_line_slot(timing_line_segment(gates));
    if (!slot || slot->sample_count < 2 || depth > 1)
        return next_checkpoint_point(bike, out);
    float p[3];
    body_position(bike->bodies[bike_frame], p);
    int nearest = 0;
    float nearest_distance = 0;
    for (int k = 0; k < slot->sample_count; k++) {
        float s[3], d[3];
        sample_position(&slot->samples[k], s);
        vec3_sub(d, s, p);
        float dd = vec3_dot(d, d);
        if (k == 0 || dd < nearest_distance) {
            nearest = k;
            nearest_distance = dd;
        }
    }
    if (nearest == slot->sample_count - 1)
        return steering_aim_point(bike, out, depth + 1);
    sample_position(&slot->samples[nearest], out);
    int ahead = nearest + 4;
    if (ahead < slot->sample_count) {
        sample_position(&slot->samples[ahead], out);
    } else {
        const line_slot *next = best_line_slot(timing_line_segment(gates + 1));
        if (next) {
            int k = ahead - slot->sample_count;
            sample_position(&next->samples[k < next->sample_count - 1 ? k : next->sample_count - 1], out);
        }
    }
    return 1;
}

static int touches(const wheel_contact *wheel) { return wheel->depth > 0; }

// Auto align: 1 when the assist is done for this tick (the bike pivots on its wheels).
static int auto_align(bike_record *bike, float lean)
{
    if (!(fabsf(lean) > pi_f / 8 && fabsf(lean) < 1.0995574287564276f))
        return 0;
    float w = bike->aggression < 0 ? pi_f : pi_f / 2;
    if (track_state.checkpoint_count > 0 && bike->gate_position > 0 && !bike->finished &&
        race_rules.bike_check_race_end(bike))
        return 0;
    if (!(bike->flags & bike_flag_auto_align) || bike->back_up > 0.125f)
        return 0;
    float aim[3];
    if (!steering_aim_point(bike, aim, 0))
        return 0;
    dBodyID frame = bike->bodies[bike_frame];
    float p[3], d[3], z[3];
    body_position(frame, p);
    vec3_sub(d, aim, p);
    body_axis(frame, 2, z);
    float zz = z[0] * z[0] + z[2] * z[2];
    if (!(zz > 1.0f / 1024))
        return 0;
    float length = sqrtf(zz);
    float zx = z[0] / length, zz2 = z[2] / length;
    float side = d[0] * zz2 - d[2] * zx, fwd = d[0] * zx + d[2] * zz2;
    static const float up[3] = {0, 1, 0};
    float strength = 320 * bike->total_mass;
    float velocity = side >= 0 ? -w : w;
    if (fwd < 0 && fabsf(side) < -0.25f * fwd) {
        one_step_angular_motor(frame, up, velocity, fabsf(side / (0.25f * fwd)) * strength);
        return 0;
    }
    one_step_angular_motor(frame, up, velocity, strength);
    float lift = 32 * bike->total_mass;
    if (touches(&bike->front_contact))
        dBodyAddForce(bike->bodies[bike_front_wheel], 0, lift, 0);
    if (touches(&bike->rear_contact))
        dBodyAddForce(bike->bodies[bike_rear_wheel], 0, lift, 0);
    return 1;
}

// How far the lean may go before the support acts fully, at squared speed s2: 0 at a
// standstill, growing to the roll limit by 15 ft/s, to 2 pi by the max dab speed.
static float lean_allowance(const bike_record *bike, float s2)
{
    float r = bike->roll_limit_angle;
    float top = bike->max_dab_speed * bike->max_dab_speed;
    if (s2 >= top)
        return 2 * pi_f;
    if (s2 > 225)
        return r + (2 * pi_f - r) * clampf((s2 - 225) / (top - 225), 0, 1);
    return (1 - powf(1 - clampf(s2 / top, 0, 1), 32)) * r;
}

void bike_dab_assist(bike_record *bike)
{
    const float dt = (float)physics_step;
    if (bike->crash_timer > 0) {
        bike->dab_amount = bike->dab_amount + 8 * dt < 1 ? bike->dab_amount + 8 * dt : 1;
        return;
    }
    if (bike->dab_request == 0)
        return;
    dBodyID frame = bike->bodies[bike_frame];
    if (!touches(&bike->front_contact)) {
        float p[3], point[3], normal[3], depth;
        body_position(bike->bodies[bike_rider], p);
        if (!sphere_terrain_contact_point(track_state.terrain, p, bike->definition.rider_centre[1] + 1, point, normal,
                                          &depth))
            return;
    }
    float v[3];
    body_velocity(frame, v);
    float s2 = vec3_dot(v, v);
    float limit = bike->max_dab_speed;
    if (bike->aggression <= -512 && limit < 75)
        limit = 75;
    if (s2 > limit * limit)
        return;
    float lean = bike_lean_angle(frame);
    if (s2 > 225 && !(touches(&bike->front_contact) && touches(&bike->rear_contact) &&
                      fabsf(lean) >= 0.5890486225480862f))
        return;
    bike->dab_amount = bike->dab_amount + 8 * dt < 1 ? bike->dab_amount + 8 * dt : 1;
    if (bike->flags2 & bike_flag2_arcade)
        return;
    if (s2 >= 25) {
        if (bike->aggression > 0)
            return;
    } else if (auto_align(bike, lean)) {
        return;
    }

    float w[3];
    body_local_angular_velocity(frame, w);
    float roll = w[2];
    float t = lean >= 0 ? -pi_f / 8 : pi_f / 8;
    if ((bike->flags & bike_flag_auto_dab) && bike->aggression < 0)
        t *= 3;
    if (fabsf(lean) < pi_f / 16)
        t *= fabsf(lean) * 16 / pi_f;
    float tau = (t > 0 && t > roll) ? -400.0f : ((t < 0 && t < roll) ? 400.0f : 0.0f);
    if (fabsf(lean) < pi_f / 32)
        tau *= fabsf(lean) * 32 / pi_f;

    if (!(bike->back_up >= 0.125f && s2 <= 25)) {
        float c = 1.25f * lean_allowance(bike, s2);
        float q = t >= 0 ? -bike->steer : bike->steer;
        float k = clampf(2 * (q - 0.5f), 0, 1);
        float u = clampf((fabsf(lean) - c) / 0.25f, 0, 1);
        tau *= u + (1 - u) * k;
        if (s2 > 25)
            tau *= bike->dab_assist_factor;
    }
    if (tau != 0) {
        float y[3];
        body_axis(frame, 1, y);
        if (y[1] >= 0.707f) {
            dBodyAddForceAtRelPos(frame, 0, fabsf(tau) * 0.125f, 0, 0, 4, 0);
            dBodyAddRelForceAtRelPos(frame, tau, 0, 0, 0, 4, 0);
        } else {
            dBodyAddForceAtRelPos(frame, 0, fabsf(tau), 0, 0, 4, 0);
        }
    }
}
