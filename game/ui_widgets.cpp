// The immediate-mode widgets of the menus, the console page and the editor panel. There
// is no widget tree: a page draws its widgets in order each frame, every draw stores the
// widget's rectangle in window pixels in its own record, and the key handlers later test
// the mouse (refreshed once a frame by the frame loop) against those rectangles.
//
// A panel pushes one GL matrix and ui_end pops it. Its unit is one text row, y up, and a
// widget covers y = 0..1 above the origin; ui_translate moves the GL origin and the
// cursor (the origin in rows from the window's top left) together, so a rectangle is the
// cursor times the scale (pixels per row), truncated.
//
// The setters are how the configuration file, the command line and start-up put values
// into the settings: each refuses what does not fit and leaves the record as it was.
// Nothing here allocates; display texts are built in fixed buffers and cut to fit.
#include "game/ui_widgets.h"
#include "assets/text_draw.h"
#include "game/frame_loop.h"
#include "game/startup.h"
#include "world/scene_render.h"
#include "world/views.h"

#include <GL/gl.h>
#include <math.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>

const float ui_border = 0.125f;
const float ui_button_width = 15.0f;
const ui_colour_pair ui_label_colours = {{0.9f, 0.9f, 0.9f, 1.0f}, {0, 0, 0, 0.25f}};
const ui_colour_pair ui_normal_colours = {{0.9f, 0.9f, 0.9f, 0.8f}, {0.5f, 0.5f, 0.5f, 0.25f}};
const ui_colour_pair ui_highlight_colours = {{0, 0, 0, 1}, {0.9f, 0.9f, 0.9f, 0.8f}};
const ui_colour_pair ui_even_row_colours = {{0.9f, 0.9f, 0.9f, 0.8f}, {0.3f, 0.3f, 0.3f, 0.25f}};
const ui_colour_pair ui_odd_row_colours = {{0.9f, 0.9f, 0.9f, 0.8f}, {0.2f, 0.2f, 0.2f, 0.25f}};
const ui_colour_pair ui_action_colours = {{0.9f, 0.9f, 0.9f, 0.8f}, {0, 1, 0, 0.3f}};
const ui_colour_pair ui_action_highlight_colours = {{0.9f, 0.9f, 0.9f, 1.0f}, {0, 1, 0, 0.8f}};
const float ui_background_colour[4] = {0.2f, 0.2f, 0.2f, 0.5f};

// One type-ahead text serves every choice. ui_choice_key hands it to the choice that receives a
// key and clears it on a change of owner, so letters typed on one widget never filter another.
choice_widget *typeahead_owner;
char typeahead_text[256];

int ui_key_is(unsigned key, int which)
{
    // A code of 0 marks an unresolved input; without the first test an event whose key is 0 would
    // match it.
    return fixed_input_codes[which] != 0 && key == fixed_input_codes[which];
}

int ui_key_is_enter(unsigned key)
{
    return ui_key_is(key, key_enter) || ui_key_is(key, key_keypad_enter);
}

int ui_choice_set(choice_widget *choice, const char *text)
{
    if (!text)
        return 0;
    for (int i = 0; i < choice->option_count; i++)
        if (strcmp(choice->options[i], text) == 0) {
            choice->current = i;
            return 1;
        }
    return 0;
}

int ui_slider_set(slider_widget *slider, const char *text)
{
    // The scan goes through a float, so "0.1" is stored as about 0.1000000015, and anything after
    // the number is ignored: "0.5abc" gives 0.5.
    float number;
    if (!text || sscanf(text, "%f", &number) != 1)
        return 0;
    // "nan" and "inf" scan as numbers, but a slider never holds one.
    if (!isfinite(number))
        return 0;
    double value = number;
    if (value < slider->min)
        value = slider->min;
    if (value > slider->max)
        value = slider->max;
    slider->value = value;
    return 1;
}

int ui_text_entry_set(text_entry_widget *entry, const char *text)
{
    // The length is measured before the buffer is cleared. A null text counts as empty and clears
    // the entry, and with max_length 3 "abcd" is kept as "abc". The text must not lie in the
    // entry's own buffer, which the next step wipes.
    size_t length = text ? strnlen(text, (size_t)entry->max_length) : 0;
    // Zeroing all max_length + 1 bytes supplies the terminator and also the zero tail that
    // overwriting in ui_text_entry_key relies on.
    memset(entry->buffer, 0, (size_t)entry->max_length + 1);
    if (length)
        memcpy(entry->buffer, text, length);
    // The cursor stays where it was unless the new text is too short for it.
    if (entry->cursor > (int)length)
        entry->cursor = (int)length;
    return 1;
}

