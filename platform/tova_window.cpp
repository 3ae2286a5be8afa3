// The game's window is an SDL window made and pumped on the game thread (SDL wants the
// thread that made a window to handle its events). The "threaded" option is read and
// logged for the record, but no second thread runs: events are handled whenever the
// game polls input, which it does between frames, so size and display-mode changes
// never land inside a frame. The state mutex still guards them, and the game holds it
// for a whole frame (it is re-entrant, so handling events inside a frame cannot block).
//
// Window events become what the game expects: a size change updates the client size,
// a close request (the close button, SDL's quit, Ctrl-C or SIGTERM through SDL's signal
// handlers) queues 0xDEAD once and leaves the window open, keys queue set-1 scan codes, typed
// text queues characters 0..255, and the mouse buttons queue 0x2000..0x2002. Keys
// pressed with Alt held, and F10, are system keys and are not queued, but the release
// of every key whose press was queued is, so no binding stays held.
//
// The display-mode list is built once: the desktop mode first, then every mode SDL
// enumerates with a usable depth, each width, height and depth once. Going fullscreen
// picks the smallest listed mode that holds the requested size; a request made with
// tova_set_video_mode is carried out by the first pump outside a frame, as a posted
// message would be.
#include "platform/tova_window.h"
#include "platform/tova_devices.h"
#include "platform/tova_input.h"
#include "platform/tova_keys.h"
#include "platform/tova_log.h"
#include "platform/tova_mutex.h"
#include "platform/tova_names.h"
#include "platform/tova_options.h"
#include "platform/tova_time.h"

#include <SDL.h>
#include <stdlib.h>
#include <string.h>

static int options_read;
static tova_display_mode *mode_list;

static int usable_depth(int bits)
{
    return bits == 8 || bits == 15 || bits == 16 || bits == 24 || bits == 32;
}

int tova_build_mode_list(const tova_display_mode *desktop, int desktop_refresh, const tova_display_mode *modes,
                         const int *refresh, int count, tova_display_mode *out)
{
    int kept = 0;
    if (desktop) {
        if (usable_depth(desktop->bits_per_pixel)) {
            out[kept++] = *desktop;
            tova_log("Registry mode is %dx%dx%d@%dhz\n", desktop->width, desktop->height, desktop->bits_per_pixel,
                     desktop_refresh);
        } else {
            tova_log("Registry mode is %dx%dx%d@%dhz (ignored)\n", desktop->width, desktop->height,
                     desktop->bits_per_pixel, desktop_refresh);
        }
    }
    for (int i = 0; i < count; i++) {
        const tova_display_mode *mode = &modes[i];
        int hz = refresh ? refresh[i] : 0;
        if (!usable_depth(mode->bits_per_pixel)) {
            tova_log("Found mode %dx%dx%d@%dhz (ignored)\n", mode->width, mode->height, mode->bits_per_pixel, hz);
            continue;
        }
        int repeated = 0;
        for (int j = 0; j < kept && !repeated; j++)
            repeated = out[j].width == mode->width && out[j].height == mode->height &&
                       out[j].bits_per_pixel == mode->bits_per_pixel;
        if (repeated)
            continue;
        out[kept++] = *mode;
        tova_log("Found mode %dx%dx%d@%dhz\n", mode->width, mode->height, mode->bits_per_pixel, hz);
    }
    out[kept].width = out[kept].height = out[kept].bits_per_pixel = 0;
    return kept;
}

void tova_choose_mode(const tova_display_mode *list, int width, int height, int desktop_width,
                      int desktop_height, int *out_width, int *out_height)
{
    *out_width = desktop_width;
    *out_height = desktop_height;
    if (width == 0 || height == 0 || !list)
        return;
    long long best = -1;
    for (const tova_display_mode *mode = list; mode->width || mode->height || mode->bits_per_pixel; mode++) {
        if (mode->width < width || mode->height < height)
            continue;
        long long excess = (long long)(mode->width - width) + (mode->height - height);
        if (best < 0 || excess < best) {
            best = excess;
            *out_width = mode->width;
            *out_height = mode->height;
        }
    }
}

static int mode_of_sdl(const SDL_DisplayMode *sdl, tova_display_mode *mode)
{
    mode->width = sdl->w;
    mode->height = sdl->h;
    mode->bits_per_pixel = (int)SDL_BITSPERPIXEL(sdl->format);
    return sdl->refresh_rate;
}

