// The three bike pages: Bike Setup (model, rider, appearance, everyday settings and the
// assists), Suspension and Gearing (fork, shock, sprockets, the rider's body springs)
// and Advanced Stability Setup (the stability assist's fifteen sliders). Each frame a
// page draws its widgets at fixed row positions from the panel origin, which stores
// where they are for the mouse; a key then goes to the highlighted item only. A change
// that the bike can take on the move (a brake, an assist, a stability slider) goes
// straight to its setter; the rest goes through apply_bike_setup, which a moving bike
// refuses.
#include "game/bike_setup.h"
#include "assets/text_draw.h"
#include "game/menu.h"
#include "game/settings.h"
#include "net/net_client.h"
#include "sim/bike_catalogue.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

// Three menu pages are drawn here, and a key is routed to the widget under menu_cursor, the item
// number that the drawing and key functions share. Item 0 of a page is its button back, and the
// hover arrays list rectangles by the same numbers, so a new item needs the same place in drawing,
// key handling and hover list. A key first changes the widget's value; the result then goes to the
// bike returned by player_bike, either through one setter of bike_setup_bike or through
// apply_bike_setup. go_to is the step between pages.
static button_widget suspension_button = {"Suspension and Gearing", {0, 0, 0, 0}};
static button_widget stability_button = {"Advanced Stability Setup", {0, 0, 0, 0}};
static button_widget back_to_setup_button = {"Back to Bike Setup Menu", {0, 0, 0, 0}};

// One more than the last item number, 24; menu_navigate is given setup_items - 1 as the furthest
// cursor position.
enum { setup_items = 25 };

// Where the panel's drawing stands, in rows from the origin, so items go to absolute
// positions.
struct page_pen {
    // The ui calls work on cursor and scale, while x and y record the same spot in rows. pen_move
    // relies on the two agreeing, so nothing else should translate the cursor.
    ui_point cursor, scale;
    float x, y;
};

// ui_translate takes an offset, so the target becomes a distance from the last position: from row
// -2 to row -3.375 the step is -1.375. The target is stored only after that, since storing it
// first would make each step zero.
static void pen_move(page_pen *pen, float x, float y)
{
    ui_translate(&pen->cursor, &pen->scale, x - pen->x, y - pen->y);
    pen->x = x;
    pen->y = y;
}

// A right-column item ends at the same edge as a full-width one: 21.993334 + 20.333334 and 0.33 +
// 41.99667 both come to about 42.3267. Changing one of these means adjusting the others.
static const float half_width = 20.333334f, full_width = 41.99667f, right_column = 21.993334f;

// x and y are absolute rows from the panel origin; width and fraction go to ui_choice unchanged.
// The item number is kept apart, in setup_choice_items.
struct setup_choice_row {
    choice_widget *choice;
    float x, y, width, fraction;
};

// Items 3 and 6..9 and 15..24: the choices, by item.
static const setup_choice_row setup_choices[] = {
    {&bike_choice, right_column, -3.875f, half_width, 0.33f},
    {&riding_gear_choice, 0.33f, -8.5f, full_width, 0.33f},
    {&helmet_choice, 0.33f, -9.875f, full_width, 0.33f},
    {&bike_graphics_choice, 0.33f, -11.25f, full_width, 0.33f},
    {&wheel_graphics_choice, 0.33f, -12.625f, full_width, 0.33f},
    {&arcade_choice, 0.33f, -21.875f, half_width, 0.67f},
    {&front_brake_choice, 0.33f, -23.25f, half_width, 0.67f},
    {&rear_brake_choice, 0.33f, -24.625f, half_width, 0.67f},
    {&stop_wheelies_choice, 0.33f, -26, half_width, 0.67f},
    {&auto_shift_choice, 0.33f, -27.375f, half_width, 0.67f},
    {&auto_dab_choice, right_column, -21.875f, half_width, 0.67f},
    {&sticky_dab_choice, right_column, -23.25f, half_width, 0.67f},
    {&auto_align_choice, right_column, -24.625f, half_width, 0.67f},
    {&reverse_steering_choice, right_column, -26, half_width, 0.67f},
    {&lean_indicator_choice, right_column, -27.375f, half_width, 0.67f},
};
// Entry i is the item number of setup_choices[i], so both lists must grow together and in the same
// order. Items 4 and 5, left out here, are the text entries, and 10 to 14 are the sliders.
static const int setup_choice_items[] = {3, 6, 7, 8, 9, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24};

