// The gradient operations of the panel and the mouse: a new gradient, a copy, a profile
// from the ground, and the held-button drags of Gradient Placement and Gradient Edit.
#pragma once

// Appends a gradient at the camera point, 50 feet along +x with a flat profile, and
// makes it current (none current when the list cannot grow).
void editor_new_gradient(void);
// Appends a copy of the current gradient 10 feet to its side and makes it current.
void gradient_copy(void);
// Replaces the current gradient's profile with the stroke baseline's heights along it:
// one point a cell, straight runs collapsed to Lines, the rest Curves with gentle bends
// thinned. Sets the change flags even without a gradient.
void gradient_set_from_terrain(void);
// The left press in Gradient Placement: an end of the current gradient to drag, or
// another gradient picked by its end.
void gradient_placement_press(void);
// A fresh gradient drawn out by its ends gets the flat profile of its new length.
void gradient_placement_release(void);
// One step of the held button in modes 9 and 10.
void gradient_drag_step(void);
