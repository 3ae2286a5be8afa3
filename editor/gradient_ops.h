// The gradient operations of the panel and the mouse: a new gradient, a copy, a profile
// from the ground, and the held-button drags of Gradient Placement and Gradient Edit.
#pragma once

// Appends a gradient at the camera point, 50 feet along +x with a flat profile, and
// makes it current (none current when the list cannot grow).
void editor_new_gradient(void);
void gradient_copy(void);
void gradient_set_from_terrain(void);
void gradient_placement_press(void);
void gradient_placement_release(void);
// One step of the held button in modes 9 and 10.
void gradient_drag_step(void);
