// Engine descriptions: the three built-in engines, the pipe taps and ".braap" files.
//
// The first engine_sound_create computes the four built-in pulses (a four-stroke and a
// two-stroke firing, each also at a quarter of its amplitude) and from them the two
// built-in one-row tables and the three built-in engines; they never change after that.
// Each create then copies the engine of the bike's class into the slot and lets a
// ".braap" file change it: the file is looked for beside the bike's graphics texture
// (bikes/vz-blue-2.png tries vz-blue-2, vz-blue, then vz), else the class default is
// used. A file silences the whole pipe before its lines are read, so a file without a
// "pipe" line has no resonance at all.
//
// Lines a file cannot mean are ignored rather than refused: a line with a non-finite
// number ("minrpm 1e999") changes nothing, since it would make the firing rate NaN.
// Only "@" game-data names are opened, and a texture name from elsewhere (another
// rider's, a demo's) looks for no file of its own.
#include "sim/engine_description.h"
#include "core/alloc.h"
#include "core/vfile.h"
#include "platform/tova_sound.h"
#include "sim/bike_control.h"
#include "sim/engine_sound_table.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

const float speed_of_sound = 1140.63f;

engine_sound_state engine_sounds[engine_slot_count];

static tova_sound_device *sound_device_in_use;

enum { pulse_length = 1024 };
static float pulse_four[pulse_length], quiet_four[pulse_length];
static float pulse_two[pulse_length], quiet_two[pulse_length];
static sound_table_cell four_stroke_cells[2], two_stroke_cells[2];
static char four_stroke_name[] = "default_four_stroke", two_stroke_name[] = "default_two_stroke";
static sound_table four_stroke_table = {NULL, four_stroke_name, four_stroke_cells, 1, 2};
static sound_table two_stroke_table = {NULL, two_stroke_name, two_stroke_cells, 1, 2};
static engine_description four_stroke_engine, two_stroke_engine, fifty_engine;
static int builtins_ready;

void set_pipe_taps(engine_description *description, float length, float spread, float gain, int first_tap,
                   int last_tap)
{
    if (!isfinite(length) || !isfinite(spread) || !isfinite(gain))
        return;
    int first = first_tap < 0 ? 0 : (first_tap > 15 ? 15 : first_tap);
    int last = last_tap < first ? first : (last_tap > 15 ? 15 : last_tap);
    int n = last - first;
    float s = spread < length ? spread : length;
    for (int j = first; j <= last; j++) {
        float k = (float)(j - first);
        float distance = n == 0 ? length : length - s * (k + k * k / (float)(n * n)) / (float)(n + 1);
        // A delay beyond the ring or behind the write position would read outside it.
        float delay = 2.0f * distance / speed_of_sound * (float)engine_sample_rate;
        int samples = !(delay > 0.0f) ? 0 : (delay >= 32767.0f ? 32767 : (int)delay);
        description->pipe_tap_offset[j] = engine_ring_length - samples;
        description->pipe_tap_gain[j] = gain / (float)(n + 1);
    }
}

static void make_engine(engine_description *engine, sound_table *table, float firings_per_rev, float low_torque,
                        float high_torque, float length, float spread, float gain)
{
    memset(engine, 0, sizeof *engine);
    engine->sound_table = table;
    engine->firings_per_rev = firings_per_rev;
    engine->low_torque = low_torque;
    engine->high_torque = high_torque;
    engine->min_rpm = 1000.0f;
    engine->bias[0] = 0.0f;
    engine->scale[0] = 1.0f;
    engine->bias_count = 1;
    engine->scale_count = 1;
    set_pipe_taps(engine, length, spread, gain, 0, 15);
}