// Entry i is item 10 + i for both drawing and keys. stability_slider must stay first, because
// bike_setup_key handles item 10 by that name.
static slider_widget *const setup_sliders[] = {&stability_slider, &auto_clutch_slider, &front_brake_torque_slider,
                                               &rear_brake_torque_slider, &max_dab_speed_slider};

// The position in this list is the item number, with name_entry at 4 and stability_slider at 10,
// and NULL ends it. The order follows those numbers, not the places on the panel.
ui_rect *const bike_setup_hover[] = {
    &back_button.rect,           &suspension_button.rect,       &stability_button.rect,
    &bike_choice.rect,           &name_entry.rect,              &number_entry.rect,
    &riding_gear_choice.rect,    &helmet_choice.rect,           &bike_graphics_choice.rect,
    &wheel_graphics_choice.rect, &stability_slider.rect,        &auto_clutch_slider.rect,
    &front_brake_torque_slider.rect, &rear_brake_torque_slider.rect, &max_dab_speed_slider.rect,
    &arcade_choice.rect,         &front_brake_choice.rect,      &rear_brake_choice.rect,
    &stop_wheelies_choice.rect,  &auto_shift_choice.rect,       &auto_dab_choice.rect,
    &sticky_dab_choice.rect,     &auto_align_choice.rect,       &reverse_steering_choice.rect,
    &lean_indicator_choice.rect, NULL};

// Slider n stands at n + 1 because the button takes position 0; sub_page_key undoes the same
// shift.
ui_rect *const suspension_hover[] = {
    &back_to_setup_button.rect, &suspension_sliders[0].rect, &suspension_sliders[1].rect,
    &suspension_sliders[2].rect, &suspension_sliders[3].rect, &suspension_sliders[4].rect,
    &suspension_sliders[5].rect, &suspension_sliders[6].rect, &suspension_sliders[7].rect,
    &suspension_sliders[8].rect, &suspension_sliders[9].rect, &suspension_sliders[10].rect,
    &suspension_sliders[11].rect, &suspension_sliders[12].rect, &suspension_sliders[13].rect,
    &suspension_sliders[14].rect, &suspension_sliders[15].rect, &suspension_sliders[16].rect,
    &suspension_sliders[17].rect, &suspension_sliders[18].rect, &suspension_sliders[19].rect, NULL};

// Fifteen sliders follow the button, so stability_sliders[14] is item 15.
ui_rect *const stability_hover[] = {
    &back_to_setup_button.rect, &stability_sliders[0].rect, &stability_sliders[1].rect,
    &stability_sliders[2].rect, &stability_sliders[3].rect, &stability_sliders[4].rect,
    &stability_sliders[5].rect, &stability_sliders[6].rect, &stability_sliders[7].rect,
    &stability_sliders[8].rect, &stability_sliders[9].rect, &stability_sliders[10].rect,
    &stability_sliders[11].rect, &stability_sliders[12].rect, &stability_sliders[13].rect,
    &stability_sliders[14].rect, NULL};

