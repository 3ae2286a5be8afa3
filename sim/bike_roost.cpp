// Roost emission and wheel ruts.
//
// Once per tick, before the world step, every occupied rider slot throws roost. The
// density sets a cap per roost type, wheel and tick: density / 100, plus one with the
// probability of the remainder, so 1000 gives exactly 10 and 0 nothing. The front wheel
// sprays round at most π/8 of its tyre, the rear as far as its roost types say.
//
// A wheel throws only while it touches the ground. Each roost type of the tile under
// its contact point, in order up to the first of kind 0, gives its mean count (the
// fraction as a probability), capped:
// - a spray (kind 1), once the tyre slips at the contact faster than the type's
//   threshold: particles leave from points of the tyre up to an angle A behind the
//   contact, turned the way a tyre rolling forward turns, with the tyre's own velocity
//   there. A sliding or braking wheel (its centre moving the way its contact point
//   slips) throws from a sliver of π/64; a spinning one from an angle that runs from
//   slow_angle at slow_speed to fast_angle at fast_speed. Where the two speeds are
//   equal the angle steps from one to the other at that speed.
// - a splash (kind 2): particles leave 45° up from the ground to either side of the
//   wheel's path, alternating sides, as fast as the wheel moves along the ground. A
//   wheel that does not move along the ground has no path: its splash has only the
//   random part of the velocity.
// Particles of one tick are spread along their path over the tick, so a stream does
// not come out in clumps. Every random number comes from the race's generator in a
// fixed order, drawn whether or not the pool has room, so a repeated run throws the same
// roost and what else draws from the generator does not hang on the pool.
//
// After the world step, while erosion is on, each local and robot bike feeds its front
// wheel's contact to the front rut recorder, then the rear's to the rear one.
#include "sim/bike_roost.h"

#include "core/random.h"
#include "sim/bike_record.h"
#include "sim/body_math.h"
#include "sim/roost_particles.h"
#include "sim/tick_links.h"
#include "world/collision_primitives.h"
#include "world/ground_contacts.h"
#include "world/ground_materials.h"
#include "world/terrain_field.h"
#include "world/track.h"

#include <math.h>

int roost_frequency = 1000;

static const float dt = 1.0f / 128.0f;

// [0, 1) from the low 24 bits, and the 31-bit form.
static float uniform24(void)
{
    return (float)(random_next() & 0xffffffu) * 5.960465e-08f;
}
static float uniform31(void)
{
    return (float)(random_next() & 0x7fffffffu) * 4.656613e-10f;
}

// With the pool empty no particle can be started, but the numbers it would have used
// are still drawn, so the sequence does not hang on how full the pool is.
static int pool_empty_skip(int particles_left)
{
    if (roost_free)
        return 0;
    for (int k = 0; k < 4 * particles_left; k++)
        random_next();
    return 1;
}

// The mean count with its fraction drawn, then capped.
static int particle_count(const roost_type *type, int cap)
{
    float chance = uniform31();
    float mean = type->count;
    if (!(mean > 0.0f))
        return 0;
    if (mean >= (float)cap)
        return cap;
    float whole = floorf(mean);
    int count = (int)whole + (chance < mean - whole ? 1 : 0);
    return count < cap ? count : cap;
}

// The velocity of a particle: base + randomize (r - 0.5) per component, times scale.
static void scattered(float out[3], const float base[3], float randomize, float scale)
{
    for (int i = 0; i < 3; i++) {
        float r = uniform24();
        out[i] = (base[i] + randomize * (r - 0.5f)) * scale;
    }
}

static void throw_splash(const wheel_contact *wheel, const roost_type *type, int count)
{
    float v[3];
    body_velocity(wheel->body, v);
    const float *n = wheel->normal;
    float vt[3], along[3];
    vec3_scale(along, n, vec3_dot(n, v));
    vec3_sub(vt, v, along);
    float speed = vec3_length(vt);
    float t[3] = {0, 0, 0};
    if (speed > 0.0f)
        vec3_scale(t, vt, 1.0f / speed);
    float b[3];
    vec3_cross(b, n, t);
    float d[2][3];
    float s = speed * 0.7071067811865476f;
    for (int i = 0; i < 3; i++) {
        d[0][i] = (n[i] + b[i]) * s;
        d[1][i] = (n[i] - b[i]) * s;
    }
    int tick = *tick_links.current_tick;
    for (int j = 0; j < count; j++) {
        if (pool_empty_skip(count - j))
            return;
        const float *dj = d[(tick ^ j) & 1];
        float spread = (float)j * dt / (float)count;
        float position[3], velocity[3];
        for (int i = 0; i < 3; i++)
            position[i] = wheel->contact_point[i] + dj[i] * spread;
        float r[3] = {uniform24(), uniform24(), uniform24()};
        float q = uniform31();
        for (int i = 0; i < 3; i++)
            velocity[i] = (dj[i] + type->randomize * (r[i] - 0.5f)) * type->vscale * q;
        roost_particle_emit(position, velocity, type);
    }
}

