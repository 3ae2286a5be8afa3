// The recorded camera path: the keyframes the TV view follows while keycam mode is on.
// The list lives for the whole run; the console's commands fill it, thin it, save it to
// and load it from "@keycam/<name>" files, and switch the mode.
#pragma once

#include "core/growable_array.h"
#include "world/views.h"

// Of camera_keyframe, in tick order; created at start-up, freed at shut-down.
extern growable_array camera_keyframes;
extern int keycam_mode;

// Adds a keyframe from the free camera, the Field Of View setting and the race tick,
// behind every keyframe of the same or an earlier tick.
void keyframe_add(void);
// Removes the keyframe nearest the race tick (the earlier one on a tie); with fewer than
// two keyframes the list is emptied.
void keyframe_delete_nearest(void);
// Reads "@keycam/<name>" in place of the list, sorted by tick (equal ticks keep the
// file's order): 1 when every line was a keyframe; 0 for an empty name, a file that does
// not open (list unchanged) or a malformed line (the keyframes before it stay).
int keyframes_read(const char *name);
// Writes the list to "@keycam/<name>" through a temporary file: 1 once it is in place.
int keyframes_write(const char *name);
