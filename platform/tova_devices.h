// The input devices behind axis handles and device buttons: the cursor and the joysticks.
#pragma once

struct tova_window;
union SDL_Event;

enum {
    tova_device_max_axes = 100,
    tova_device_max_buttons = 500,
};

// Adds the cursor device (two axes: the cursor's client x and y). 1, or 0 out of memory.
int tova_open_cursor_device(tova_window *window);
// One device per attached joystick (options dinput, dinputsticksonly). 1 when the
// joystick subsystem was set up, else 0.
int tova_open_dinput_devices(tova_window *window);
// Turns the axis names collected while opening into the window's null-terminated array.
void tova_finish_device_names(tova_window *window);
// Feeds the mouse device from SDL's mouse events (the window's pump calls it).
void tova_devices_handle_event(tova_window *window, const SDL_Event *event);
// Closes every device with open handles, then destroys every device.
void tova_close_input_devices(tova_window *window);

// A device name from a joystick's name: blanks and "." removed, at most 200 characters.
void tova_device_name_from(const char *instance_name, char *out, int out_size);
