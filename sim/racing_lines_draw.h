// The robots' racing lines of the loaded track drawn as white strips, for the deepest
// debug mode; the scene calls this after the translucent bikes.
#pragma once

// Each line of the first lap's segments, fading with the square of its distance from the eye.
void racing_lines_draw(const float eye[3]);
