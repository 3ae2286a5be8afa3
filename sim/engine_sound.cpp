// Engine sound synthesis.
//
// Each call finds how many samples the stream will play before the next frame: the
// write position is kept 4410 samples (0.1 s) ahead of the play position, at most 8820
// samples a call so a long frame costs no more than two short ones. Every sample is the
// exhaust pipe (16 taps reading the ring's own past output, the resonator) plus four
// voices playing recorded firings. A phase accumulator fires the engine at its firing
// rate; each firing picks the four sound-table cells around the engine speed and load,
// weights them bilinearly and starts each voice on the segment of its cell that belongs
// to this firing, stretched to last exactly one firing period, so recorded sound
// follows the engine speed in pitch. The ring holds floats; the stream gets them as
// 8-bit unsigned samples at the same positions.
//
// Then, whether or not anything was due, the stream's playback rate, volume and pan
// follow the camera: Doppler from both velocities along the line between them, volume
// falling with distance past 48 ft, pan from the camera's right axis.
//
// Invariants: phase stays below 2^25 (at most one firing a sample, so the firing rate is
// held to 44100), a voice never reads past its cell's samples, and every number handed
// to the stream is finite and in range.
#include "sim/engine_sound.h"
#include "platform/tova_sound.h"
#include "sim/bike_control.h"
#include "sim/drivetrain.h"
#include "world/scene_render.h"

#include <math.h>
#include <ode/ode.h>
#include <string.h>

static const int32_t phase_unit = 1 << 24;
static const float lowest_firing_rate = 5.0f;
static const float highest_firing_rate = (float)engine_sample_rate;
static const float attenuation_distance = 48.0f;

static unsigned char scratch[engine_ring_length];

static int32_t phase_increment(float firing_rate)
{
    return (int32_t)lround((double)(firing_rate * (1.0f / engine_sample_rate)) * phase_unit);
}

// The index of the first entry above value, or count; entries stride apart.
static int first_above(const sound_table_cell *cells, int count, int stride, float value, int load)
{
    for (int i = 0; i < count; i++) {
        const sound_table_cell *cell = &cells[i * stride];
        if ((load ? cell->load : cell->rpm) > value)
            return i;
    }
    return count;
}

static int clamp_index(int index, int count)
{
    return index < 0 ? 0 : (index >= count ? count - 1 : index);
}

static float clamp_unit(float value)
{
    return value > 1.0f ? 1.0f : (value > 0.0f ? value : 0.0f);
}

static void start_voice(engine_voice *voice, const sound_table_cell *cell, float gain, uint32_t q, float rate)
{
    if (cell->remap)
        q = (uint32_t)cell->remap[q % (uint32_t)cell->remap_count];
    float length = (float)cell->sample_count / (float)cell->segment_count;
    voice->samples = cell->samples;
    voice->count = cell->sample_count;
    voice->gain = gain;
    voice->position = (uint32_t)truncf((float)(q % (uint32_t)cell->segment_count) * length) * 1024u;
    double step = trunc((double)(rate * (1.0f / engine_sample_rate) * length * 1024.0f));
    voice->step = step < 4294967295.0 ? (uint32_t)step : 4294967295u;
}

