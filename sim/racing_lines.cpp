// The racing-lines database: one block of segments x 45 slots, segment-major, and beside
// it the best-lap table. An empty slot has no samples and "never timed" (1000000 ticks)
// in every time field, so any recorded time compares better.
//
// A race start writes back what the last race learnt (only with line learning on),
// empties the database, reads the file of the race's skill, prunes crowded first-lap
// segments and analyses the chains; teardown writes and empties again. The file is
// text: "ct03 S", then per segment its count of used slots and per slot nine numbers
// and one "[x y z] speed lean" line per sample. Reading packs each segment's lines into
// slots 0, 1, 2 ... and hands each a new id; the ids live only while the track stays
// loaded.
//
// The file comes from outside, so every count and value is checked before it is used:
// a slot of 0 or more than 65536 samples, a sample that is not a finite number within
// 1e6, a negative or missing slot count is damage, which ends the reading with the lines read
// before it kept. Statistics are brought within 0..100000000 (sums) and 0..65535
// (times tested, failures) with the averages kept. The data folder's file is never
// written: the per-user copy is read first and written through a temporary file.
#include "sim/racing_lines.h"
#include "assets/texture_manager.h"
#include "core/alloc.h"
#include "core/console.h"
#include "core/vfile.h"
#include "platform/tova_log.h"
#include "world/track.h"
#include "world/track_objects.h"

#include <limits.h>
#include <math.h>
#include <stdio.h>
#include <string.h>

int line_learning = 0;
const char *const racing_lines_file_names[3] = {"lines_novice", "lines_amateur", "lines_expert"};

enum { crowded_segment_lines = 43, stat_count_limit = 65535 };

void line_slot_make_empty(line_slot *slot)
{
    int32_t picked = slot->tick_last_picked;
    if (slot->samples)
        tracked_free(slot->samples);
    memset(slot, 0, sizeof *slot);
    slot->ticks_to_middle = line_slot_empty_ticks;
    slot->segment_ticks = line_slot_empty_ticks;
    slot->best_tested_ticks_to_middle = line_slot_empty_ticks;
    slot->best_tested_segment_ticks = line_slot_empty_ticks;
    slot->tick_last_picked = picked;
}

void lines_database_create(int segments, line_slot **database, int **best_lap_chains)
{
    size_t slots = (size_t)segments * line_slots_per_segment;
    line_slot *block = (line_slot *)xmalloc(slots * sizeof(line_slot));
    memset(block, 0, slots * sizeof(line_slot));
    for (size_t i = 0; i < slots; i++)
        line_slot_make_empty(&block[i]);
    int *chains = (int *)xmalloc((size_t)3 * segments * sizeof(int));
    memset(chains, 0, (size_t)3 * segments * sizeof(int));
    *database = block;
    *best_lap_chains = chains;
}

void lines_database_free(line_slot *database, int segments, int *best_lap_chains)
{
    if (database) {
        for (size_t i = 0; i < (size_t)segments * line_slots_per_segment; i++)
            if (database[i].samples)
                tracked_free(database[i].samples);
        tracked_free(database);
    }
    if (best_lap_chains)
        tracked_free(best_lap_chains);
}

int lines_segment_count(void)
{
    if (!track_state.lines_database)
        return 0;
    return track_state.first_lap_splits + track_state.normal_lap_splits;
}

line_slot *lines_segment_slots(int segment)
{
    if (segment < 0 || segment >= lines_segment_count())
        return NULL;
    return track_state.lines_database + (size_t)segment * line_slots_per_segment;
}

void reset_lines_database(void)
{
    int segments = lines_segment_count();
    for (int i = 0; i < segments * line_slots_per_segment; i++)
        line_slot_make_empty(&track_state.lines_database[i]);
}

static int sample_value_fits(float v)
{
    return isfinite(v) && fabsf(v) <= 1e6f;
}

static int read_sample(vfile *file, line_sample *sample)
{
    if (vfile_scanf(file, " [ %f %f %f ] %f %f ", &sample->x, &sample->y, &sample->z, &sample->speed,
                    &sample->lean) != 5)
        return 0;
    return sample_value_fits(sample->x) && sample_value_fits(sample->y) && sample_value_fits(sample->z) &&
           sample_value_fits(sample->speed) && sample_value_fits(sample->lean);
}

static int32_t at_least_zero(int32_t v)
{
    return v < 0 ? 0 : v;
}

