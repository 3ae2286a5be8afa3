// The OpenGL context is SDL's, always of the compatibility profile: the game draws with
// the fixed-function pipeline, which a core profile lacks. The pixel format is asked for
// with attributes set before the window is made (on X11 the window's visual fixes it).
// GLX takes every size as a minimum and refuses a format it cannot meet, so when the
// window cannot be made the request is eased: first without the accumulation buffer,
// then without stencil, each step logged.
//
// A frame is drawn between tova_begin_frame and tova_end_frame. The first takes the
// window's state mutex and the second lets it go after the swap, so a size or display-
// mode change handled while polling input never falls inside a frame.
#include "platform/tova_gl_window.h"
#include "platform/tova_log.h"
#include "platform/tova_mutex.h"
#include "platform/tova_window.h"

#include <SDL.h>
#include <stdlib.h>

// What the window's pixel format was asked for.
struct tova_pixel_format {
    int red, green, blue, alpha;
    int depth, stencil, accumulation;
};

struct tova_gl_data {
    SDL_GLContext context;
    tova_pixel_format format;
};

// The request the creator below works from; windows are opened on one thread.
static tova_pixel_format requested;

void tova_gl_channel_bits(int colour_bits, int *red, int *green, int *blue)
{
    if (colour_bits == 32)
        colour_bits = 24;
    switch (colour_bits) {
    case 24: *red = *green = *blue = 8; return;
    case 16: *red = 5; *green = 6; *blue = 5; return;
    case 15: *red = *green = *blue = 5; return;
    default:
        *red = *blue = colour_bits / 3;
        *green = colour_bits - 2 * (colour_bits / 3);
        return;
    }
}

static void set_format_attributes(const tova_pixel_format *format)
{
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, format->red);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, format->green);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, format->blue);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, format->alpha);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, format->depth);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, format->stencil);
    int accumulation = format->accumulation / 4;
    SDL_GL_SetAttribute(SDL_GL_ACCUM_RED_SIZE, accumulation);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_GREEN_SIZE, accumulation);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_BLUE_SIZE, accumulation);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_ALPHA_SIZE, accumulation);
}

static SDL_Window *create_gl_window(const char *title, int width, int height, unsigned sdl_flags)
{
    tova_log("Choosing pixel format\n");
    for (;;) {
        set_format_attributes(&requested);
        SDL_Window *handle = SDL_CreateWindow(title, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width,
                                              height, sdl_flags | SDL_WINDOW_OPENGL);
        if (handle)
            return handle;
        tova_log("%s\n", SDL_GetError());
        if (requested.accumulation > 0) {
            tova_log("No pixel format with %d accumulation bits; trying without\n", requested.accumulation);
            requested.accumulation = 0;
        } else if (requested.stencil > 0) {
            tova_log("No pixel format with %d stencil bits; trying without\n", requested.stencil);
            requested.stencil = 0;
        } else {
            tova_log("No suitable pixel formats found\n");
            return NULL;
        }
    }
}

tova_window *tova_open_gl_window(const char *title, int width, int height, int open_flags, int alpha_bits,
                                 int depth_bits, int stencil_bits, int accumulation_bits)
{
    tova_gl_data *gl = (tova_gl_data *)calloc(1, sizeof *gl);
    if (!gl) {
        tova_error("Can't open OpenGL window -- out of memory\n");
        return NULL;
    }
    tova_gl_channel_bits(open_flags & 0xFF, &requested.red, &requested.green, &requested.blue);
    requested.alpha = alpha_bits > 0 ? alpha_bits : 0;
    requested.depth = depth_bits > 0 ? depth_bits : 0;
    requested.stencil = stencil_bits > 0 ? stencil_bits : 0;
    requested.accumulation = accumulation_bits > 0 ? accumulation_bits : 0;
    tova_window *window = tova_open_window_with(title, width, height, open_flags, 0, create_gl_window);
    if (!window) {
        free(gl);
        return NULL;
    }
    gl->format = requested;
    tova_log("Creating OpenGL context\n");
    gl->context = SDL_GL_CreateContext(window->handle);
    if (!gl->context || SDL_GL_MakeCurrent(window->handle, gl->context) != 0) {
        tova_log("%s\n", SDL_GetError());
        tova_log("Couldn't create OpenGL context\n");
        if (gl->context)
            SDL_GL_DeleteContext(gl->context);
        free(gl);
        tova_close_window(window);
        return NULL;
    }
    window->gl = gl;
    return window;
}

void tova_close_gl_window(tova_window *window)
{
    if (!window)
        return;
    tova_gl_data *gl = window->gl;
    if (gl) {
        if (window->in_frame) {
            window->in_frame = 0;
            tova_mutex_unlock(window->state_mutex);
        }
        if (gl->context) {
            tova_log("Deleting OpenGL context\n");
            SDL_GL_MakeCurrent(window->handle, NULL);
            SDL_GL_DeleteContext(gl->context);
        }
        free(gl);
        window->gl = NULL;
    }
    tova_close_window(window);
}

tova_frame *tova_begin_frame(tova_window *window)
{
    if (!window || !window->gl || window->in_frame)
        return NULL;
    if (SDL_GetWindowFlags(window->handle) & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED))
        return NULL;
    tova_mutex_lock(window->state_mutex);
    if (window->paused) {
        tova_mutex_unlock(window->state_mutex);
        return NULL;
    }
    int width = 0, height = 0;
    SDL_GL_GetDrawableSize(window->handle, &width, &height);
    if (width <= 0 || height <= 0) {
        width = window->client_width;
        height = window->client_height;
    }
    window->frame.pixels = NULL;
    window->frame.width = width;
    window->frame.height = height;
    window->frame.pitch = 0;
    window->frame.last = 0;
    window->in_frame = 1;
    return &window->frame;
}

int tova_end_frame(tova_window *window)
{
    if (!window || !window->gl)
        return 0;
    SDL_GL_SwapWindow(window->handle);
    if (window->in_frame) {
        window->in_frame = 0;
        tova_mutex_unlock(window->state_mutex);
    }
    return 1;
}
