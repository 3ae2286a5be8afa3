// Timing gates.
//
// "timing_gates" holds, in this order: an optional "startinggate:" section with one
// row per starting position ("[x y z] heading", then optionally the gate statue's model,
// texture and shape names), the "checkpoints:" rows ("radius [centre] [direction]"),
// and the "firstlap:" and "normallap:" lists of checkpoint indices. A race is the
// first-lap entries followed by the normal-lap entries repeated. An entry of 100000 or
// more is a checkpoint (index + 100000) that riders must pass but that does not split
// the robots' racing lines into segments.
//
// Entries are normalised as they are read (negative to 0, clamped to the last
// checkpoint, the tag kept), so every stored entry names a real checkpoint. A track
// has lap timing only when it has checkpoints and both laps hold at least one
// line-splitting entry; otherwise nothing of the lap structure is kept, the counts stay
// 0, and every question about the gate sequence answers "none" (-1) rather than
// dividing by an empty lap. The racing-lines database is made with the timing, one
// segment per line-splitting entry of the first and the normal lap.
//
// Start gates: the statue of gate i stands 3 ft behind the gate position along its
// heading; the gate's y is the statue's height above the ground.
//
// A number that is not finite (inf, or too large for a float) has no place on the
// track: a start-gate row with one is passed over, and a checkpoint with one leaves the
// track without lap timing, as a damaged file does; both are logged.
#include "world/timing_gates.h"
#include "assets/model_cache.h"
#include "assets/texture_manager.h"
#include "core/alloc.h"
#include "core/console.h"
#include "core/vfile.h"
#include "platform/tova_log.h"
#include "world/text_scan.h"
#include "world/track.h"
#include "world/track_objects.h"
#include "world/world_hooks.h"

#include <ctype.h>
#include <math.h>
#include <stdio.h>
#include <string.h>

static const char default_gate_model[] = "@startgate.qb";
static const char default_gate_texture[] = "@startgate.ppm";
static const char default_gate_shape[] = "@startgate.shp";

int timing_normalise_entry(int entry, int checkpoint_count)
{
    if (entry < 0)
        entry = 0;
    int tagged = entry >= track_lap_entry_tag;
    entry %= track_lap_entry_tag;
    if (entry > checkpoint_count - 1)
        entry = checkpoint_count - 1;
    return tagged ? entry + track_lap_entry_tag : entry;
}

void timing_gates_free(void)
{
    if (track_state.checkpoints)
        tracked_free(track_state.checkpoints);
    if (track_state.lap_sequence)
        tracked_free(track_state.lap_sequence);
    world_up->lines_database_free(track_state.lines_database, track_state.first_lap_splits + track_state.normal_lap_splits,
                        track_state.best_lap_chains);
    track_state.checkpoints = NULL;
    track_state.lap_sequence = NULL;
    track_state.lines_database = NULL;
    track_state.best_lap_chains = NULL;
    track_state.checkpoint_count = 0;
    track_state.first_lap_count = 0;
    track_state.normal_lap_count = 0;
    track_state.first_lap_splits = 0;
    track_state.normal_lap_splits = 0;
    track_state.next_line_id = 0;
    track_state.start_gate_count = 0;
}

// A line whose first word is "checkpoints:".
static int is_checkpoints_line(const char *line)
{
    while (isspace((unsigned char)*line))
        line++;
    return strncmp(line, "checkpoints:", 12) == 0 && (line[12] == 0 || isspace((unsigned char)line[12]));
}

static float wrap_heading(float a)
{
    if (a < -(float)M_PI || a > (float)M_PI) {
        float t = (a + (float)M_PI) / (float)(2.0 * M_PI);
        a = (t - floorf(t)) * (float)(2.0 * M_PI) - (float)M_PI;
    }
    return a;
}

