// Each view turns its camera into an eye, a camera matrix and a field of view, sets the
// camera velocity the engine sounds' Doppler shift reads, and hands them to render_scene.
// Where the chase eye stands and how the TV cameras aim is the front end's business; the
// views get the results through views_links. Camera matrices are row-major 3 x 3 with the
// camera's right, up and back axes as columns; the camera looks along -back.
//
// The chase view keeps the camera upright. With the eye straight above or below the
// target the right axis is undefined; the previous frame's one is kept then, (1, 0, 0)
// at first. The keyframe path is a cubic Hermite curve through the keyframes' positions
// and quaternion components, the quaternions first put on the hemisphere of the segment's
// end so the camera turns the short way. The ticker along the top of the TV view scrolls
// one cell every two seconds of real time through the kept rows and an empty cell.
//
// The line "--print-orientation" asks for goes to standard output, except while standard
// output carries the video stream: then it goes to the log, so the stream holds images only.
//
// The loading background is what the player sees while no frame runs and on the title
// screen. It depends only on the projection that setup_projection left (the view's half
// extents at unit distance), so it is drawn at depth -1 where the view spans exactly
// those extents; the title image keeps its 2:1 shape and is cropped to fill the view.
#include "world/views.h"
#include "assets/gl_caps.h"
#include "assets/text_draw.h"
#include "core/growable_array.h"
#include "platform/tova_log.h"
#include "world/scene_render.h"
#include "world/track.h"
#include "world/track_cameras.h"

#include <math.h>
#include <ode/ode.h>
#include <stdio.h>
#include <string.h>

uint32_t title_texture;
const char *views_build_label = "";

void draw_textured_rect(uint32_t texture, float x0, float y0, float x1, float y1)
{
    glDisable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glColor4f(1, 1, 1, 1);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex3f(x0, y0, 0);
    glTexCoord2f(0, 1);
    glVertex3f(x0, y1, 0);
    glTexCoord2f(1, 1);
    glVertex3f(x1, y1, 0);
    glTexCoord2f(1, 0);
    glVertex3f(x1, y0, 0);
    glEnd();
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_TEXTURE_2D);
}

void view_begin_text_rows(float rows)
{
    float fx = view_half_extents[0], fy = view_half_extents[1];
    float s = 2 * fy / rows;
    glPushMatrix();
    glLoadIdentity();
    glTranslatef(-fx, fy, -1);
    glScalef(s, s, s);
    glTranslatef(0, -1, 0);
}

void draw_loading_background(const char *text)
{
    float hw = view_half_extents[0], hh = view_half_extents[1];
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_ALPHA_TEST);
    glPushMatrix();
    glTranslatef(0, 0, -1);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glColor4f(0, 0, 0, 1);
    glBegin(GL_QUADS);
    glVertex3f(-hw, hh, 0);
    glVertex3f(-hw, -hh, 0);
    glVertex3f(hw, -hh, 0);
    glVertex3f(hw, hh, 0);
    glEnd();
    if (title_texture) {
        if (hw <= 2 * hh)
            draw_textured_rect(title_texture, -2 * hh, hh, 2 * hh, -hh);
        else
            draw_textured_rect(title_texture, -hw, hw / 2, hw, -hw / 2);
    }
    glPopMatrix();
    if (text && text[0]) {
        view_begin_text_rows(25);
        draw_text(1, 1, 1, 1, text);
        glPopMatrix();
    }
    draw_build_label();
}

void draw_build_label(void)
{
    if (!views_build_label || !views_build_label[0])
        return;
    float hw = view_half_extents[0], hh = view_half_extents[1];
    float row = 2 * hh / 32;
    glPushMatrix();
    glTranslatef(0, -hh, -1);
    glScalef(row, row, row);
    draw_text_right_shadowed(0.75f, 0.75f, 0.75f, 1, hw / row, views_build_label);
    glPopMatrix();
}

// ---- links ----

