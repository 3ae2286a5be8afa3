// The lens flares of the track's light, drawn last over the finished picture.
#pragma once

// Decides each flare's visibility from the one pixel under its source (near-white and
// not covered by anything nearer) and draws the elements. Expects the modelview to be the
// identity and depth function GL_ALWAYS. m: the camera matrix.
void draw_flares(const float eye[3], const float m[9]);