const tova_display_mode *tova_get_display_modes(void)
{
    if (mode_list)
        return mode_list;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        tova_log("Can't start the video subsystem: %s\n", SDL_GetError());
        return NULL;
    }
    int count = SDL_GetNumDisplayModes(0);
    if (count < 0)
        count = 0;
    tova_display_mode *modes = (tova_display_mode *)calloc((size_t)count + 1, sizeof *modes);
    int *refresh = (int *)calloc((size_t)count + 1, sizeof *refresh);
    tova_display_mode *list = (tova_display_mode *)calloc((size_t)count + 2, sizeof *list);
    if (modes && refresh && list) {
        for (int i = 0; i < count; i++) {
            SDL_DisplayMode sdl;
            if (SDL_GetDisplayMode(0, i, &sdl) == 0)
                refresh[i] = mode_of_sdl(&sdl, &modes[i]);
        }
        SDL_DisplayMode desktop_sdl;
        tova_display_mode desktop;
        int have_desktop = SDL_GetDesktopDisplayMode(0, &desktop_sdl) == 0;
        int desktop_refresh = have_desktop ? mode_of_sdl(&desktop_sdl, &desktop) : 0;
        tova_build_mode_list(have_desktop ? &desktop : NULL, desktop_refresh, modes, refresh, count, list);
        mode_list = list;
        list = NULL;
    }
    free(modes);
    free(refresh);
    free(list);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return mode_list;
}

static void desktop_size(tova_window *window, int *width, int *height)
{
    SDL_DisplayMode desktop;
    int display = window && window->handle ? SDL_GetWindowDisplayIndex(window->handle) : 0;
    if (SDL_GetDesktopDisplayMode(display < 0 ? 0 : display, &desktop) == 0) {
        *width = desktop.w;
        *height = desktop.h;
    } else {
        *width = 640;
        *height = 480;
    }
}

// Switches to the listed mode that best holds the size (the desktop for size 0).
static int switch_display_mode(tova_window *window, int width, int height)
{
    int desktop_width, desktop_height;
    desktop_size(window, &desktop_width, &desktop_height);
    int chosen_width, chosen_height;
    tova_choose_mode(tova_get_display_modes(), width, height, desktop_width, desktop_height, &chosen_width,
                     &chosen_height);
    window->fullscreen_width = chosen_width;
    window->fullscreen_height = chosen_height;
    if (chosen_width == desktop_width && chosen_height == desktop_height)
        return SDL_SetWindowFullscreen(window->handle, SDL_WINDOW_FULLSCREEN_DESKTOP) == 0;
    SDL_DisplayMode wanted = {0, chosen_width, chosen_height, 0, NULL};
    SDL_DisplayMode closest;
    int display = SDL_GetWindowDisplayIndex(window->handle);
    if (!SDL_GetClosestDisplayMode(display < 0 ? 0 : display, &wanted, &closest))
        return 0;
    if (SDL_SetWindowDisplayMode(window->handle, &closest) != 0)
        return 0;
    return SDL_SetWindowFullscreen(window->handle, SDL_WINDOW_FULLSCREEN) == 0;
}

static int enter_fullscreen(tova_window *window, int width, int height)
{
    if (!(window->flags & tova_window_resizable))
        return 0;
    window->flags &= ~tova_window_in_fullscreen;
    if (!switch_display_mode(window, width, height))
        tova_log("Can't switch the display mode: %s\n", SDL_GetError());
    window->flags |= tova_window_in_fullscreen;
    return 1;
}

static void go_windowed(tova_window *window, int width, int height)
{
    window->flags &= ~tova_window_in_fullscreen;
    if (!(window->flags & tova_window_resizable))
        return;
    SDL_SetWindowFullscreen(window->handle, 0);
    if (width == 0 || height == 0)
        desktop_size(window, &width, &height);
    SDL_SetWindowSize(window->handle, width, height);
    SDL_ShowWindow(window->handle);
}

static unsigned long long sdl_ticks(void)
{
    return SDL_GetTicks64();
}

static unsigned long long (*sdl_clock)(void) = sdl_ticks;
static unsigned long long (*game_clock)(void) = tova_time_ms;

