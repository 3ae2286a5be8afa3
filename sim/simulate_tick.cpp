// The simulation tick: one fixed step of 1/128 s of every rider slot.
//
// The order is fixed, and each stage reads what the one before it wrote:
//   1. history-driven riders are placed at this tick (a watching client, one that takes
//      no part in the race being run, places them 127 ticks late);
//   2. a time trial remembers the lap numbers of the rider and the ghost;
//   3. contacts before the world step: ground, statues and start gates, bike against
//      bike (offline every pair of simulated bikes, fastest first; online the own bike
//      against every history-driven rider the network filters let through);
//   4. roost from every occupied slot, starting at a slot that rotates with the tick;
//   5. the world step, which empties the contact group;
//   6. wheel ruts and the queued erosion;
//   7. per slot: robot driving, activity decay of network riders, the online false-start
//      hold, the bike's own step (it prepares the next world step), race progress;
//   8. the roost particles; 9. the start gates' fall; 10. the tick counter, the online
//      standings refresh and the demo recorder and player; 11. the time-trial ghost
//      restart at the end of the rider's lap; 12. the suspension telemetry.
// Every pass over the slots runs from slot 0 to 159 and skips empty slots.
//
// Invariants: a tick is physics_step seconds and every tick-to-seconds conversion is a
// double product with it; a start gate's placed pose is its fallen one, raised about its
// x axis by its fall fraction times 3 pi / 16; the tick's state survives across races,
// and only the race start rewrites it.
#include "sim/simulate_tick.h"
#include "core/console.h"
#include "core/heap_sort.h"
#include "core/vfile.h"
#include "platform/tova_sound.h"
#include "sim/bike_activity.h"
#include "sim/bike_build.h"
#include "sim/bike_contacts.h"
#include "sim/bike_control.h"
#include "sim/bike_record.h"
#include "sim/bike_roost.h"
#include "sim/bike_step.h"
#include "sim/engine_description.h"
#include "sim/robot_driver.h"
#include "sim/roost_particles.h"
#include "sim/tick_links.h"
#include "world/erosion.h"
#include "world/physics_world.h"
#include "world/terrain_field.h"
#include "world/track_objects.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

static const double physics_step = 1.0 / 128.0;
static const float gate_raise_angle = 0.5890486225f;  // 3 pi / 16
static const float identity_rotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

int false_start_penalty;
float start_point[3];
int erosion_level;
float start_gate_fall[track_max_start_gates];
float start_gate_fall_speed[track_max_start_gates];
int time_trial_best_lap, time_trial_last_lap;
int telemetry_on;
int telemetry_index = telemetry_samples;
float telemetry_rings[telemetry_ring_count][telemetry_samples];

static const tick_stages_record default_stages = {
    bike_prestep_contacts, bike_object_collision, bike_bike_collision, emit_bike_roost,
    physics_world_step,    record_bike_ruts,      erode_apply_queue,   robot_drive,
    bike_activity_decay,   bike_step,             bike_progress_tick,  roost_particles_step};
tick_stages_record tick_stages = default_stages;

void tick_stages_default(void)
{
    tick_stages = default_stages;
}

void start_gates_raise(void)
{
    for (int k = 0; k < track_max_start_gates; k++) {
        start_gate_fall[k] = 1;
        start_gate_fall_speed[k] = 0;
    }
}

// ---- Small queries ----

static bike_record *slot_bike(int slot)
{
    return tick_links.rider_slots[slot];
}

static int slot_kind(int slot)
{
    return tick_links.rider_slot_kind[slot];
}

static int online(void)
{
    return *tick_links.net_socket >= 0;
}

static int participating(void)
{
    return *tick_links.participation != tick_no_slot;
}

static float frame_speed(const bike_record *bike)
{
    const dReal *v = dBodyGetLinearVel(bike->bodies[bike_frame]);
    float x = (float)v[0], y = (float)v[1], z = (float)v[2];
    return sqrtf(x * x + y * y + z * z);
}

int compare_bike_speed(const void *a, const void *b)
{
    float sa = frame_speed(*(bike_record *const *)a), sb = frame_speed(*(bike_record *const *)b);
    return sa < sb ? 1 : (sa == sb ? 0 : -1);
}

