// The panel widgets and the editor's input. editor_key takes events in arrival order:
// Tab always goes back to the loop; typed characters echo on the status line; the left
// button starts a widget hold or a stroke on the map; the right button pans; a widget
// under the mouse takes the remaining events; then the arrows pan and the typed keys act.
#include "editor/editor_panel.h"

#include "editor/editor_save.h"
#include "editor/editor_state.h"
#include "editor/editor_undo.h"
#include "editor/gradient.h"
#include "editor/gradient_ops.h"
#include "editor/object_strokes.h"
#include "editor/pov_export.h"
#include "game/frame_loop.h"
#include "world/terrain_field.h"

#include <ctype.h>
#include <math.h>
#include <stdio.h>

// Holds the panel's widget values and turns input events into changes of editor_state, widget
// values, or calls into the save, undo, gradient and object code. A position in editor_hit_list is
// also the widget number, and below 16 it is the mode number too. Drawing writes the rectangles,
// editor_panel_track_mouse turns the mouse position into editor_hovered_widget, and editor_key and
// editor_panel_key both route by that index. A left press on the map sets editor_state.button to
// 1, and left_release finishes the stroke only if it finds that value.
#define hidden_rect {-1, -1, -1, -1}

// The position in this array is passed to editor_select_mode as the mode, so reordering the
// entries changes which mode a button selects. Rectangles hold hidden_rect until drawing writes
// them.
button_widget mode_buttons[16] = {
    {"Raise", hidden_rect}, {"Lower", hidden_rect}, {"Smooth", hidden_rect}, {"Smudge", hidden_rect},
    {"Snap", hidden_rect}, {"Gradient Linear Paint", hidden_rect}, {"Gradient Linear Add", hidden_rect},
    {"Gradient Radial Paint", hidden_rect}, {"Gradient Radial Add", hidden_rect},
    {"Gradient Placement", hidden_rect}, {"Gradient Edit", hidden_rect}, {"Timing Gate", hidden_rect},
    {"Billboards", hidden_rect}, {"Statues", hidden_rect}, {"Tilemap Edit", hidden_rect}, {"Decals", hidden_rect},
};

static const char *const submode_options[] = {"Assign", "Raise Only", "Lower Only"};
// The order is data: the chosen number is stored as the type byte of a gradient's segment, so
// swapping the names would mislabel existing gradients.
static const char *const segment_options[] = {"Line", "Curve"};
static const char *const no_yes_options[] = {"No", "Yes"};
static const char *const orientation_options[] = {"Copy", "Random", "Flow", "Flow2", "Uphill"};
static const char *const level_options[] = {"Top", "Under Current", "Over Current", "Bottom"};

// In each choice record the number after the option list is that list's length, here 3, so adding
// an option means raising it too.
choice_widget submode_choice = {"SubMode", submode_options, 3, 0, hidden_rect};
button_widget save_button = {"Save", hidden_rect};
slider_widget zoom_slider = {"Zoom", 1, 0.125, -3, 8, hidden_rect, 0, 0};
// typed_key repeats 0.25, -5 and 5 for the bracket keys, and -3 for the lower zoom limit, so a
// changed range here needs the same change there.
slider_widget strength_slider = {"Strength", 3, 0.25, -5, 5, hidden_rect, 0, 0};
slider_widget focus_slider = {"Focus", 0.5, 0.03125, 0, 1, hidden_rect, 0, 0};
slider_widget radius_slider = {"Radius", 64, 1, 1, 128, hidden_rect, 0, 0};
slider_widget billboard_spacing_slider = {"Spacing", 1, 0.25, 0.25, 1000, hidden_rect, 0, 0};
slider_widget height_slider = {"Height", 0, 0.25, -50, 50, hidden_rect, 0, 0};
button_widget new_gradient_button = {"New Gradient", hidden_rect};
button_widget copy_gradient_button = {"Copy Gradient", hidden_rect};
choice_widget segment_type_choice = {"Segment Type", segment_options, 2, 0, hidden_rect};
slider_widget granularity_slider = {"Granularity", 0, 0.0625, 0, 1, hidden_rect, 0, 0};
button_widget set_from_terrain_button = {"Set From Terrain", hidden_rect};
button_widget flatten_button = {"Flatten", hidden_rect};
button_widget set_switch_button = {"Set AI Switch Point", hidden_rect};
button_widget clear_switch_button = {"Clear AI Switch Point", hidden_rect};
slider_widget tile_slider = {"Tile", 0, 1, 0, 255, hidden_rect, 0, 0};
choice_widget show_collidable_choice = {"Show Collidable", no_yes_options, 2, 0, hidden_rect};
button_widget snap_to_gradient_button = {"Snap to Gradient", hidden_rect};
slider_widget decal_spacing_slider = {"Spacing", 0.75, 0.0625, 0.25, 4, hidden_rect, 0, 0};
choice_widget orientation_choice = {"Orientation", orientation_options, 5, 2, hidden_rect};
choice_widget hide_different_choice = {"Hide different", no_yes_options, 2, 0, hidden_rect};
choice_widget level_choice = {"Level", level_options, 4, 2, hidden_rect};
button_widget dummy_button = {"dummy", hidden_rect};