void tova_set_event_clocks(unsigned long long (*sdl_ms)(void), unsigned long long (*game_ms)(void))
{
    sdl_clock = sdl_ms ? sdl_ms : sdl_ticks;
    game_clock = game_ms ? game_ms : tova_time_ms;
}

// SDL's clock and ours both count milliseconds but need not run at the same rate (ours
// follows the system's rate corrections), so the offset between them is taken afresh at
// every pump: events of one pump keep their spacing, and no drift builds up.
static void take_time_offset(tova_window *window)
{
    long long before = (long long)game_clock();
    unsigned long long ticks = sdl_clock();
    long long after = (long long)game_clock();
    window->sdl_ticks_at_pump = ticks;
    window->sdl_time_offset = (before + after) / 2 - (long long)ticks;
}

void tova_event_stamp(tova_window *window, unsigned sdl_time, unsigned *seconds, unsigned *microseconds)
{
    // Event stamps are SDL's 32-bit milliseconds: placed against the 64-bit count taken at
    // the pump, they stay right when the 32 bits wrap.
    long long sdl_ms = (long long)window->sdl_ticks_at_pump + (int32_t)(sdl_time - (uint32_t)window->sdl_ticks_at_pump);
    long long ms = sdl_ms + window->sdl_time_offset;
    if (ms < 0)
        ms = 0;
    *seconds = (unsigned)(ms / 1000);
    *microseconds = (unsigned)(ms % 1000) * 1000u;
}

static int key_seen_down(tova_window *window, int scan_code)
{
    return (window->keys_down[scan_code >> 3] >> (scan_code & 7)) & 1;
}

static void set_key_down(tova_window *window, int scan_code, int down)
{
    unsigned char bit = (unsigned char)(1u << (scan_code & 7));
    if (down)
        window->keys_down[scan_code >> 3] |= bit;
    else
        window->keys_down[scan_code >> 3] &= (unsigned char)~bit;
}

// The control character a key press types (none is 0): the text input of SDL leaves them out.
static int control_character(const SDL_Keysym *key)
{
    if (key->mod & KMOD_CTRL) {
        if (key->sym >= SDLK_a && key->sym <= SDLK_z)
            return key->sym - SDLK_a + 1;
        if (key->sym == SDLK_BACKSPACE)
            return 0x7F;
        return 0;
    }
    switch (key->sym) {
    case SDLK_BACKSPACE: return 8;
    case SDLK_TAB: return 9;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return 13;
    case SDLK_ESCAPE: return 27;
    default: return 0;
    }
}

static void handle_key(tova_window *window, const SDL_KeyboardEvent *event)
{
    int scan_code = tova_scan_code_from_sdl(event->keysym.scancode);
    if (!scan_code)
        return;
    unsigned seconds, microseconds;
    tova_event_stamp(window, event->timestamp, &seconds, &microseconds);
    int system_key = (event->keysym.mod & KMOD_ALT) || event->keysym.scancode == SDL_SCANCODE_F10;
    unsigned code = tova_code_key + (unsigned)scan_code;
    if (event->type == SDL_KEYUP) {
        if (!system_key || key_seen_down(window, scan_code))
            tova_queue_event(window, code, 0, seconds, microseconds);
        set_key_down(window, scan_code, 0);
        return;
    }
    if (system_key)
        return;
    tova_queue_event(window, code, 1, seconds, microseconds);
    set_key_down(window, scan_code, 1);
    window->last_key_seconds = seconds;
    window->last_key_microseconds = microseconds;
    window->key_stamp_pending = 1;
    int character = control_character(&event->keysym);
    if (character)
        tova_queue_event(window, (unsigned)character, 1, seconds, microseconds);
}

// Decodes one UTF-8 character; returns its length (at least 1) and the code point.
static int utf8_next(const unsigned char *text, unsigned *point)
{
    unsigned c = text[0];
    int length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (length == 0) {
        *point = 0xFFFD;
        return 1;
    }
    unsigned value = length == 1 ? c : c & (0x7Fu >> length);
    for (int i = 1; i < length; i++) {
        if ((text[i] & 0xC0) != 0x80) {
            *point = 0xFFFD;
            return i;
        }
        value = (value << 6) | (text[i] & 0x3F);
    }
    *point = value;
    return length;
}

