// The pages that start the single-player activities and frame the program: the main menu
// with its disclaimer, New Race, Time Trial, Playback Race, the console page and the exit
// confirmation. Every Start closes the menu, leaves a joined server and starts a session;
// a New Race then turns its lineup by the rotate-lineup count so the gates are ready for
// the next race. The widget records are the settings' own; the pages only draw them and
// hand them keys.
#include "core/console.h"
#include "game/console_page.h"
#include "game/frame_loop.h"
#include "game/menu.h"
#include "game/race_session.h"
#include "game/settings.h"
#include "game/track_list.h"
#include "assets/text_draw.h"
#include "world/scene_render.h"
#include "world/track.h"
#include "world/terrain_field.h"

#include <GL/gl.h>
#include <math.h>
#include <stdio.h>
#include <string.h>

// Draws the single-player pages and turns keys on them into page changes or sessions. Where a page
// has several items, one numbering holds it together: the draw function lights item menu_cursor,
// the key function moves the cursor and acts on the same number, and the hover table lists the
// rectangles in that order, so an item added to one must be added to the others. A session is
// started by closing the menu, leaving the server and calling menu_start_session, in that order.
// The console and exit pages are only drawn here.
button_widget main_menu_buttons[9] = {
    {"New Race", {0, 0, 0, 0}},          {"Playback Race", {0, 0, 0, 0}},
    {"Points Series", {0, 0, 0, 0}},     {"Time Trial", {0, 0, 0, 0}},
    {"Multiplayer", {0, 0, 0, 0}},       {"Bike Setup", {0, 0, 0, 0}},
    {"Graphics/Sound Setup", {0, 0, 0, 0}}, {"Customize Controls", {0, 0, 0, 0}},
    {"Quit", {0, 0, 0, 0}}};
// Entry i is the page that button i opens, so this table and main_menu_buttons must be reordered
// together: item 3 is Time Trial in both.
static const int main_menu_targets[9] = {menu_new_race, menu_playback,  menu_points_series,
                                         menu_time_trial, menu_multiplayer, menu_bike_setup,
                                         menu_graphics, menu_controls,  menu_exit};
// The labels are borrowed from playback_row_names and copied over before the rows are drawn or
// tested; a row without a name has a NULL label.
static button_widget playback_buttons[playback_rows];

// A rectangle's place in the list is the menu_cursor value of its item, and NULL marks the end.
ui_rect *const main_menu_hover[] = {
    &main_menu_buttons[0].rect, &main_menu_buttons[1].rect, &main_menu_buttons[2].rect,
    &main_menu_buttons[3].rect, &main_menu_buttons[4].rect, &main_menu_buttons[5].rect,
    &main_menu_buttons[6].rect, &main_menu_buttons[7].rect, &main_menu_buttons[8].rect, NULL};
// Items 0 to 6 are the fixed widgets and gate g is item 7 + g, as in draw_new_race_page and
// new_race_key. The forty gates written out here end at item 46, the last value new_race_key gives
// to menu_navigate, so a different gate_count needs both changed.
ui_rect *const new_race_hover[] = {
    &back_button.rect, &start_button.rect, &track_choice.rect, &record_demo_choice.rect,
    &robot_skill_choice.rect, &minutes_slider.rect, &laps_slider.rect,
    &gate_choices[0].rect, &gate_choices[1].rect, &gate_choices[2].rect, &gate_choices[3].rect,
    &gate_choices[4].rect, &gate_choices[5].rect, &gate_choices[6].rect, &gate_choices[7].rect,
    &gate_choices[8].rect, &gate_choices[9].rect, &gate_choices[10].rect, &gate_choices[11].rect,
    &gate_choices[12].rect, &gate_choices[13].rect, &gate_choices[14].rect, &gate_choices[15].rect,
    &gate_choices[16].rect, &gate_choices[17].rect, &gate_choices[18].rect, &gate_choices[19].rect,
    &gate_choices[20].rect, &gate_choices[21].rect, &gate_choices[22].rect, &gate_choices[23].rect,
    &gate_choices[24].rect, &gate_choices[25].rect, &gate_choices[26].rect, &gate_choices[27].rect,
    &gate_choices[28].rect, &gate_choices[29].rect, &gate_choices[30].rect, &gate_choices[31].rect,
    &gate_choices[32].rect, &gate_choices[33].rect, &gate_choices[34].rect, &gate_choices[35].rect,
    &gate_choices[36].rect, &gate_choices[37].rect, &gate_choices[38].rect, &gate_choices[39].rect,
    NULL};
