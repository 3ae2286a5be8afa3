// The state history: per rider slot, a ring of the 128 newest packed states with their
// ticks, newest at the head and walking back to older ones. Network riders, demo riders
// and the ghost are posed from it; the race asks it how current a rider's states are.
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
