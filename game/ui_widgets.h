// The widget records that hold the game's settings, their three setters, and the panel
// primitives the loading screen and the menus draw with. A widget record is static and
// lives for the whole run; drawing writes its rectangle, the setters change its value.
#pragma once

struct ui_point {
    float x, y;
};

// Window pixels, origin top left, y down; all four -1: hidden.
struct ui_rect {
    int x0, y0, x1, y1;
};

struct button_widget {
    const char *label;
    ui_rect rect;
};

struct choice_widget {
    const char *label;
    const char *const *options;
    int option_count;
    int current;
    ui_rect rect;
};

struct slider_widget {
    const char *label;
    double value;
    double step;
    double min;
    double max;
    ui_rect rect;
    int bar_x0, bar_x1;
};

struct text_entry_widget {
    const char *label;
    int max_length;  // characters; buffer holds max_length + 1 bytes
    char *buffer;
    int cursor;
    int insert_mode;  // 1 inserts, else overwrites
    ui_rect rect;
};

// 1 with the first option equal to text (exact) chosen, else 0 and nothing changes.
int ui_choice_set(choice_widget *choice, const char *text);
// 1 with the number at the start of text clamped to min..max (not snapped), else 0 and
// nothing changes; a number that is not finite is refused too.
int ui_slider_set(slider_widget *slider, const char *text);
// Copies at most max_length characters, zero-filling the rest: 1.
int ui_text_entry_set(text_entry_widget *entry, const char *text);

// A panel over the whole window height, rows high, origin at the left edge one row below
// the top; closed by ui_end.
void ui_begin_scaled(float rows);
void ui_end(void);
// One untextured blended quad at z = 0.
void ui_fill_rect(float r, float g, float b, float a, float x0, float y0, float x1, float y1);