static void handle_text(tova_window *window, const SDL_TextInputEvent *event)
{
    // Characters typed with the left Alt held are system characters, as their keys are.
    if (SDL_GetModState() & KMOD_LALT)
        return;
    unsigned seconds, microseconds;
    tova_event_stamp(window, event->timestamp, &seconds, &microseconds);
    if (window->key_stamp_pending) {
        seconds = window->last_key_seconds;
        microseconds = window->last_key_microseconds;
        window->key_stamp_pending = 0;
    }
    const unsigned char *text = (const unsigned char *)event->text;
    while (*text) {
        unsigned point;
        text += utf8_next(text, &point);
        if (point >= 32 && point <= 255 && point != 127)
            tova_queue_event(window, point, 1, seconds, microseconds);
    }
}

static void handle_mouse_button(tova_window *window, const SDL_MouseButtonEvent *event)
{
    unsigned code;
    switch (event->button) {
    case SDL_BUTTON_LEFT: code = tova_code_mouse_left; break;
    case SDL_BUTTON_MIDDLE: code = tova_code_mouse_middle; break;
    case SDL_BUTTON_RIGHT: code = tova_code_mouse_right; break;
    default: return;
    }
    unsigned seconds, microseconds;
    tova_event_stamp(window, event->timestamp, &seconds, &microseconds);
    tova_queue_event(window, code, event->type == SDL_MOUSEBUTTONDOWN, seconds, microseconds);
}

// SDL follows the close of its last window with a quit event of its own: one close,
// so one 0xDEAD a pump.
static void queue_close(tova_window *window)
{
    if (window->close_queued_in_pump)
        return;
    window->close_queued_in_pump = 1;
    unsigned seconds, microseconds;
    tova_get_time(&seconds, &microseconds);
    tova_queue_event(window, tova_code_close, 1, seconds, microseconds);
}

static void handle_window_event(tova_window *window, const SDL_WindowEvent *event)
{
    switch (event->event) {
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        tova_mutex_lock(window->state_mutex);
        window->client_width = event->data1;
        window->client_height = event->data2;
        tova_mutex_unlock(window->state_mutex);
        tova_log("WM_SIZE message %dx%d\n", event->data1, event->data2);
        break;
    case SDL_WINDOWEVENT_CLOSE:
        queue_close(window);
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        // SDL itself restores a fullscreen mode on activation and drops it on deactivation.
        SDL_RaiseWindow(window->handle);
        break;
    default:
        break;
    }
}

static void handle_event(tova_window *window, const SDL_Event *event)
{
    switch (event->type) {
    case SDL_QUIT:
        queue_close(window);
        break;
    case SDL_WINDOWEVENT:
        if (event->window.windowID == window->handle_id)
            handle_window_event(window, &event->window);
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        handle_key(window, &event->key);
        break;
    case SDL_TEXTINPUT:
        handle_text(window, &event->text);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        handle_mouse_button(window, &event->button);
        tova_devices_handle_event(window, event);
        break;
    default:
        tova_devices_handle_event(window, event);
        break;
    }
}

void tova_pump_messages(tova_window *window)
{
    if (!window || window->close_flag)
        return;
    // A display-mode change waits for the end of a frame under way.
    if (window->pending_mode && !window->in_frame) {
        int flags = window->pending_mode;
        window->pending_mode = 0;
        tova_mutex_lock(window->state_mutex);
        window->paused = 1;
        if (flags & tova_open_fullscreen)
            enter_fullscreen(window, window->pending_width, window->pending_height);
        else
            go_windowed(window, window->pending_width, window->pending_height);
        window->paused = 0;
        tova_mutex_unlock(window->state_mutex);
    }
    take_time_offset(window);
    window->close_queued_in_pump = 0;
    SDL_Event event;
    while (SDL_PollEvent(&event))
        handle_event(window, &event);
}

int tova_set_video_mode(tova_window *window, int width, int height, int flags)
{
    if (!window)
        return 0;
    window->pending_width = width;
    window->pending_height = height;
    // 0x10000 marks "windowed" so that a request is never the value 0.
    window->pending_mode = (flags & tova_open_fullscreen) ? flags : 0x10000;
    return 1;
}

static SDL_Window *create_plain(const char *title, int width, int height, unsigned sdl_flags)
{
    return SDL_CreateWindow(title, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height, sdl_flags);
}

