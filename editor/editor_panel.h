// The editor's tool panel and its input: the widget records 0 to 39 (their values last
// the whole run and are not saved), the hit list of their rectangles, the hovered widget,
// and editor_key, the handler of every input event while the editor view is shown.
#pragma once

#include "game/ui_widgets.h"

enum {
    widget_submode = 16,
    widget_save,
    widget_zoom,
    widget_strength,
    widget_focus,
    widget_radius,
    widget_billboard_spacing,
    widget_height,
    widget_new_gradient,
    widget_copy_gradient,
    widget_segment_type,
    widget_granularity,
    widget_set_from_terrain,
    widget_flatten,
    widget_set_switch,
    widget_clear_switch,
    widget_tile,
    widget_show_collidable,
    widget_snap_to_gradient,
    widget_decal_spacing,
    widget_orientation,
    widget_hide_different,
    widget_level,
    widget_dummy,
    editor_widget_count
};

extern button_widget mode_buttons[16];
extern choice_widget submode_choice, segment_type_choice, show_collidable_choice, orientation_choice,
    hide_different_choice, level_choice;
extern button_widget save_button, new_gradient_button, copy_gradient_button, set_from_terrain_button,
    flatten_button, set_switch_button, clear_switch_button, snap_to_gradient_button, dummy_button;
extern slider_widget zoom_slider, strength_slider, focus_slider, radius_slider, billboard_spacing_slider,
    height_slider, granularity_slider, tile_slider, decal_spacing_slider;

// Null-terminated: the rectangles of widgets 0 to 39 in widget order.
extern ui_rect *editor_hit_list[editor_widget_count + 1];
extern int editor_hovered_widget;  // -1 none

// Recomputes the hovered widget when the mouse has moved since the last time.
void editor_panel_track_mouse(void);
// 1 when the event was consumed, 0 when the main loop should handle it.
int editor_key(unsigned code, int pressed);
// Acts on the hovered widget.
void editor_panel_key(unsigned code);
// Commits and changes mode when mode differs from the current one.
void editor_select_mode(int mode);
