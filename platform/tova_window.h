// The game's one top-level window, its display modes and the handling of window events.
#pragma once

#include "platform/tova_array.h"

struct SDL_Window;
struct tova_mutex;
struct tova_input_device;
struct tova_gl_data;

enum {
    tova_event_ring_size = 256,
};

// What a frame gives the game: the pixels (none for an OpenGL window), the drawable
// size, the pitch (0) and a last word (0).
struct tova_frame {
    void *pixels;
    int width;
    int height;
    int pitch;
    int last;
};

// Queued input events ordered by time stamp; bit 31 of a code marks a release.
struct tova_event_ring {
    int head;
    int count;
    unsigned code[tova_event_ring_size];
    unsigned seconds[tova_event_ring_size];
    unsigned microseconds[tova_event_ring_size];
};

struct tova_display_mode {
    int width;
    int height;
    int bits_per_pixel;
};

// Open flags: the low byte is the colour depth.
enum {
    tova_open_fixed_size = 0x100,
    tova_open_fullscreen = 0x200,
};

// Window flags.
enum {
    tova_window_resizable = 2,
    tova_window_threaded = 4,
    tova_window_in_fullscreen = 8,
    tova_window_always = 16,
};

struct tova_window {
    SDL_Window *handle;
    unsigned handle_id;           // SDL's window id, to pick this window's events
    tova_frame frame;
    int client_width;
    int client_height;
    int colour_bits;
    int fullscreen_width;
    int fullscreen_height;
    const char *title;
    tova_mutex *state_mutex;      // held by the game for the whole of a frame
    tova_input_device *devices;   // newest first
    tova_array device_name_list;  // axis names while opening
    const char **device_names;    // null-terminated
    tova_mutex *event_mutex;
    tova_event_ring events;
    int option_flags;
    int close_flag;
    int paused;
    int flags;
    tova_gl_data *gl;
    int in_frame;                 // between tova_begin_frame and tova_end_frame
    // A display-mode change asked for by tova_set_video_mode, carried out by the next pump.
    int pending_mode;             // 0 none, else the flags given
    int pending_width;
    int pending_height;
    // SDL time stamps (milliseconds since SDL started) plus this give tova_time_ms; both
    // are taken at every pump.
    long long sdl_time_offset;
    unsigned long long sdl_ticks_at_pump;
    int close_queued_in_pump;     // a close request has queued 0xDEAD during this pump
    unsigned last_key_seconds;    // stamp of the latest key press, for its typed character
    unsigned last_key_microseconds;
    int key_stamp_pending;
    int joystick_subsystem;       // the joystick subsystem was started for this window
    tova_input_device *mouse;     // the relative mouse device, when listed
    unsigned char keys_down[64];  // scan codes whose press was queued
    char title_text[1];
};

// Opens the window; width or height 0 gives the screen's size. Null on failure (logged).
tova_window *tova_open_window(const char *title, int width, int height, int open_flags);
// The same, with SDL window flags added and a creator in place of SDL_CreateWindow, so
// the OpenGL window can retry its pixel format.
typedef SDL_Window *(*tova_window_creator)(const char *title, int width, int height, unsigned sdl_flags);
tova_window *tova_open_window_with(const char *title, int width, int height, int open_flags,
                                   unsigned sdl_flags, tova_window_creator creator);
// Closes the window and frees the record; null is ignored.
void tova_close_window(tova_window *window);

// The display modes, desktop mode first, ended by an all-zero entry; built once.
const tova_display_mode *tova_get_display_modes(void);
// Asks for fullscreen (flags with 0x200) or windowed at that size; carried out between frames.
int tova_set_video_mode(tova_window *window, int width, int height, int flags);
// Handles every waiting window event; the input polls call it first.
void tova_pump_messages(tova_window *window);
// An SDL event time as the platform's seconds and microseconds.
void tova_event_stamp(tova_window *window, unsigned sdl_time, unsigned *seconds, unsigned *microseconds);
// For tests: the SDL clock and the game clock the stamps convert between; null restores
// SDL_GetTicks64 and tova_time_ms.
void tova_set_event_clocks(unsigned long long (*sdl_ms)(void), unsigned long long (*game_ms)(void));

// The mode list from a desktop mode and the enumerated ones: depths other than 8, 15,
// 16, 24 and 32 are left out, repeats of width, height and depth too. Writes at most
// count + 2 entries into out, the last all zero; returns the number of modes kept.
int tova_build_mode_list(const tova_display_mode *desktop, int desktop_refresh, const tova_display_mode *modes,
                         const int *refresh, int count, tova_display_mode *out);
// The listed mode at least as large as asked with the least excess (first wins a tie);
// the desktop size when none fits or width or height is 0.
void tova_choose_mode(const tova_display_mode *list, int width, int height, int desktop_width,
                      int desktop_height, int *out_width, int *out_height);