ui_rect *const time_trial_hover[] = {&back_button.rect, &start_button.rect, &track_choice.rect,
                                     &ghost_fade_slider.rect, &backup_aborts_choice.rect, NULL};
// Back, mode and previous page are items 0 to 2, the twenty rows are 3 to 22 and next page is 23.
// That 23 is also written out in draw_playback_page and playback_key, so a change to playback_rows
// has to reach all of them.
ui_rect *const playback_hover[] = {
    &back_button.rect, &playback_mode_choice.rect, &prev_page_button.rect,
    &playback_buttons[0].rect, &playback_buttons[1].rect, &playback_buttons[2].rect, &playback_buttons[3].rect,
    &playback_buttons[4].rect, &playback_buttons[5].rect, &playback_buttons[6].rect, &playback_buttons[7].rect,
    &playback_buttons[8].rect, &playback_buttons[9].rect, &playback_buttons[10].rect, &playback_buttons[11].rect,
    &playback_buttons[12].rect, &playback_buttons[13].rect, &playback_buttons[14].rect, &playback_buttons[15].rect,
    &playback_buttons[16].rect, &playback_buttons[17].rect, &playback_buttons[18].rect, &playback_buttons[19].rect,
    &next_page_button.rect, NULL};
ui_rect *const console_hover[] = {&console_entry.rect, NULL};

static const float full_width = 41.99667f;

// Fades linearly over the last of ten seconds by clamping 10 - seconds to 0..1: at 4 the result is
// 1, at 9.25 it is 0.75, and from 10 on it is 0.
float main_menu_disclaimer_alpha(double seconds)
{
    double a = 10 - seconds;
    return (float)(a < 0 ? 0 : a > 1 ? 1 : a);
}

void draw_main_menu(void)
{
    ui_point cursor, scale;
    draw_menu_background();
    ui_begin(32, 0, -4.5f, &cursor, &scale);
    for (int i = 0; i < 9; i++) {
        ui_button(&main_menu_buttons[i], menu_cursor == i, &cursor, &scale, ui_button_width, 0);
        ui_translate(&cursor, &scale, 0, -1.375f);
    }
    ui_end();
    float alpha = main_menu_disclaimer_alpha(game_clock);
    // The return stands after ui_end, so a faded disclaimer leaves no ui_begin open.
    if (alpha <= 0)
        return;
    // The width of the view when its height counts as 40 units: half extents of 4 and 3 give 53.3,
    // and centring between 0 and that puts the text in the middle. A height of zero gives 0
    // instead of a division by zero.
    float width = view_half_extents[1] > 0 ? 40 * view_half_extents[0] / view_half_extents[1] : 0;
    ui_begin_scaled(40);
    glTranslatef(0, -37, 0);
    draw_text_centred(1, 1, 1, alpha, 0, width, "Although this software depicts real objects and places, it is not");
    glTranslatef(0, -1, 0);
    draw_text_centred(1, 1, 1, alpha, 0, width, "endorsed by or affiliated with any of the subjects depicted.");
    ui_end();
}

// The cursor is moved first, and the press is then tested on the item it has reached. The 8 is the
// number of the last item, not the count of buttons.
void main_menu_key(unsigned key)
{
    menu_navigate(key, 8);
    if (!ui_button_pressed(&main_menu_buttons[menu_cursor], key))
        return;
    // Read before the cursor goes back to 0, since the cursor is the index; the page opened then
    // starts on its item 0.
    int target = main_menu_targets[menu_cursor];
    menu_cursor = 0;
    menu_page_id = target;
    if (target == menu_exit)
        menu_page_changed = 1;
}

// Start in the green action colours, highlighted while it is item 1.
static void draw_start_button(ui_point *cursor, ui_point *scale)
{
    const ui_colour_pair *c = menu_cursor == 1 ? &ui_action_highlight_colours : &ui_action_colours;
    ui_button_coloured(&start_button, menu_cursor == 1, cursor, scale, ui_button_width, 0, c->text, c->box);
}