// The order must match the widget enum: the 16 mode buttons, then widget_submode (16) to
// widget_dummy (39), then the null. The entries are pointers, so rectangles written by drawing are
// seen here without copying.
ui_rect *editor_hit_list[editor_widget_count + 1] = {
    &mode_buttons[0].rect, &mode_buttons[1].rect, &mode_buttons[2].rect, &mode_buttons[3].rect,
    &mode_buttons[4].rect, &mode_buttons[5].rect, &mode_buttons[6].rect, &mode_buttons[7].rect,
    &mode_buttons[8].rect, &mode_buttons[9].rect, &mode_buttons[10].rect, &mode_buttons[11].rect,
    &mode_buttons[12].rect, &mode_buttons[13].rect, &mode_buttons[14].rect, &mode_buttons[15].rect,
    &submode_choice.rect, &save_button.rect, &zoom_slider.rect, &strength_slider.rect, &focus_slider.rect,
    &radius_slider.rect, &billboard_spacing_slider.rect, &height_slider.rect, &new_gradient_button.rect,
    &copy_gradient_button.rect, &segment_type_choice.rect, &granularity_slider.rect,
    &set_from_terrain_button.rect, &flatten_button.rect, &set_switch_button.rect, &clear_switch_button.rect,
    &tile_slider.rect, &show_collidable_choice.rect, &snap_to_gradient_button.rect, &decal_spacing_slider.rect,
    &orientation_choice.rect, &hide_different_choice.rect, &level_choice.rect, &dummy_button.rect, NULL,
};

int editor_hovered_widget = -1;
// Starts far outside any window, so the first call of editor_panel_track_mouse sees a moved mouse
// and computes the hover.
static int hover_mouse[2] = {-1000000, -1000000};
// Static because editor_state.status keeps pointing at it after editor_key returns. The longest
// text, such as "Pressed 0x41 ('A')", takes 19 bytes with its terminator.
static char key_echo[32];

void editor_panel_track_mouse(void)
{
    // The hovered index is kept while the mouse rests, so repeated events at one position skip the
    // search through the rectangles.
    if (mouse_position[0] == hover_mouse[0] && mouse_position[1] == hover_mouse[1])
        return;
    hover_mouse[0] = mouse_position[0], hover_mouse[1] = mouse_position[1];
    editor_hovered_widget = ui_hover_index(editor_hit_list);
}

void editor_select_mode(int mode)
{
    if (mode == editor_state.mode)
        return;
    editor_state.status = "OK";
    // Commits before the mode changes, so editor_commit still runs with the mode in which the work
    // was done.
    editor_commit();
    editor_state.mode = mode;
}

static void clear_anchor(void)
{
    // A negative anchor_x means that no anchor is set; the l key tests only that coordinate.
    editor_state.anchor_x = -1, editor_state.anchor_z = -1;
}

// Starts a stroke according to the mode. The four height modes at the top only commit, so the new
// stroke is kept apart from what came before; modes not listed go to object_press.
static void left_press_on_map(void)
{
    editor_state_record *e = &editor_state;
    switch (e->mode) {
    case mode_raise:
    case mode_lower:
    case mode_smooth:
    case mode_snap:
        editor_commit();
        break;
    case mode_smudge: {
        float p[2];
        editor_mouse_ground(p);
        // Remembers where the smudge begins, as the ground point under the mouse at the press.
        e->smudge_x = p[0], e->smudge_z = p[1];
        editor_commit();
        break;
    }
    case mode_gradient_placement:
        gradient_placement_press();
        break;
    case mode_gradient_edit:
        gradient_edit_press();
        break;
    case mode_gradient_linear_paint:
    case mode_gradient_linear_add:
    case mode_gradient_radial_paint:
    case mode_gradient_radial_add:
    case mode_tilemap_edit:
        // Nothing happens at the press itself in these modes; the caller has already set button to
        // 1.
        break;
    default:
        object_press(e->mode);
        break;
    }
}

static void left_release(void)
{
    editor_state_record *e = &editor_state;
    // Only a stroke begun on the map has button 1. Releasing a held widget skips this block and
    // just clears button.
    if (e->button == 1) {
        int m = e->mode;
        // The same set of modes as in anchor_key_allowed, so an anchor lasts for one stroke. Keep
        // the two conditions alike.
        if (m <= mode_smudge || (m >= mode_gradient_linear_paint && m <= mode_gradient_edit) || m == mode_tilemap_edit)
            clear_anchor();
        // Together with the commit at the press, this places each stroke of these modes between
        // two commits.
        if (m <= mode_snap)
            editor_commit();
        if (m == mode_gradient_placement)
            gradient_placement_release();
    }
    e->button = 0;
}

