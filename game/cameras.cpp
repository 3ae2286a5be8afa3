// The views and the spectator cameras.
//
// Each frame draws the current view: the rider view from the followed rider's body, the
// chase view from an eye this module places, the TV view from the current track camera,
// the free camera or the keyframe path, the editor's view, or the title. The chase eye
// stands behind the local player's heading (bent toward the direction of travel from
// 10 ft/s, all the way at 30 ft/s unless the camera is rigid), or on an orbit round any
// other rider, and never less than 5 ft above the ground smoothed over 10 ft.
//
// Each fixed step in which the camera follows someone other than the local player, the
// riding controls steer the spectator camera of the view: in the chase view the orbit,
// in the TV view the dab toggle of auto_camera, the switch to the track camera of the
// bike's next gate, the aim of the current camera and the flight of the free camera.
// Rates and angles are radians and radians per second, one step being 1/128 s; a yaw
// stays within -pi..pi, a pitch within -pi/2..pi/2, and no turning rate changes by more
// than pi/128 a step.
//
// Positions of bikes are taken as they are, so a bike thrown out of the world reaches
// the ground lookup with huge or non-finite coordinates: those are brought into range
// before they become grid indices.
#include "game/cameras.h"
#include "assets/text_draw.h"
#include "game/camera_keyframes.h"
#include "game/frame_loop.h"
#include "game/race_progress.h"
#include "game/race_session.h"
#include "game/settings.h"
#include "game/standings.h"
#include "game/ui_widgets.h"
#include "net/net_client.h"
#include "sim/bike_control.h"
#include "world/scene_render.h"
#include "world/terrain_field.h"
#include "world/track.h"
#include "world/views.h"

#include <GL/gl.h>
#include <math.h>
#include <ode/ode.h>

static const float pi = (float)M_PI;
static const float dt = 1.0f / 128;

int view_mode;
int track_camera_index;
track_camera free_camera;
float orbit_angle, orbit_distance, orbit_height;
int auto_camera;
float free_camera_speed;
float chase_centre[3] = {0, 2.52f, 0.52f};
int print_orientation;
static float previous_dab;

void cameras_reset(void)
{
    view_mode = 0;
    track_camera_index = 0;
    free_camera = track_camera{0, 0, 0, 0, 0, {0, 0}, 110, 0};
    orbit_angle = 0;
    orbit_distance = 10;
    orbit_height = 5;
    auto_camera = 0;
    free_camera_speed = 0;
    previous_dab = 0;
}

static struct cameras_start {
    cameras_start() { cameras_reset(); }
} start_values;

static float clampf(float v, float low, float high)
{
    return v < low ? low : (v > high ? high : v);
}

// An angle brought into -pi..pi by whole turns.
static float wrap_angle(float a)
{
    while (a > pi)
        a -= 2 * pi;
    while (a < -pi)
        a += 2 * pi;
    return a;
}

// v moved toward target by at most step.
static float approach(float v, float target, float step)
{
    return v < target ? (target - v < step ? target : v + step) : (v - target < step ? target : v - step);
}

static bike_record *followed_bike(void)
{
    return followed_slot >= 0 && followed_slot < rider_slot_count ? rider_slots[followed_slot] : NULL;
}

static dBodyID frame_body(const bike_record *bike)
{
    return bike && loop_hooks.bike_main_body ? loop_hooks.bike_main_body(bike) : NULL;
}

// ---- the ground under the cameras ----