// The offsets add up: each ui_translate starts where the last one ended, so a widget put in or
// taken out shifts those after it. Start lies one step of 1.375 down; going up by the same amount
// puts the Track choice level with the page's first row, in a column 15.5 to the right.
void draw_new_race_page(void)
{
    ui_point cursor, scale;
    menu_page_start("New Race", &back_button, &cursor, &scale);
    ui_translate(&cursor, &scale, 0, -1.375f);
    draw_start_button(&cursor, &scale);
    ui_translate(&cursor, &scale, 15.5f, 1.375f);
    const float width = 27.166666f, fraction = 0.375f;
    ui_choice(&track_choice, menu_cursor == 2, &cursor, &scale, width, 0, fraction);
    ui_translate(&cursor, &scale, 0, -1.375f);
    ui_choice(&record_demo_choice, menu_cursor == 3, &cursor, &scale, width, 0, fraction);
    ui_translate(&cursor, &scale, 0, -1.375f);
    ui_choice(&robot_skill_choice, menu_cursor == 4, &cursor, &scale, width, 0, fraction);
    ui_translate(&cursor, &scale, 0, -1.375f);
    ui_slider(&minutes_slider, menu_cursor == 5, &cursor, &scale, width, 0, fraction);
    ui_translate(&cursor, &scale, 0, -1.375f);
    ui_slider(&laps_slider, menu_cursor == 6, &cursor, &scale, width, 0, fraction);
    ui_end();

    ui_begin(42, 4.6666665f, -13.5f, &cursor, &scale);
    for (int column = 0; column < 2; column++) {
        for (int row = 0; row < gate_count / 2; row++) {
            // Gates run down the left column first: with 40 gates, row 0 of column 1 is gate 20,
            // which is cursor item 27.
            int gate = column * gate_count / 2 + row;
            ui_choice(&gate_choices[gate], menu_cursor == 7 + gate, &cursor, &scale, 18.666666f, 0, 0.33f);
            ui_translate(&cursor, &scale, 0, -1.375f);
        }
        // Goes back up by the height of the column just drawn, 20 rows of 1.375 or 27.5 for 40
        // gates, and 28 to the right for the next one.
        ui_translate(&cursor, &scale, 28, 1.375f * (gate_count / 2));
    }
    ui_end();
}

// The Track choice opens the chooser on enter or a click; other keys step it.
static void track_key(unsigned key)
{
    if (ui_key_is_enter(key) || ui_key_is(key, key_cursor_left))
        chooser_open(&track_choice, "Choose Track");
    else
        ui_choice_key(&track_choice, key);
}

// Both Start buttons call this just before menu_start_session, so that the new session does not
// begin with a server still joined. The cursor goes back to item 0 for the next page shown.
static void close_menu_and_leave(void)
{
    menu_page_id = menu_none;
    menu_cursor = 0;
    leave_server();
}

// The switch goes by the item the cursor has after menu_navigate. Every item but Start is dealt
// with inside it and returns, so the code below the switch runs for item 1 alone. The default
// branch takes items 7 to 46 as gates 0 to 39.
void new_race_key(unsigned key)
{
    menu_navigate(key, 46);
    switch (menu_cursor) {
    case 0:
        if (ui_button_pressed(&back_button, key)) {
            menu_cursor = 0;
            menu_page_id = menu_main;
        }
        return;
    case 1: break;
    case 2: track_key(key); return;
    case 3: ui_choice_key(&record_demo_choice, key); return;
    case 4: ui_choice_key(&robot_skill_choice, key); return;
    case 5: ui_slider_key(&minutes_slider, key); return;
    case 6: ui_slider_key(&laps_slider, key); return;
    default: ui_choice_key(&gate_choices[menu_cursor - 7], key); return;
    }
    if (!ui_button_pressed(&start_button, key))
        return;
    // The choices are copied out before the session starts, and the copy serves twice: as the
    // lineup to race now and as the source of the turned one afterwards. Slots from gate_count up,
    // if there are any, stay 0.
    int lineup[rider_slot_count] = {0};
    for (int gate = 0; gate < gate_count; gate++)
        lineup[gate] = gate_choices[gate].current;
    close_menu_and_leave();
    // The time is handed over in steps of 1/128 second: 2 minutes become 60 * 2 * 128 = 15360.
    menu_start_session(lineup, 0, record_demo_choice.current, (int)(60 * minutes_slider.value * 128),
                       (int)laps_slider.value, robot_skill_choice.current);
    // A count from the command line may be negative or past a turn: reduce it first.
    int r = ((rotate_lineup_count % rider_slot_count) + rider_slot_count) % rider_slot_count;
    // A second array is needed, because turning the lineup in place would overwrite entries still
    // to be moved. With a count of 1 the entry of slot 0 goes to slot 1 and that of the last slot
    // to slot 0; with -1, r is rider_slot_count - 1 and each entry moves back by one.
    int rotated[rider_slot_count];
    for (int i = 0; i < rider_slot_count; i++)
        rotated[(i + r) % rider_slot_count] = lineup[i];
    for (int gate = 0; gate < gate_count; gate++)
        gate_choices[gate].current = rotated[gate];
}