// A firing at sample i of n; returns the new phase increment.
static int32_t fire(engine_sound_state *state, float rpm, float load, int i, int n)
{
    const engine_description *description = &state->description;
    const sound_table *table = description->sound_table;
    uint32_t k = (uint32_t)state->firing_count;
    float s = state->last_rpm + (rpm - state->last_rpm) * ((float)i * (1.0f / (float)n));
    float e = (s + description->bias[k % (uint32_t)description->bias_count]) *
              description->scale[k % (uint32_t)description->scale_count];
    float r = e > description->min_rpm ? e : description->min_rpm;

    int rows = table->rows, columns = table->columns;
    int i0 = first_above(table->cells, rows, columns, r, 0);
    int lower = clamp_index(i0 - 1, rows), upper = clamp_index(i0, rows);
    int j0 = first_above(table->cells, columns, 1, load, 1);
    int left = clamp_index(j0 - 1, columns), right = clamp_index(j0, columns);

    state->phase -= phase_unit;
    state->firing_count = (int32_t)(k + 1);

    float f = r * description->firings_per_rev / 60.0f;
    if (f < lowest_firing_rate)
        f = lowest_firing_rate;
    if (!(f <= highest_firing_rate))
        f = highest_firing_rate;
    state->firing_rate = f;

    const sound_table_cell *cells = table->cells;
    float a = 1.0f, b = 1.0f;
    if (lower != upper) {
        float low = cells[lower * columns].rpm, high = cells[upper * columns].rpm;
        a = clamp_unit((r - low) / (high - low));
    }
    if (left != right) {
        float low = cells[left].load, high = cells[right].load;
        b = clamp_unit((load - low) / (high - low));
    }
    const sound_table_cell *corner[4] = {&cells[lower * columns + left], &cells[upper * columns + left],
                                         &cells[lower * columns + right], &cells[upper * columns + right]};
    float gains[4] = {(1 - a) * (1 - b), a * (1 - b), (1 - a) * b, a * b};
    for (int v = 0; v < 4; v++)
        start_voice(&state->voices[v], corner[v], gains[v], k + 1, f);
    return phase_increment(f);
}

static float engine_load(const engine_description *description, float torque)
{
    float low = description->low_torque, high = description->high_torque;
    if (high == low)
        return torque >= high ? 1.0f : 0.0f;
    return clamp_unit((torque - low) / (high - low));
}