// ---- Bounding spheres of bikes ----

static float part_radius(const bike_record *bike, int body)
{
    const shape_instance *shapes[bike_body_count] = {bike->frame_shape,       bike->front_wheel_shape,
                                                     bike->rear_wheel_shape,  bike->fork_upper_shape,
                                                     bike->fork_lower_shape,  bike->swingarm_shape,
                                                     bike->rider_shape};
    float r = shapes[body] ? shapes[body]->bounding_radius : -1;
    // The wheels also collide as tyres, shape or not.
    const wheel_contact *wheel = body == bike_front_wheel ? &bike->front_contact
                                 : body == bike_rear_wheel ? &bike->rear_contact
                                                           : NULL;
    if (wheel && wheel->wheel_radius + wheel->tyre_radius > r)
        r = wheel->wheel_radius + wheel->tyre_radius;
    return r;
}

// The spheres round a bike's parts (each about its body, the thrown rider's too) and the
// one round the frame that holds them all. Two bikes can touch only where two of their
// part spheres meet.
struct bike_bound {
    float centre[3], radius;
    float part_centre[bike_body_count][3], part_radius[bike_body_count];  // radius < 0: no part
};

static void bike_bounds(const bike_record *bike, bike_bound *out)
{
    const dReal *c = dBodyGetPosition(bike->bodies[bike_frame]);
    for (int i = 0; i < 3; i++)
        out->centre[i] = (float)c[i];
    float r = 0;
    for (int b = 0; b < bike_body_count; b++) {
        float part = part_radius(bike, b);
        const dReal *p = dBodyGetPosition(bike->bodies[b]);
        for (int i = 0; i < 3; i++)
            out->part_centre[b][i] = (float)p[i];
        out->part_radius[b] = part;
        if (part < 0)
            continue;
        float dx = (float)p[0] - out->centre[0], dy = (float)p[1] - out->centre[1], dz = (float)p[2] - out->centre[2];
        float reach = sqrtf(dx * dx + dy * dy + dz * dz) + part;
        if (reach > r)
            r = reach;
    }
    out->radius = r;
}

static int spheres_meet(const float a[3], float ra, const float b[3], float rb)
{
    float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    float reach = ra + rb;
    // Not finite (a bike thrown to nowhere) counts as meeting: the collision decides.
    return !(dx * dx + dy * dy + dz * dz > reach * reach);
}

static int bounds_meet(const bike_bound *a, const bike_bound *b)
{
    if (!spheres_meet(a->centre, a->radius, b->centre, b->radius))
        return 0;
    for (int i = 0; i < bike_body_count; i++) {
        if (a->part_radius[i] < 0)
            continue;
        for (int j = 0; j < bike_body_count; j++)
            if (b->part_radius[j] >= 0 &&
                spheres_meet(a->part_centre[i], a->part_radius[i], b->part_centre[j], b->part_radius[j]))
                return 1;
    }
    return 0;
}

int bikes_may_touch(const bike_record *a, const bike_record *b)
{
    bike_bound ba, bb;
    bike_bounds(a, &ba);
    bike_bounds(b, &bb);
    return bounds_meet(&ba, &bb);
}

// ---- Step 3: contacts before the world step ----

static void start_gate_contacts(bike_record *bike, int tick)
{
    for (int k = 0; k < track_state.start_gate_count; k++) {
        statue *s = track_statue(track_state.start_gate_statues[k]);
        if (!s || !s->shape)
            continue;
        float position[3] = {s->x, s->y, s->z};
        const float *rotation = s->facing_distance != 0 ? identity_rotation : s->orientation;
        if (tick_stages.bike_object_collision(bike, s->shape, 0, position, rotation))
            s->hit_tick = tick;
    }
}

static int start_gates_stand(int tick, int end)
{
    return tick * physics_step <= end * physics_step + 10;
}