// Since the pen goes to absolute positions, the drawing order is independent of the item numbers:
// sliders 10 to 14 are drawn before the Bike choice, item 3.
void draw_bike_setup_page(void)
{
    page_pen pen = {};
    draw_menu_background();
    ui_begin(32, 0, -1.125f, &pen.cursor, &pen.scale);
    ui_label_box("Bike Setup", ui_label_colours.text, ui_label_colours.box, ui_button_width, 0);
    pen_move(&pen, 0, -2);
    ui_button(&back_button, menu_cursor == 0, &pen.cursor, &pen.scale, ui_button_width, 0);
    pen_move(&pen, 0, -3.375f);
    ui_button(&suspension_button, menu_cursor == 1, &pen.cursor, &pen.scale, ui_button_width, 0);
    pen_move(&pen, 0, -4.75f);
    ui_button(&stability_button, menu_cursor == 2, &pen.cursor, &pen.scale, ui_button_width, 0);
    pen_move(&pen, right_column, -5.25f);
    ui_text_entry(&name_entry, menu_cursor == 4, &pen.cursor, &pen.scale, half_width, 0, 0.33f);
    pen_move(&pen, right_column, -6.625f);
    ui_text_entry(&number_entry, menu_cursor == 5, &pen.cursor, &pen.scale, half_width, 0, 0.33f);
    for (int i = 0; i < (int)(sizeof setup_sliders / sizeof setup_sliders[0]); i++) {
        // The five sliders fill rows -14.5 to -20, and the two columns of choices start below them
        // at -21.875.
        pen_move(&pen, 0.33f, -14.5f - 1.375f * i);
        ui_slider(setup_sliders[i], menu_cursor == 10 + i, &pen.cursor, &pen.scale, full_width, 0, 0.5f);
    }
    for (int i = 0; i < (int)(sizeof setup_choices / sizeof setup_choices[0]); i++) {
        const setup_choice_row *row = &setup_choices[i];
        pen_move(&pen, row->x, row->y);
        ui_choice(row->choice, menu_cursor == setup_choice_items[i], &pen.cursor, &pen.scale, row->width, 0,
                  row->fraction);
    }
    ui_end();
}

static void open_texture_chooser(choice_widget *choice, const char *title, unsigned key)
{
    if (ui_key_is_enter(key) || ui_key_is(key, key_cursor_left))
        chooser_open(choice, title);
    else
        ui_choice_key(choice, key);
    // Raised on each call without comparing the choice before and after, so opening the chooser
    // raises it too.
    net_client.info_changed = 1;
}

// The cursor restarts at 0 because an item number means another widget on another page: 24, valid
// on Bike Setup, would lie past the last stability item, 15.
static void go_to(int page)
{
    menu_page_id = page;
    menu_cursor = 0;
}

// The choices a rider may change on the move: their one setter at once.
static void apply_single_choice(int item)
{
    // With no bike of the player's own to act on, only the setter call is skipped; the choice
    // keeps its new value.
    bike_record *bike = player_bike();
    if (!bike)
        return;
    const bike_setup_calls &b = bike_setup_bike;
    // Sticky dab, reverse steering and the lean indicator (21, 23 and 24) have no setter in the
    // table and end in default, so for them the widget's value is the only thing changed here.
    switch (item) {
    // The value comes from allowed_arcade and not from the choice itself, because the server has a
    // say in it.
    case 15: b.set_arcade(bike, allowed_arcade()); break;
    case 16: b.set_front_brake_flag(bike, front_brake_choice.current); break;
    case 17: b.set_rear_brake_flag(bike, rear_brake_choice.current); break;
    case 18: b.set_stop_wheelies_mode(bike, stop_wheelies_mode_for(stop_wheelies_choice.current)); break;
    case 19: b.set_auto_shift(bike, auto_shift_choice.current); break;
    case 20: b.set_auto_dab(bike, auto_dab_choice.current); break;
    case 22: b.set_auto_align(bike, auto_align_choice.current); break;
    default: break;
    }
}