void draw_time_trial_page(void)
{
    ui_point cursor, scale;
    menu_page_start("Time Trial", &back_button, &cursor, &scale);
    ui_translate(&cursor, &scale, 0, -1.375f);
    draw_start_button(&cursor, &scale);
    ui_translate(&cursor, &scale, 0.33f, -2.375f);
    ui_choice(&track_choice, menu_cursor == 2, &cursor, &scale, full_width, 0, 0.4f);
    ui_translate(&cursor, &scale, 0, -1.375f);
    ui_slider(&ghost_fade_slider, menu_cursor == 3, &cursor, &scale, full_width, 0, 0.4f);
    ui_translate(&cursor, &scale, 0, -1.375f);
    ui_choice(&backup_aborts_choice, menu_cursor == 4, &cursor, &scale, full_width, 0, 0.4f);
    ui_end();
}

void time_trial_key(unsigned key)
{
    menu_navigate(key, 4);
    switch (menu_cursor) {
    case 0:
        if (ui_button_pressed(&back_button, key)) {
            menu_cursor = 0;
            menu_page_id = menu_main;
        }
        break;
    case 1:
        if (ui_button_pressed(&start_button, key)) {
            close_menu_and_leave();
            // No lineup is given, nothing is recorded and the time is 0. The lap count is a fixed
            // 1000 rather than the value of laps_slider, which this page does not show.
            menu_start_session(NULL, 0, 0, 0, 1000, robot_skill_choice.current);
        }
        break;
    case 2: track_key(key); break;
    case 3: ui_slider_key(&ghost_fade_slider, key); break;
    default: ui_choice_key(&backup_aborts_choice, key); break;
    }
}

void draw_playback_page(void)
{
    ui_point cursor, scale;
    menu_page_start("Playback Race", &back_button, &cursor, &scale);
    ui_translate(&cursor, &scale, 21.993334f, 0);
    ui_choice(&playback_mode_choice, menu_cursor == 1, &cursor, &scale, 20.333334f, 0, 0.5f);
    // The x offset takes back the 21.993334 used for the mode choice and leaves 0.33 as the left
    // edge for the rest of the page.
    ui_translate(&cursor, &scale, 0.33f - 21.993334f, -2);
    ui_button(&prev_page_button, menu_cursor == 2, &cursor, &scale, full_width, 0);
    // Labels are taken over anew on each draw, because playback_key replaces the names when a page
    // is turned.
    for (int row = 0; row < playback_rows; row++)
        playback_buttons[row].label = playback_row_names[row];
    // With 1.25 more taken off before each row, the first row lands 1.375 below the button and the
    // others follow 1.25 apart.
    ui_translate(&cursor, &scale, 0, -0.125f);
    for (int row = 0; row < playback_rows; row++) {
        ui_translate(&cursor, &scale, 0, -1.25f);
        // A row past the end of the list is not drawn, and its rectangle is hidden so that the one
        // from a fuller page does not stay behind.
        if (playback_buttons[row].label)
            ui_list_button(&playback_buttons[row], menu_cursor == 3 + row, &cursor, &scale, full_width, 0, row);
        else
            ui_rect_hide(&playback_buttons[row].rect);
    }
    ui_translate(&cursor, &scale, 0, -1.375f);
    ui_button(&next_page_button, menu_cursor == 23, &cursor, &scale, full_width, 0);
    ui_end();
}

// Starts a session that plays one entry of demo_list; the index must be below demo_list.count,
// which playback_key checks. In mode 1 the lineup gets a single entry of 1 and the record choice
// counts; otherwise the lineup is all 0 and nothing is recorded.
static void play_demo(int demo)
{
    int lineup[rider_slot_count] = {0};
    int record = 0;
    char name[1100];
    snprintf(name, sizeof name, "@%s", demo_list.file_names[demo]);
    if (playback_mode_choice.current == 1) {
        // The first gate set to 1 on the New Race page gives the slot: with gates 2 and 5 both at
        // 1 it is 2. If no gate is set to 1, slot 0 is used.
        int slot = 0;
        for (int gate = 0; gate < gate_count; gate++)
            if (gate_choices[gate].current == 1) {
                slot = gate;
                break;
            }
        lineup[slot] = 1;
        record = record_demo_choice.current;
        // The name already has its "@" in front, so the text compared with must have it too.
        // Playback still goes ahead; only the recording is dropped.
        if (strcmp(name, "@demos/default.vkdemo") == 0) {
            console_print("Can't record and play from same file - recording disabled");
            record = 0;
        }
    }
    menu_page_id = menu_none;
    menu_cursor = 0;
    // This points into the function's own buffer, so it is set only around the start of the
    // session and must be cleared before returning; nothing may keep the pointer longer.
    play_demo_name = name;
    leave_server();
    menu_start_session(lineup, 1, record, 0, 10, robot_skill_choice.current);
    play_demo_name = NULL;
}

