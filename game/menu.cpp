// The menu framework: which page is shown, which item is highlighted, and the calls the
// loops make. Each frame draw_menu draws the shown page, which stores its widgets'
// rectangles; before the frame's steps the loop lets a moved mouse move the highlight
// (menu_hover) or drag a slider (menu_key with the drag code); then the steps hand every
// pressed event to menu_key. A key that changed the page never acts on the new page in
// the same frame: menu_page_changed holds it off until the loop clears it.
//
// Every page handler first moves the cursor with up and down, clamped, and then hands
// the key to the highlighted item alone. The chooser (page 2) lists a choice's options
// twenty a page.
#include "game/menu.h"
#include "game/binding_capture.h"
#include "game/console_page.h"
#include "game/frame_loop.h"
#include "game/points_series.h"
#include "game/race_session.h"
#include "net/net_client.h"
#include "world/scene_render.h"
#include "world/views.h"

#include <GL/gl.h>

// Starts at menu_none, for which draw_menu and menu_key reach their default cases and do nothing,
// and menu_hover returns before looking for a list.
int menu_page_id = menu_none;
int menu_cursor;
int menu_drag_active;
int menu_page_changed;
int server_requested;

// The chooser's state is shared by every page that opens it, so one choice can be open at a time.
// chooser_open sets the lot; chooser_key reads it back when a row or Cancel is pressed.
choice_widget *chooser_target;
const char *chooser_title = "";
void (*chooser_callback)(int option);
int chooser_return_page = -1;
int chooser_page;
button_widget chooser_rows[chooser_rows_per_page];
static button_widget cancel_button = {"Cancel", {0, 0, 0, 0}};

button_widget start_button = {"Start", {0, 0, 0, 0}};
button_widget back_button = {"Back to Main Menu", {0, 0, 0, 0}};
button_widget prev_page_button = {"Prev Page", {0, 0, 0, 0}};
button_widget next_page_button = {"Next Page", {0, 0, 0, 0}};

int rotate_lineup_count;
const char *play_demo_name;
void (*menu_start_session)(const int *, int, int, int, int, int) = start_session;

// The mouse position menu_hover last acted on. Comparing against it lets a resting mouse leave the
// highlight to the keys.
static int hover_position[2];

// An entry's index is the menu_cursor value it highlights: 0 Cancel, 1 Prev Page, 2 to 21 the
// rows, 22 Next Page. draw_chooser and chooser_key use the same numbers, so a change to the order
// or to the row count has to be made in all three.
static ui_rect *const chooser_hover[] = {
    &cancel_button.rect,      &prev_page_button.rect,   &chooser_rows[0].rect,  &chooser_rows[1].rect,
    &chooser_rows[2].rect,    &chooser_rows[3].rect,    &chooser_rows[4].rect,  &chooser_rows[5].rect,
    &chooser_rows[6].rect,    &chooser_rows[7].rect,    &chooser_rows[8].rect,  &chooser_rows[9].rect,
    &chooser_rows[10].rect,   &chooser_rows[11].rect,   &chooser_rows[12].rect, &chooser_rows[13].rect,
    &chooser_rows[14].rect,   &chooser_rows[15].rect,   &chooser_rows[16].rect, &chooser_rows[17].rect,
    &chooser_rows[18].rect,   &chooser_rows[19].rect,   &next_page_button.rect, NULL};

// The cursor goes back to 0 because item numbers mean something different on each page, and an old
// one could lie past the new page's last item.
static void go_to_page(int page)
{
    menu_cursor = 0;
    menu_page_id = page;
}

// Leaves the modelview matrix at identity, and depth testing and face culling switched off, for
// the widgets drawn after it.
void menu_fill_view(const float rgba[4])
{
    float fx = view_half_extents[0], fy = view_half_extents[1];
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // The menus lie over everything the frame drew before them.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    // The push and pop confine the step to depth -1 to this quad.
    glPushMatrix();
    glTranslatef(0, 0, -1);
    ui_fill_rect(rgba[0], rgba[1], rgba[2], rgba[3], -fx, -fy, fx, fy);
    glPopMatrix();
}

void draw_menu_background(void)
{
    menu_fill_view(ui_background_colour);
    draw_build_label();
}

// Opens the panel with ui_begin, so the page must close it with ui_end after its last widget, as
// draw_chooser does. The cursor is left at the first button, and the page's next ui_translate
// counts from there.
void menu_page_start(const char *title, button_widget *first, ui_point *cursor, ui_point *scale)
{
    draw_menu_background();
    ui_begin(32, 0, -1.125f, cursor, scale);
    ui_label_box(title, ui_label_colours.text, ui_label_colours.box, ui_button_width, 0);
    ui_translate(cursor, scale, 0, -2);
    ui_button(first, menu_cursor == 0, cursor, scale, ui_button_width, 0);
}