static void offline_contacts(int tick, int drop)
{
    bike_record *list[tick_rider_slots];
    int count = 0;
    for (int slot = 0; slot < tick_rider_slots; slot++) {
        bike_record *bike = slot_bike(slot);
        if (!bike)
            continue;
        int kind = slot_kind(slot);
        if (kind == 0 || kind == 2) {
            list[count++] = bike;
            tick_stages.bike_prestep_contacts(bike);
        } else if (kind == 1 && start_gates_stand(tick, drop))
            start_gate_contacts(bike, tick);
    }
    heap_sort(list, count, sizeof list[0], compare_bike_speed);
    static bike_bound bounds[tick_rider_slots];
    for (int i = 0; i < count; i++)
        bike_bounds(list[i], &bounds[i]);
    for (int i = 0; i < count; i++)
        for (int j = i + 1; j < count; j++)
            if (bounds_meet(&bounds[i], &bounds[j]))
                tick_stages.bike_bike_collision(list[i], list[j], 0);
}

// 1 when the bike's rider has gone off course: finished, not yet past a gate, or too
// slow over one of the last four sections.
static int off_course(bike_record *bike)
{
    if (tick_services.bike_check_race_end(bike))
        return 1;
    int n = tick_services.bike_gate_position(bike);
    if (n < 1)
        return 1;
    for (int k = n - 3 < 1 ? 1 : n - 3; k <= n; k++)
        if (tick_services.section_too_slow(bike, k))
            return 1;
    return 0;
}

static void online_contacts(int tick, int drop)
{
    int own_slot = *tick_links.own_slot;
    bike_record *own = own_slot >= 0 && own_slot < tick_rider_slots ? slot_bike(own_slot) : NULL;
    int filter_off_course = *tick_links.running_order_rows > 1 &&
                            (tick - drop) * physics_step >= *tick_links.off_course_bias;
    int own_on_course = -1;  // asked once, when first needed
    bike_record *list[tick_rider_slots];
    int count = 0;
    for (int slot = 0; slot < tick_rider_slots; slot++) {
        bike_record *bike = slot_bike(slot);
        if (!bike || slot_kind(slot) != 1)
            continue;
        if (own) {
            // A signed age: a state stamped ahead of this tick is new, not ancient.
            int32_t age = (int32_t)((uint32_t)tick - tick_links.newest_state_tick[slot]);
            if (slot != own_slot && age * physics_step >= 1.0)
                continue;
            if (filter_off_course) {
                if (own_on_course < 0)
                    own_on_course = !off_course(own);
                if (own_on_course && off_course(bike))
                    continue;
            }
        }
        list[count++] = bike;
        if (!participating() && start_gates_stand(tick, drop))
            start_gate_contacts(bike, tick);
    }
    if (!own)
        return;
    tick_stages.bike_prestep_contacts(own);
    if (!participating())
        return;
    heap_sort(list, count, sizeof list[0], compare_bike_speed);
    for (int i = 0; i < count; i++) {
        if (tick_stages.bike_bike_collision(own, list[i], 1))
            bike_bodies_nudge(list[i]);
        if (bike_is_active(list[i]))
            tick_stages.bike_prestep_contacts(list[i]);
    }
}

// ---- Steps 4 to 7 ----

static void emit_roost(int tick)
{
    int entries[tick_rider_slots], n = 0;
    for (int slot = 0; slot < tick_rider_slots; slot++)
        if (slot_bike(slot))
            entries[n++] = slot;
    for (int i = 0; i < n; i++) {
        int slot = entries[(int)(((long long)tick + i) % n + n) % n];
        tick_stages.emit_bike_roost(slot_bike(slot), slot_kind(slot) != 1);
    }
}

static void deform_ground(int tick)
{
    if (erosion_level <= 0)
        return;
    bike_record *local = NULL;
    for (int slot = 0; slot < tick_rider_slots; slot++) {
        bike_record *bike = slot_bike(slot);
        int kind = slot_kind(slot);
        if (!bike || (kind != 0 && kind != 2))
            continue;
        if (kind == 0)
            local = bike;
        if (!online() || participating())
            tick_stages.record_bike_ruts(bike);
    }
    float position[3];
    if (local) {
        const dReal *p = dBodyGetPosition(local->bodies[bike_frame]);
        for (int i = 0; i < 3; i++)
            position[i] = (float)p[i];
    }
    terrain_field *terrain = track_state.terrain;
    int32_t locked = terrain ? terrain->locked : 0;
    if (terrain)
        terrain->locked = 0;
    // A float quotient: an integer one would make every level below 1024 erode nothing.
    tick_stages.erode_apply_queue(local ? position : NULL, (float)erosion_level / 1024.0f, tick);
    if (terrain)
        terrain->locked = locked;
}

