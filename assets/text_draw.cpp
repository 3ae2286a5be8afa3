// Text drawing. The pen starts at the origin; a line is one unit high and the first line
// covers y = 0 to 1, each further line lying one lower. Characters advance the pen by
// their width in line heights; a space by the space advance, a tab to the next stop
// every eight spaces, CR back to x = 0, LF to the start of the next line.
//
// Colour codes ESC [ n ; ... m switch colour mid-text: 0 (or none) back to the
// caller's colour, 1 bright, 22 not bright, 30-37 a palette colour. The shadow pass
// (drawn first, offset, in black at half alpha) ignores 30-37 and takes 40-47 as its
// palette colours instead, and stays a shadow pass to the end of the text. Every other
// escape sequence is skipped; one cut off ends the text.
//
// Glyphs are batched into vertex arrays of 256 quads per draw call. Between
// text_batch_begin and text_batch_end the quads of every call are instead queued, each
// placed by the modelview of its own call, and drawn in the order they came in one call
// when the queue is flushed; so a screen of many short texts costs one draw, and what
// lies on screen is what the calls one by one would have drawn.
#include "assets/text_draw.h"
#include "assets/fonts.h"
#include "assets/gl_caps.h"
#include "core/text_escapes.h"

#include <math.h>
#include <string.h>

const float text_palette[16][3] = {
    {0, 0, 0},       {0.75f, 0, 0},    {0, 0.75f, 0}, {0.75f, 0.75f, 0}, {0, 0, 0.75f}, {0.75f, 0, 0.75f},
    {0, 0.75f, 0.75f}, {0.75f, 0.75f, 0.75f}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0},
    {0, 0, 1},       {1, 0, 1},        {0, 1, 1},     {1, 1, 1},
};

static uint32_t apply_colour_code(uint32_t flags, const text_escape *escape)
{
    uint32_t shadow = flags & text_flag_shadow;
    if (escape->parameter_count == 0)
        return text_flag_caller_colour | shadow;
    for (int i = 0; i < escape->parameter_count; i++) {
        int n = escape->parameters[i];
        if (n == 0)
            flags = text_flag_caller_colour | shadow;
        else if (n == 1)
            flags |= text_flag_bright;
        else if (n == 22)
            flags &= ~(uint32_t)text_flag_bright;
        else if (n >= 30 && n <= 37 && !shadow)
            flags = (flags & text_flag_bright) | (uint32_t)(n - 30);
        else if (n >= 40 && n <= 47 && shadow)
            flags = (flags & text_flag_bright) | shadow | (uint32_t)(n - 40);
    }
    return flags;
}

static float tab_stop(float x, float space)
{
    float stop = 8.0f * space;
    return stop > 0.0f ? (floorf(x / stop) + 1.0f) * stop : x;
}

void text_layout(float r, float g, float b, float a, const char *text, uint32_t flags,
                 void (*emit)(const text_quad *quad, void *context), void *context)
{
    const font *f = &font_main;
    float x = 0.0f, y = 0.0f, space = f->advances[' '];
    for (const unsigned char *p = (const unsigned char *)text; *p;) {
        unsigned char c = *p;
        if (c == 27) {
            text_escape escape;
            text_escape_parse((const char *)p, &escape);
            if (escape.length == 0)
                return;
            if (p[1] == '[' && p[escape.length - 1] == 'm')
                flags = apply_colour_code(flags, &escape);
            p += escape.length;
            continue;
        }
        p++;
        if (c == ' ') {
            x += space;
        } else if (c == '\r') {
            x = 0.0f;
        } else if (c == '\n') {
            x = 0.0f;
            y -= 1.0f;
        } else if (c == '\t') {
            x = tab_stop(x, space);
        } else {
            text_quad quad;
            quad.x0 = x;
            quad.y0 = y;
            quad.x1 = x + f->advances[c];
            quad.y1 = y + 1.0f;
            quad.s0 = f->boxes[c][0];
            quad.t0 = f->boxes[c][1];
            quad.s1 = f->boxes[c][2];
            quad.t1 = f->boxes[c][3];
            if (!(flags & text_flag_caller_colour)) {
                memcpy(quad.colour, text_palette[flags & 15], sizeof(float) * 3);
            } else if (flags & text_flag_bright) {
                quad.colour[0] = r + 0.25f > 1.0f ? 1.0f : r + 0.25f;
                quad.colour[1] = g + 0.25f > 1.0f ? 1.0f : g + 0.25f;
                quad.colour[2] = b + 0.25f > 1.0f ? 1.0f : b + 0.25f;
            } else {
                quad.colour[0] = r, quad.colour[1] = g, quad.colour[2] = b;
            }
            quad.colour[3] = a;
            emit(&quad, context);
            x += f->advances[c];
        }
    }
}

enum { quads_per_batch = 256 };

struct quad_batch {
    float vertices[quads_per_batch * 4][2];
    float coords[quads_per_batch * 4][2];
    float colours[quads_per_batch * 4][4];
    unsigned indices[quads_per_batch * 6];
    int count;
};

