// The height brushes of modes 0 to 8: one application at a fixed cadence along the
// segment from the previous application point to the mouse, every change measured
// against the stroke baseline so that holding still never piles change on change.
#pragma once

struct terrain_field;

// Stores one height: refused outside the field, while the ground is locked, and for a
// value that is not a finite number. Sets the change flags, widens the height range and
// marks the 3 x 3 neighbourhood for re-shading.
void editor_set_height(terrain_field *terrain, int column, int row, float value);
// One step of a held stroke in modes 0-3 and 5-8 (applies every 32nd step).
void editor_brush_step(void);
// One step of a held stroke in Snap (applies every 16th step).
void editor_snap_step(void);
