// The Customize Controls page: the twenty bindings, one row each, showing the key, the
// axis and its direction, or "<<PRESS A KEY>>" while the row awaits input. Enter on a
// row (or a click inside it) starts the capture; the step loop then hands it the keys.
#include "game/binding_capture.h"
#include "game/bindings.h"
#include "game/menu.h"

#include <GL/gl.h>
#include <stdio.h>

// Draws the control rows and handles their keys around one shared index: menu_cursor 0 is the back
// button and i + 1 is control_bindings[i], the order this NULL-ended table also keeps. Drawing
// stores each row's rectangle in its binding, and the key handler tests clicks against it, so a
// click is judged by the last drawn layout. A chosen row goes to binding_capture_start, and the
// row text then follows binding_capture_row.
ui_rect *const controls_hover[] = {
    &back_button.rect,           &control_bindings[0].rect,  &control_bindings[1].rect,  &control_bindings[2].rect,
    &control_bindings[3].rect,   &control_bindings[4].rect,  &control_bindings[5].rect,  &control_bindings[6].rect,
    &control_bindings[7].rect,   &control_bindings[8].rect,  &control_bindings[9].rect,  &control_bindings[10].rect,
    &control_bindings[11].rect,  &control_bindings[12].rect, &control_bindings[13].rect, &control_bindings[14].rect,
    &control_bindings[15].rect,  &control_bindings[16].rect, &control_bindings[17].rect, &control_bindings[18].rect,
    &control_bindings[19].rect,  NULL};

void binding_row_text(const control_binding *binding, char *out, int size)
{
    // The sign test must come first, since a negative row would index before the table. A waiting
    // row shows the prompt even if it already has a key; otherwise a key name wins over an axis
    // name.
    if (binding_capture_row >= 0 && binding == &control_bindings[binding_capture_row])
        snprintf(out, (size_t)size, "<<PRESS A KEY>>");
    else if (binding->key_name)
        snprintf(out, (size_t)size, "%.1023s", binding->key_name);
    else if (binding->axis_name)
        snprintf(out, (size_t)size, "%.1000s %s", binding->axis_name,
                 binding->axis_max < 0 ? "(Negative)" : "(Positive)");
    else
        snprintf(out, (size_t)size, "None");
}

void ui_binding_row(control_binding *binding, int highlighted, const ui_point *cursor, const ui_point *scale,
                    float width, float align, float label_fraction)
{
    button_widget row = {binding->label, {0, 0, 0, 0}};
    ui_button_coloured(&row, 0, cursor, scale, width, align, ui_label_colours.text, ui_label_colours.box);
    binding->rect = row.rect;
    // The value box over the right part of the row.
    char text[1100];
    binding_row_text(binding, text, sizeof text);
    const ui_colour_pair *c = highlighted ? &ui_highlight_colours : &ui_normal_colours;
    glPushMatrix();
    // The value box ends at the row's right edge: with width 41.99667 and fraction 0.25 it starts
    // at about 10.5 plus the border, and its width gives that border back.
    glTranslatef(label_fraction * width + ui_border, 0, 0);
    ui_label_box(text, c->text, c->box, (1 - label_fraction) * width - ui_border, align);
    glPopMatrix();
}

void draw_controls_page(void)
{
    ui_point cursor, scale;
    menu_page_start("Customize Controls", &back_button, &cursor, &scale);
    // The loop steps down before drawing, so the 1.375 added here leaves the first row 1.875 below
    // the start.
    ui_translate(&cursor, &scale, 0, -1.875f + 1.375f);
    for (int i = 0; i < binding_count; i++) {
        ui_translate(&cursor, &scale, 0, -1.375f);
        ui_binding_row(&control_bindings[i], menu_cursor == i + 1, &cursor, &scale, 41.99667f, 0, 0.25f);
    }
    ui_end();
}

void controls_key(unsigned key)
{
    menu_navigate(key, binding_count);
    if (menu_cursor == 0) {
        if (ui_button_pressed(&back_button, key)) {
            menu_cursor = 0;
            menu_page_id = menu_main;
        }
        return;
    }
    // Cursor 0 has returned above, so the index cannot be -1 here.
    control_binding *binding = &control_bindings[menu_cursor - 1];
    if (ui_key_is_enter(key) || (ui_key_is(key, key_cursor_left) && ui_mouse_in_rect(&binding->rect)))
        binding_capture_start(menu_cursor - 1);
}