static const double default_fov = 110, default_zero = 0, default_clock = 0;
static const int default_off = 0, default_free_index = -1;
static const growable_array default_keyframes = {NULL, 0, 0, (int)sizeof(camera_keyframe)};
static const track_camera default_free_camera = {0, 0, 0, 0, 0, {0, 0}, 90, 0};

static int no_order_row(int, views_order_row *)
{
    return 0;
}
static int never_warm_up(void)
{
    return 0;
}
static const char *no_rider_text(int)
{
    return NULL;
}
static int no_gate_tick(int, int)
{
    return -1;
}

static const views_links_record default_views_links = {
    &default_fov,         &default_zero,     &default_zero,       &default_off,         &default_off,
    &default_clock,       &default_off,      &default_keyframes,  &default_free_index,  &default_free_camera,
    no_order_row,         never_warm_up,     no_rider_text,       no_rider_text,        no_gate_tick};
views_links_record views_links = default_views_links;

void views_links_default(void)
{
    views_links = default_views_links;
}

static void panel_end(void)
{
    glPopMatrix();
}
static void panel_translate(float x, float y)
{
    glTranslatef(x, y, 0);
}
static void panel_fill_rect(float r, float g, float b, float a, float x0, float y0, float x1, float y1)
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

static const view_ui_calls default_view_ui = {view_begin_text_rows, panel_end, panel_translate, panel_fill_rect,
                                              draw_text, draw_text_centred_noshadow};
view_ui_calls view_ui = default_view_ui;

void view_ui_default(void)
{
    view_ui = default_view_ui;
}

// ---- matrices ----

static void set_columns(float m[9], const float right[3], const float up[3], const float back[3])
{
    for (int row = 0; row < 3; row++) {
        m[3 * row + 0] = right[row];
        m[3 * row + 1] = up[row];
        m[3 * row + 2] = back[row];
    }
}

