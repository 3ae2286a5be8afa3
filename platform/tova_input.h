// Input events, their names, and axes read through handles opened by name.
#pragma once

struct tova_window;

// Event codes.
enum {
    tova_code_key = 0x1000,        // + scan code (0x100 set for an extended key)
    tova_code_mouse_left = 0x2000,
    tova_code_mouse_middle = 0x2001,
    tova_code_mouse_right = 0x2002,
    tova_code_close = 0xDEAD,
};

// One input device of a window: the cursor or a joystick.
struct tova_input_device {
    tova_input_device *next;
    tova_window *window;
    const char *name;
    unsigned id;          // bits 16 to 30, never 0
    int open_count;       // axis handles open on it
    int poll_flag;        // a button is bound: the device is polled with the event ring
    int button_count;
    int axis_count;
    int (*start)(tova_input_device *device);
    int (*open)(tova_input_device *device);
    void (*close)(tova_input_device *device);
    int (*read_axis)(tova_input_device *device, int index);
    void (*poll)(tova_input_device *device);
    void (*destroy)(tova_input_device *device);
};

struct tova_axis {
    tova_input_device *device;
    int index;
};

// Queues one event under the event mutex, keeping the ring in time order; a full ring
// drops it.
void tova_queue_event(tova_window *window, unsigned code, int pressed, unsigned seconds, unsigned microseconds);

// 1 with the oldest event stamped at or before the time, else 0.
int tova_poll_event_until(tova_window *window, unsigned *code, int *pressed, unsigned seconds,
                          unsigned microseconds);
// 1 with the oldest event whatever its stamp, else 0.
int tova_poll_event_timed(tova_window *window, unsigned *code, int *pressed, unsigned *seconds,
                          unsigned *microseconds);
int tova_poll_event(tova_window *window, unsigned *code, int *pressed);

// The interned name of a code, or null for a button of a device not in the window's list.
const char *tova_input_name(tova_window *window, unsigned code);
// 1 when the name denotes a code. Looking up a device button starts polling that device.
int tova_lookup_input(tova_window *window, unsigned *code, const char *name);

tova_axis *tova_open_axis(tova_window *window, const char *name);
int tova_read_axis(tova_axis *axis);
void tova_close_axis(tova_axis *axis);
// The axis names collected when the window opened, null-terminated.
const char **tova_get_device_names(tova_window *window);

// The id for a device name, free among the window's devices (0 when every id is taken).
unsigned tova_device_id(tova_window *window, const char *name);
// Splits "<device>.<item>[<n>]" or "<device> <item> <n>" (item "axis" or "key"/"button").
// 1 with the device name and index.
int tova_parse_device_item(const char *text, const char *dotted_item, const char *spaced_item, char *device,
                           int device_size, int *index);
