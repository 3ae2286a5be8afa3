// The devices of a window, each an input device record with its six operations, placed
// at the head of the window's list when the window opens: one per attached joystick
// first, then the cursor.
//
// A joystick device is named from the joystick's name with blanks and "." removed (so
// "<name> axis <n>" and "<name>.axis[<n>]" both split cleanly), a second one of the same
// name gets "#2", a third "#3" and so on. It has at most 100 axes and 500 buttons; its
// axes are absolute, -32767..32767. SDL keeps each joystick's current state, which the
// device reads when an axis is read or the device is polled; SDL's own joystick events
// are switched off so nothing else moves that state. A device is polled with the event
// ring only once one of its buttons has been looked up (bound); the poll compares each
// button with its last known state and queues the changes, stamped with the poll's time.
//
// The cursor device has two axes, the mouse position in the window's client area.
//
// With the option dinputsticksonly off, the mouse is listed too, as "Mouse": three
// relative axes (x, y and the wheel, in steps of 120) that give the motion since the
// last read, and five buttons (left, right, middle and two extra). Its button changes
// wait in a buffer of 25 entries with SDL's time stamps until the device is polled;
// while it is not polled they only update its state.
#include "platform/tova_devices.h"
#include "platform/tova_input.h"
#include "platform/tova_log.h"
#include "platform/tova_names.h"
#include "platform/tova_options.h"
#include "platform/tova_time.h"
#include "platform/tova_window.h"

#include <SDL.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum {
    max_name_length = 200,
    mouse_axes = 3,
    mouse_buttons = 5,
    mouse_buffer_size = 25,
    wheel_step = 120,
};

struct mouse_entry {
    unsigned char button;
    unsigned char down;
    unsigned seconds;
    unsigned microseconds;
};

struct mouse_device {
    tova_input_device base;
    int axis_values[mouse_axes];
    unsigned char button_states[mouse_buttons];
    mouse_entry buffer[mouse_buffer_size];
    int buffered;
};

struct joystick_device {
    tova_input_device base;
    SDL_Joystick *joystick;
    int *axis_values;
    unsigned char *button_states;
    char name[max_name_length + 16];
};

static void add_alias_once(const char *alias_name, const char *target_name)
{
    if (tova_resolve_alias(alias_name) == alias_name)
        tova_add_alias(alias_name, target_name);
}

static void add_device(tova_window *window, tova_input_device *device)
{
    device->window = window;
    device->next = window->devices;
    window->devices = device;
}

static void add_device_name(tova_window *window, const char *text)
{
    const char *name = tova_intern(text);
    if (!name)
        return;
    tova_array *list = &window->device_name_list;
    if (list->element_size == 0)
        list->element_size = sizeof(const char *);
    const char **names = (const char **)list->data;
    for (size_t i = 0; i < list->count; i++)
        if (names[i] == name)
            return;
    tova_array_append(list, &name);
}

void tova_finish_device_names(tova_window *window)
{
    tova_array *list = &window->device_name_list;
    const char **names = (const char **)calloc(list->count + 1, sizeof *names);
    if (names && list->count)
        memcpy(names, list->data, list->count * sizeof *names);
    free(window->device_names);
    window->device_names = names;
    tova_array_free(list);
}

// The cursor device.

static int cursor_start(tova_input_device *device) { return 1; }
static int cursor_open(tova_input_device *device) { return 1; }
static void cursor_close(tova_input_device *device) {}
static void cursor_poll(tova_input_device *device) {}
static void cursor_destroy(tova_input_device *device) { free(device); }

static int cursor_read_axis(tova_input_device *device, int index)
{
    int x = 0, y = 0, left = 0, top = 0;
    SDL_GetGlobalMouseState(&x, &y);
    if (device->window->handle)
        SDL_GetWindowPosition(device->window->handle, &left, &top);
    return index == 0 ? x - left : y - top;
}