// The local rider online: held while serving a false start, else dabbing until the drop
// and penalised for rolling 3 ft from the start point before it.
static void false_start_rule(bike_record *bike, int tick, int drop)
{
    if (false_start_penalty > 0) {
        false_start_penalty -= 1;
        bike_set_front_brake(bike, 1);
        bike_set_rear_brake(bike, 1);
        bike_set_back_up(bike, 0);
        bike_set_clutch(bike, 0);
        bike_set_throttle(bike, 0);
        bike_set_dab(bike, 1);
        return;
    }
    if (tick > drop)
        return;
    bike_set_dab(bike, 1);
    const dReal *p = dBodyGetPosition(bike->bodies[bike_frame]);
    float dx = (float)p[0] - start_point[0], dy = (float)p[1] - start_point[1], dz = (float)p[2] - start_point[2];
    if (dx * dx + dy * dy + dz * dz >= 9) {
        false_start_penalty = (int)(15 / physics_step) + (drop - tick);
        console_print("15 second false start penalty");
    }
}

static void drive_and_step(int tick, int drop)
{
    int is_online = online();
    for (int slot = 0; slot < tick_rider_slots; slot++) {
        bike_record *bike = slot_bike(slot);
        if (!bike)
            continue;
        int kind = slot_kind(slot);
        if (kind == 2)
            tick_stages.robot_drive(bike);
        if (is_online && kind == 1)
            tick_stages.bike_activity_decay(bike);
        if (is_online && kind == 0)
            false_start_rule(bike, tick, drop);
        tick_stages.bike_step(bike);
        if (!is_online || kind == 0)
            tick_stages.bike_progress_tick(bike);
    }
}

// ---- Step 9: the start gates ----

static void lower_start_gates(int tick, int end)
{
    if (!start_gates_stand(tick, end))
        return;
    int gates = track_state.start_gate_count;
    if (gates > track_max_start_gates)
        gates = track_max_start_gates;
    if (tick < end)
        start_gates_raise();
    for (int k = 0; k < gates; k++) {
        statue *s = track_statue(track_state.start_gate_statues[k]);
        if (!s || !(start_gate_fall[k] > 0))
            continue;
        if (tick > end) {
            if (s->hit_tick == tick) {
                start_gate_fall_speed[k] = 0;
                continue;
            }
            float v = start_gate_fall_speed[k] + (float)(32 * physics_step);
            float f = start_gate_fall[k] - (float)physics_step * v;
            start_gate_fall[k] = f > 0 ? f : 0;
            start_gate_fall_speed[k] = v < 8 ? v : 8;
        }
        float placed[9];
        object_orientation(placed, s->x, s->z, s->angle);
        float theta = start_gate_fall[k] * gate_raise_angle, c = cosf(theta), n = sinf(theta);
        // placed x the turn about x, whose rows are (1 0 0), (0 c n), (0 -n c).
        for (int row = 0; row < 3; row++) {
            const float *m = placed + 3 * row;
            s->orientation[3 * row + 0] = m[0];
            s->orientation[3 * row + 1] = m[1] * c - m[2] * n;
            s->orientation[3 * row + 2] = m[1] * n + m[2] * c;
        }
    }
}

// ---- Step 11: the time-trial ghost ----

static const char *const old_model_names[][2] = {
    {"trf250", "trf250(2008)"},
    {"gx250f", "gx250f(2008)"},
    {"sqz250", "sqz250(2008)"},
    {"vz250f", "vz250f(2008)"},
};

static const char *current_model_name(const char *model)
{
    for (const auto &pair : old_model_names)
        if (strcmp(model, pair[0]) == 0)
            return pair[1];
    return model;
}

static const char *texture_or_null(const char *name)
{
    return name[0] && strcmp(name, "null") != 0 ? name : NULL;
}