// Keys other than up and down don't move the cursor, but it is clamped all the same.
void menu_navigate(unsigned key, int last)
{
    if (ui_key_is(key, key_down))
        menu_cursor++;
    else if (ui_key_is(key, key_up))
        menu_cursor--;
    if (menu_cursor < 0)
        menu_cursor = 0;
    if (menu_cursor > last)
        menu_cursor = last;
}

// With first_row 2 and 5 filled rows, items 7 to 21 are empty: down from 6 lands on 7 and runs on
// to 22, and up from 22 lands on 21 and runs back to 6. A full page has no empty rows, so the loop
// is never entered.
void menu_list_navigate(unsigned key, int first_row, int filled_rows, int last)
{
    int direction = ui_key_is(key, key_up) ? -1 : 1;
    menu_navigate(key, last);
    if (filled_rows <= chooser_rows_per_page)
        while (menu_cursor >= first_row + filled_rows && menu_cursor <= first_row + chooser_rows_per_page - 1)
            menu_cursor += direction;
    // Clamped again because skipping can run off either end when a list has no item before its
    // first row or after its last one.
    if (menu_cursor < 0)
        menu_cursor = 0;
    if (menu_cursor > last)
        menu_cursor = last;
}

// Row r of page p shows option 20 * p + r, so row 3 of page 2 is option 43. Rows past the last
// option get a null label, which marks them empty for drawing and for keys. The labels point at
// the target's own strings; nothing is copied.
static void chooser_fill_rows(void)
{
    for (int row = 0; row < chooser_rows_per_page; row++) {
        int option = chooser_rows_per_page * chooser_page + row;
        chooser_rows[row].label =
            chooser_target && option < chooser_target->option_count ? chooser_target->options[option] : NULL;
    }
}

void chooser_open(choice_widget *target, const char *title)
{
    // Must be read before go_to_page overwrites menu_page_id.
    chooser_return_page = menu_page_id;
    chooser_target = target;
    chooser_title = title;
    // Each opening restores the plain pick, so a page wanting another callback has to set it after
    // this call.
    chooser_callback = chooser_pick_option;
    go_to_page(menu_chooser);
    chooser_page = 0;
    chooser_fill_rows();
}

void chooser_pick_option(int option)
{
    if (chooser_target && option >= 0 && option < chooser_target->option_count)
        chooser_target->current = option;
}

// first_item is the cursor number of the first row. An empty row still moves the drawing position
// down, so whatever follows the list keeps its place on a short page.
static void draw_list_rows(button_widget *rows, int first_item, ui_point *cursor, ui_point *scale)
{
    const float width = 41.99667f;
    ui_translate(cursor, scale, 0, -0.125f);
    for (int row = 0; row < chooser_rows_per_page; row++) {
        ui_translate(cursor, scale, 0, -1.25f);
        if (rows[row].label)
            ui_list_button(&rows[row], menu_cursor == first_item + row, cursor, scale, width, 0, row);
        else
            ui_rect_hide(&rows[row].rect);
    }
}

static void draw_chooser(void)
{
    ui_point cursor, scale;
    // Re-read each frame: a change of bike frees the graphics list a row may name.
    chooser_fill_rows();
    menu_page_start(chooser_title ? chooser_title : "", &cancel_button, &cursor, &scale);
    ui_translate(&cursor, &scale, 0.33f, -2);
    ui_button(&prev_page_button, menu_cursor == 1, &cursor, &scale, 41.99667f, 0);
    draw_list_rows(chooser_rows, 2, &cursor, &scale);
    ui_translate(&cursor, &scale, 0, -1.375f);
    ui_button(&next_page_button, menu_cursor == 22, &cursor, &scale, 41.99667f, 0);
    ui_end();
}

// Rounds up: 40 options give 2 pages and 41 give 3. An empty list still counts as one page, which
// keeps the last page index at 0 or above.
static int list_pages(int count)
{
    int pages = (count + chooser_rows_per_page - 1) / chooser_rows_per_page;
    return pages > 1 ? pages : 1;
}

static void chooser_key(unsigned key)
{
    int count = chooser_target ? chooser_target->option_count : 0;
    // The third argument is the number of options from this page's start onwards: 45 options on
    // page 2 leave 5 filled rows, while on page 0 it is 45, which counts as full.
    menu_list_navigate(key, 2, count - chooser_rows_per_page * chooser_page, 22);
    if (menu_cursor == 0) {
        if (ui_button_pressed(&cancel_button, key))
            go_to_page(chooser_return_page);
    } else if (menu_cursor == 1 || menu_cursor == 22) {
        button_widget *button = menu_cursor == 1 ? &prev_page_button : &next_page_button;
        if (ui_button_pressed(button, key)) {
            // Turning past either end stays on the end page. The cursor remains on the button, so
            // repeated presses keep paging.
            int page = chooser_page + (menu_cursor == 1 ? -1 : 1), last = list_pages(count) - 1;
            chooser_page = page < 0 ? 0 : page > last ? last : page;
            chooser_fill_rows();
        }
    } else if (chooser_rows[menu_cursor - 2].label && ui_button_pressed(&chooser_rows[menu_cursor - 2], key)) {
        // Worked out before go_to_page resets menu_cursor: on page 1 with the cursor at 5 this is
        // 20 + 5 - 2 = 23. The callback runs last, with the return page already shown, so a page
        // change it makes itself stands.
        int option = chooser_rows_per_page * chooser_page + menu_cursor - 2;
        go_to_page(chooser_return_page);
        if (chooser_callback)
            chooser_callback(option);
    }
}

