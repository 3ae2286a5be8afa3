// The state history: per rider slot, a ring of the 128 newest packed states with their
// ticks, newest at the head and walking back to older ones. Network riders, demo riders
// and the ghost are posed from it; the race asks it how current a rider's states are.
// Demo recording reads the newest unwritten entries of a slot and marks them written.
#pragma once

enum { history_entries = 128, history_state_bytes = 39 };

// Stores a state at tick for the slot; an existing entry of that tick is kept, entries
// newer than it are dropped.
void add_state_to_history(int slot, const unsigned char state[history_state_bytes], int tick);
// Empties every slot.
void clear_state_history(void);
// The older and newer entries around tick: 1 with their indices, 0 when the slot holds
// no state.
int history_find_pair(int slot, int tick, int *older, int *newer);
// The tick of entry index of the slot; -1 when empty or out of range.
int history_entry_tick(int slot, int index);

// The blend of two states at t (0: a; t may pass 1 for the position only: extrapolation).
void interpolate_packed_states(unsigned char out[history_state_bytes], const unsigned char a[history_state_bytes],
                               const unsigned char b[history_state_bytes], float t);
// Poses the slot's bike at tick from its states; a slot without states leaves it as it is.
void apply_history_to_rider(int slot, int tick);

// The recorder's view of one slot: the head index, how many of the newest entries are
// not yet written, entry index's state (null out of range), and marking them written.
int history_head(int slot);
int history_unwritten(int slot);
const unsigned char *history_entry_state(int slot, int index);
void history_mark_written(int slot);
// The slot-out-of-range message prints once until this re-arms it (each opened demo).
void history_rearm_slot_message(void);