// Halves times tested (scaling the sums so the averages stay) and failures until both
// counts fit, then caps what is left.
static void bound_statistics(line_slot *slot)
{
    slot->times_tested = at_least_zero(slot->times_tested);
    slot->failures = at_least_zero(slot->failures);
    slot->sum_tested_ticks_to_middle = at_least_zero(slot->sum_tested_ticks_to_middle);
    slot->sum_tested_segment_ticks = at_least_zero(slot->sum_tested_segment_ticks);
    for (int round = 0; round < 17; round++) {
        if (slot->sum_tested_segment_ticks <= line_stat_limit && slot->times_tested <= stat_count_limit &&
            slot->failures <= stat_count_limit)
            break;
        int32_t half = slot->times_tested / 2;
        if (half != 0) {
            slot->sum_tested_ticks_to_middle = slot->sum_tested_ticks_to_middle / slot->times_tested * half;
            slot->sum_tested_segment_ticks = slot->sum_tested_segment_ticks / slot->times_tested * half;
            slot->times_tested = half;
        }
        slot->failures /= 2;
    }
    if (slot->sum_tested_ticks_to_middle > line_stat_limit)
        slot->sum_tested_ticks_to_middle = line_stat_limit;
    if (slot->sum_tested_segment_ticks > line_stat_limit)
        slot->sum_tested_segment_ticks = line_stat_limit;
    if (slot->times_tested > stat_count_limit)
        slot->times_tested = stat_count_limit;
    if (slot->failures > stat_count_limit)
        slot->failures = stat_count_limit;
}

int read_line_slot(vfile *file, line_slot *slot)
{
    int n;
    int32_t v[8];
    if (vfile_scanf(file, " %d %d %d %d %d %d %d %d %d ", &n, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6],
                    &v[7]) != 9)
        return 0;
    if (n < 1 || n > line_max_samples)
        return 0;
    line_sample passed;
    if (!slot) {
        for (int i = 0; i < n; i++)
            if (!read_sample(file, &passed))
                return 0;
        return 1;
    }
    line_sample *samples = (line_sample *)xmalloc((size_t)n * sizeof(line_sample));
    for (int i = 0; i < n; i++)
        if (!read_sample(file, &samples[i])) {
            tracked_free(samples);
            return 0;
        }
    if (slot->samples)
        tracked_free(slot->samples);
    slot->samples = samples;
    slot->sample_count = n;
    slot->ticks_to_middle = v[0];
    slot->segment_ticks = v[1];
    slot->times_tested = v[2];
    slot->best_tested_ticks_to_middle = v[3];
    slot->best_tested_segment_ticks = v[4];
    slot->sum_tested_ticks_to_middle = v[5];
    slot->sum_tested_segment_ticks = v[6];
    slot->failures = v[7];
    slot->line_id = ++track_state.next_line_id;
    bound_statistics(slot);
    return 1;
}

// "@<folder>/<name>", or 0 when the name does not fit.
static int lines_file_name(char *out, size_t size, const char *name)
{
    const char *folder = track_state.track_folder ? track_state.track_folder : "";
    return (size_t)snprintf(out, size, "@%s/%s", folder, name) < size;
}

void read_racing_lines(int skill)
{
    int segments = lines_segment_count();
    char name[1100];
    if (skill < 0 || skill > 2 || segments <= 0 ||
        !lines_file_name(name, sizeof name, racing_lines_file_names[skill]))
        return;
    vfile *file = vfile_open(name, "rb");
    if (!file)
        return;
    int header = 0;
    if (vfile_scanf(file, "ct03 %d ", &header) != 1 || header != segments) {
        console_printf("Racing lines '%s' don't fit this track\n", name);
        vfile_close(file);
        return;
    }
    for (int i = 0; i < segments; i++) {
        int count;
        int damaged = -1;
        if (vfile_scanf(file, " %d ", &count) != 1)
            count = -1;  // a file cut short
        else if (debug_level != 0)
            tova_log("%d: %d\n", i, count);
        if (count < 0)
            damaged = 0;
        for (int k = 0; k < count && damaged < 0; k++) {
            line_slot *slot = k < line_slots_per_segment ? lines_segment_slots(i) + k : NULL;
            if (!read_line_slot(file, slot))
                damaged = k;
        }
        if (damaged >= 0) {
            console_printf("Damaged racing lines '%s' (segment %d, line %d)\n", name, i, damaged);
            break;
        }
    }
    vfile_close(file);
}

int write_racing_lines(const char *file_name)
{
    int segments = lines_segment_count();
    if (!line_learning || segments <= 0)
        return 1;
    track_file_writer writer;
    if (!track_file_write_begin(&writer, file_name))
        return 0;
    vfile *file = writer.file;
    vfile_printf(file, "ct03 %d\n", segments);
    for (int i = 0; i < segments; i++) {
        const line_slot *slots = lines_segment_slots(i);
        int used = 0;
        for (int k = 0; k < line_slots_per_segment; k++)
            used += slots[k].sample_count >= 1;
        vfile_printf(file, "%d\n", used);
        for (int k = 0; k < line_slots_per_segment; k++) {
            const line_slot *s = &slots[k];
            if (s->sample_count < 1)
                continue;
            vfile_printf(file, "%d %d %d %d %d %d %d %d %d\n", s->sample_count, s->ticks_to_middle,
                         s->segment_ticks, s->times_tested, s->best_tested_ticks_to_middle,
                         s->best_tested_segment_ticks, s->sum_tested_ticks_to_middle, s->sum_tested_segment_ticks,
                         s->failures);
            for (int j = 0; j < s->sample_count; j++) {
                const line_sample *p = &s->samples[j];
                vfile_printf(file, "[%f %f %f] %f %f\n", p->x, p->y, p->z, p->speed, p->lean);
            }
        }
    }
    return track_file_write_end(&writer);
}