// The lap from sequence position N0 - 1 to N0 + N - 1, or 0 when a crossing is missing.
static int lap_ticks(bike_record *bike)
{
    int n0 = track_state.first_lap_count, n = track_state.normal_lap_count;
    for (int i = n0 - 1; i <= n0 + n - 1; i++)
        if (tick_services.bike_gate_tick(bike, i) == -1)
            return 0;
    return tick_services.bike_gate_tick(bike, n0 + n - 1) - tick_services.bike_gate_tick(bike, n0 - 1);
}

static void lower_best_lap(int lap)
{
    if (lap > 0 && (time_trial_best_lap == 0 || lap < time_trial_best_lap))
        time_trial_best_lap = lap;
}

static int track_file_name(char *out, size_t size, const char *file)
{
    const char *folder = track_state.track_folder ? track_state.track_folder : "";
    return (size_t)snprintf(out, size, "@%s/%s", folder, file) < size;
}

static void create_ghost_riders(int start_position)
{
    int riders = tick_services.demo_rider_count();
    if (riders > tick_rider_slots - 1)
        riders = tick_rider_slots - 1;
    for (int i = 0; i < riders; i++) {
        demo_rider_info rider;
        if (!tick_services.demo_rider(i, &rider))
            continue;
        rider.model[sizeof rider.model - 1] = 0;
        rider.number[sizeof rider.number - 1] = 0;
        const char *graphics = texture_or_null(rider.graphics_texture);
        bike_record *bike =
            create_bike(current_model_name(rider.model), i + 1, rider.number, texture_or_null(rider.gear_texture),
                        texture_or_null(rider.helmet_texture), graphics, texture_or_null(rider.wheels_texture));
        tick_links.rider_slots[i + 1] = bike;
        engine_sound_create(&engine_sounds[i + 1], bike, graphics);
        bike_bodies_sleep(bike);
        tick_services.bike_reset_gate_position(bike, start_position);
        tick_services.demo_map_rider(i, i + 1);
    }
}

static void restart_ghost(bike_record *rider, bike_record *ghost)
{
    int r0 = tick_services.bike_gate_position(rider);
    int r1 = ghost ? tick_services.bike_gate_position(ghost) : -1;
    tick_services.demo_play_close();
    tick_services.demo_record_tick(1);
    tick_services.demo_record_stop();
    for (int slot = 1; slot < tick_rider_slots; slot++) {
        if (engine_sounds[slot].stream) {
            tova_sound_free(engine_sounds[slot].stream);
            engine_sounds[slot].stream = NULL;
        }
        if (tick_links.rider_slots[slot]) {
            destroy_bike(tick_links.rider_slots[slot]);
            tick_links.rider_slots[slot] = NULL;
        }
        tick_links.rider_slot_kind[slot] = 1;
    }
    if (track_state.checkpoint_count <= 0)
        return;
    char fastest[600], last[600];
    if (!track_file_name(fastest, sizeof fastest, "fastlap.vkdemo") ||
        !track_file_name(last, sizeof last, "lastlap.vkdemo"))
        return;
    vfile *file = vfile_open(fastest, "rb");
    int fast_exists = file != NULL;
    vfile_close(file);
    int lap = lap_ticks(rider);
    time_trial_last_lap = lap;
    lower_best_lap(lap);
    if (!fast_exists || (r0 >= 0 && r0 > r1 && lap > 0))
        vfile_copy(last, fastest);
    tick_services.demo_play_open();
    int n0 = track_state.first_lap_count;
    int start_position = n0 - 1 > 0 ? n0 - 1 : 0;
    create_ghost_riders(start_position);
    tick_services.bike_reset_gate_position(rider, start_position);
    tick_stages.bike_progress_tick(rider);
    tick_services.demo_record_start();
    tick_services.demo_record_tick(1);
    tick_services.update_standings();
}

// ---- Step 12: telemetry ----

static float damping_factor(float speed, float high_compression, float low_compression, float high_rebound,
                            float low_rebound)
{
    if (speed >= 0)
        return low_rebound / (speed * high_rebound + low_rebound);
    return low_compression / (-speed * high_compression + low_compression);
}

