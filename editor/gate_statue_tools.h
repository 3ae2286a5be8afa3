// Picking timing gates and statues by their handles on the top view, and the statue edits
// bound to keys: delete, duplicate and interpolate. All work at the mouse's ground point
// with the pick radius of half the symbol size, every comparison strict.
#pragma once

struct statue;

// Selects the gate whose centre (drag part 1) or direction handle (2) is under the mouse,
// else the gate whose half disc holds it (0), else none.
void gate_press(void);
// Selects the statue whose centre (1) or direction handle (2) is under the mouse, else none.
void statue_press(void);
// Deletes the first editable statue under the mouse.
void statue_delete_near(void);
// Appends a copy of the selected statue at the mouse.
void statue_duplicate(void);
// Spaces the statues between the selected one and the last evenly in x and z.
void statue_interpolate(void);
// Where a statue's turning handle lies: 4 symbol sizes behind it, against its facing.
void statue_handle(const statue *s, float symbol, float out[2]);
