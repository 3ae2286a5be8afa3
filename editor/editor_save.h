// Saving every file the editor can change, and the editor's own file, edinfo, which
// holds the gradients: one "add_gradient x0 z0 x1 z1" line per gradient followed by one
// "add_point type distance height" line per profile point.
#pragma once

// Writes billboards, timing gates, the ground, statues and edinfo, in that order; every
// one is tried. "Saved!" with the unsaved flag cleared only when all were written, else
// "Save failed!" with the flag kept.
void editor_save(void);
// 1 when edinfo was written whole (the old file is kept otherwise).
int write_edinfo(void);
// Appends the gradients of the track's edinfo to the (empty) gradient list; a missing
// file leaves it empty.
void read_edinfo(void);
// Reads one edinfo line into the gradient list.
void edinfo_line(const char *line);