void ui_begin_scaled(float rows)
{
    view_begin_text_rows(rows);
}

void ui_end(void)
{
    // Pops just the panel's own matrix, so any push made inside the panel must already be popped.
    // The depth test and culling that ui_begin turned off stay off.
    glPopMatrix();
}

void ui_fill_rect(float r, float g, float b, float a, float x0, float y0, float x1, float y1)
{
    // Queued text lies under the box as it was drawn first.
    text_batch_flush();
    view_fill_rect(r, g, b, a, x0, y0, x1, y1);
}

void ui_begin(float rows, float x, float y, ui_point *cursor, ui_point *scale)
{
    float fx = view_half_extents[0], fy = view_half_extents[1];
    float W = (float)frame_size[0], H = (float)frame_size[1];
    float s, p;
    // Widgets overlay each other in drawing order, and their quads are wound both ways (the
    // slider's filled part runs upwards, the box bands downwards), so neither depth nor facing may
    // reject them.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glPushMatrix();
    glLoadIdentity();
    // A window no wider than 4:3 limits the area by its width: it is 2 * fx wide and 1.5 * fx
    // high, with bars above and below. With half extents 3 by 4, a 600 by 800 window and 20 rows,
    // the bar is 1.75 / 0.225 = 7.78 rows, a row is 22.5 pixels, and the area starts 175 pixels
    // down.
    if (fx <= fy * 4 / 3) {
        s = 1.5f * fx / rows;
        glTranslatef(-fx, 0.75f * fx, -1);
        cursor->x = x;
        cursor->y = y - (fy - 0.75f * fx) * rows / (1.5f * fx);
        p = W / (4 * rows / 3);
    } else {
        // A wider window limits the area by its height, with bars at the sides. With half extents
        // 16 by 9, a 1600 by 900 window and 30 rows, a row is 30 pixels and the left bar is 4 /
        // 0.6 = 6.67 rows, or 200 pixels.
        s = 2 * fy / rows;
        glTranslatef(-(4.0f / 3) * fy, fy, -1);
        cursor->x = x + (fx - (4.0f / 3) * fy) * rows / (2 * fy);
        cursor->y = y;
        p = H / rows;
    }
    scale->x = p;
    // The cursor's y grows upwards and window pixels grow downwards, so the factor is negative: y
    // = -2 at 30 pixels per row gives pixel 60.
    scale->y = -p;
    // Scaling comes before the last translation so that x and y are taken in rows.
    glScalef(s, s, s);
    glTranslatef(x, y, 0);
}

void ui_translate(ui_point *cursor, const ui_point *scale, float dx, float dy)
{
    (void)scale;
    // glPopMatrix restores the GL origin but not the cursor, so a move made here is undone by
    // translating back, otherwise later rectangles drift away from what is drawn.
    glTranslatef(dx, dy, 0);
    cursor->x += dx;
    cursor->y += dy;
}

void ui_rect_hide(ui_rect *rect)
{
    // With equal edges the strict test in ui_mouse_in_rect cannot succeed. A widget that is no
    // longer drawn keeps its last rectangle, and would still react to the mouse there, until it is
    // hidden.
    rect->x0 = rect->y0 = rect->x1 = rect->y1 = -1;
}

static void store_rect(ui_rect *rect, const ui_point *cursor, const ui_point *scale, float width)
{
    // The cursor is the widget's lower left corner, so the top edge is one row above it. With
    // scale (30, -30), cursor (2, -3) and width 15 the rectangle is 60, 60 to 510, 90. The border
    // drawn outside the box is not included.
    rect->x0 = (int)(cursor->x * scale->x);
    rect->y0 = (int)((cursor->y + 1) * scale->y);
    rect->x1 = (int)((cursor->x + width) * scale->x);
    rect->y1 = (int)(cursor->y * scale->y);
}

static void fill(const float rgba[4], float x0, float y0, float x1, float y1)
{
    ui_fill_rect(rgba[0], rgba[1], rgba[2], rgba[3], x0, y0, x1, y1);
}

