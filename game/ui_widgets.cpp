// Setters of the widget records and the panel primitives. The setters are how the
// configuration file, the command line and start-up put values into the settings: each
// refuses what does not fit and leaves the record as it was. A panel pushes one GL
// matrix and ui_end pops it; the units of a panel are text rows.
#include "game/ui_widgets.h"
#include "world/views.h"

#include <GL/gl.h>
#include <math.h>
#include <stdio.h>
#include <string.h>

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
    size_t length = text ? strnlen(text, (size_t)entry->max_length) : 0;
    memset(entry->buffer, 0, (size_t)entry->max_length + 1);
    if (length)
        memcpy(entry->buffer, text, length);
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
    glPopMatrix();
}

void ui_fill_rect(float r, float g, float b, float a, float x0, float y0, float x1, float y1)
{
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(r, g, b, a);
    glBegin(GL_QUADS);
    glVertex3f(x0, y0, 0);
    glVertex3f(x0, y1, 0);
    glVertex3f(x1, y1, 0);
    glVertex3f(x1, y0, 0);
    glEnd();
    glDisable(GL_BLEND);
}
