// Capturing a key or an axis for a binding on the Customize Controls page.
#pragma once

struct control_binding;
struct tova_axis;

// The control table row that awaits input, -1 while none does; the captured key (null
// and 0 until one is pressed); the game-clock time of the start, of the key and of each
// new axis peak.
extern int binding_capture_row;
extern const char *binding_capture_name;
extern unsigned binding_capture_code;
extern double binding_capture_time;

// What the capture reads of the input devices: the platform's, or a test's fakes.
struct binding_capture_inputs {
    const char **(*device_names)(void);  // the axis names, null-terminated
    tova_axis *(*open_axis)(const char *name);
    int (*read_axis)(tova_axis *axis);   // -32768..32767
    void (*close_axis)(tova_axis *axis);
    double (*now)(void);
};
extern binding_capture_inputs binding_capture_devices;
extern const binding_capture_inputs binding_capture_platform;

// Waits for input for row (an index into control_bindings) and watches every axis.
void binding_capture_start(int row);
// Once per step while a binding awaits input: a held axis or a key 0.25 s old wins.
void binding_capture_poll(void);
// Esc: no binding awaits input any more; every watched axis is closed.
void binding_capture_cancel(void);