static quad_batch batch;

static void text_quads_flush(void)
{
    if (batch.count == 0)
        return;
    glVertexPointer(2, GL_FLOAT, 0, batch.vertices);
    glTexCoordPointer(2, GL_FLOAT, 0, batch.coords);
    glColorPointer(4, GL_FLOAT, 0, batch.colours);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glDrawElements(GL_TRIANGLES, batch.count * 6, GL_UNSIGNED_INT, batch.indices);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    batch.count = 0;
}

// The queue of a text batch: six vertices (two triangles) a quad, in eye space.
struct queued_vertex {
    float x, y, z, s, t, colour[4];
};
enum { queue_quads = 2048 };
static int batch_open;
static queued_vertex queued[queue_quads * 6];
static int queued_count;
static float queue_modelview[16];

void text_batch_flush(void);

static void queue_quad(const text_quad *q, void *)
{
    const float corners[4][4] = {{q->x0, q->y1, q->s0, q->t0},
                                 {q->x1, q->y1, q->s1, q->t0},
                                 {q->x0, q->y0, q->s0, q->t1},
                                 {q->x1, q->y0, q->s1, q->t1}};
    // A full queue is drawn now: what follows lies over it, as it would.
    if (queued_count == queue_quads * 6)
        text_batch_flush();
    const float *m = queue_modelview;
    static const int order[6] = {0, 2, 1, 1, 2, 3};
    for (int k : order) {
        float x = corners[k][0], y = corners[k][1];
        queued[queued_count++] = {m[0] * x + m[4] * y + m[12], m[1] * x + m[5] * y + m[13],
                                  m[2] * x + m[6] * y + m[14], corners[k][2], corners[k][3],
                                  {q->colour[0], q->colour[1], q->colour[2], q->colour[3]}};
    }
}

static void text_state(void)
{
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glBindTexture(GL_TEXTURE_2D, font_main.texture_id);
}

void text_batch_begin(void)
{
    queued_count = 0;
    batch_open = 1;
}

void text_batch_flush(void)
{
    if (!batch_open || queued_count == 0)
        return;
    text_state();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    const queued_vertex *v = queued;
    glVertexPointer(3, GL_FLOAT, sizeof *v, &v->x);
    glTexCoordPointer(2, GL_FLOAT, sizeof *v, &v->s);
    glColorPointer(4, GL_FLOAT, sizeof *v, v->colour);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glDrawArrays(GL_TRIANGLES, 0, queued_count);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    glPopMatrix();
    queued_count = 0;
}

void text_batch_end(void)
{
    text_batch_flush();
    batch_open = 0;
}

static void add_quad(const text_quad *q, void *context)
{
    if (batch.count == quads_per_batch)
        text_quads_flush();
    int v = batch.count * 4;
    // Corners top left, top right, bottom left, bottom right.
    const float corners[4][4] = {{q->x0, q->y1, q->s0, q->t0},
                                 {q->x1, q->y1, q->s1, q->t0},
                                 {q->x0, q->y0, q->s0, q->t1},
                                 {q->x1, q->y0, q->s1, q->t1}};
    for (int k = 0; k < 4; k++) {
        batch.vertices[v + k][0] = corners[k][0];
        batch.vertices[v + k][1] = corners[k][1];
        batch.coords[v + k][0] = corners[k][2];
        batch.coords[v + k][1] = corners[k][3];
        memcpy(batch.colours[v + k], q->colour, sizeof q->colour);
    }
    unsigned *index = &batch.indices[batch.count * 6];
    const unsigned order[6] = {0, 2, 1, 1, 2, 3};
    for (int k = 0; k < 6; k++)
        index[k] = (unsigned)v + order[k];
    batch.count++;
}

static int blank(const char *text)
{
    for (; *text; text++)
        if (*text != ' ' && *text != '\t' && *text != '\r' && *text != '\n' && *text != '\v' && *text != '\f')
            return 0;
    return 1;
}

void draw_text_core(float r, float g, float b, float a, const char *text, uint32_t flags)
{
    if (!text || blank(text) || !font_main.texture_id)
        return;
    text_state();
    if (batch_open) {
        glGetFloatv(GL_MODELVIEW_MATRIX, queue_modelview);
        text_layout(r, g, b, a, text, flags, queue_quad, NULL);
        return;
    }
    batch.count = 0;
    text_layout(r, g, b, a, text, flags, add_quad, NULL);
    text_quads_flush();
}

void draw_text(float r, float g, float b, float a, const char *text)
{
    draw_text_core(r, g, b, a, text, text_flag_caller_colour);
}

void draw_text_simple(const char *text)
{
    draw_text(1, 1, 1, 1, text);
}

static void draw_shadow(float alpha, const char *text)
{
    glPushMatrix();
    glTranslatef(1.0f / 16.0f, -1.0f / 16.0f, 0.0f);
    draw_text_core(0, 0, 0, alpha, text, text_flag_shadow | text_flag_caller_colour);
    glPopMatrix();
}