int points_on_opposite_sides(const float a[3], const float b[3], const float p[3], const float q[3])
{
    double ex = (double)a[2] - b[2], ez = (double)b[0] - a[0];
    double side_p = ((double)p[0] - a[0]) * ex + ((double)p[2] - a[2]) * ez;
    double side_q = ((double)q[0] - b[0]) * ex + ((double)q[2] - b[2]) * ez;
    return (side_p < 0) != (side_q < 0);
}

static int clamp_ticks(int64_t ticks)
{
    return ticks > INT_MAX ? INT_MAX : ticks < INT_MIN ? INT_MIN : (int)ticks;
}

int expected_line_time(const line_slot *slot)
{
    // 64 bits: segment ticks come from a file and are not bounded there.
    int64_t t = slot->times_tested, f = slot->failures;
    if (t >= 1) {
        int64_t penalty = t + f > 0 ? f * line_penalty_ticks / (t + f) : 0;
        return clamp_ticks((int64_t)slot->sum_tested_segment_ticks / t + penalty);
    }
    return clamp_ticks(5 * (int64_t)slot->segment_ticks / 4 + (f > 0 ? line_penalty_ticks : 0));
}

static float squared_distance(const line_sample *a, const line_sample *b)
{
    float dx = a->x - b->x, dy = a->y - b->y, dz = a->z - b->z;
    return dx * dx + dy * dy + dz * dz;
}

int choose_line_slot_to_evict(const line_slot *slots)
{
    int expected[line_slots_per_segment];
    int reliable = 0;
    for (int i = 0; i < line_slots_per_segment; i++) {
        expected[i] = expected_line_time(&slots[i]);
        reliable += slots[i].times_tested > slots[i].failures;
    }
    for (int i = 0; i < line_slots_per_segment; i++) {
        if (slots[i].sample_count == 0)
            continue;
        int alone = 1;
        for (int k = 0; k < line_slots_per_segment && alone; k++)
            if (k != i && slots[k].sample_count != 0 &&
                squared_distance(&slots[i].samples[0], &slots[k].samples[0]) < 4.0f)
                alone = 0;
        if (alone)
            expected[i] = 3 * expected[i] / 4;
    }
    int choice = -1;
    for (int i = 0; i < line_slots_per_segment; i++) {
        if (slots[i].sample_count == 0)
            continue;
        if (!(reliable > 22 || slots[i].times_tested <= slots[i].failures))
            continue;
        if (choice < 0 || expected[i] > expected[choice])
            choice = i;
    }
    return choice;
}

// 1 when some step of one line crosses some step of the other (both of 2 samples or more).
static int lines_cross(const line_slot *j, const line_slot *k)
{
    if (j->sample_count < 2 || k->sample_count < 2)
        return 0;
    for (int a = 0; a + 1 < k->sample_count; a++) {
        const float *ka = &k->samples[a].x, *kb = &k->samples[a + 1].x;
        for (int p = 0; p + 1 < j->sample_count; p++) {
            const float *jp = &j->samples[p].x, *jq = &j->samples[p + 1].x;
            if (points_on_opposite_sides(ka, kb, jp, jq) && points_on_opposite_sides(jp, jq, ka, kb))
                return 1;
        }
    }
    return 0;
}

static int average_segment_ticks(const line_slot *slot)
{
    return slot->sum_tested_segment_ticks / slot->times_tested;
}

// Among lines crossing equally many others the tested and faster one goes.
static int replaces_choice(const line_slot *candidate, const line_slot *choice)
{
    int tested = candidate->times_tested >= 1, choice_tested = choice->times_tested >= 1;
    if (tested && !choice_tested)
        return 1;
    if (tested && choice_tested)
        return average_segment_ticks(candidate) < average_segment_ticks(choice);
    if (!tested && !choice_tested)
        return candidate->segment_ticks < choice->segment_ticks;
    return 0;
}

static void prune_segment(line_slot *slots)
{
    int used = 0;
    for (int i = 0; i < line_slots_per_segment; i++)
        used += slots[i].sample_count >= 1;
    while (used > crowded_segment_lines) {
        int crossings[line_slots_per_segment] = {0};
        for (int j = 0; j < line_slots_per_segment; j++)
            for (int k = j + 1; k < line_slots_per_segment; k++)
                if (lines_cross(&slots[j], &slots[k])) {
                    crossings[j]++;
                    crossings[k]++;
                }
        int choice = -1;
        for (int j = 0; j < line_slots_per_segment; j++) {
            if (crossings[j] < 1)
                continue;
            if (choice < 0 || crossings[j] > crossings[choice] ||
                (crossings[j] == crossings[choice] && replaces_choice(&slots[j], &slots[choice])))
                choice = j;
        }
        if (choice >= 0)
            line_slot_make_empty(&slots[choice]);
        int evict = choose_line_slot_to_evict(slots);
        if (evict >= 0)
            line_slot_make_empty(&slots[evict]);
        used -= 2;
    }
}

void prune_crowded_segments(void)
{
    if (lines_segment_count() <= 0)
        return;
    for (int g = 0; g < track_state.first_lap_splits; g++)
        prune_segment(lines_segment_slots(g));
}