// The bands of width b outside the box 0..w by 0..1, then the whole enlarged box: the
// border is covered twice and looks denser than the inside.
static void box_fills(const float rgba[4], float w)
{
    float b = ui_border;
    fill(rgba, -b, 1 + b, w + b, 1);
    fill(rgba, -b, 0, w + b, -b);
    fill(rgba, -b, 1, 0, 0);
    fill(rgba, w, 1, w + b, 0);
    fill(rgba, -b, 1 + b, w + b, -b);
}

void ui_label_box(const char *text, const float text_rgba[4], const float box_rgba[4], float min_width, float align)
{
    float tw = text_width(text);
    // The box grows to fit a text wider than min_width; the offset below is then 0 whatever align
    // is. Otherwise align shares out the spare width: 0 is left, 0.5 centred, 1 right.
    float w = tw > min_width ? tw : min_width;
    box_fills(box_rgba, w);
    glPushMatrix();
    glTranslatef((w - tw) * align, 0, 0);
    draw_text(text_rgba[0], text_rgba[1], text_rgba[2], text_rgba[3], text);
    glPopMatrix();
}

void ui_button_coloured(button_widget *button, int flag, const ui_point *cursor, const ui_point *scale, float width,
                        float align, const float text_rgba[4], const float box_rgba[4])
{
    (void)flag;
    // The mouse area follows the width passed in, even where a long label makes the drawn box
    // wider.
    store_rect(&button->rect, cursor, scale, width);
    ui_label_box(button->label ? button->label : "", text_rgba, box_rgba, width, align);
}

void ui_button(button_widget *button, int highlighted, const ui_point *cursor, const ui_point *scale, float width,
               float align)
{
    const ui_colour_pair *c = highlighted ? &ui_highlight_colours : &ui_normal_colours;
    ui_button_coloured(button, highlighted, cursor, scale, width, align, c->text, c->box);
}

void ui_list_button(button_widget *button, int highlighted, const ui_point *cursor, const ui_point *scale,
                    float width, float align, int row)
{
    // The highlight wins over the row stripe; even and odd rows differ only in the grey of their
    // boxes.
    const ui_colour_pair *c =
        highlighted ? &ui_highlight_colours : (row % 2 == 0 ? &ui_even_row_colours : &ui_odd_row_colours);
    ui_button_coloured(button, highlighted, cursor, scale, width, align, c->text, c->box);
}

// Appends at most the room left of a 1024-byte buffer holding used bytes.
static size_t append_bounded(char out[1024], size_t used, const char *text, size_t length)
{
    // used must be at most 1023 or this unsigned subtraction wraps. Callers keep to that by
    // starting at 0 and passing on the returned count.
    size_t room = 1023 - used;
    if (length > room)
        length = room;
    memcpy(out + used, text, length);
    out[used + length] = 0;
    return used + length;
}

// The last position at which needle occurs in haystack, ignoring case, or -1.
static long last_match(const char *haystack, size_t haystack_length, const char *needle)
{
    size_t n = strlen(needle);
    // An empty needle matches nothing, so an empty type-ahead marks no text. Refusing a needle
    // longer than the haystack keeps the subtraction below from wrapping.
    if (n == 0 || n > haystack_length)
        return -1;
    // Tests i after decrementing, so position 0 is still tried: for "Bunny Hill" and "n", i runs
    // down from 9 and stops at 3, the second n.
    for (size_t i = haystack_length - n + 1; i-- > 0;)
        if (strncasecmp(haystack + i, needle, n) == 0)
            return (long)i;
    return -1;
}

void ui_choice_display_text(const choice_widget *choice, char out[1024])
{
    out[0] = 0;
    // An empty list or an index out of range shows as empty text and is never used to index the
    // options.
    if (choice->option_count <= 0 || choice->current < 0 || choice->current >= choice->option_count)
        return;
    const char *option = choice->options[choice->current];
    if (!option)
        return;
    size_t length = strnlen(option, 1023);
    // Only the owner of the type-ahead looks for a match; every other choice shows its option
    // plain.
    long at = typeahead_owner == choice ? last_match(option, length, typeahead_text) : -1;
    if (at < 0) {
        append_bounded(out, 0, option, length);
        return;
    }
    size_t typed = strlen(typeahead_text);
    size_t used = append_bounded(out, 0, option, (size_t)at);
    // ESC[31m turns the text red and ESC[0m resets it. The marked part is copied from the typed
    // text, so it shows the typed case: "win" on "Windowed" gives a red "win" followed by "dowed".
    // The two sequences take 9 of the 1023 bytes.
    used = append_bounded(out, used, "\x1b[31m", 5);
    used = append_bounded(out, used, typeahead_text, typed);
    used = append_bounded(out, used, "\x1b[0m", 4);
    append_bounded(out, used, option + at + typed, length - (size_t)at - typed);
}

