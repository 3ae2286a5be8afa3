// The OpenGL window: a double-buffered RGBA context on the game's window, and the frame
// bracket that says whether to draw and at which size.
#pragma once

struct tova_window;
struct tova_frame;

// Opens the window with a current compatibility-profile context, or null (logged).
tova_window *tova_open_gl_window(const char *title, int width, int height, int open_flags, int alpha_bits,
                                 int depth_bits, int stencil_bits, int accumulation_bits);
// Deletes the context, then closes the window; null is ignored.
void tova_close_gl_window(tova_window *window);

// The frame to draw, holding the window's state mutex until tova_end_frame; null when
// the window has no context, is hidden or minimised, or is paused.
tova_frame *tova_begin_frame(tova_window *window);
// Swaps the buffers and lets the state mutex go. 1, or 0 for a window without a context.
int tova_end_frame(tova_window *window);

// The red, green and blue sizes asked for a colour depth (32 is taken as 24).
void tova_gl_channel_bits(int colour_bits, int *red, int *green, int *blue);