static int anchor_key_allowed(int mode)
{
    return mode <= mode_smudge || (mode >= mode_gradient_linear_paint && mode <= mode_gradient_edit) ||
           mode == mode_tilemap_edit;
}

static void move_camera(unsigned code)
{
    // A quarter of the field size divided by 2^zoom, so the step shrinks as the zoom grows: at
    // zoom 1 it is 1/8 of the field, at zoom 3 it is 1/32.
    float quarter = editor_state.terrain->field_size / exp2f((float)zoom_slider.value) * 0.25f;
    if (ui_key_is(code, key_left))
        editor_state.camera_x -= quarter;
    else if (ui_key_is(code, key_right))
        editor_state.camera_x += quarter;
    else if (ui_key_is(code, key_up))
        editor_state.camera_z -= quarter;
    else
        editor_state.camera_z += quarter;
}

static int typed_key(int key)
{
    editor_state_record *e = &editor_state;
    // Indexed by digit minus one: 3 gives index 2, linear paint. Raise, lower and smudge have no
    // digit.
    static const int digit_modes[9] = {mode_smooth, mode_snap, mode_gradient_linear_paint,
                                       mode_gradient_linear_add, mode_gradient_radial_paint,
                                       mode_gradient_radial_add, mode_gradient_placement, mode_gradient_edit,
                                       mode_timing_gate};
    if (key >= '1' && key <= '9') {
        editor_select_mode(digit_modes[key - '1']);
        return 1;
    }
    switch (key) {
    case '=':
        zoom_slider.value += 0.5;
        return 1;
    case '-':
        // Stops at the limit: from -2.75 a step of 0.5 would give -3.25, and fmax makes it -3.
        zoom_slider.value = fmax(zoom_slider.value - 0.5, -3);
        return 1;
    case ']':
        strength_slider.value = fmin(strength_slider.value + 0.25, 5);
        return 1;
    case '[':
        strength_slider.value = fmax(strength_slider.value - 0.25, -5);
        return 1;
    case 'l':
        if (anchor_key_allowed(e->mode)) {
            // The key toggles: without an anchor it sets one at the ground point under the mouse,
            // otherwise it removes it. In modes without anchors the key is still consumed.
            if (e->anchor_x < 0) {
                float p[2];
                editor_mouse_ground(p);
                e->anchor_x = p[0], e->anchor_z = p[1];
            } else {
                clear_anchor();
            }
        }
        return 1;
    case 's':
        editor_save();
        return 1;
    case 'p':
        e->status = pov_export_track() ? "Pov!" : "Pov failed!";
        return 1;
    case 'u':
        editor_commit();
        return 1;
    // 8 is the ASCII backspace.
    case 8:
        editor_undo();
        return 1;
    case 'f':
        gradient_flatten();
        return 1;
    default:
        // Keys without a general meaning are offered to the object code, whose result tells
        // whether the event was consumed.
        return object_key(e->mode, key);
    }
}

int editor_key(unsigned code, int pressed)
{
    editor_state_record *e = &editor_state;
    // 9 is Tab, left to the main loop. The null checks come before all other work because later
    // steps, such as move_camera, read through the terrain pointer.
    if (code == 9 || !e->terrain || !e->stroke_baseline)
        return 0;
    if (pressed && code < 256) {
        // The test for codes below 256 keeps the argument within the range isprint accepts.
        if (isprint((int)code))
            snprintf(key_echo, sizeof key_echo, "Pressed 0x%02x ('%c')", code, (int)code);
        else
            snprintf(key_echo, sizeof key_echo, "Pressed 0x%02x", code);
        // Set before the event is handled, so a message from the action itself, such as "Pov!",
        // replaces the echo.
        e->status = key_echo;
    }
    // Must run before the routing below, which would otherwise use the hover of an earlier mouse
    // position.
    editor_panel_track_mouse();
    if (ui_key_is(code, key_cursor_left)) {
        if (pressed) {
            e->step_counter = 0;
            if (editor_hovered_widget >= 0) {
                // Stores which widget is held along with the held flag, before the widget acts on
                // the press.
                e->button = editor_hovered_widget | editor_widget_held;
                editor_panel_key(code);
                // Unlike a press on the map, a press on a widget is reported as not consumed, so
                // the main loop also gets it.
                return 0;
            }
            e->button = 1;
            left_press_on_map();
            return 1;
        }
        // Done wherever the mouse now is, so a stroke that began on the map also ends when the
        // button is released over the panel.
        left_release();
        return 1;
    }
    if (ui_key_is(code, key_cursor_right)) {
        e->panning = pressed != 0;
        // Panning starts from the position of the press, not from where an earlier pan ended.
        if (pressed)
            e->pan_last_x = (float)mouse_position[0], e->pan_last_y = (float)mouse_position[1];
        return 1;
    }
    // Releases are consumed here as well but do nothing. While a widget is hovered, s goes to that
    // widget and does not save.
    if (editor_hovered_widget >= 0) {
        if (pressed)
            editor_panel_key(code);
        return 1;
    }
    if (ui_key_is(code, key_left) || ui_key_is(code, key_right) || ui_key_is(code, key_up) ||
        ui_key_is(code, key_down)) {
        if (pressed)
            move_camera(code);
        return 1;
    }
    if (code < 256)
        return typed_key((int)code);
    return 0;
}

