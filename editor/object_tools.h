// The object tools: timing gates, billboards, statues, tile painting and decals, as the
// panel, the keys and the held left button reach them.
#pragma once

// The left press on the map in modes 11 to 15.
void object_press(int mode);
// One step of the held button in modes 11 to 15.
void object_stroke_step(int mode);
// Typed keys of the object modes (delete, duplicate, select, interpolate, scale): 1 when
// the key was one of them for the mode.
int object_key(int mode, int key);
void switch_point_set(void);
void switch_point_clear(void);
void statue_snap_to_gradient(void);
// Puts the selected billboard at the Height slider's height above the ground.
void billboard_apply_height(double height);
