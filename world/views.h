// Drawing the fixed pictures of a view: the loading background (the title image with a
// status line and the build label) and the textured rectangle it is made of.
#pragma once

#include <stdint.h>

// The title image's texture and the build label, handed down by the front end at
// start-up; with no texture the background stays black.
extern uint32_t title_texture;
extern const char *views_build_label;

// Clears the modelview and draws at depth -1: black, the title image cropped to the
// view, the text (when not empty) at the top left of a 25-row panel, and the build label
// at the bottom right, one row being 1/32 of the view's height.
void draw_loading_background(const char *text);
// The build label right-aligned and shadowed on the bottom edge, one row being 1/32 of
// the view's height (nothing when there is none).
void draw_build_label(void);
// One white-modulated textured quad at z = 0, blending off; texturing is off afterwards.
void draw_textured_rect(uint32_t texture, float x0, float y0, float x1, float y1);
// Pushes the matrix and makes a panel of rows text rows over the view's height, origin
// at the left edge one row below the top (pop it with glPopMatrix).
void view_begin_text_rows(float rows);