// The throw angle of a spray: a sliver for a sliding wheel, else by the spin.
static float spray_angle(const wheel_contact *wheel, const roost_type *type, float max_angle)
{
    float v[3];
    body_velocity(wheel->body, v);
    if (vec3_dot(v, wheel->point_velocity) >= 0.0f)
        return (float)(M_PI / 64);
    float spin[3];
    vec3_from_ode(spin, dBodyGetAngularVel(wheel->body));
    float w2 = vec3_dot(spin, spin);
    float slow2 = type->slow_speed * type->slow_speed;
    float fast2 = type->fast_speed * type->fast_speed;
    float t;
    if (fast2 == slow2)
        t = w2 >= slow2 ? 1.0f : 0.0f;
    else {
        t = (w2 - slow2) / (fast2 - slow2);
        // Written so that a quotient that is not a number lands on 0.
        t = t > 1.0f ? 1.0f : (t > 0.0f ? t : 0.0f);
    }
    float a = type->slow_angle + (type->fast_angle - type->slow_angle) * t;
    return a < max_angle ? a : max_angle;
}

// p turned about the line through c along the unit axis k by angle.
static void turned_about(float out[3], const float p[3], const float c[3], const float k[3], float angle)
{
    float r[3], kxr[3];
    vec3_sub(r, p, c);
    vec3_cross(kxr, k, r);
    float cs = cosf(angle), sn = sinf(angle);
    float kr = vec3_dot(k, r) * (1.0f - cs);
    for (int i = 0; i < 3; i++)
        out[i] = c[i] + r[i] * cs + kxr[i] * sn + k[i] * kr;
}

static void throw_spray(const wheel_contact *wheel, const roost_type *type, int count, float max_angle)
{
    const float *pv = wheel->point_velocity;
    float threshold = type->slip_threshold;
    if (!(vec3_dot(pv, pv) >= threshold * threshold))
        return;
    float angle = spray_angle(wheel, type, max_angle);
    float centre[3], axle[3];
    body_position(wheel->body, centre);
    body_axis(wheel->body, 0, axle);
    for (int j = 0; j < count; j++) {
        if (pool_empty_skip(count - j))
            return;
        float p[3], v[3], start[3], velocity[3];
        turned_about(p, wheel->contact_point, centre, axle, -angle * uniform24());
        body_point_velocity_at(wheel->body, p, v);
        float spread = (float)j * dt / (float)count;
        for (int i = 0; i < 3; i++)
            start[i] = p[i] + v[i] * spread;
        scattered(velocity, v, type->randomize, type->vscale);
        roost_particle_emit(start, velocity, type);
    }
}

void emit_wheel_roost(wheel_contact *wheel, int contact_known, int cap, float max_angle)
{
    const terrain_field *field = track_state.terrain;
    if (!field || !field->tile_map || !wheel->body)
        return;
    if (!contact_known) {
        float point[3], normal[3], depth;
        if (!wheel_terrain_contact_point_simple(field, wheel, point, normal, &depth)) {
            wheel->depth = 0.0f;
            return;
        }
        for (int i = 0; i < 3; i++) {
            wheel->contact_point[i] = point[i];
            wheel->normal[i] = normal[i];
        }
        wheel->depth = depth;
        body_point_velocity_at(wheel->body, point, wheel->point_velocity);
    }
    if (!(wheel->depth > 0.0f))
        return;
    int tile = ground_tile_at(field, wheel->contact_point[0], wheel->contact_point[2]);
    const roost_type *types = field->roost_types[tile];
    for (int k = 0; k < roost_types_per_tile && types[k].kind != 0; k++) {
        const roost_type *type = &types[k];
        int count = particle_count(type, cap);
        if (type->kind == 2)
            throw_splash(wheel, type, count);
        else if (type->kind == 1)
            throw_spray(wheel, type, count, max_angle);
    }
}

void emit_bike_roost(bike_record *bike, int contact_known)
{
    int density = roost_frequency < 0 ? 0 : (roost_frequency > 1000 ? 1000 : roost_frequency);
    int cap = density / 100 + (random_next() % 100 < (uint32_t)(density % 100) ? 1 : 0);
    if (cap == 0)
        return;
    emit_wheel_roost(&bike->front_contact, contact_known, cap, (float)(M_PI / 8));
    emit_wheel_roost(&bike->rear_contact, contact_known, cap, (float)(2 * M_PI));
}

void record_bike_ruts(bike_record *bike)
{
    int32_t tick = *tick_links.current_tick;
    erode_recorder_sample(&bike->front_ruts, &bike->front_contact, tick);
    erode_recorder_sample(&bike->rear_ruts, &bike->rear_contact, tick);
}