float terrain_clearance_height(const terrain_field *terrain, float x, float z, float r)
{
    if (!terrain || !terrain->heights || terrain->n <= 0 || !(terrain->cell > 0))
        return 0;
    int n = terrain->n;
    float s = terrain->cell;
    // Far off the field every point reads the edge: a bound well outside changes nothing
    // and keeps the indices small.
    float bound = 4 * (n * s + r + s);
    if (!isfinite(x))
        x = 0;
    if (!isfinite(z))
        z = 0;
    x = clampf(x, -bound, bound);
    z = clampf(z, -bound, bound);
    int i0 = (int)floorf((x - r) / s), i1 = (int)ceilf((x + r) / s);
    int j0 = (int)floorf((z - r) / s), j1 = (int)ceilf((z + r) / s);
    auto height = [&](int i, int j) {
        i = i < 0 ? 0 : (i > n - 1 ? n - 1 : i);
        j = j < 0 ? 0 : (j > n - 1 ? n - 1 : j);
        return terrain->heights[(size_t)j * n + i];
    };
    double sum = 0, weights = 0;
    for (int j = j0; j <= j1; j++)
        for (int i = i0; i <= i1; i++) {
            float dx = x - i * s, dz = z - j * s;
            float d = sqrtf(dx * dx + dz * dz);
            float w = d < r ? 1 : (d < r + s ? (s + r - d) / s : 0);
            if (w > 0) {
                sum += w * height(i, j);
                weights += w;
            }
        }
    return weights > 0 ? (float)(sum / weights) : height(i0, j0);
}

// ---- the chase view ----

int chase_eye(const bike_record *bike, int local_player, float eye[3], float centre[3])
{
    dBodyID body = frame_body(bike);
    if (!body)
        return 0;
    dVector3 c;
    dBodyGetRelPointPos(body, chase_centre[0], chase_centre[1], chase_centre[2], c);
    float d[3], distance, height;
    if (local_player) {
        const dReal *r = dBodyGetRotation(body);
        d[0] = (float)-r[2], d[1] = 0, d[2] = (float)-r[10];
        if (rigid_camera_choice.current != 1) {
            const dReal *v = dBodyGetLinearVel(body);
            float vx = (float)v[0], vz = (float)v[2];
            float w = clampf((sqrtf(vx * vx + vz * vz) - 10) * 0.05f, 0, 1);
            d[0] += (vx - d[0]) * w;
            d[2] += (vz - d[2]) * w;
        }
        d[0] = -d[0], d[2] = -d[2];
        distance = (float)third_person_distance_slider.value;
        height = (float)third_person_height_slider.value;
    } else {
        d[0] = sinf(orbit_angle), d[1] = 0, d[2] = cosf(orbit_angle);
        distance = orbit_distance;
        height = orbit_height;
    }
    float length = sqrtf(d[0] * d[0] + d[2] * d[2]);
    for (int a = 0; a < 3; a++)
        centre[a] = (float)c[a];
    // A frame pointing straight up at a standstill has no horizontal direction: the eye
    // then stands above the centre.
    eye[0] = centre[0] + (length > 0 ? distance * d[0] / length : 0);
    eye[2] = centre[2] + (length > 0 ? distance * d[2] / length : 0);
    float ground = terrain_clearance_height(track_state.terrain, eye[0], eye[2], 10) + 5;
    eye[1] = centre[1] + height > ground ? centre[1] + height : ground;
    return 1;
}

static void draw_chase_view(bike_record *bike, int local_player)
{
    float eye[3], centre[3];
    if (!chase_eye(bike, local_player, eye, centre))
        return;
    render_chase_view(eye, centre);
    // The engine sounds hear the camera move with the bike.
    const dReal *v = dBodyGetLinearVel(frame_body(bike));
    for (int a = 0; a < 3; a++)
        view_camera.velocity[a] = (float)v[a];
}

// ---- drawing ----

void draw_view(void)
{
    bike_record *bike = followed_bike();
    switch (view_mode) {
    case view_rider:
        if (bike && bike_rider_body(bike))
            render_onbike_view(bike_rider_body(bike), followed_slot);
        break;
    case view_chase:
        if (bike)
            draw_chase_view(bike, following_local_player());
        break;
    case view_tv:
        render_tv_view();
        break;
    case view_editor:
        if (loop_hooks.editor_draw)
            loop_hooks.editor_draw();
        break;
    case view_title:
        draw_loading_background("");
        break;
    }
}

static const char *rider_name_of(int slot)
{
    return slot >= 0 && slot < rider_slot_count ? rider_names[slot] : NULL;
}

void draw_tv_caption(void)
{
    int slot = followed_slot;
    if (!auto_camera || slot < 0 || slot >= rider_slot_count || rider_slot_kind[slot] != 1)
        return;
    const char *name = rider_name_of(slot);
    if (!name)
        return;
    ui_begin_scaled(30);
    glTranslatef(0, -28, 0);
    float width = view_half_extents[1] > 0 ? 30 * view_half_extents[0] / view_half_extents[1] : 0;
    draw_text_centred(1, 1, 1, 1, 0, width, name);
    ui_end();
}