static float normalise(float v[3])
{
    float length = sqrtf(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (length > 0)
        for (int a = 0; a < 3; a++)
            v[a] /= length;
    return length;
}

static void cross(const float a[3], const float b[3], float out[3])
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

void camera_matrix_yaw_pitch(float out[9], float p, float y)
{
    float right[3] = {-cosf(y), 0, sinf(y)};
    float back[3] = {-sinf(y) * cosf(p), -sinf(p), -cosf(y) * cosf(p)};
    float up[3];
    cross(back, right, up);
    set_columns(out, right, up, back);
}

void quat_to_matrix(float m[9], float w, float x, float y, float z)
{
    m[0] = 1 - 2 * (y * y + z * z), m[1] = 2 * (x * y - w * z), m[2] = 2 * (x * z + w * y);
    m[3] = 2 * (x * y + w * z), m[4] = 1 - 2 * (x * x + z * z), m[5] = 2 * (y * z - w * x);
    m[6] = 2 * (x * z - w * y), m[7] = 2 * (y * z + w * x), m[8] = 1 - 2 * (x * x + y * y);
}

static void set_camera_velocity(float x, float y, float z)
{
    view_camera.velocity[0] = x;
    view_camera.velocity[1] = y;
    view_camera.velocity[2] = z;
}

// ---- chase view ----

static float chase_right[3] = {1, 0, 0}, chase_back[3] = {0, 0, 1};

void render_chase_view(const float eye[3], const float target[3])
{
    float b[3] = {eye[0] - target[0], eye[1] - target[1], eye[2] - target[2]};
    float right[3] = {b[2], 0, -b[0]};
    if (normalise(right) > 0)
        memcpy(chase_right, right, sizeof right);
    float back[3] = {b[0], b[1], b[2]};
    if (normalise(back) > 0)
        memcpy(chase_back, back, sizeof back);
    float up[3];
    cross(chase_back, chase_right, up);
    normalise(up);
    float m[9];
    set_columns(m, chase_right, up, chase_back);
    set_camera_velocity(0, 0, 0);
    render_scene(eye, m, (float)*views_links.fov, -1);
}

// ---- keyframe path ----

static const camera_keyframe *keyframe(const growable_array *keyframes, int i)
{
    return (const camera_keyframe *)growable_array_at(keyframes, i);
}

// The camera's matrix of a path orientation: the rotation with its first and third rows
// turned round.
static void keyframe_matrix(const float q[4], float m[9])
{
    quat_to_matrix(m, q[3], q[0], q[1], q[2]);
    for (int c = 0; c < 3; c++) {
        m[c] = -m[c];
        m[6 + c] = -m[6 + c];
    }
}

static float hermite(float p0, float p1, float p2, float p3, float s0, float s1, float t)
{
    float m1 = s0 > 0 ? ((p2 - p1) + (p1 - p0) / s0) / 2 : 0;
    float m2 = s1 > 0 ? ((p2 - p1) + (p3 - p2) / s1) / 2 : 0;
    return p1 + m1 * t + (3 * (p2 - p1) - 2 * m1 - m2) * t * t + (2 * (p1 - p2) + m1 + m2) * t * t * t;
}

int keyframe_camera_at(const growable_array *keyframes, int tick, float eye[3], float m[9], float *fov)
{
    int count = keyframes ? keyframes->count : 0;
    if (count <= 0)
        return 0;
    int next = 0;
    while (next < count && keyframe(keyframes, next)->tick <= tick)
        next++;
    if (next == 0 || next == count) {
        const camera_keyframe *k = keyframe(keyframes, next == 0 ? 0 : count - 1);
        memcpy(eye, k->position, sizeof k->position);
        keyframe_matrix(k->quaternion, m);
        *fov = k->field_of_view;
        return 1;
    }
    const camera_keyframe *k2 = keyframe(keyframes, next), *k1 = keyframe(keyframes, next - 1);
    const camera_keyframe *k0 = next >= 2 ? keyframe(keyframes, next - 2) : k1;
    const camera_keyframe *k3 = next + 1 < count ? keyframe(keyframes, next + 1) : k2;
    float span = (float)k2->tick - (float)k1->tick;
    float t = span > 0 ? ((float)tick - (float)k1->tick) / span : 0;
    t = t < 0 ? 0 : (t > 1 ? 1 : t);
    float s0 = span > 0 ? ((float)k1->tick - (float)k0->tick) / span : 0;
    float s1 = span > 0 ? ((float)k3->tick - (float)k2->tick) / span : 0;
    for (int a = 0; a < 3; a++)
        eye[a] = span > 0 ? hermite(k0->position[a], k1->position[a], k2->position[a], k3->position[a], s0, s1, t)
                          : k1->position[a];
    // Each quaternion onto k2's hemisphere, so the path turns the short way.
    const camera_keyframe *around[3] = {k0, k1, k3};
    float q[3][4];
    for (int k = 0; k < 3; k++) {
        const float *v = around[k]->quaternion, *w = k2->quaternion;
        float sign = v[0] * w[0] + v[1] * w[1] + v[2] * w[2] + v[3] * w[3] < 0 ? -1.0f : 1.0f;
        for (int c = 0; c < 4; c++)
            q[k][c] = sign * v[c];
    }
    float orientation[4];
    for (int c = 0; c < 4; c++)
        orientation[c] = span > 0 ? hermite(q[0][c], q[1][c], k2->quaternion[c], q[2][c], s0, s1, t) : q[1][c];
    float length = sqrtf(orientation[0] * orientation[0] + orientation[1] * orientation[1] +
                         orientation[2] * orientation[2] + orientation[3] * orientation[3]);
    if (length > 0)
        for (float &c : orientation)
            c /= length;
    keyframe_matrix(orientation, m);
    *fov = k1->field_of_view + (k2->field_of_view - k1->field_of_view) * t;
    return 1;
}

// ---- TV view ----

enum { ticker_cell_slots = 160 };
static const float ticker_cell = 21.5f;
static float pen[2];  // where the ticker's panel origin stands

static void pen_to(float x, float y)
{
    view_ui.translate(x - pen[0], y - pen[1]);
    pen[0] = x;
    pen[1] = y;
}

static int row_kind(int slot)
{
    return slot >= 0 && slot < scene_rider_slots ? scene_links.rider_slot_kind[slot] : -1;
}

// One kept row's cell with its left edge at x.
static void draw_ticker_cell(float x, int i, const views_order_row *row, const views_order_row *first, int kept)
{
    char text[64];
    pen_to(x, 0);
    view_ui.fill_rect(0, 0, 0, 1, 0, -1, ticker_cell, 2);
    snprintf(text, sizeof text, "%d", i + 1);
    view_ui.text_centred(1, 1, 1, 1, 0, 3, text);
    pen_to(x + 3, 0);
    view_ui.fill_rect(1, 1, 1, 1, 0, 0, 3, 1);
    const char *number = views_links.rider_number(row->slot);
    snprintf(text, sizeof text, "%3s", number ? number : "");
    view_ui.text_centred(0, 0, 0, 1, 0, 3, text);
    pen_to(x + 6, 0);
    view_ui.fill_rect(0, 0, 0, 1, 0, 0, 0.5f, 1);
    pen_to(x + 6.5f, 0);
    view_ui.fill_rect(1, 1, 1, 1, 0, 0, 15, 1);
    const char *name = views_links.rider_name(row->slot);
    if (name)
        view_ui.text(0, 0, 0, 1, name);
    if (i != 0 && kept > 1) {
        int e = row->entries_passed, E = first->entries_passed, a, b;
        if (e == E) {
            a = first->last_crossing_tick, b = row->last_crossing_tick;
        } else {
            int k = (E < e ? E : e) - 1;
            a = views_links.gate_tick(first->slot, k), b = views_links.gate_tick(row->slot, k);
        }
        int g = a > 0 && b > 0 ? a - b : 0;
        if (g < 0) {
            pen_to(x + 6.5f, -1);
            snprintf(text, sizeof text, "%7.3f", -g / 128.0);
            view_ui.text(1, 1, 1, 1, text);
        }
    }
}

static void draw_lap_box(float width, int leader_entries, int have_leader)
{
    int n0 = track_state.first_lap_count, n = track_state.normal_lap_count;
    int lap = n <= 0 || !have_leader || leader_entries < n0 ? 0 : (leader_entries - n0) / n + 1;
    int total = *scene_links.total_laps;
    view_ui.begin_scaled(40);
    view_ui.translate(width - 5, -1.25f);
    if (lap >= total) {
        view_ui.fill_rect(1, 1, 1, 1, 0, 0, 5, 1);
        view_ui.fill_rect(0, 0, 0, 1, 0, 0.5f, 1.25f, 1);
        view_ui.fill_rect(0, 0, 0, 1, 1.25f, 0, 2.5f, 0.5f);
        view_ui.fill_rect(0, 0, 0, 1, 2.5f, 0.5f, 3.75f, 1);
        view_ui.fill_rect(0, 0, 0, 1, 3.75f, 0, 5, 0.5f);
    } else {
        if (lap == total - 1)
            view_ui.fill_rect(1, 1, 1, 1, 0, 0, 5, 1);
        else
            view_ui.fill_rect(0, 1, 0, 1, 0, 0, 5, 1);
        char text[32];
        snprintf(text, sizeof text, "Lap %d", lap + 1);
        view_ui.text_centred(0, 0, 0, 1, 0, 5, text);
    }
    view_ui.end();
}

void draw_running_order_ticker(void)
{
    static views_order_row kept[ticker_cell_slots];
    int n = 0;
    views_order_row row;
    int warm_up = views_links.warm_up();
    for (int r = 0; n < ticker_cell_slots && views_links.order_row(r, &row); r++)
        if (!(warm_up && row_kind(row.slot) == 0))
            kept[n++] = row;

    // The panel's boxes wind clockwise as the scene sees them: no culling while they draw.
    GLboolean culling = glIsEnabled(GL_CULL_FACE);
    glDisable(GL_CULL_FACE);
    float hh = view_half_extents[1];
    float width = hh > 0 ? 40 * view_half_extents[0] / hh : 0;
    double s = *views_links.frame_clock / 2, f = floor(s);
    float shift = (float)(f - s) * ticker_cell;
    view_ui.begin_scaled(40);
    view_ui.translate(0, -0.25f);
    pen[0] = pen[1] = 0;
    int i = (int)fmod(f, (double)(n + 1));
    for (float x = shift; x <= width; x += ticker_cell) {
        if (i >= n) {
            pen_to(x, 0);
            view_ui.fill_rect(0, 0, 0, 1, 0, -1, ticker_cell, 2);
            i = 0;
            continue;
        }
        draw_ticker_cell(x, i, &kept[i], &kept[0], n);
        i++;
    }
    view_ui.end();
    draw_lap_box(width, n > 0 ? kept[0].entries_passed : 0, n > 0);
    if (culling)
        glEnable(GL_CULL_FACE);
}

void render_tv_view(void)
{
    float eye[3], m[9], fov;
    if (*views_links.keycam_mode &&
        keyframe_camera_at(views_links.camera_keyframes, *scene_links.current_tick, eye, m, &fov)) {
        render_scene(eye, m, fov, -1);
        return;
    }
    int index = *views_links.track_camera_index;
    const track_camera *camera = track_camera_at(index);
    if (!camera)
        camera = views_links.free_camera;
    camera_matrix_yaw_pitch(m, camera->pitch, camera->yaw);
    set_camera_velocity(0, 0, 0);
    float position[3] = {camera->x, camera->y, camera->z};
    render_scene(position, m, camera->field_of_view, -1);
    if (index != -1)
        draw_running_order_ticker();
}

// ---- on-bike view ----

static const float onbike_eye_a[3] = {0, 0.5f, -0.4f}, onbike_eye_b[3] = {0, 1.0583830f, -1.1933695f};

void format_orientation_line(char *text, int size, double seconds, const float p[3], const float x[3],
                             const float z[3])
{
    snprintf(text, (size_t)size, "t=%f p0=%f p1=%f p2=%f x0=%f x1=%f x2=%f z0=%f z1=%f z2=%f\n", seconds, p[0], p[1],
             p[2], x[0], x[1], x[2], z[0], z[1], z[2]);
}

void render_onbike_view(dxBody *body, int slot)
{
    float h = (float)*views_links.first_person_height;
    dVector3 world;
    dBodyGetRelPointPos(body, onbike_eye_a[0] + (onbike_eye_b[0] - onbike_eye_a[0]) * h,
                        onbike_eye_a[1] + (onbike_eye_b[1] - onbike_eye_a[1]) * h,
                        onbike_eye_a[2] + (onbike_eye_b[2] - onbike_eye_a[2]) * h, world);
    float eye[3] = {(float)world[0], (float)world[1], (float)world[2]};
    const dReal *r = dBodyGetRotation(body);
    float m[9];
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            m[3 * i + j] = (float)r[4 * i + j];
    if (*views_links.print_orientation) {
        float x_axis[3] = {m[0], m[3], m[6]}, z_axis[3] = {m[2], m[5], m[8]};
        char line[512];
        format_orientation_line(line, sizeof line, *scene_links.current_tick / 128.0, eye, x_axis, z_axis);
        if (*views_links.record_video) {
            tova_log("%s", line);
        } else {
            fputs(line, stdout);
            fflush(stdout);
        }
    }
    float a = (float)*views_links.first_person_angle * (float)M_PI / 180;
    for (int row = 0; row < 3; row++) {
        float up = m[3 * row + 1], back = m[3 * row + 2];
        m[3 * row + 1] = up * cosf(a) - back * sinf(a);
        m[3 * row + 2] = back * cosf(a) + up * sinf(a);
    }
    const dReal *v = dBodyGetLinearVel(body);
    set_camera_velocity((float)v[0], (float)v[1], (float)v[2]);
    render_scene(eye, m, (float)*views_links.fov, slot);
}
