// Bindings name a key or an axis with a range, never both; the names are the platform's
// input names, kept interned and resolved to a code or an axis handle once the window
// exists. The control table's rows keep their value between steps: a key row is 1 from
// its press to its release, an axis row is read again every step. Two rows share a
// channel where each direction of a control has its own binding.
#include "game/bindings.h"
#include "core/string_pool.h"
#include "platform/tova_input.h"

#include <stdio.h>
#include <string.h>

// Key events and axis readings become control channel values here. binding_parse_value fills a
// binding from text, and bindings_open then resolves its name, in that order because parsing
// clears the code and the handle. bindings_key_event stores key states in the control table's
// rows, and bindings_sample adds the rows up into channels. Bindings outside the table have no
// stored value; binding_matches compares their key code instead.
#define BINDING(label, key) {label, key, 0, NULL, NULL, 0.0f, 1.0f, {0, 0, 0, 0}}

// Indexed by the binding_ constants, as is binding_config_keys, so the two lists must keep the
// same order.
control_binding control_bindings[binding_count] = {
    BINDING("Throttle", "x"),       BINDING("Front Brake", "c"),    BINDING("Rear Brake", "v"),
    BINDING("Left", "left"),        BINDING("Right", "right"),      BINDING("Clutch", "z"),
    BINDING("Upshift", "up"),       BINDING("Downshift", "down"),   BINDING("Sit/Dab", "right ctrl"),
    BINDING("Back up", "b"),        BINDING("Lean Forward", "n"),   BINDING("Lean Backward", "m"),
    BINDING("Pause", "pause"),      BINDING("Step", "."),           BINDING("Rewind", "\\"),
    BINDING("Skip", "/"),           BINDING("Previous Bike", "["),  BINDING("Next Bike", "]"),
    BINDING("Chat", "t"),           BINDING("Screenshot", "s"),
};

const char *const binding_config_keys[binding_count] = {
    "throttle_key", "front_brake_key", "rear_brake_key", "left_key",         "right_key",
    "clutch_key",   "upshift_key",     "downshift_key",  "dab_key",          "back_up_key",
    "lean_forward_key", "lean_backward_key", "pause_key", "step_key",        "rewind_key",
    "skip_key",     "prev_key",        "next_key",       "console_key",      "screenshot_key",
};

// The last field is the row's stored value, which starts at 0.
#define ROW(binding, channel, scale) {&control_bindings[binding], channel, scale, 0.0f}

// Opposite scales let a pair share a channel: left gives +1 and right -1 on channel 0, so both
// held cancel to 0. The null binding ends the loops over the table.
control_table_row control_table[control_table_rows + 1] = {
    ROW(binding_left, 0, 1),          ROW(binding_right, 0, -1),      ROW(binding_throttle, 1, 1),
    ROW(binding_front_brake, 2, 1),   ROW(binding_rear_brake, 3, 1),  ROW(binding_upshift, 4, 1),
    ROW(binding_downshift, 4, -1),    ROW(binding_clutch, 5, 1),      ROW(binding_dab, 6, 1),
    ROW(binding_back_up, 7, 1),       ROW(binding_lean_forward, 8, -1), ROW(binding_lean_backward, 8, 1),
    {NULL, 0, 0, 0},
};

// The single bindings in the order they are opened.
static const int single_bindings[] = {binding_pause,     binding_step,      binding_rewind, binding_skip,
                                      binding_next_bike, binding_prev_bike, binding_chat,   binding_screenshot};

// "(0.1,0.9)stick" gives an axis with that range and the name after the bracket; "x" and "(k)x"
// both give the key x. The "(k)" prefix also allows a key name that itself looks like a range.
int binding_parse_value(control_binding *binding, const char *text)
{
    while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\v' || *text == '\f' || *text == '\r')
        text++;
    binding->key_name = NULL;
    binding->key_code = 0;
    binding->axis_name = NULL;
    binding->axis = NULL;
    binding->axis_min = 0.0f;
    binding->axis_max = 1.0f;
    const char *close = text[0] == '(' ? strchr(text, ')') : NULL;
    float low, high;
    if (close && sscanf(text, "(%f,%f)", &low, &high) == 2) {
        binding->axis_min = low;
        binding->axis_max = high;
        binding->axis_name = intern_string(close + 1);
        return 1;
    }
    binding->key_name = intern_string(strncmp(text, "(k)", 3) == 0 ? text + 3 : text);
    return 1;
}

static void open_binding(tova_window *window, control_binding *binding)
{
    if (binding->key_name)
        tova_lookup_input(window, &binding->key_code, binding->key_name);
    else if (binding->axis_name)
        binding->axis = tova_open_axis(window, binding->axis_name);
}

// Control rows restart at 0, so no value from earlier use carries over. The remaining eight
// bindings have no row and are opened from their own list.
void bindings_open(tova_window *window)
{
    for (control_table_row *row = control_table; row->binding; row++) {
        open_binding(window, row->binding);
        row->value = 0;
    }
    for (int b : single_bindings)
        open_binding(window, &control_bindings[b]);
}

void bindings_close(void)
{
    for (control_binding &binding : control_bindings)
        if (binding.axis) {
            tova_close_axis(binding.axis);
            // Cleared so that a second close, or a later sample, does not use the closed handle.
            binding.axis = NULL;
        }
}

void bindings_key_event(unsigned code, int pressed)
{
    // The loop does not stop at the first match, so one key can drive several rows. Code 0 marks a
    // binding without a resolved key and is skipped.
    for (control_table_row *row = control_table; row->binding; row++)
        if (row->binding->key_code != 0 && row->binding->key_code == code)
            row->value = pressed ? 1.0f : 0.0f;
}

static float axis_value(const control_binding *binding, int raw)
{
    // The raw reading becomes -1 to just under 1. With a range of 0.0625 to 0.9375, raw 16384 is
    // 0.5 and yields 0.5; a reversed range also works, as both differences change sign.
    float x = (float)raw / 32768.0f;
    // An empty range would divide by zero, so it acts as an on/off threshold.
    if (binding->axis_max == binding->axis_min)
        return x >= binding->axis_min ? 1.0f : 0.0f;
    float v = (x - binding->axis_min) / (binding->axis_max - binding->axis_min);
    return v < 0 ? 0 : v > 1 ? 1 : v;
}

void bindings_sample(float controls[control_channel_count])
{
    for (int c = 0; c < control_channel_count; c++)
        controls[c] = 0;
    for (control_table_row *row = control_table; row->binding; row++) {
        // Key rows skip this and contribute the value left by their last event.
        if (row->binding->axis)
            row->value = axis_value(row->binding, tova_read_axis(row->binding->axis));
        controls[row->channel] += row->scale * row->value;
    }
}

// A key still held reads 0 until its next press event, while an open axis is read afresh at the
// next sample.
void bindings_clear_values(void)
{
    for (control_table_row *row = control_table; row->binding; row++)
        row->value = 0;
}

// An index out of range or a key code of 0 never matches, so a binding set to an axis gives 0 even
// for code 0.
int binding_matches(int binding, unsigned code)
{
    return binding >= 0 && binding < binding_count && control_bindings[binding].key_code != 0 &&
           control_bindings[binding].key_code == code;
}