static void shut_window_down(tova_window *window)
{
    free(window->device_names);
    window->device_names = NULL;
    tova_array_free(&window->device_name_list);
    if (window->devices)
        tova_log("Closing input devices\n");
    tova_close_input_devices(window);
    if (window->handle) {
        tova_log("Destroying window\n");
        SDL_DestroyWindow(window->handle);
        window->handle = NULL;
    }
    tova_mutex_destroy(window->state_mutex);
    tova_mutex_destroy(window->event_mutex);
    window->state_mutex = window->event_mutex = NULL;
    tova_log("Window shutdown complete\n");
}

static int create_window(tova_window *window, unsigned sdl_flags, tova_window_creator creator)
{
    int width = window->client_width, height = window->client_height;
    if (width == 0 || height == 0) {
        desktop_size(NULL, &width, &height);
        window->client_width = width;
        window->client_height = height;
    }
    window->state_mutex = tova_mutex_create();
    window->event_mutex = tova_mutex_create();
    if (!window->state_mutex || !window->event_mutex)
        return 0;
    if (window->flags & tova_window_resizable)
        sdl_flags |= SDL_WINDOW_RESIZABLE;
    tova_log("Creating window\n");
    window->handle = (creator ? creator : create_plain)(window->title, width, height, sdl_flags);
    if (!window->handle) {
        tova_log("%s\n", SDL_GetError());
        tova_error("Can't create window!\n");
        return 0;
    }
    window->handle_id = SDL_GetWindowID(window->handle);
    if (window->flags & tova_window_in_fullscreen) {
        if (!switch_display_mode(window, width, height))
            tova_log("Can't switch the display mode: %s\n", SDL_GetError());
    }
    SDL_GetWindowSize(window->handle, &window->client_width, &window->client_height);
    SDL_RaiseWindow(window->handle);
    tova_log("Foregrounded and locked\n");
    return 1;
}

tova_window *tova_open_window_with(const char *title, int width, int height, int open_flags,
                                   unsigned sdl_flags, tova_window_creator creator)
{
    if (!title)
        title = "";
    size_t title_length = strlen(title);
    tova_window *window = (tova_window *)calloc(1, sizeof *window + title_length);
    if (!window) {
        tova_error("Can't open window -- out of memory\n");
        return NULL;
    }
    if (!options_read) {
        options_read = 1;
        tova_option_bool("fullscreen", 0);
        int threaded = tova_option_bool("threaded", 0);
        tova_log("Options:\n");
        tova_log("%10s [%s]\n", "threaded:", threaded ? "on" : "off");
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        tova_log("%s\n", SDL_GetError());
        tova_error("Can't create window!\n");
        free(window);
        return NULL;
    }
    tova_get_display_modes();
    memcpy(window->title_text, title, title_length + 1);
    window->title = window->title_text;
    window->client_width = width < 0 ? 0 : width;
    window->client_height = height < 0 ? 0 : height;
    window->colour_bits = open_flags & 0xFF;
    window->flags = tova_window_always;
    if (!(open_flags & tova_open_fixed_size))
        window->flags |= tova_window_resizable;
    if (open_flags & tova_open_fullscreen)
        window->flags |= tova_window_in_fullscreen;
    take_time_offset(window);
    if (!create_window(window, sdl_flags, creator)) {
        shut_window_down(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        free(window);
        return NULL;
    }
    SDL_StartTextInput();
    tova_open_dinput_devices(window);
    tova_open_cursor_device(window);
    tova_finish_device_names(window);
    // Aliases outlive the window; a window opened again finds them in place.
    static const char *const aliases[][2] = {
        {"cursor-left", "Mouse Left"}, {"cursor-middle", "Mouse Middle"}, {"cursor-right", "Mouse Right"}};
    for (const auto &alias : aliases)
        if (tova_resolve_alias(alias[0]) == alias[0])
            tova_add_alias(alias[0], alias[1]);
    return window;
}

tova_window *tova_open_window(const char *title, int width, int height, int open_flags)
{
    return tova_open_window_with(title, width, height, open_flags, 0, NULL);
}

void tova_close_window(tova_window *window)
{
    if (!window)
        return;
    window->close_flag = 1;
    shut_window_down(window);
    free(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
