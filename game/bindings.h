// The twenty input bindings and the control table that sums twelve of them into the
// nine rider_controls channels every fixed step.
#pragma once

#include "game/ui_widgets.h"

struct tova_axis;
struct tova_window;

struct control_binding {
    const char *label;
    const char *key_name;   // interned, or null
    unsigned key_code;      // 0 until resolved
    const char *axis_name;  // interned, or null
    tova_axis *axis;        // null when none is open
    float axis_min, axis_max;
    ui_rect rect;
};

enum {
    binding_throttle,
    binding_front_brake,
    binding_rear_brake,
    binding_left,
    binding_right,
    binding_clutch,
    binding_upshift,
    binding_downshift,
    binding_dab,
    binding_back_up,
    binding_lean_forward,
    binding_lean_backward,
    binding_pause,
    binding_step,
    binding_rewind,
    binding_skip,
    binding_prev_bike,
    binding_next_bike,
    binding_chat,
    binding_screenshot,
    binding_count
};
// In the order of the Customize Controls page and the configuration file.
extern control_binding control_bindings[binding_count];
extern const char *const binding_config_keys[binding_count];

// The rider_controls channels: steer, throttle, front brake, rear brake, shift, clutch,
// dab, back up, lean.
enum { control_channel_count = 9 };
struct control_table_row {
    control_binding *binding;  // null ends the table
    int channel;
    float scale;
    float value;
};
enum { control_table_rows = 12 };
extern control_table_row control_table[control_table_rows + 1];

// Fills a binding from a configuration value: always 1. Nothing is resolved or opened.
int binding_parse_value(control_binding *binding, const char *text);
// Resolves key names and opens axes: the control table's rows, then the eight single
// bindings; every row's value starts at 0.
void bindings_open(tova_window *window);
// Closes every open axis of the twenty bindings.
void bindings_close(void);
// Key events: every row bound to the code takes 1 when pressed, 0 when released.
void bindings_key_event(unsigned code, int pressed);
// Reads the axis rows and sums every row into the nine channels.
void bindings_sample(float controls[control_channel_count]);
// Every row's value to 0 (keys held across a loading screen read as released).
void bindings_clear_values(void);
// The event code of a single binding was pressed.
int binding_matches(int binding, unsigned code);
