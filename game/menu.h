// The menu pages: the shown page and its highlighted item, the routing flags the loops
// keep for them, the shared list chooser, the backdrop, and the pages' draw and key
// calls. A page draws its widgets each frame and then knows where they are; keys go only
// to the highlighted item, and the mouse moves the highlight first.
#pragma once

#include "game/ui_widgets.h"

enum {
    menu_none = -1,
    menu_main = 0,
    menu_new_race = 1,
    menu_chooser = 2,
    menu_playback = 3,
    menu_points_series = 4,
    menu_series_event = 5,
    menu_time_trial = 6,
    menu_bike_setup = 7,
    menu_suspension = 8,
    menu_stability = 9,
    menu_controls = 10,
    menu_graphics = 11,
    menu_advanced_graphics = 12,
    menu_multiplayer = 13,
    menu_console = 16,
    menu_exit = 18,
    menu_page_count = 19
};

extern int menu_page_id;       // -1 none
extern int menu_cursor;
extern int menu_drag_active;   // 1 while the left mouse button is held
extern int menu_page_changed;  // the page changed since the previous event: keys wait
extern int server_requested;   // a server was asked for on the Multiplayer page

// The chooser (page 2): 20 options a page for one choice.
enum { chooser_rows_per_page = 20 };
extern choice_widget *chooser_target;
extern const char *chooser_title;
extern void (*chooser_callback)(int option);
extern int chooser_return_page;
extern int chooser_page;
extern button_widget chooser_rows[chooser_rows_per_page];

// Buttons shared by several pages.
extern button_widget main_menu_buttons[9];
extern button_widget start_button, back_button, prev_page_button, next_page_button;

// Slot i's lineup code moves to slot i + rotate_lineup_count (mod 160) after a New Race
// start; the command line sets it.
extern int rotate_lineup_count;
// The file the race start is opening as a demo, null otherwise.
extern const char *play_demo_name;
// What a page's Start calls: start_session, or a test's recorder.
extern void (*menu_start_session)(const int *lineup, int play_demo, int record, int time_limit_ticks, int laps,
                                  int robot_skill);

void draw_menu(void);
void menu_key(unsigned code);
void menu_hover(void);
void draw_menu_background(void);
// One blended quad in rgba over the whole view at depth -1, from the identity matrix.
void menu_fill_view(const float rgba[4]);
void chooser_open(choice_widget *target, const char *title);
void chooser_pick_option(int option);
// Tells the network client when the chooser or Bike Setup is on screen.
void menu_install(void);
// Leaves a joined server: sends the leave datagram and returns the client to offline.
void leave_server(void);
// The common navigation: up and down move the cursor, clamped to 0..last.
void menu_navigate(unsigned key, int last);
// The standard page's start: backdrop, the 32-row panel, the title, and the first button
// two rows down, highlighted as item 0.
void menu_page_start(const char *title, button_widget *first, ui_point *cursor, ui_point *scale);
// Cursor, rows and empty rows of a list page: moves the cursor in the key's direction,
// past empty rows of the shown page (first_row .. first_row + 19 hold the rows), then
// clamps to 0..last.
void menu_list_navigate(unsigned key, int first_row, int filled_rows, int last);

// The bike pages: Bike Setup, Suspension and Gearing, Advanced Stability Setup.
void draw_bike_setup_page(void);
void draw_suspension_page(void);
void draw_stability_page(void);
void bike_setup_key(unsigned key);
void suspension_key(unsigned key);
void stability_key(unsigned key);
extern ui_rect *const bike_setup_hover[];
extern ui_rect *const suspension_hover[];
extern ui_rect *const stability_hover[];
// The caption of a Suspension and Gearing slider in the chosen model's units: 1, or 0
// when the slider has none or the catalogue does not know the model.
int suspension_caption(int slider, char *out, int size);

// The Multiplayer page. The Server history's browse position is -1 while not browsing.
extern int server_history_position;
extern ui_rect *const multiplayer_hover[];
void draw_multiplayer_page(void);
void multiplayer_key(unsigned key);
// The slots the rider list shows, in slot order (none unless racing on a server).
int multiplayer_rider_rows(int slots[160]);
// Another rider's text as the list draws it: cut to its field, colour codes kept and
// every other escape sequence dropped.
void multiplayer_display_text(const char *text, int field, char *out, int out_size);

// The Graphics/Sound and Advanced Graphics pages.
struct tova_window;
extern int (*graphics_set_video_mode)(tova_window *window, int width, int height, int flags);
extern ui_rect *const graphics_sound_hover[];
extern ui_rect *const advanced_graphics_hover[];
void draw_graphics_sound_page(void);
void draw_advanced_graphics_page(void);
void graphics_sound_key(unsigned key);
void advanced_graphics_key(unsigned key);
// "Current Settings: " and the preset the settings match, or "Custom".
const char *graphics_settings_label(void);
// 0 when the chosen terrain method needs the framebuffer objects start-up found missing.
int terrain_method_available(void);

// The Customize Controls page.
struct control_binding;
extern ui_rect *const controls_hover[];
void draw_controls_page(void);
void controls_key(unsigned key);
void ui_binding_row(control_binding *binding, int highlighted, const ui_point *cursor, const ui_point *scale,
                    float width, float align, float label_fraction);
// What a binding row's value box reads.
void binding_row_text(const control_binding *binding, char *out, int size);

// The main menu, race, console and exit pages.
void draw_main_menu(void);
void draw_new_race_page(void);
void draw_time_trial_page(void);
void draw_playback_page(void);
void draw_console_page(void);
void draw_exit_page(void);
void main_menu_key(unsigned key);
void new_race_key(unsigned key);
void time_trial_key(unsigned key);
void playback_key(unsigned key);
// The hover lists of those pages, null-terminated, in item order.
extern ui_rect *const main_menu_hover[];
extern ui_rect *const new_race_hover[];
extern ui_rect *const time_trial_hover[];
extern ui_rect *const playback_hover[];
extern ui_rect *const console_hover[];
// The disclaimer's alpha at a game clock time: 1 until 9 s, fading out in the tenth.
float main_menu_disclaimer_alpha(double seconds);
// Whether the exit page's red line shows now: the editor on, its track changed since the
// last save, and the second half of each half second.
int exit_page_warning_shown(double seconds);