// The label box on the left and the value's place on the right of a labelled widget.
static void labelled_start(ui_rect *rect, const char *label, const ui_point *cursor, const ui_point *scale,
                           float width, float align, float label_fraction)
{
    store_rect(rect, cursor, scale, width);
    // With width 30 and fraction 0.4 the label box covers 0 to 11.875 and the value starts at
    // 12.125, so their borders meet at 12.
    ui_label_box(label ? label : "", ui_label_colours.text, ui_label_colours.box, width * label_fraction - ui_border,
                 align);
    // This push is left open so that the caller draws its value at the shifted origin; the caller
    // must pop it.
    glPushMatrix();
    glTranslatef(width * label_fraction + ui_border, 0, 0);
}

void ui_choice(choice_widget *choice, int highlighted, const ui_point *cursor, const ui_point *scale, float width,
               float align, float label_fraction)
{
    labelled_start(&choice->rect, choice->label, cursor, scale, width, align, label_fraction);
    char shown[1024];
    ui_choice_display_text(choice, shown);
    const ui_colour_pair *c = highlighted ? &ui_highlight_colours : &ui_normal_colours;
    // Taking off one border makes the value box end exactly at width, since its origin was moved
    // right by the same amount.
    ui_label_box(shown, c->text, c->box, (1 - label_fraction) * width - ui_border, align);
    glPopMatrix();
}

void ui_slider(slider_widget *slider, int highlighted, const ui_point *cursor, const ui_point *scale, float width,
               float align, float label_fraction)
{
    float b = ui_border, w = width, L = w * label_fraction;
    char text[64];
    // The number's column is sized for the larger of 1000.00 and the maximum, not for the current
    // value, so the layout does not shift while the slider moves.
    snprintf(text, sizeof text, "%.2f", slider->max > 1000.0 ? slider->max : 1000.0);
    float T = text_width(text);
    snprintf(text, sizeof text, "%.2f", slider->value);
    double range = slider->max - slider->min;
    // An empty range would divide by zero, so its bar is drawn empty.
    double t = range != 0 ? (slider->value - slider->min) / range : 0;
    // Written as a negation so that a NaN also becomes 0.
    if (!(t > 0))
        t = 0;
    if (t > 1)
        t = 1;
    store_rect(&slider->rect, cursor, scale, w);
    // The bar's pixel span is kept apart from the whole rectangle because ui_slider_key turns a
    // mouse position into a value along the bar alone.
    slider->bar_x0 = (int)((cursor->x + L + b) * scale->x);
    slider->bar_x1 = (int)((cursor->x + w) * scale->x);
    // Label, number and bar stand two borders apart. With L = 12 and T = 4 the label ends at
    // 7.625, the number covers 7.875 to 11.875 and the bar starts at 12.125.
    ui_label_box(slider->label ? slider->label : "", ui_label_colours.text, ui_label_colours.box, L - T - 3 * b,
                 align);
    glPushMatrix();
    glTranslatef(L - T - b, 0, 0);
    ui_label_box(text, ui_label_colours.text, ui_label_colours.box, T, 1.0f);
    glPopMatrix();
    const ui_colour_pair *c = highlighted ? &ui_highlight_colours : &ui_normal_colours;
    glPushMatrix();
    glTranslatef(L + b, 0, 0);
    box_fills(c->box, w - L - b);
    glPopMatrix();
    // Drawn over the bar's box, from its left end: a value of 2.5 in 0..10 fills a quarter. The
    // matrix is already popped, so the offset L + b is added by hand.
    fill(c->text, L + b, 0, L + b + (w - L - b) * (float)t, 1);
}