void bike_setup_key(unsigned key)
{
    menu_navigate(key, setup_items - 1);
    // Read after the navigation, so the key is handled by the item on which the cursor ends up.
    int item = menu_cursor;
    switch (item) {
    case 0:
        if (ui_button_pressed(&back_button, key))
            go_to(menu_main);
        return;
    case 1:
        if (ui_button_pressed(&suspension_button, key))
            go_to(menu_suspension);
        return;
    case 2:
        if (ui_button_pressed(&stability_button, key))
            go_to(menu_stability);
        return;
    case 3: {
        if (ui_key_is_enter(key) || ui_key_is(key, key_cursor_left)) {
            chooser_open(&bike_choice, "Choose Bike");
            // A pick made in the chooser comes back through this callback; the comparison below
            // covers only keys that step the choice in place.
            chooser_callback = chooser_pick_bike;
            return;
        }
        int before = bike_choice.current;
        ui_choice_key(&bike_choice, key);
        // bike_changed puts the graphics list back to index 0 and resends the rider description,
        // so it must not run for a key that left the bike as it was.
        if (bike_choice.current != before)
            bike_changed();
        return;
    }
    case 4:
    case 5:
        ui_text_entry_key(item == 4 ? &name_entry : &number_entry, key);
        net_client.info_changed = 1;
        return;
    case 6: open_texture_chooser(&riding_gear_choice, "Choose Riding Gear", key); return;
    case 7: open_texture_chooser(&helmet_choice, "Choose Helmet", key); return;
    case 8: open_texture_chooser(&bike_graphics_choice, "Choose Bike Graphics", key); return;
    case 9: open_texture_chooser(&wheel_graphics_choice, "Choose Wheel Graphics", key); return;
    case 10: {
        // Tested before the slider sees the key, so '*' leads to the fifteen separate sliders
        // without altering the preset.
        if (key == '*') {
            go_to(menu_stability);
            return;
        }
        // Only the whole part selects a preset: moving from 2.1 to 2.9 loads nothing, while 2.9 to
        // 3.1 loads preset 3. Without this check, small slider moves would load the same preset
        // again.
        int before = (int)stability_slider.value;
        ui_slider_key(&stability_slider, key);
        if ((int)stability_slider.value != before)
            apply_stability_preset((int)stability_slider.value);
        apply_bike_setup(player_bike());
        return;
    }
    case 11:
    case 12:
    case 13:
    case 14:
        // Item 11 maps to setup_sliders[1], the auto clutch slider.
        ui_slider_key(setup_sliders[item - 10], key);
        apply_bike_setup(player_bike());
        return;
    default:
        for (int i = 0; i < (int)(sizeof setup_choice_items / sizeof setup_choice_items[0]); i++)
            if (setup_choice_items[i] == item) {
                ui_choice_key(setup_choices[i].choice, key);
                break;
            }
        // Called after the choice has taken the key, so the setter gets the new value. It runs
        // even when the key changed nothing, and then repeats the current one.
        apply_single_choice(item);
        return;
    }
}

// Writes the slider's value in real units for the chosen bike and returns 1. It returns 0 and
// leaves out untouched when the choice's index is outside its options, the bike has no definition,
// or the slider has no caption.
int suspension_caption(int slider, char *out, int size)
{
    const bike_catalogue_entry *entry =
        bike_choice.current >= 0 && bike_choice.current < bike_choice.option_count
            ? find_bike_definition(bike_choice.options[bike_choice.current])
            : NULL;
    if (!entry)
        return 0;
    // The display functions take the slider as a fraction, 50 becoming 0.5, whereas the sprocket
    // cases add the raw value as teeth: a 14-tooth sprocket with the slider at -1 reads "13.00
    // teeth".
    float t = (float)(0.01 * suspension_sliders[slider].value);
    float v = (float)suspension_sliders[slider].value;
    switch (slider) {
    case suspension_fork_spring_rate: snprintf(out, size, "%.3f kg/mm", bike_def_fork_rate_display(entry, t)); break;
    case suspension_fork_preload: snprintf(out, size, "%.2f mm", bike_def_fork_preload_display(entry, t)); break;
    case suspension_fork_oil_level: snprintf(out, size, "%.2f mm", bike_def_fork_oil_level_display(entry, t)); break;
    case suspension_shock_spring_rate: snprintf(out, size, "%.2f kg/mm", bike_def_shock_rate_display(entry, t)); break;
    case suspension_shock_preload: snprintf(out, size, "%.2f mm", bike_def_shock_preload_display(entry, t)); break;
    case suspension_front_sprocket:
        snprintf(out, size, "%.2f teeth", bike_def_front_sprocket_teeth(entry) + v);
        break;
    case suspension_rear_sprocket: snprintf(out, size, "%.2f teeth", bike_def_rear_sprocket_teeth(entry) + v); break;
    default: return 0;
    }
    return 1;
}

// Leaves the ui_begin block open with the pen at the button, so the caller goes on drawing from
// there and must call ui_end itself.
static void draw_sub_page_start(const char *title, page_pen *pen)
{
    *pen = page_pen{};
    draw_menu_background();
    ui_begin(32, 0, -1.125f, &pen->cursor, &pen->scale);
    ui_label_box(title, ui_label_colours.text, ui_label_colours.box, ui_button_width, 0);
    pen_move(pen, 0, -2);
    ui_button(&back_to_setup_button, menu_cursor == 0, &pen->cursor, &pen->scale, ui_button_width, 0);
}

