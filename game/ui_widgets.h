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

// RGBA pairs of the theme: text, then box.
struct ui_colour_pair {
    float text[4];
    float box[4];
};
enum { ui_drag_code = 16 };
// The fixed inputs start-up resolves, as indices into fixed_input_codes.
enum {
    key_up,
    key_down,
    key_left,
    key_right,
    key_enter,
    key_keypad_enter,
    key_esc,
    key_pause,
    key_cursor_left,
    key_cursor_right,
    key_page_up,
    key_page_down,
    key_close
};
// Whether key is that fixed input (never while it is unresolved), or either enter.
int ui_key_is(unsigned key, int which);
int ui_key_is_enter(unsigned key);
extern const float ui_border;        // 0.125 rows
extern const float ui_button_width;  // 15 rows
extern const ui_colour_pair ui_label_colours, ui_normal_colours, ui_highlight_colours, ui_even_row_colours,
    ui_odd_row_colours, ui_action_colours, ui_action_highlight_colours;
extern const float ui_background_colour[4];

// The choice the shared type-ahead text belongs to, and the text (at most 255 characters).
extern choice_widget *typeahead_owner;
extern char typeahead_text[256];

// A panel in which a centred 4:3 area of the window is rows high, origin (x, y) rows from
// that area's top left; cursor and scale say where the origin is in window pixels.
void ui_begin(float rows, float x, float y, ui_point *cursor, ui_point *scale);
void ui_translate(ui_point *cursor, const ui_point *scale, float dx, float dy);
void ui_rect_hide(ui_rect *rect);
void ui_label_box(const char *text, const float text_rgba[4], const float box_rgba[4], float min_width, float align);

void ui_button(button_widget *button, int highlighted, const ui_point *cursor, const ui_point *scale, float width,
               float align);
void ui_button_coloured(button_widget *button, int flag, const ui_point *cursor, const ui_point *scale, float width,
                        float align, const float text_rgba[4], const float box_rgba[4]);
void ui_list_button(button_widget *button, int highlighted, const ui_point *cursor, const ui_point *scale,
                    float width, float align, int row);
void ui_choice(choice_widget *choice, int highlighted, const ui_point *cursor, const ui_point *scale, float width,
               float align, float label_fraction);
void ui_slider(slider_widget *slider, int highlighted, const ui_point *cursor, const ui_point *scale, float width,
               float align, float label_fraction);
void ui_text_entry(text_entry_widget *entry, int highlighted, const ui_point *cursor, const ui_point *scale,
                   float width, float align, float label_fraction);
void ui_text_cursor(const text_entry_widget *entry, float r, float g, float b, int index);

// The text a choice shows: the option, with the type-ahead match in red when it owns the
// type-ahead; at most 1023 characters, cut there.
void ui_choice_display_text(const choice_widget *choice, char out[1024]);

int ui_mouse_in_rect(const ui_rect *rect);
// Index of the first rectangle of the null-terminated list strictly holding the mouse, or -1.
int ui_hover_index(ui_rect *const *list);
int ui_button_pressed(const button_widget *button, unsigned key);
void ui_choice_key(choice_widget *choice, unsigned key);
void ui_slider_key(slider_widget *slider, unsigned key);
void ui_text_entry_key(text_entry_widget *entry, unsigned key);