// ---- the spectator cameras ----

void aim_spectator_camera(track_camera *camera, const float controls[9], const float P[3], const float V[3],
                          int switched)
{
    float yaw = camera->yaw, pitch = camera->pitch;
    float yaw_rate = camera->spare[0], pitch_rate = camera->spare[1];
    float want_yaw_rate, want_pitch_rate;
    if (!auto_camera) {
        want_yaw_rate = controls[0] * 3 * pi / 8;
        want_pitch_rate = controls[4] * pi / 4;
    } else {
        float d[3] = {P[0] - camera->x, P[1] - camera->y, P[2] - camera->z};
        float d2[3] = {d[0] + V[0] * dt, d[1] + V[1] * dt, d[2] + V[2] * dt};
        float a = atan2f(d[0], d[2]), a2 = atan2f(d2[0], d2[2]);
        float w = clampf(wrap_angle(a2 - a) / dt, -2 * pi, 2 * pi);
        if (switched)
            yaw = a;
        float e = wrap_angle(a - yaw);
        if ((w < 0) != (e < 0))
            w = 0;
        want_yaw_rate = clampf(e, -pi / 2, pi / 2) + w;

        float horizontal = sqrtf(d[0] * d[0] + d[2] * d[2]);
        float b = atan2f(d[1], horizontal), b2 = atan2f(d2[1], sqrtf(d2[0] * d2[0] + d2[2] * d2[2]));
        float u = clampf((b2 - b) / dt, -2 * pi, 2 * pi);
        if (switched)
            pitch = b;
        float f = b - pitch;
        if ((u < 0) != (f < 0))
            u = 0;
        want_pitch_rate = u + pi / 4 * f;
        if (switched) {
            yaw_rate = want_yaw_rate;
            pitch_rate = want_pitch_rate;
        }
        float z = camera->auto_fov_size;
        if (z > 0) {
            float range = sqrtf(horizontal * horizontal + d[1] * d[1]);
            float wanted = atan2f(z, range) * 360 / pi;
            float difference = wanted - camera->field_of_view;
            camera->field_of_view = switched ? wanted
                                             : approach(camera->field_of_view, wanted, (2 * fabsf(difference) + 1) * dt);
        }
    }
    yaw_rate = approach(yaw_rate, want_yaw_rate, pi * dt);
    pitch_rate = approach(pitch_rate, want_pitch_rate, pi * dt);
    camera->yaw = wrap_angle(yaw + yaw_rate * dt);
    camera->pitch = clampf(pitch + pitch_rate * dt, -pi / 2, pi / 2);
    camera->spare[0] = yaw_rate;
    camera->spare[1] = pitch_rate;
}

// The camera of the gate the bike reaches next; -1 for none.
static int next_gate_camera(bike_record *bike)
{
    int n0 = track_state.first_lap_count, n = track_state.normal_lap_count;
    if (n <= 0 || !track_state.lap_sequence)
        return -1;
    int p = bike_gate_position(bike);
    if (p < 0)
        return -1;
    int index = p < n0 ? p : n0 + (p - n0) % n;
    int gate = track_state.lap_sequence[index];
    if (gate >= track_lap_entry_tag)
        gate -= track_lap_entry_tag;
    return gate >= 0 && gate < track_camera_gates ? track_state.camera_gate_table[gate] : -1;
}

static void fly_free_camera(const float controls[9])
{
    if (controls[1] > 0.5f)
        free_camera_speed = free_camera_speed + 80 * dt < 100 ? free_camera_speed + 80 * dt : 100;
    if (controls[2] > 0.5f)
        free_camera_speed = free_camera_speed - 80 * dt > -100 ? free_camera_speed - 80 * dt : -100;
    free_camera_speed = approach(free_camera_speed, 0, 60 * dt);
    if (fabsf(free_camera_speed) > 0.0001f) {
        float step = dt * free_camera_speed, yaw = free_camera.yaw, pitch = free_camera.pitch;
        free_camera.x += step * sinf(yaw) * cosf(pitch);
        free_camera.y += step * sinf(pitch);
        free_camera.z += step * cosf(yaw) * cosf(pitch);
        float ground = terrain_clearance_height(track_state.terrain, free_camera.x, free_camera.z, 10) + 2;
        if (free_camera.y < ground)
            free_camera.y = ground;
    }
    free_camera.field_of_view = (float)fov_slider.value;
}