static void make_builtins(void)
{
    const float pi = 3.14159265358979f;
    for (int i = 0; i < pulse_length; i++) {
        float t = (float)i / 1023.0f;
        float attack = t < 0.25f ? 1.0f - 4.0f * t : 0.0f;
        pulse_four[i] = (float)(0.5 * (fabs(sin(3.0 * pi * t + 0.5246)) - 0.5)) +
                        (t < 0.25f ? (float)(attack * sin(16.0 * pi * t)) : 0.0f);
        pulse_two[i] = t < 0.25f ? (float)(attack * sin(8.0 * pi * t)) : 0.0f;
        quiet_four[i] = 0.25f * pulse_four[i];
        quiet_two[i] = 0.25f * pulse_two[i];
    }
    const float *four[2] = {quiet_four, pulse_four}, *two[2] = {quiet_two, pulse_two};
    for (int c = 0; c < 2; c++) {
        four_stroke_cells[c] = {four[c], pulse_length, 1, NULL, 0, 0.0f, (float)c};
        two_stroke_cells[c] = {two[c], pulse_length, 1, NULL, 0, 0.0f, (float)c};
    }
    make_engine(&four_stroke_engine, &four_stroke_table, 0.5f, -2.5f, 2.5f, 5.0f, 0.918f, -0.85f);
    make_engine(&two_stroke_engine, &two_stroke_table, 1.0f, -3.5f, 3.5f, 1.75f, 0.3f, -0.75f);
    make_engine(&fifty_engine, &two_stroke_table, 1.0f, -3.5f, 1.5f, 1.75f, 0.3f, -0.75f);
    builtins_ready = 1;
}

const engine_description *builtin_engine_description(const char *bike_class)
{
    if (!builtins_ready)
        make_builtins();
    size_t length = bike_class ? strlen(bike_class) : 0;
    if (length && strcmp(bike_class, "50") == 0)
        return &fifty_engine;
    if (length && bike_class[length - 1] == 'f')
        return &four_stroke_engine;
    return &two_stroke_engine;
}

// The text after a keyword that begins the line (after blanks) and is followed by
// white space or the end; null when the line is not that keyword's.
static const char *keyword_rest(const char *line, const char *keyword)
{
    while (*line == ' ' || *line == '\t' || *line == '\r' || *line == '\n')
        line++;
    size_t length = strlen(keyword);
    if (strncmp(line, keyword, length) != 0)
        return NULL;
    line += length;
    if (*line && *line != ' ' && *line != '\t' && *line != '\r' && *line != '\n')
        return NULL;
    while (*line == ' ' || *line == '\t' || *line == '\r' || *line == '\n')
        line++;
    return line;
}

// Up to 100 numbers up to the first text that is not one; the list is left alone when a
// number is not finite.
static void read_number_list(const char *text, float *list, int32_t *count)
{
    float values[engine_variation_limit];
    int n = 0;
    while (n < engine_variation_limit) {
        char *end;
        double value = strtod(text, &end);
        if (end == text)
            break;
        values[n] = (float)value;
        if (!isfinite(values[n]))
            return;
        n++;
        text = end;
    }
    memcpy(list, values, (size_t)n * sizeof(float));
    *count = n;
}

static void read_braap_line(engine_description *description, char *line, const char *name)
{
    char *comment = strchr(line, '#');
    if (comment)
        *comment = 0;
    float pipe[3] = {5.0f, 0.918f, -0.85f};
    int taps[2] = {0, 15};
    int got = sscanf(line, "pipe %f %f %f %d %d", &pipe[0], &pipe[1], &pipe[2], &taps[0], &taps[1]);
    if (got >= 1) {
        set_pipe_taps(description, pipe[0], pipe[1], pipe[2], taps[0], taps[1]);
        return;
    }
    const struct {
        const char *pattern;
        float *field;
    } numbers[] = {{"minrpm %f", &description->min_rpm},
                   {"lowtorque %f", &description->low_torque},
                   {"hightorque %f", &description->high_torque}};
    for (const auto &rule : numbers) {
        float value;
        if (sscanf(line, rule.pattern, &value) == 1) {
            if (isfinite(value))
                *rule.field = value;
            return;
        }
    }
    const char *rest;
    if ((rest = keyword_rest(line, "bias"))) {
        read_number_list(rest, description->bias, &description->bias_count);
        return;
    }
    if ((rest = keyword_rest(line, "scale"))) {
        read_number_list(rest, description->scale, &description->scale_count);
        return;
    }
    if ((rest = keyword_rest(line, "soundtable"))) {
        char table_name[1024];
        snprintf(table_name, sizeof table_name, "%s", rest);
        size_t length = strlen(table_name);
        while (length && strchr(" \t\r\n", table_name[length - 1]))
            table_name[--length] = 0;
        sound_table *table = engine_sound_table_named(table_name, name);
        if (table)
            description->sound_table = table;
    }
}

