// The object modes (Timing Gate, Billboards, Statues, Tilemap Edit, Decals) as the left
// button, the typed keys and the panel reach them: the press, one step of the held button,
// the Billboards tool, the AI switch-point buttons and Snap to Gradient.
#pragma once

// The left press on the map in modes 11 to 15.
void object_press(int mode);
// One step of the held button in modes 11 to 15.
void object_stroke_step(int mode);
// Typed keys of the object modes ("i", "x", Delete, "d", "X", "m", "M", "{", "}"): 1 when
// the editor takes the key.
int object_key(int mode, int key);

// Picks the next billboard under the mouse, else starts painting copies of the selected one.
void billboard_press(void);
// Paints a copy at the mouse once it is Spacing x size x aspect from the last copy and
// from every other billboard.
void billboard_paint_step(void);
// Removes the editable billboard under the mouse.
void billboard_delete_near(void);
// Puts the selected billboard at the given height above the ground.
void billboard_apply_height(double height);

// Makes the selected gate's entries of the lap sequence AI switch points, or not.
void switch_point_set(void);
void switch_point_clear(void);
// Moves the selected statue onto the current gradient: onto the circle about p0 at the
// nearest profile distance, or onto the axis, whichever is nearer, facing along it.
void statue_snap_to_gradient(void);
