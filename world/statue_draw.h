// Drawing the track's statues: a lit pass with their normal and specular maps, then an
// additive pass reflecting the sky's environment texture.
#pragma once

struct statue;

void draw_statues(const float eye[3]);
// One statue's model, lit (reflective 0) or its reflective part (1).
void draw_statue(statue *s, const float eye[3], int reflective);