void playback_key(unsigned key)
{
    int count = demo_list.count;
    // The third value counts the demos from this page's first one on: with 45 demos, page 2 leaves
    // 45 - 40 = 5 rows to move through.
    menu_list_navigate(key, 3, count - playback_rows * playback_page, 23);
    if (menu_cursor == 0) {
        if (ui_button_pressed(&back_button, key)) {
            menu_cursor = 0;
            menu_page_id = menu_main;
        }
    } else if (menu_cursor == 1) {
        ui_choice_key(&playback_mode_choice, key);
    } else if (menu_cursor == 2 || menu_cursor == 23) {
        button_widget *button = menu_cursor == 2 ? &prev_page_button : &next_page_button;
        if (!ui_button_pressed(button, key))
            return;
        // Rounds up, so 41 demos make 3 pages, and an empty list still counts as one. The new page
        // is held between 0 and the last page, so a press past either end just fills in the same
        // names again.
        int pages = (count + playback_rows - 1) / playback_rows, page = playback_page + (menu_cursor == 2 ? -1 : 1);
        if (pages < 1)
            pages = 1;
        playback_page = page < 0 ? 0 : page >= pages ? pages - 1 : page;
        for (int row = 0; row < playback_rows; row++) {
            int d = playback_rows * playback_page + row;
            playback_row_names[row] = d < count ? demo_list.display_names[d] : NULL;
        }
    } else {
        int row = menu_cursor - 3, demo = playback_rows * playback_page + row;
        // Renewing the label here means the test does not depend on a draw having come first. Both
        // the index and the label must be good before a press counts.
        playback_buttons[row].label = playback_row_names[row];
        if (demo < count && playback_buttons[row].label && ui_button_pressed(&playback_buttons[row], key))
            play_demo(demo);
    }
}

void draw_console_page(void)
{
    static const float shade[4] = {0, 0, 0, 0.75f};
    menu_fill_view(shade);
    ui_point cursor, scale;
    ui_begin(53, 0.67f, -1, &cursor, &scale);
    for (int row = 0; row < console_page_rows; row++) {
        // While console_scroll is above 0 the bottom row gives way to the marks, so the line that
        // belongs there is not shown until the scroll is back at 0.
        if (row == console_page_rows - 1 && console_scroll > 0)
            draw_text_centred(0.75f, 0.75f, 0.75f, 1, 0, 70.666664f, "^    ^    ^    ^    ^");
        else
            draw_text_shadowed(0.75f, 0.75f, 0.75f, 1, console_ring.lines[console_page_line(row)]);
        ui_translate(&cursor, &scale, 0, -1);
    }
    ui_translate(&cursor, &scale, 0, -0.375f);
    ui_text_entry(&console_entry, 1, &cursor, &scale, 70.666664f, 1, 0.009481132f);
    ui_end();
}

// Needs the editor on, a terrain present and the bit of value 2 in its modified_flags; without
// them the answer is 0. Otherwise the fraction of twice the time makes it blink twice a second:
// 10.1 gives 20.2 and hides the warning, 10.3 gives 20.6 and shows it.
int exit_page_warning_shown(double seconds)
{
    terrain_field *terrain = track_state.terrain;
    if (!editor_enabled || !terrain || !(terrain->modified_flags & 2))
        return 0;
    double twice = 2 * seconds;
    return twice - floor(twice) > 0.5;
}

void draw_exit_page(void)
{
    ui_point cursor, scale;
    draw_menu_background();
    ui_begin(25, 16.666666f, -10, &cursor, &scale);
    draw_text_centred(1, 1, 1, 1, -12.5f, 12.5f, "Varnak");
    ui_translate(&cursor, &scale, 0, -4);
    draw_text_centred(1, 1, 1, 1, -12.5f, 12.5f, "Press any key to exit or ESC to keep playing");
    if (exit_page_warning_shown(game_clock)) {
        // The warning is placed last, so its blinking does not move the lines above it.
        ui_translate(&cursor, &scale, 0, -1.5f);
        draw_text_centred(1, 0, 0, 1, -12.5f, 12.5f, "Track has been modified since last save!  Think about it!!!");
    }
    ui_end();
}