int engine_sound_synthesise(engine_sound_state *state, float rpm, float torque, int due)
{
    int n = due < engine_sound_most_due ? due : engine_sound_most_due;
    if (n <= 0)
        return 0;
    const engine_description *description = &state->description;
    float load = engine_load(description, torque);
    int32_t inc = phase_increment(state->firing_rate);
    // Taps and voices in locals: the ring's stores cannot then be taken to change them,
    // and four partial sums keep the additions from waiting on each other. A firing
    // sets the state's voices, which the locals then take up again.
    float tap_gain[engine_pipe_tap_count];
    uint32_t tap_offset[engine_pipe_tap_count];
    for (int k = 0; k < engine_pipe_tap_count; k++) {
        tap_gain[k] = description->pipe_tap_gain[k];
        tap_offset[k] = (uint32_t)description->pipe_tap_offset[k];
    }
    const uint32_t mask = engine_ring_length - 1;
    float *ring = state->ring;
    engine_voice voices[4];
    memcpy(voices, state->voices, sizeof voices);
    uint32_t w = (uint32_t)state->write_pos & mask;
    for (int i = 0; i < n; i++) {
        float sums[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        for (int k = 0; k < engine_pipe_tap_count; k += 4)
            for (int j = 0; j < 4; j++)
                sums[j] += tap_gain[k + j] * ring[(tap_offset[k + j] + w) & mask];
        float y = (sums[0] + sums[1]) + (sums[2] + sums[3]);
        for (engine_voice &voice : voices) {
            uint32_t index = voice.position >> 10;
            if (index < (uint32_t)voice.count)
                y += voice.gain * voice.samples[index];
            voice.position += voice.step;
        }
        y = y > 16.0f ? 16.0f : (y > -16.0f ? y : -16.0f);
        ring[w] = y;
        state->phase += inc;
        if (state->phase > phase_unit - 1) {
            inc = fire(state, rpm, load, i, n);
            memcpy(voices, state->voices, sizeof voices);
        }
        w = (w + 1) & mask;
    }
    memcpy(state->voices, voices, sizeof voices);
    state->write_pos = (int32_t)w;
    state->last_rpm = rpm;
    return n;
}

unsigned char engine_sample_byte(float value)
{
    float byte = roundf(value * 127.0f + 127.0f);
    return byte > 255.0f ? 255 : (byte > 0.0f ? (unsigned char)byte : 0);
}

// Truncated toward zero and held to lowest..highest; NaN gives fallback.
static int clamp_truncate(float value, int lowest, int highest, int fallback)
{
    if (value != value)
        return fallback;
    return value >= (float)highest ? highest : (value <= (float)lowest ? lowest : (int)value);
}

engine_sound_placement place_engine_sound(const engine_sound_state *state, const float position[3],
                                          const float velocity[3], float gain)
{
    const float *camera = view_camera.position, *camera_velocity = view_camera.velocity;
    float d[3] = {camera[0] - position[0], camera[1] - position[1], camera[2] - position[2]};
    float dd = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    float ratio = 1.0f, distance = 0.0f, u[3] = {0, 0, 0};
    if (dd >= 1.0f / 1024.0f) {
        distance = sqrtf(dd);
        for (int i = 0; i < 3; i++)
            u[i] = d[i] / distance;
        float cf = 1.0f - (camera_velocity[0] * u[0] + camera_velocity[1] * u[1] + camera_velocity[2] * u[2]) /
                              speed_of_sound;
        float sf = 1.0f - (velocity[0] * u[0] + velocity[1] * u[1] + velocity[2] * u[2]) / speed_of_sound;
        // A source at or past the speed of sound toward the camera takes the lowest ratio.
        ratio = sf > 0.0f && cf <= 8.0f * sf ? cf / sf : 0.125f;
        if (!isfinite(cf) || !isfinite(sf) || !isfinite(ratio))
            ratio = 1.0f;
    }
    engine_sound_placement placement;
    placement.frequency = clamp_truncate(ratio * (float)engine_sample_rate, 100, 1000000, engine_sample_rate);
    float attenuation = 1.0f + (distance - 1.0f) / attenuation_distance;
    if (!(attenuation >= 1.0f))
        attenuation = 1.0f;
    placement.volume = clamp_truncate(gain / attenuation * state->volume_scale * 32767.0f, 0, 32767, 0);
    const float *m = view_camera.matrix;
    placement.pan = clamp_truncate(-(u[0] * m[0] + u[1] * m[3] + u[2] * m[6]) * 32767.0f, -32767, 32767, 0);
    return placement;
}

void engine_sound_render(engine_sound_state *state, float rpm, float torque, const float position[3],
                         const float velocity[3], float gain)
{
    tova_sound *stream = state->stream;
    if (!stream)
        return;  // no sound device: nothing to make for this slot
    int due = (tova_sound_get_position(stream) + engine_ring_length + engine_sound_lead - state->write_pos) &
              (engine_ring_length - 1);
    int n = engine_sound_synthesise(state, rpm, torque, due);
    if (n > 0) {
        uint32_t start = ((uint32_t)state->write_pos - (uint32_t)n) & (engine_ring_length - 1);
        for (int c = 0; c < n; c++)
            scratch[c] = engine_sample_byte(state->ring[(start + (uint32_t)c) & (engine_ring_length - 1)]);
        tova_sound_write(stream, n, scratch, (int)start);
    }
    engine_sound_placement placement = place_engine_sound(state, position, velocity, gain);
    tova_sound_set_frequency(stream, placement.frequency);
    tova_sound_set_volume(stream, placement.volume);
    tova_sound_set_pan(stream, placement.pan);
}

void engine_sound_update(bike_record *bike, engine_sound_state *state, float gain)
{
    float rpm = bike_engine_rpm(bike);
    dxBody *frame = bike_main_body(bike);
    const dReal *p = dBodyGetPosition(frame), *v = dBodyGetLinearVel(frame);
    const float position[3] = {(float)p[0], (float)p[1], (float)p[2]};
    const float velocity[3] = {(float)v[0], (float)v[1], (float)v[2]};
    engine_sound_render(state, rpm, engine_torque(bike), position, velocity, gain);
}