int tova_open_cursor_device(tova_window *window)
{
    tova_input_device *device = (tova_input_device *)calloc(1, sizeof *device);
    if (!device) {
        tova_log("Out of memory\n");
        return 0;
    }
    device->name = "cursor";
    device->id = tova_device_id(window, device->name);
    device->axis_count = 2;
    device->start = cursor_start;
    device->open = cursor_open;
    device->close = cursor_close;
    device->read_axis = cursor_read_axis;
    device->poll = cursor_poll;
    device->destroy = cursor_destroy;
    add_device(window, device);
    add_alias_once("cursor-x", "cursor.axis[0]");
    add_alias_once("cursor-y", "cursor.axis[1]");
    return 1;
}

// Joystick devices.

static int joystick_start(tova_input_device *device) { return 1; }
static int joystick_open(tova_input_device *device) { return 1; }
static void joystick_close(tova_input_device *device) {}

static int joystick_read_axis(tova_input_device *device, int index)
{
    joystick_device *stick = (joystick_device *)device;
    SDL_JoystickUpdate();
    int value = SDL_JoystickGetAxis(stick->joystick, index);
    if (value < -32767)
        value = -32767;
    stick->axis_values[index] = value;
    return value;
}

static void joystick_poll(tova_input_device *device)
{
    joystick_device *stick = (joystick_device *)device;
    SDL_JoystickUpdate();
    for (int i = 0; i < device->axis_count; i++) {
        int value = SDL_JoystickGetAxis(stick->joystick, i);
        stick->axis_values[i] = value < -32767 ? -32767 : value;
    }
    // Only the first 256 buttons have codes of their own.
    int buttons = device->button_count < 256 ? device->button_count : 256;
    for (int i = 0; i < buttons; i++) {
        unsigned char state = SDL_JoystickGetButton(stick->joystick, i) ? 1 : 0;
        if (state == stick->button_states[i])
            continue;
        stick->button_states[i] = state;
        unsigned seconds, microseconds;
        tova_get_time(&seconds, &microseconds);
        tova_queue_event(device->window, device->id + (unsigned)i, state, seconds, microseconds);
    }
}

static void joystick_destroy(tova_input_device *device)
{
    joystick_device *stick = (joystick_device *)device;
    tova_log("Killing %s\n", stick->name);
    free(stick->axis_values);
    if (stick->joystick)
        SDL_JoystickClose(stick->joystick);
    free(stick);
}

void tova_device_name_from(const char *instance_name, char *out, int out_size)
{
    int length = 0;
    int limit = out_size - 1 < max_name_length ? out_size - 1 : max_name_length;
    for (const char *c = instance_name; *c && length < limit; c++)
        if (*c != ' ' && *c != '.')
            out[length++] = *c;
    out[length] = 0;
}

static int device_name_taken(tova_window *window, const char *name)
{
    for (tova_input_device *device = window->devices; device; device = device->next)
        if (strcmp(device->name, name) == 0)
            return 1;
    return 0;
}

