// The track's timing: start gates, checkpoints and the lap structure, read from the
// track folder's "timing_gates" file into track_state (world/track.h).
#pragma once

// Fills the start gates, checkpoints and lap sequence, and makes the racing-lines
// database when the track has timing. Logs only numbers that are not finite; a missing
// file gives no timing.
void read_timing_gates(const char *file_name);
// Writes the tables to "@<folder>/timing_gates": 1, or 0 with a console message.
int write_timing_gates(void);

// Frees the checkpoints, the lap sequence and the racing-lines database, and clears the
// gate count (the start gates' statues belong to the statue table).
void timing_gates_free(void);

// The rule for one lap-sequence entry read from the file, on a track of checkpoint_count
// checkpoints: negative entries become 0, the rest is clamped to the last checkpoint,
// and the 100000 tag survives.
int timing_normalise_entry(int entry, int checkpoint_count);

// 1 when the track has lap timing: checkpoints, first-lap and normal-lap entries, and
// line-splitting entries in both laps. Without it there is no lap counting at all, and
// the gate-sequence and segment functions below give -1.
int track_has_lap_timing(void);
// The lap-sequence entry at gate-sequence position p (first-lap entries, then the
// normal-lap entries repeated), or -1 for p < 0 or without timing.
int timing_gate_sequence_entry(int position);
// The racing-line segment of line interval s: s below F, else F + (s - F) mod N; -1 for
// s < 0 or without timing.
int timing_line_segment(int interval);
// The line interval at gate-sequence position p: the line-splitting entries among
// positions 0 .. p - 1; 0 for p <= 0 or without timing.
int timing_line_splits_before(int position);