void draw_menu(void)
{
    switch (menu_page_id) {
    case menu_main: draw_main_menu(); break;
    case menu_new_race: draw_new_race_page(); break;
    case menu_chooser: draw_chooser(); break;
    case menu_playback: draw_playback_page(); break;
    case menu_points_series: draw_series_list_page(); break;
    case menu_series_event: draw_series_page(); break;
    case menu_time_trial: draw_time_trial_page(); break;
    case menu_bike_setup: draw_bike_setup_page(); break;
    case menu_suspension: draw_suspension_page(); break;
    case menu_stability: draw_stability_page(); break;
    case menu_multiplayer: draw_multiplayer_page(); break;
    case menu_controls: draw_controls_page(); break;
    case menu_graphics: draw_graphics_sound_page(); break;
    case menu_advanced_graphics: draw_advanced_graphics_page(); break;
    case menu_console: draw_console_page(); break;
    case menu_exit: draw_exit_page(); break;
    default: break;
    }
}

void menu_key(unsigned code)
{
    if (menu_page_changed)
        return;
    int page = menu_page_id;
    switch (page) {
    case menu_main: main_menu_key(code); break;
    case menu_new_race: new_race_key(code); break;
    case menu_chooser: chooser_key(code); break;
    case menu_playback: playback_key(code); break;
    case menu_points_series: series_list_key(code); break;
    case menu_series_event: series_page_key(code); break;
    case menu_time_trial: time_trial_key(code); break;
    case menu_bike_setup: bike_setup_key(code); break;
    case menu_suspension: suspension_key(code); break;
    case menu_stability: stability_key(code); break;
    case menu_multiplayer: multiplayer_key(code); break;
    case menu_controls: controls_key(code); break;
    case menu_graphics: graphics_sound_key(code); break;
    case menu_advanced_graphics: advanced_graphics_key(code); break;
    case menu_console: console_key(code); break;
    // The exit page has no items; whatever event reaches it ends the run.
    case menu_exit: quit_requested = 1; break;
    default: break;
    }
}

// Each list must follow its page's item order, since the index found in it becomes menu_cursor.
static ui_rect *const *hover_list(int page)
{
    switch (page) {
    case menu_main: return main_menu_hover;
    case menu_new_race: return new_race_hover;
    case menu_chooser: return chooser_hover;
    case menu_playback: return playback_hover;
    case menu_points_series: return series_list_hover;
    case menu_series_event: return series_page_hover;
    case menu_time_trial: return time_trial_hover;
    case menu_bike_setup: return bike_setup_hover;
    case menu_suspension: return suspension_hover;
    case menu_stability: return stability_hover;
    case menu_multiplayer: return multiplayer_hover;
    case menu_controls: return controls_hover;
    case menu_graphics: return graphics_sound_hover;
    case menu_advanced_graphics: return advanced_graphics_hover;
    case menu_console: return console_hover;
    default: return NULL;
    }
}

void menu_hover(void)
{
    // While a binding row is being captured the highlight stays put. The position isn't recorded
    // either, so a move made meanwhile takes effect on the first call afterwards.
    if (binding_capture_row >= 0)
        return;
    if (mouse_position[0] == hover_position[0] && mouse_position[1] == hover_position[1])
        return;
    // Recorded before the page test, so moving the mouse with no page open doesn't shift the
    // highlight when one opens later.
    hover_position[0] = mouse_position[0];
    hover_position[1] = mouse_position[1];
    if (menu_page_id < 0 || menu_page_id > 16)
        return;
    // Tests against the rectangles stored when the page was last drawn. A negative result, with
    // the mouse over no item, keeps the present highlight.
    int item = ui_hover_index(hover_list(menu_page_id));
    if (item >= 0)
        menu_cursor = item;
}

// The rider description waits while the player may still be changing it.
static int rider_pages_shown(void)
{
    // The chooser counts whichever page opened it, because it is shared and chooser_return_page
    // isn't consulted.
    return menu_page_id == menu_chooser || menu_page_id == menu_bike_setup;
}

void menu_install(void)
{
    net_services.rider_pages_shown = rider_pages_shown;
}

// The leave datagram itself goes with the client's sockets; here the client returns to
// offline before a local race.
void leave_server(void)
{
    net_client_leave();
}