static void create_joystick_device(tova_window *window, int index)
{
    const char *instance = SDL_JoystickNameForIndex(index);
    if (!instance)
        instance = "Joystick";
    char guid[64];
    SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(index), guid, sizeof guid);
    tova_log("%s (%s)\n", instance, guid);
    joystick_device *stick = (joystick_device *)calloc(1, sizeof *stick);
    if (!stick) {
        tova_log("Out of memory\n");
        return;
    }
    char base_name[max_name_length + 1];
    tova_device_name_from(instance, base_name, sizeof base_name);
    if (!base_name[0])
        strcpy(base_name, "Joystick");
    snprintf(stick->name, sizeof stick->name, "%s", base_name);
    for (int suffix = 2; device_name_taken(window, stick->name); suffix++)
        snprintf(stick->name, sizeof stick->name, "%s#%d", base_name, suffix);
    tova_input_device *device = &stick->base;
    device->name = stick->name;
    device->id = tova_device_id(window, stick->name);
    device->start = joystick_start;
    device->open = joystick_open;
    device->close = joystick_close;
    device->read_axis = joystick_read_axis;
    device->poll = joystick_poll;
    device->destroy = joystick_destroy;

    stick->joystick = SDL_JoystickOpen(index);
    if (!stick->joystick) {
        tova_log("Can't create \"%s\"\n", stick->name);
        free(stick);
        return;
    }
    int axes = SDL_JoystickNumAxes(stick->joystick);
    int buttons = SDL_JoystickNumButtons(stick->joystick);
    if (axes < 0 || buttons < 0) {
        tova_log("Can't get device caps\n");
        joystick_destroy(device);
        return;
    }
    if (axes == 0 && buttons == 0) {
        tova_log("Ignoring Dunsel device\n");
        joystick_destroy(device);
        return;
    }
    tova_log("%d axes, %d keys\n", axes, buttons);
    // SDL names no axis or button; the first one left out is named as it would have been.
    char ignored[max_name_length + 32];
    if (axes > tova_device_max_axes) {
        snprintf(ignored, sizeof ignored, "%.200s axis %d", stick->name, tova_device_max_axes);
        tova_log("Wow! This thing has a lot of axes!\nThe first ignored axis is called \"%s\"\n", ignored);
        axes = tova_device_max_axes;
    }
    if (buttons > tova_device_max_buttons) {
        snprintf(ignored, sizeof ignored, "%.200s button %d", stick->name, tova_device_max_buttons);
        tova_log("Wow! This thing has a lot of buttons!\nThe first ignored button is called \"%s\"\n", ignored);
        buttons = tova_device_max_buttons;
    }
    device->axis_count = axes;
    device->button_count = buttons;
    // One block: the axis values, then the buttons' last known states.
    stick->axis_values = (int *)calloc(1, sizeof(int) * (size_t)axes + (size_t)buttons + 4);
    if (!stick->axis_values) {
        tova_log("Out of memory\n");
        joystick_destroy(device);
        return;
    }
    stick->button_states = (unsigned char *)(stick->axis_values + axes);
    for (int i = 0; i < axes; i++)
        tova_log("axis %d is %s\n", i, "absolute");
    for (int i = 0; i < axes; i++) {
        char axis_name[max_name_length + 32];
        snprintf(axis_name, sizeof axis_name, "%.200s axis %d", stick->name, i);
        tova_log("Adding axis \"%s\"\n", axis_name);
        add_device_name(window, axis_name);
    }
    add_device(window, device);
}

// The mouse device.

static int mouse_start(tova_input_device *device) { return 1; }
static int mouse_open(tova_input_device *device) { return 1; }
static void mouse_close(tova_input_device *device) {}

static int mouse_read_axis(tova_input_device *device, int index)
{
    mouse_device *mouse = (mouse_device *)device;
    int value = mouse->axis_values[index];
    mouse->axis_values[index] = 0;
    return value;
}

static int later_than(unsigned seconds, unsigned microseconds, unsigned than_seconds, unsigned than_microseconds)
{
    return seconds > than_seconds || (seconds == than_seconds && microseconds > than_microseconds);
}

static void mouse_poll(tova_input_device *device)
{
    mouse_device *mouse = (mouse_device *)device;
    unsigned now_seconds, now_microseconds;
    tova_get_time(&now_seconds, &now_microseconds);
    for (int i = 0; i < mouse->buffered; i++) {
        mouse_entry *entry = &mouse->buffer[i];
        if (mouse->button_states[entry->button] == entry->down)
            continue;
        mouse->button_states[entry->button] = entry->down;
        unsigned seconds = entry->seconds, microseconds = entry->microseconds;
        if (later_than(seconds, microseconds, now_seconds, now_microseconds)) {
            seconds = now_seconds;
            microseconds = now_microseconds;
        }
        tova_queue_event(device->window, device->id + entry->button, entry->down, seconds, microseconds);
    }
    mouse->buffered = 0;
}

static void mouse_destroy(tova_input_device *device)
{
    tova_log("Killing %s\n", device->name);
    free(device);
}

static int mouse_button_index(int sdl_button)
{
    switch (sdl_button) {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_RIGHT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    case SDL_BUTTON_X1: return 3;
    case SDL_BUTTON_X2: return 4;
    default: return -1;
    }
}