void draw_text_shadowed(float r, float g, float b, float a, const char *text)
{
    draw_shadow(a / 2.0f, text);
    draw_text(r, g, b, a, text);
}

void draw_text_shadowed_grey(const char *text)
{
    draw_shadow(0.5f, text);
    draw_text(0.75f, 0.75f, 0.75f, 1.0f, text);
}

void draw_text_centred_noshadow(float r, float g, float b, float a, float left, float right, const char *text)
{
    glPushMatrix();
    glTranslatef(left + ((right - left) - text_width(text)) / 2.0f, 0.0f, 0.0f);
    draw_text(r, g, b, a, text);
    glPopMatrix();
}

void draw_text_centred(float r, float g, float b, float a, float left, float right, const char *text)
{
    glPushMatrix();
    glTranslatef(left + ((right - left) - text_width(text)) / 2.0f, 0.0f, 0.0f);
    draw_text_shadowed(r, g, b, a, text);
    glPopMatrix();
}

void draw_text_right_shadowed(float r, float g, float b, float a, float right, const char *text)
{
    glPushMatrix();
    glTranslatef(right - text_width(text), 0.0f, 0.0f);
    draw_text_shadowed(r, g, b, a, text);
    glPopMatrix();
}

float text_width(const char *text)
{
    const font *f = &font_main;
    float x = 0.0f, space = f->advances[' '];
    for (const unsigned char *p = (const unsigned char *)text; *p;) {
        if (*p == 27) {
            text_escape escape;
            text_escape_parse((const char *)p, &escape);
            if (escape.length == 0)
                break;
            p += escape.length;
            continue;
        }
        unsigned char c = *p++;
        if (c == '\r' || c == '\n')
            x = 0.0f;
        else if (c == '\t')
            x = tab_stop(x, space);
        else
            x += f->advances[c];
    }
    return x;
}

// Pixel cell of a character in a font image.
struct glyph_cell {
    int x0, y0, x1, y1;
};

static glyph_cell cell_of(const font *f, unsigned char c)
{
    glyph_cell cell = {(int)lroundf(f->boxes[c][0] * f->width), (int)lroundf(f->boxes[c][1] * f->height),
                       (int)lroundf(f->boxes[c][2] * f->width), (int)lroundf(f->boxes[c][3] * f->height)};
    return cell;
}

// Calls each(c) for every character outside escape sequences; stops at a cut-off one.
template <typename visit>
static void each_character(const char *text, visit each)
{
    for (const unsigned char *p = (const unsigned char *)text; *p;) {
        if (*p == 27) {
            text_escape escape;
            text_escape_parse((const char *)p, &escape);
            if (escape.length == 0)
                return;
            p += escape.length;
            continue;
        }
        each(*p++);
    }
}

static void measure(const font *f, const char *text, int *tw, int *th)
{
    *tw = 0;
    *th = 0;
    each_character(text, [&](unsigned char c) {
        glyph_cell cell = cell_of(f, c);
        *tw += cell.x1 - cell.x0;
        if (cell.y1 - cell.y0 > *th)
            *th = cell.y1 - cell.y0;
    });
}

static uint8_t to_byte(float value)
{
    float v = roundf(value * 255.0f);
    return (uint8_t)(v < 0.0f ? 0.0f : v > 255.0f ? 255.0f : v);
}

void text_rasterise(uint8_t *pixels, int width, int height, float r, float g, float b, float a, const char *text)
{
    const font *f = &font_numbers;
    if (!f->pixels || !text)
        return;
    int tw, th;
    measure(f, text, &tw, &th);
    if (tw > width * 9 / 8 && font_numbers_condensed.pixels) {
        f = &font_numbers_condensed;
        measure(f, text, &tw, &th);
    }
    int x = width / 2 - tw / 2, y = height / 2 - th / 2;
    const float colour[3] = {r, g, b};
    each_character(text, [&](unsigned char c) {
        glyph_cell cell = cell_of(f, c);
        for (int sy = cell.y0; sy < cell.y1; sy++) {
            int ty = y + (sy - cell.y0);
            if (sy < 0 || sy >= f->height || ty < 0 || ty >= height)
                continue;
            for (int sx = cell.x0; sx < cell.x1; sx++) {
                int tx = x + (sx - cell.x0);
                if (sx < 0 || sx >= f->width || tx < 0 || tx >= width)
                    continue;
                const uint8_t *s = &f->pixels[((size_t)sy * f->width + sx) * 4];
                uint8_t *d = &pixels[((size_t)ty * width + tx) * 4];
                float k = s[3] / 255.0f * a;
                for (int ch = 0; ch < 3; ch++)
                    d[ch] = to_byte(d[ch] / 255.0f * (1.0f - k) + s[ch] / 255.0f * colour[ch] * k);
                d[3] = to_byte(k * k + d[3] / 255.0f * (1.0f - k));
            }
        }
        x += cell.x1 - cell.x0;
    });
}
