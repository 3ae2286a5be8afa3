// The robot riders' racing lines: per line segment of the track's lap structure up to
// 45 recorded lines with their timing statistics, the per-skill lines file, and the
// steps the race progress runs at each checkpoint crossing to record, credit and charge
// lines. The track's timing reader makes the database and the track unloader frees it.
#pragma once

#include <stdint.h>

struct vfile;
struct bike_record;

enum {
    line_slots_per_segment = 45,
    line_slot_empty_ticks = 1000000,
    line_max_samples = 65536,     // more in one slot of a file is damage
    line_stat_limit = 100000000,  // the sums are held below it
    line_penalty_ticks = 640,     // 5 s, what a failure costs
};

// One sample per 32 ticks of riding.
struct line_sample {
    float x, y, z;  // the frame body's position, ft
    float speed;    // ft/s, negated while neither wheel touches the ground
    float lean;     // radians
};

struct line_slot {
    line_sample *samples;  // owned by the slot; null when empty
    int32_t sample_count;  // 0: empty
    int32_t ticks_to_middle;
    int32_t segment_ticks;
    int32_t times_tested;
    int32_t best_tested_ticks_to_middle;
    int32_t best_tested_segment_ticks;
    int32_t sum_tested_ticks_to_middle;
    int32_t sum_tested_segment_ticks;
    int32_t failures;
    int32_t tick_last_picked;
    int32_t line_id;       // 0: none
};

// 1 while finished races write what they learnt back to the lines files ("--learn").
extern int line_learning;
// The lines file names by skill: novice, amateur, expert.
extern const char *const racing_lines_file_names[3];

// Makes the empty database of a track: segments x 45 empty slots (tick last picked 0)
// and the best-lap table of 3 x segments ids. Running out of memory is fatal.
void lines_database_create(int segments, line_slot **database, int **best_lap_chains);
// Frees the samples of every slot and both blocks.
void lines_database_free(line_slot *database, int segments, int *best_lap_chains);
// The empty state of one slot (its tick last picked is not touched).
void line_slot_make_empty(line_slot *slot);
// The loaded track's segment count (F + N), 0 without a database.
int lines_segment_count(void);
// The 45 slots of segment g of the loaded track's database, or null.
line_slot *lines_segment_slots(int segment);

// Loads the lines file of skill 0..2 into the database, the per-user copy first. A
// missing file leaves it as it is; a file for another lap structure is ignored whole;
// damage ends the reading and keeps the lines read before it.
void read_racing_lines(int skill);
// Reads one slot's header and samples; with no slot they are read past. 1 when the slot
// read whole, 0 (the slot untouched) when the text is short, garbled or out of range.
int read_line_slot(vfile *file, line_slot *slot);
// Saves the database as the loaded track's file of that name in the per-user root,
// through a temporary file; nothing while line learning is off. 1 when written (or not
// asked for), 0 with a console message.
int write_racing_lines(const char *file_name);
// Empties every slot of every segment.
void reset_lines_database(void);
// Thins first-lap segments of more than 43 lines, crossing lines first.
void prune_crowded_segments(void);

// 1 when p and q (x and z used) lie on different sides of the line through a and b.
int points_on_opposite_sides(const float a[3], const float b[3], const float p[3], const float q[3]);
// What a robot may expect of a line, in ticks over its segment.
int expected_line_time(const line_slot *slot);
// The slot of a segment's 45 that a new line may replace, or -1.
int choose_line_slot_to_evict(const line_slot *slots);

// The line steps of the race progress, for one bike. Sampling runs on ticks that are
// multiples of 32 for non-robots; the cancel flag when a crossing is handled while the
// rider is down; storing after a non-robot crossed a line-splitting gate (d: how far the
// crossing moved the position beyond the expected entry); testing after a robot did;
// failure charges the line of an interval; rider down runs when the flag is 1.
void line_sampling_step(bike_record *bike);
void line_cancel_step(bike_record *bike);
void line_storing_step(bike_record *bike, int d);
void line_testing_step(bike_record *bike);
void line_failure_step(bike_record *bike, int interval);
void line_rider_down_step(bike_record *bike, int tick);