// The start-gate rows: 1 when the "checkpoints:" line followed them, 0 when the file
// ended or a row was neither (the file then yields its start gates only).
static int read_start_gates(vfile *file)
{
    char line[1024], model[1024], texture[1024], shape[1024];
    while (vfile_gets(file, line, sizeof line)) {
        if (is_checkpoints_line(line))
            return 1;
        float x, y, z, a;
        int fields = text_scan(line, " [ %f %f %f ] %f %1023s %1023s %1023s", &x, &y, &z, &a, model, texture, shape);
        if (fields <= 3)
            return 0;
        int gate = track_state.start_gate_count;
        if (gate >= track_max_start_gates)
            continue;  // rows beyond the rider slots are passed over up to the checkpoints
        const float numbers[] = {x, y, z, a};
        if (!text_values_finite(numbers, 4)) {
            console_print("Error reading timing_gates: a start gate has a number that is not finite");
            continue;
        }
        const char *model_name = fields >= 5 ? track_data_name(model, "timing_gates") : default_gate_model;
        const char *texture_name = fields >= 6 ? track_data_name(texture, "timing_gates") : default_gate_texture;
        const char *shape_name = fields >= 7 ? track_data_name(shape, "timing_gates") : default_gate_shape;
        a = wrap_heading(a);
        track_state.start_gate_positions[gate][0] = x;
        track_state.start_gate_positions[gate][1] = y;
        track_state.start_gate_positions[gate][2] = z;
        track_state.start_gate_headings[gate] = a;
        track_state.start_gate_statues[gate] =
            add_statue(x - 3.0f * sinf(a), y, z - 3.0f * cosf(a), a, model_name, texture_name, shape_name);
        track_state.start_gate_count = gate + 1;
    }
    return 0;
}

// "%d" entries up to the list's limit; the count read, and F or N through *splits.
static int read_lap_entries(vfile *file, growable_array *entries, int *splits)
{
    int count = 0;
    *splits = 0;
    int entry;
    while (count < track_max_lap_entries && vfile_scanf(file, "%d", &entry) == 1) {
        if (!growable_array_append(entries, &entry))
            fatal_out_of_memory();
        count++;
        if (entry < track_lap_entry_tag)
            (*splits)++;
    }
    return count;
}

void read_timing_gates(const char *file_name)
{
    timing_gates_free();
    vfile *file = vfile_open(file_name, "rb");
    if (!file)
        return;
    growable_array checkpoints, entries;
    if (!growable_array_init(&checkpoints, (int)sizeof(checkpoint)) || !growable_array_init(&entries, (int)sizeof(int)))
        fatal_out_of_memory();
    int first_count = 0, normal_count = 0, first_splits = 0, normal_splits = 0, broken = 0;
    char word[81];
    int go_on = vfile_scanf(file, " %80s ", word) == 1;
    if (go_on && strcmp(word, "startinggate:") == 0)
        go_on = read_start_gates(file);
    else if (go_on)
        go_on = strcmp(word, "checkpoints:") == 0;

    if (go_on) {
        checkpoint c;
        memset(&c, 0, sizeof c);
        while (checkpoints.count < track_max_checkpoints &&
               vfile_scanf(file, "%f [ %f %f %f ] [ %f %f %f ] ", &c.radius, &c.centre[0], &c.centre[1], &c.centre[2],
                           &c.direction[0], &c.direction[1], &c.direction[2]) == 7) {
            if (!isfinite(c.radius) || !text_values_finite(c.centre, 3) ||
                !text_values_finite(c.direction, 3)) {
                console_print("Error reading timing_gates: a checkpoint has a number that is not finite");
                broken = 1;
                break;
            }
            c.flag = 0;
            if (!growable_array_append(&checkpoints, &c))
                fatal_out_of_memory();
        }
        int have_word = vfile_scanf(file, " %80s ", word) == 1;
        if (have_word && strcmp(word, "firstlap:") == 0) {
            first_count = read_lap_entries(file, &entries, &first_splits);
            have_word = vfile_scanf(file, " %80s ", word) == 1;
        }
        if (have_word && strcmp(word, "normallap:") == 0)
            normal_count = read_lap_entries(file, &entries, &normal_splits);
        for (int i = 0; i < entries.count; i++) {
            int *e = (int *)growable_array_at(&entries, i);
            *e = timing_normalise_entry(*e, checkpoints.count);
        }
    }

    if (broken || vfile_error(file) || checkpoints.count < 1 || first_count < 1 || normal_count < 1 || first_splits < 1 ||
        normal_splits < 1) {
        vfile_close(file);
        growable_array_free(&checkpoints);
        growable_array_free(&entries);
        return;
    }
    world_up->lines_database_create(first_splits + normal_splits, &track_state.lines_database, &track_state.best_lap_chains);
    track_state.next_line_id = 0;
    // The temporary arrays become the tables, trimmed to their counts.
    track_state.checkpoints =
        (checkpoint *)tracked_realloc(checkpoints.data, (size_t)checkpoints.count * sizeof(checkpoint));
    if (!track_state.checkpoints)
        track_state.checkpoints = (checkpoint *)checkpoints.data;
    track_state.checkpoint_count = checkpoints.count;
    track_state.lap_sequence = (int *)tracked_realloc(entries.data, (size_t)entries.count * sizeof(int));
    if (!track_state.lap_sequence)
        track_state.lap_sequence = (int *)entries.data;
    track_state.first_lap_count = first_count;
    track_state.normal_lap_count = normal_count;
    track_state.first_lap_splits = first_splits;
    track_state.normal_lap_splits = normal_splits;
    vfile_close(file);
    if (debug_level >= 1)
        tova_log("Found %d timing gates, first lap has %d gates, normal lap has %d\n", track_state.checkpoint_count,
                 first_count, normal_count);
}