static void steer_tv_cameras(const float controls[9])
{
    float dab = controls[6];
    if (dab >= 0.5f && previous_dab < 0.5f)
        auto_camera = !auto_camera;
    previous_dab = dab;

    bike_record *bike = followed_bike();
    dBodyID body = frame_body(bike);
    int switched = 0;
    if (auto_camera && body) {
        int camera = next_gate_camera(bike);
        if (camera != -1 && track_camera_index != -1 && camera != track_camera_index) {
            track_camera_index = camera;
            switched = 1;
        }
    }
    if (body) {
        const dReal *p = dBodyGetPosition(body), *v = dBodyGetLinearVel(body);
        float target[3] = {(float)p[0], (float)p[1], (float)p[2]};
        float velocity[3] = {0, 0, 0};
        if (!paused)
            velocity[0] = (float)v[0], velocity[1] = (float)v[1], velocity[2] = (float)v[2];
        track_camera *camera = track_camera_at(track_camera_index);
        if (camera)
            aim_spectator_camera(camera, controls, target, velocity, switched);
        else
            aim_spectator_camera(&free_camera, controls, target, velocity, 0);
    }
    fly_free_camera(controls);
}

void spectator_controls(const float controls[9])
{
    if (view_mode == view_chase) {
        orbit_angle = wrap_angle(orbit_angle + controls[0] * pi / 512);
        if (controls[1] > 0.5f)
            orbit_distance = orbit_distance - 1.0f / 64 > 0.25f ? orbit_distance - 1.0f / 64 : 0.25f;
        if (controls[2] > 0.5f)
            orbit_distance += 1.0f / 64;
        orbit_height += dt * controls[4];
    } else if (view_mode == view_tv) {
        steer_tv_cameras(controls);
    }
}

// ---- what the views read ----

// The final order once the results are final, else the running order.
static int shown_order_row(int row, views_order_row *out)
{
    if (row < 0 || row >= running_order_rows)
        return 0;
    const standing_row *r = race_session.results_final ? &final_order[row] : &running_order[row];
    *out = views_order_row{r->slot, r->entries_passed, r->last_crossing_tick};
    return 1;
}

// Connected without a place in the race being run.
static int watching_warm_up(void)
{
    return net_client.socket >= 0 && net_client.grid_index == net_no_slot;
}

static bike_record *slot_bike(int slot)
{
    return slot >= 0 && slot < rider_slot_count ? rider_slots[slot] : NULL;
}

static const char *slot_number(int slot)
{
    bike_record *bike = slot_bike(slot);
    return bike ? bike_number(bike) : NULL;
}

static int slot_gate_tick(int slot, int position)
{
    bike_record *bike = slot_bike(slot);
    return bike ? bike_gate_tick(bike, position) : -1;
}

void cameras_install(void)
{
    views_links.fov = &fov_slider.value;
    views_links.first_person_height = &first_person_height_slider.value;
    views_links.first_person_angle = &first_person_angle_slider.value;
    views_links.print_orientation = &print_orientation;
    views_links.record_video = &record_video;
    // The ticker scrolls by the game clock: real time would reach the picture.
    views_links.frame_clock = &game_clock;
    views_links.track_camera_index = &track_camera_index;
    views_links.free_camera = &free_camera;
    views_links.keycam_mode = &keycam_mode;
    views_links.camera_keyframes = &camera_keyframes;
    views_links.order_row = shown_order_row;
    views_links.warm_up = watching_warm_up;
    views_links.rider_number = slot_number;
    views_links.rider_name = rider_name_of;
    views_links.gate_tick = slot_gate_tick;
    view_ui = view_ui_calls{ui_begin_scaled, ui_end, view_ui.translate, ui_fill_rect, draw_text,
                            draw_text_centred_noshadow};
}