void read_braap_file(engine_description *description, vfile *file, const char *name)
{
    char line[1024];
    while (vfile_gets(file, line, sizeof line))
        read_braap_line(description, line, name);
}

// The class default's file name, or null for a class without one.
static const char *class_braap_name(const char *bike_class)
{
    static const char *const classes[][2] = {{"50", "@default50.braap"},
                                             {"125", "@default125.braap"},
                                             {"250f", "@default250f.braap"},
                                             {"250", "@default250.braap"},
                                             {"450f", "@default450f.braap"}};
    if (bike_class)
        for (const auto &entry : classes)
            if (strcmp(bike_class, entry[0]) == 0)
                return entry[1];
    return NULL;
}

vfile *open_default_braap(const bike_record *bike)
{
    return open_class_braap(bike_class_name(bike));
}

vfile *open_class_braap(const char *bike_class)
{
    const char *name = class_braap_name(bike_class);
    return name ? vfile_open(name, "rb") : NULL;
}

// The ".braap" file beside a graphics texture: the name's extension, then each of its
// "-" parts from the last, replaced by ".braap". Only game-data names look. The name
// opened goes to opened.
static vfile *open_texture_braap(const char *texture_name, char *opened, size_t size)
{
    if (!game_data_name_acceptable(texture_name))
        return NULL;
    size_t length = strlen(texture_name);
    char *name = (char *)xmalloc(length + sizeof ".braap");
    memcpy(name, texture_name, length + 1);
    const char *slash = strrchr(name, '/');
    char *file_part = slash ? (char *)slash : name;
    char *dot = strrchr(file_part, '.');
    vfile *file = NULL;
    if (dot) {
        strcpy(dot, ".braap");
        file = vfile_open(name, "rb");
        char *dash;
        while (!file && (dash = strrchr(file_part, '-'))) {
            strcpy(dash, ".braap");
            file = vfile_open(name, "rb");
        }
    }
    snprintf(opened, size, "%s", name);
    tracked_free(name);
    return file;
}

void engine_sound_create_for_class(engine_sound_state *state, const char *bike_class, const char *texture_name)
{
    const engine_description *builtin = builtin_engine_description(bike_class);

    state->stream = NULL;
    if (sound_device_in_use) {
        static unsigned char silence[engine_ring_length];
        memset(silence, 128, sizeof silence);
        state->stream = tova_sound_create(sound_device_in_use, engine_ring_length, silence, 0);
        if (state->stream) {
            tova_sound_set_loop(state->stream, 1);
            tova_sound_set_volume(state->stream, 0);
            tova_sound_play(state->stream);
        }
    }

    memset(state->ring, 0, sizeof state->ring);
    state->write_pos = 11025;
    state->firing_rate = 10.0f;
    state->volume_scale = 1.0f;
    state->last_rpm = 1000.0f;
    state->phase = 0;
    state->firing_count = 0;

    engine_description *description = &state->description;
    *description = *builtin;
    char braap_name[1024];
    vfile *file = open_texture_braap(texture_name, braap_name, sizeof braap_name);
    if (!file && (file = open_class_braap(bike_class)))
        snprintf(braap_name, sizeof braap_name, "%s", class_braap_name(bike_class));
    if (file) {
        set_pipe_taps(description, 1.0f, 1.0f, 0.0f, 0, 15);
        read_braap_file(description, file, braap_name);
        vfile_close(file);
    }
    if (description->scale_count == 0) {
        description->scale[0] = 1.0f;
        description->scale_count = 1;
    }
    if (description->bias_count == 0) {
        description->bias[0] = 0.0f;
        description->bias_count = 1;
    }

    const sound_table_cell *first = &description->sound_table->cells[0];
    for (engine_voice &voice : state->voices)
        voice = {first->samples, first->sample_count, 0.0f, 0, 0};
}

void engine_sound_create(engine_sound_state *state, bike_record *bike, const char *texture_name)
{
    engine_sound_create_for_class(state, bike_class_name(bike),
                                  texture_name ? texture_name : bike_graphics_texture_name(bike));
}

void engine_sound_set_device(tova_sound_device *device)
{
    if (!device)
        for (engine_sound_state &state : engine_sounds)
            if (state.stream) {
                tova_sound_free(state.stream);
                state.stream = NULL;
            }
    sound_device_in_use = device;
}
