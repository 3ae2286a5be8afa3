// Drawing text with the main font, one line one unit high at the current OpenGL
// origin, with colour codes inside the text, and painting digits into images with the
// number fonts.
#pragma once

#include <stdint.h>

// Flags of the text state: bits 0-3 palette index (bit 3 also bright), 16 the caller's
// colour, 32 the shadow pass.
enum { text_flag_bright = 8, text_flag_caller_colour = 16, text_flag_shadow = 32 };

extern const float text_palette[16][3];

// One glyph quad as the layout makes it: corners x0, y0 (bottom left) to x1, y1, its
// texture box (s0, t0 at the top left) and its colour.
struct text_quad {
    float x0, y0, x1, y1;
    float s0, t0, s1, t1;
    float colour[4];
};

// Lays out the text as draw_text_core draws it; calls emit for every glyph quad.
void text_layout(float r, float g, float b, float a, const char *text, uint32_t flags,
                 void (*emit)(const text_quad *quad, void *context), void *context);

void draw_text_core(float r, float g, float b, float a, const char *text, uint32_t flags);
void draw_text(float r, float g, float b, float a, const char *text);
void draw_text_simple(const char *text);
void draw_text_shadowed(float r, float g, float b, float a, const char *text);
void draw_text_shadowed_grey(const char *text);
void draw_text_centred_noshadow(float r, float g, float b, float a, float left, float right, const char *text);
void draw_text_centred(float r, float g, float b, float a, float left, float right, const char *text);
void draw_text_right_shadowed(float r, float g, float b, float a, float right, const char *text);

// A text batch: the texts drawn from begin to end are queued, each where the modelview
// of its call places it, and drawn in order in one call at a flush or the end. Any other
// drawing in between must flush first (the widgets' filled boxes do).
void text_batch_begin(void);
void text_batch_flush(void);
void text_batch_end(void);
// Width of the text's last line in line heights.
float text_width(const char *text);

// Paints the text centred into an RGBA image with the numbers font (the condensed one
// when the plain digits are wider than 9/8 of the image).
void text_rasterise(uint8_t *pixels, int width, int height, float r, float g, float b, float a, const char *text);