void ui_text_entry(text_entry_widget *entry, int highlighted, const ui_point *cursor, const ui_point *scale,
                   float width, float align, float label_fraction)
{
    labelled_start(&entry->rect, entry->label, cursor, scale, width, align, label_fraction);
    const ui_colour_pair *c = highlighted ? &ui_highlight_colours : &ui_normal_colours;
    box_fills(c->box, (1 - label_fraction) * width - ui_border);
    // The cursor block is opaque, so it has to be drawn before the text or it would cover the
    // character it marks.
    if (highlighted)
        ui_text_cursor(entry, 0.5f, 0.5f, 0.5f, entry->cursor);
    draw_text(c->text[0], c->text[1], c->text[2], c->text[3], entry->buffer);
    glPopMatrix();
}

void ui_text_cursor(const text_entry_widget *entry, float r, float g, float b, int index)
{
    int n = (int)strlen(entry->buffer);
    if (index < 0 || index > n)
        return;
    char before[1024];
    int k = index < 1023 ? index : 1023;
    memcpy(before, entry->buffer, (size_t)k);
    before[k] = 0;
    // Past the last character the block takes the width of a space, so it stays visible at the end
    // of the text and in an empty entry.
    char one[2] = {index < n ? entry->buffer[index] : ' ', 0};
    float x0 = text_width(before), x1 = x0 + text_width(one);
    // Texturing and blending are left off on return.
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glColor4f(r, g, b, 1);
    glBegin(GL_QUADS);
    glVertex3f(x0, 0, 0);
    glVertex3f(x0, 1, 0);
    glVertex3f(x1, 1, 0);
    glVertex3f(x1, 0, 0);
    glEnd();
}

int ui_mouse_in_rect(const ui_rect *rect)
{
    int x = mouse_position[0], y = mouse_position[1];
    // All four comparisons are strict, so a pixel on an edge belongs to no widget and neighbours
    // sharing an edge never both match.
    return rect->x0 < x && x < rect->x1 && rect->y0 < y && y < rect->y1;
}

int ui_hover_index(ui_rect *const *list)
{
    for (int i = 0; list && list[i]; i++)
        if (ui_mouse_in_rect(list[i]))
            return i;
    return -1;
}

int ui_button_pressed(const button_widget *button, unsigned key)
{
    // Enter and space press the button wherever the mouse is, so the caller has to pass keys only
    // to the button they are meant for; a click counts only inside the rectangle.
    if (ui_key_is_enter(key) || key == 32)
        return 1;
    return ui_key_is(key, key_cursor_left) && ui_mouse_in_rect(&button->rect);
}

static int option_has_typeahead(const choice_widget *choice, int index)
{
    const char *option = choice->options[index];
    return option && last_match(option, strlen(option), typeahead_text) >= 0;
}

// Steps to the next option that holds the type-ahead text, the current one first when
// from_current, at most option count times; 1 when one was found.
static int search_options(choice_widget *choice, int from_current)
{
    // The count must be above 0 for the remainders below; ui_choice_key returns early on an empty
    // list.
    int n = choice->option_count;
    if (!from_current)
        choice->current = (choice->current + 1) % n;
    for (int tries = 0; tries < n; tries++) {
        // An empty type-ahead accepts the option at hand, so Tab with nothing typed just moves on
        // by one.
        if (typeahead_text[0] == 0 || option_has_typeahead(choice, choice->current))
            return 1;
        choice->current = (choice->current + 1) % n;
    }
    return 0;
}

void ui_choice_key(choice_widget *choice, unsigned key)
{
    if (choice->option_count <= 0)
        return;
    if (typeahead_owner != choice) {
        typeahead_owner = choice;
        typeahead_text[0] = 0;
    }
    // The index is brought into range before the search uses it to read an option.
    if (choice->current < 0 || choice->current >= choice->option_count)
        choice->current = 0;
    // Backspace drops the whole typed text, not its last character, and keeps the chosen option.
    if (key == 8) {
        typeahead_text[0] = 0;
    } else if (key == 9) {
        search_options(choice, 0);
    } else if (key < 256 && key >= 32 && key != 127) {
        // Typed characters are tested before the fixed inputs, so a space extends the text here
        // where it would press a button.
        size_t n = strlen(typeahead_text);
        if (n < 255) {
            int start = choice->current;
            typeahead_text[n] = (char)key;
            typeahead_text[n + 1] = 0;
            // A character that leaves no option matching is taken back and the choice restored, so
            // a typing error does not lose the match so far.
            if (!search_options(choice, 1)) {
                typeahead_text[n] = 0;
                choice->current = start;
            }
        }
    } else if (ui_key_is_enter(key) || ui_key_is(key, key_right) ||
               (ui_key_is(key, key_cursor_left) && ui_mouse_in_rect(&choice->rect))) {
        // Stepping by hand ends the type-ahead, as the new option need not contain the text.
        typeahead_text[0] = 0;
        choice->current++;
    } else if (ui_key_is(key, key_left)) {
        typeahead_text[0] = 0;
        choice->current--;
    }
    // Steps wrap round: left from option 0 gives -1 and so the last option, right from the last
    // gives the first.
    if (choice->current < 0)
        choice->current = choice->option_count - 1;
    if (choice->current >= choice->option_count)
        choice->current = 0;
}

