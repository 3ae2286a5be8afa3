// The decal tools: picking the current decal, stamping and duplicating copies of it (and
// of the selection), moving the selection with it, selecting and deleting near the mouse.
// Every change keeps the ground's decal cells equal to a rebuild from the list.
#pragma once

struct decal;

// The Orientation choice and the Level choice, in their panel order.
enum { decal_orient_copy, decal_orient_random, decal_orient_flow, decal_orient_flow2, decal_orient_uphill };
enum { decal_level_top, decal_level_under_current, decal_level_over_current, decal_level_bottom };

// The current decal's index, or -1 when there is none (no list, or an index outside it).
int decal_current(void);
// Same image and texture id.
int decal_same_kind(const decal *a, const decal *b);
// The pick distance r: half the symbol size.
float decal_pick_radius(void);
// The direction handle: 4 symbol sizes behind the centre, against the facing.
void decal_handle_point(const decal *d, float out[2]);

// The left press in Decals mode: picks a decal by its centre (drag part 1) or by its handle
// (drag part 2), else stamps a copy of the current decal at the mouse (drag part 0).
void decal_press(void);
void decal_press_at(float x, float z);

// Mode 0: a copy of the current decal at the mouse; mode 1: a copy Spacing x size from it
// toward the mouse. The selection is copied along and the copies become the selection;
// the copy becomes current. Nothing happens without a current decal, with the mouse on its
// centre in mode 1, or when the list cannot grow by every copy. 1 when the copies were made.
int decal_duplicate(int mode);
int decal_duplicate_at(int mode, float x, float z);

// Where a copy of decal i goes in the list, by the Level choice.
int decal_insert_index(int i);

// Moves every selected decal by the motion that takes a to b (turn about a's centre by
// b's heading minus a's, then a's centre onto b's), offsets scaled by k; sets the change
// flags. a and b may be the same record.
void decal_selection_transform(const decal *a, const decal *b, float k);

// Adds the decals (other than the current one) whose centre or handle lies within radius
// (at least the pick distance) of the mouse to the selection; with toggle, selected ones
// leave it instead. When the selection cannot grow by all of them nothing changes.
void decal_select_near(int toggle, float radius);
void decal_select_near_at(int toggle, float radius, float x, float z);

// Deletes the decals whose centre lies within radius (0: the pick distance) of the mouse;
// when the current one goes, the last decal left of its kind becomes current.
void decal_delete_near(float radius);
void decal_delete_near_at(float radius, float x, float z);