void draw_suspension_page(void)
{
    page_pen pen;
    draw_sub_page_start("Suspension and Gearing", &pen);
    ui_end();
    // The second ui_begin starts from the origin again, so the pen has to be zeroed with it;
    // otherwise the first move would be measured from the button's row, -2.
    pen = page_pen{};
    ui_begin(40, 0, -1.125f, &pen.cursor, &pen.scale);
    float y = -6.09375f;
    for (int i = 0; i < suspension_slider_count; i++) {
        int item = i + 1;
        // The wider step opens a new group before items 8, 14, 16, 18 and 20, giving groups of 7,
        // 6, 2, 2, 2 and 1 sliders. Item 8 thus lands at -6.09375 - 6 * 1.375 - 1.875 = -16.21875.
        if (i > 0)
            y -= item == 8 || item == 14 || item == 16 || item == 18 || item == 20 ? 1.875f : 1.375f;
        pen_move(&pen, 0, y);
        ui_slider(&suspension_sliders[i], menu_cursor == item, &pen.cursor, &pen.scale, 52.663334f, 0, 0.5f);
        char caption[64];
        if (suspension_caption(i, caption, sizeof caption))
            draw_text_centred_noshadow(0.5f, 0.5f, 0.5f, 0.8f, 20.998335f, 52.663334f, caption);
    }
    ui_end();
}

// The two sub-pages: item 0 returns to Bike Setup, the others are sliders.
static void sub_page_key(unsigned key, slider_widget *sliders, int count, void (*apply)(int slider))
{
    // The last position is count, not count - 1, because the button comes before the sliders.
    menu_navigate(key, count);
    if (menu_cursor == 0) {
        if (ui_button_pressed(&back_to_setup_button, key))
            go_to(menu_bike_setup);
        return;
    }
    ui_slider_key(&sliders[menu_cursor - 1], key);
    apply(menu_cursor - 1);
}

// The setters behind these sliders take whole groups of values (set_fork needs seven), so the
// slider index is ignored and everything is applied together.
static void apply_whole_setup(int)
{
    apply_bike_setup(player_bike());
}

void suspension_key(unsigned key)
{
    sub_page_key(key, suspension_sliders, suspension_slider_count, apply_whole_setup);
}

void draw_stability_page(void)
{
    page_pen pen;
    draw_sub_page_start("Advanced Stability Setup", &pen);
    for (int i = 0; i < stability_slider_count; i++) {
        // The first slider is at row -4.875, leaving a gap below the button at -2.
        pen_move(&pen, 0, -2 - 2.875f - 1.375f * i);
        ui_slider(&stability_sliders[i], menu_cursor == i + 1, &pen.cursor, &pen.scale, full_width, 0, 0.5f);
    }
    ui_end();
}

// The slider's own setter with its value, at once.
static void apply_stability_slider(int which)
{
    bike_record *bike = player_bike();
    if (!bike)
        return;
    const bike_setup_calls &b = bike_setup_bike;
    // The order must match stability_sliders, as the slider index picks the setter. The array is
    // filled on each call, so it follows whatever bike_setup_bike holds at that moment.
    void (*const setters[stability_slider_count])(bike_record *, float) = {
        b.set_leveling,           b.set_roll_damping,         b.set_roll_limit_angle,
        b.set_roll_limit_factor,  b.set_steering_damping,     b.set_steering_strength,
        b.set_max_steering_force, b.set_direct_steering,      b.set_slow_damping_speed,
        b.set_slow_damping_factor, b.set_land_damping_falloff, b.set_land_damping_factor,
        b.set_full_lock_speed,    b.set_restricted_lock_speed, b.set_restricted_lock};
    double value = stability_sliders[which].value;
    // These two sliders are in degrees and their setters take radians: 45 is passed as about
    // 0.785.
    if (which == stability_roll_limit_angle || which == stability_restricted_lock)
        value *= M_PI / 180.0;
    setters[which](bike, (float)value);
}

void stability_key(unsigned key)
{
    sub_page_key(key, stability_sliders, stability_slider_count, apply_stability_slider);
}