void ui_slider_key(slider_widget *slider, unsigned key)
{
    double v;
    if (ui_key_is(key, key_left)) {
        // The arrow keys add or subtract a step from the value as it is; only the mouse snaps to
        // the grid of steps counted from min.
        v = slider->value - slider->step;
    } else if (ui_key_is(key, key_right)) {
        v = slider->value + slider->step;
    } else if ((ui_key_is(key, key_cursor_left) || key == ui_drag_code) && ui_mouse_in_rect(&slider->rect) &&
               mouse_position[0] >= slider->bar_x0 - 15 && mouse_position[0] <= slider->bar_x1 + 15) {
        // A bar squeezed to no width (a tiny window) has no place to click on.
        if (slider->bar_x1 <= slider->bar_x0 || !(slider->step > 0))
            return;
        double t = (double)(mouse_position[0] - slider->bar_x0) / (slider->bar_x1 - slider->bar_x0);
        // Rounds to the nearest step. With 0..10, step 0.5 and a bar from 100 to 300, the mouse at
        // 153 gives t = 0.265, so 5.3 steps become 5 and the value 2.5. At 90, inside the 15-pixel
        // margin, it gives -0.5, which the clamp below turns into 0.
        v = slider->min + floor(t * (slider->max - slider->min) / slider->step + 0.5) * slider->step;
    } else {
        return;
    }
    // Clamping follows the rounding to float, since a step or a position in the margin can
    // overshoot either end.
    float value = (float)v, lo = (float)slider->min, hi = (float)slider->max;
    if (value < lo)
        value = lo;
    if (value > hi)
        value = hi;
    slider->value = value;
}

void ui_text_entry_key(text_entry_widget *entry, unsigned key)
{
    int max = entry->max_length;
    char *text = entry->buffer;
    int n = (int)strnlen(text, (size_t)max);
    // The cursor is brought within the text first, because the byte counts of the moves below
    // would go wrong outside it.
    if (entry->cursor < 0)
        entry->cursor = 0;
    if (entry->cursor > n)
        entry->cursor = n;
    int at = entry->cursor;
    if (ui_key_is(key, key_left)) {
        entry->cursor = at - 1 < 0 ? 0 : at - 1;
    } else if (ui_key_is(key, key_right)) {
        entry->cursor = at + 1 > n ? n : at + 1;
    } else if (key == 8) {
        if (at > 0) {
            // The count includes the terminator: in "abcd" with the cursor at 2, "cd" and its zero
            // move down to give "acd" with the cursor at 1.
            memmove(text + at - 1, text + at, (size_t)(n - at) + 1);
            entry->cursor = at - 1;
        }
    } else if (key == 127) {
        if (at < n)
            memmove(text + at, text + at + 1, (size_t)(n - at));
    } else if (key >= 32 && key < 256) {
        // At max_length the only byte left is the terminator's, so the key is ignored in both
        // modes.
        if (at >= max)
            return;
        if (entry->insert_mode == 1) {
            // Shifts the tail up by one and drops the last character of a full buffer: with max 5,
            // X typed at 1 in "abcde" gives "aXbcd". At the last position there is nothing to
            // shift and the character is replaced.
            if (max - 2 >= at)
                memmove(text + at + 1, text + at, (size_t)(max - 1 - at));
            text[max] = 0;
        }
        // Overwriting at the end of the text writes no terminator; the byte after it is already
        // zero as long as the buffer was filled by ui_text_entry_set and edited here.
        text[at] = (char)key;
        entry->cursor = at + 1;
    }
}