void tova_devices_handle_event(tova_window *window, const SDL_Event *event)
{
    mouse_device *mouse = (mouse_device *)window->mouse;
    if (!mouse)
        return;
    if (event->type == SDL_MOUSEMOTION) {
        mouse->axis_values[0] += event->motion.xrel;
        mouse->axis_values[1] += event->motion.yrel;
    } else if (event->type == SDL_MOUSEWHEEL) {
        int steps = event->wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event->wheel.y : event->wheel.y;
        mouse->axis_values[2] += steps * wheel_step;
    } else if (event->type == SDL_MOUSEBUTTONDOWN || event->type == SDL_MOUSEBUTTONUP) {
        int button = mouse_button_index(event->button.button);
        if (button < 0)
            return;
        unsigned char down = event->type == SDL_MOUSEBUTTONDOWN;
        if (!mouse->base.poll_flag) {
            mouse->button_states[button] = down;
            return;
        }
        if (mouse->buffered == mouse_buffer_size)
            return;
        mouse_entry *entry = &mouse->buffer[mouse->buffered++];
        entry->button = (unsigned char)button;
        entry->down = down;
        tova_event_stamp(window, event->button.timestamp, &entry->seconds, &entry->microseconds);
    }
}

static void open_mouse_device(tova_window *window)
{
    tova_log("%s (%s)\n", "Mouse", "Mouse");
    mouse_device *mouse = (mouse_device *)calloc(1, sizeof *mouse);
    if (!mouse) {
        tova_log("Out of memory\n");
        return;
    }
    tova_input_device *device = &mouse->base;
    device->name = "Mouse";
    device->id = tova_device_id(window, device->name);
    device->axis_count = mouse_axes;
    device->button_count = mouse_buttons;
    device->start = mouse_start;
    device->open = mouse_open;
    device->close = mouse_close;
    device->read_axis = mouse_read_axis;
    device->poll = mouse_poll;
    device->destroy = mouse_destroy;
    tova_log("%d axes, %d keys\n", mouse_axes, mouse_buttons);
    for (int i = 0; i < mouse_axes; i++)
        tova_log("axis %d is %s\n", i, "relative");
    add_device(window, device);
    window->mouse = device;
}

int tova_open_dinput_devices(tova_window *window)
{
    if (!tova_option_bool("dinput", 1)) {
        tova_log("DirectInput disabled\n");
        return 0;
    }
    // Joystick input counts while the window lacks the focus: a binding capture must see
    // a pad moved beside a window that never got it.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) {
        tova_log("Can't start the joystick subsystem: %s\n", SDL_GetError());
        return 0;
    }
    window->joystick_subsystem = 1;
    SDL_JoystickEventState(SDL_IGNORE);
    int sticks_only = tova_option_bool("dinputsticksonly", 1);
    tova_log("DirectInput roll call...\n");
    if (!sticks_only)
        open_mouse_device(window);
    int count = SDL_NumJoysticks();
    for (int i = 0; i < count; i++)
        create_joystick_device(window, i);
    tova_log("End of DirectInput roll call\n");
    static const char *const aliases[][2] = {
        {"mouse-x", "Mouse.axis[0]"},         {"mouse-y", "Mouse.axis[1]"},
        {"mouse-left", "Mouse.key[0]"},       {"mouse-right", "Mouse.key[1]"},
        {"mouse-middle", "Mouse.key[2]"},     {"joystick-a-x", "Joystick1.axis[0]"},
        {"joystick-a-y", "Joystick1.axis[1]"}, {"joystick-a-1", "Joystick1.key[0]"},
        {"joystick-a-2", "Joystick1.key[1]"}, {"joystick-b-x", "Joystick2.axis[0]"},
        {"joystick-b-y", "Joystick2.axis[1]"}, {"joystick-b-1", "Joystick2.key[0]"},
        {"joystick-b-2", "Joystick2.key[1]"},
    };
    for (const auto &alias : aliases)
        add_alias_once(alias[0], alias[1]);
    return 1;
}

void tova_close_input_devices(tova_window *window)
{
    for (tova_input_device *device = window->devices; device; device = device->next)
        if (device->open_count > 0)
            device->close(device);
    window->mouse = NULL;
    while (window->devices) {
        tova_input_device *next = window->devices->next;
        window->devices->destroy(window->devices);
        window->devices = next;
    }
    if (window->joystick_subsystem) {
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
        window->joystick_subsystem = 0;
    }
}