// The choice or slider record of a widget number, or null.
static choice_widget *widget_choice(int w)
{
    switch (w) {
    case widget_submode: return &submode_choice;
    case widget_segment_type: return &segment_type_choice;
    case widget_show_collidable: return &show_collidable_choice;
    case widget_orientation: return &orientation_choice;
    case widget_hide_different: return &hide_different_choice;
    case widget_level: return &level_choice;
    default: return NULL;
    }
}

static slider_widget *widget_slider(int w)
{
    switch (w) {
    case widget_zoom: return &zoom_slider;
    case widget_strength: return &strength_slider;
    case widget_focus: return &focus_slider;
    case widget_radius: return &radius_slider;
    case widget_billboard_spacing: return &billboard_spacing_slider;
    case widget_height: return &height_slider;
    case widget_granularity: return &granularity_slider;
    case widget_tile: return &tile_slider;
    case widget_decal_spacing: return &decal_spacing_slider;
    default: return NULL;
    }
}

// The buttons that only run their operation when pressed.
struct button_action {
    int widget;
    button_widget *button;
    void (*action)(void);
};
// Copy Gradient is not listed because it first needs a current gradient; the switch in
// editor_panel_key handles it.
static const button_action button_actions[] = {
    {widget_save, &save_button, editor_save},
    {widget_new_gradient, &new_gradient_button, editor_new_gradient},
    {widget_set_from_terrain, &set_from_terrain_button, gradient_set_from_terrain},
    {widget_flatten, &flatten_button, gradient_flatten},
    {widget_set_switch, &set_switch_button, switch_point_set},
    {widget_clear_switch, &clear_switch_button, switch_point_clear},
    {widget_snap_to_gradient, &snap_to_gradient_button, statue_snap_to_gradient},
};

// Tries the mode buttons, then plain choices and sliders, then the action table. The switch at the
// end serves widgets whose change needs further work.
void editor_panel_key(unsigned code)
{
    editor_state_record *e = &editor_state;
    int w = editor_hovered_widget;
    if (w < 0)
        return;
    if (w < 16) {
        if (ui_button_pressed(&mode_buttons[w], code))
            editor_select_mode(w);
        return;
    }
    choice_widget *choice = widget_choice(w);
    slider_widget *slider = widget_slider(w);
    // The segment type is held back because its new value must also be written into the gradient.
    if (choice && w != widget_segment_type) {
        ui_choice_key(choice, code);
        return;
    }
    // The height is held back because its new value must also be applied through
    // billboard_apply_height.
    if (slider && w != widget_height) {
        ui_slider_key(slider, code);
        return;
    }
    for (const button_action &b : button_actions)
        if (b.widget == w) {
            if (ui_button_pressed(b.button, code))
                b.action();
            return;
        }
    switch (w) {
    case widget_height:
        ui_slider_key(&height_slider, code);
        // Runs after any key that reaches this widget, with the value the slider has by then.
        billboard_apply_height(height_slider.value);
        e->terrain->modified_flags = 7;
        break;
    case widget_copy_gradient:
        if (ui_button_pressed(&copy_gradient_button, code)) {
            if (!current_gradient_record())
                e->status = "No gradient selected";
            else
                gradient_copy();
        }
        break;
    case widget_segment_type: {
        ui_choice_key(&segment_type_choice, code);
        gradient *g = current_gradient_record();
        // The choice changes even when no point is selected, but the gradient is written only for
        // an index inside segment_types: with 3 entries, points 0 to 2.
        if (g && e->selected_point >= 0 && e->selected_point < g->segment_types.count) {
            *(uint8_t *)growable_array_at(&g->segment_types, e->selected_point) = (uint8_t)segment_type_choice.current;
            e->terrain->modified_flags = 7;
        }
        break;
    }
    // Only the dummy button gets here, and it has no action.
    default:
        break;
    }
}