int track_has_lap_timing(void)
{
    return track_state.checkpoint_count > 0 && track_state.lap_sequence && track_state.first_lap_count > 0 &&
           track_state.normal_lap_count > 0 && track_state.first_lap_splits > 0 && track_state.normal_lap_splits > 0;
}

int timing_gate_sequence_entry(int position)
{
    if (position < 0 || !track_has_lap_timing())
        return -1;
    if (position < track_state.first_lap_count)
        return track_state.lap_sequence[position];
    int in_lap = (position - track_state.first_lap_count) % track_state.normal_lap_count;
    return track_state.lap_sequence[track_state.first_lap_count + in_lap];
}

int timing_line_segment(int interval)
{
    if (interval < 0 || !track_has_lap_timing())
        return -1;
    int f = track_state.first_lap_splits;
    if (interval < f)
        return interval;
    return f + (interval - f) % track_state.normal_lap_splits;
}

int timing_line_splits_before(int position)
{
    if (position <= 0 || !track_has_lap_timing())
        return 0;
    int first = track_state.first_lap_count, normal = track_state.normal_lap_count;
    int splits = 0;
    int whole = position < first ? position : first;
    for (int i = 0; i < whole; i++)
        splits += track_state.lap_sequence[i] < track_lap_entry_tag;
    if (position <= first)
        return splits;
    int rest = position - first;
    splits += rest / normal * track_state.normal_lap_splits;
    for (int i = 0; i < rest % normal; i++)
        splits += track_state.lap_sequence[first + i] < track_lap_entry_tag;
    return splits;
}

static void write_lap_section(vfile *file, const char *header, const int *entries, int count)
{
    if (count <= 0)
        return;
    vfile_printf(file, "%s\n", header);
    for (int i = 0; i < count; i++)
        vfile_printf(file, "%d ", entries[i]);
    vfile_printf(file, "\n");
}

int write_timing_gates(void)
{
    track_file_writer writer;
    if (!track_file_write_begin(&writer, "timing_gates"))
        return 0;
    vfile *file = writer.file;
    if (track_state.start_gate_count > 0) {
        vfile_printf(file, "startinggate:\n");
        for (int i = 0; i < track_state.start_gate_count && i < track_max_start_gates; i++) {
            const char *model = default_gate_model, *texture = default_gate_texture, *shape = default_gate_shape;
            const statue *s = track_statue(track_state.start_gate_statues[i]);
            if (s) {
                model = s->model && s->model->name ? s->model->name : "null";
                texture = s->texture && texture_name(s->texture) ? texture_name(s->texture) : "null";
                shape = s->shape && shape_name(s->shape) ? shape_name(s->shape) : "null";
            }
            const float *p = track_state.start_gate_positions[i];
            vfile_printf(file, "[%f %f %f] %f", p[0], p[1], p[2], track_state.start_gate_headings[i]);
            if (strcmp(model, default_gate_model) == 0 && strcmp(texture, default_gate_texture) == 0 &&
                strcmp(shape, default_gate_shape) == 0)
                vfile_printf(file, "\n");
            else
                vfile_printf(file, " %s %s %s\n", model, texture, shape);
        }
    }
    if (track_state.checkpoint_count > 0) {
        vfile_printf(file, "checkpoints:\n");
        for (int i = 0; i < track_state.checkpoint_count; i++) {
            const checkpoint *c = &track_state.checkpoints[i];
            vfile_printf(file, "%f [%f %f %f] [%f %f %f]\n", c->radius, c->centre[0], c->centre[1], c->centre[2],
                         c->direction[0], c->direction[1], c->direction[2]);
        }
    }
    if (track_state.lap_sequence) {
        write_lap_section(file, "firstlap:", track_state.lap_sequence, track_state.first_lap_count);
        write_lap_section(file, "normallap:", track_state.lap_sequence + track_state.first_lap_count,
                          track_state.normal_lap_count);
    }
    return track_file_write_end(&writer);
}