void fork_telemetry(bike_record *bike, float *travel, float *speed, float *damping)
{
    const bike_catalogue_entry *d = &bike->definition;
    float p = (float)dJointGetSliderPosition(bike->joints[bike_fork_slider]);
    float v = (float)dJointGetSliderPositionRate(bike->joints[bike_fork_slider]);
    *travel = -p / d->fork_travel;
    *speed = v;
    *damping = damping_factor(v, d->fork_high_compression, d->fork_low_compression, d->fork_high_rebound,
                              d->fork_low_rebound);
}

void shock_telemetry(bike_record *bike, float *travel, float *speed, float *damping)
{
    const bike_catalogue_entry *d = &bike->definition;
    float a = (float)dJointGetHingeAngle(bike->joints[bike_swingarm_pivot]);
    float r = (float)dJointGetHingeAngleRate(bike->joints[bike_swingarm_pivot]);
    float t = -a / d->swingarm_travel;
    t = t < 0 ? 0 : (t > 1 ? 1 : t);
    float value, slope;
    linkage_curve(d, t, &value, &slope);
    *travel = t;
    *speed = r * slope;
    *damping = damping_factor(*speed, d->shock_high_compression, d->shock_low_compression, d->shock_high_rebound,
                              d->shock_low_rebound);
}

static void sample_telemetry(void)
{
    if (!telemetry_on)
        return;
    if (telemetry_index == telemetry_samples) {
        static const int cleared[] = {telemetry_fork_speed, telemetry_fork_damping, telemetry_shock_speed,
                                      telemetry_shock_damping};
        for (int ring : cleared)
            memset(telemetry_rings[ring], 0, sizeof telemetry_rings[ring]);
        telemetry_index = 0;
    }
    int followed = *tick_links.followed_slot;
    bike_record *bike = followed >= 0 && followed < tick_rider_slots ? slot_bike(followed) : NULL;
    if (!bike || telemetry_index < 0 || telemetry_index >= telemetry_samples)
        return;
    int i = telemetry_index;
    fork_telemetry(bike, &telemetry_rings[telemetry_fork_travel][i], &telemetry_rings[telemetry_fork_speed][i],
                   &telemetry_rings[telemetry_fork_damping][i]);
    shock_telemetry(bike, &telemetry_rings[telemetry_shock_travel][i], &telemetry_rings[telemetry_shock_speed][i],
                    &telemetry_rings[telemetry_shock_damping][i]);
    telemetry_index = i + 1 == telemetry_samples ? 0 : i + 1;
}

// ---- The tick ----

void simulate_tick(void)
{
    int tick = *tick_links.current_tick, drop = *tick_links.gate_drop_tick;
    int is_online = online();
    int watching = is_online && !participating();

    for (int slot = 0; slot < tick_rider_slots; slot++)
        if (slot_bike(slot) && slot_kind(slot) == 1)
            tick_services.apply_history_to_rider(slot, watching ? tick - 127 : tick);

    int time_trial = *tick_links.single_rider;
    int rider_lap = 0, ghost_lap = 0;
    if (time_trial) {
        if (slot_bike(0))
            rider_lap = tick_services.bike_lap_number(slot_bike(0));
        if (slot_bike(1))
            ghost_lap = tick_services.bike_lap_number(slot_bike(1));
    }

    if (is_online)
        online_contacts(tick, drop);
    else
        offline_contacts(tick, drop);
    emit_roost(tick);
    tick_stages.world_step();
    deform_ground(tick);
    drive_and_step(tick, drop);
    tick_stages.roost_particles_step();
    lower_start_gates(tick, watching ? drop + 127 : drop);

    int next = tick + 1;
    *tick_links.current_tick = next;
    if (is_online && (next & 511) == 511)
        tick_services.update_standings();
    tick_services.demo_record_tick(0);
    tick_services.demo_play_tick();

    if (time_trial) {
        bike_record *ghost = slot_bike(1);
        if (ghost && tick_services.bike_lap_number(ghost) != ghost_lap)
            lower_best_lap(lap_ticks(ghost));
        bike_record *rider = slot_bike(0);
        if (rider && tick_services.bike_lap_number(rider) != rider_lap)
            restart_ghost(rider, ghost);
    }
    sample_telemetry();
}
