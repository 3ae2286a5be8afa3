// Drawing the world from one camera.
//
// render_scene draws a whole frame in one fixed order: the race furniture is brought up
// to date (the starter's and lap board's sprites, the marshals' flags), the ground texture
// ring is refreshed, then the sky box around the eye, the light, the ground (in its own
// far-to-near order, laying down depth for the rest), the opaque bikes, the statues, the
// billboards sorted far to near, the translucent bikes (ghosts and riders that are out),
// in the deepest debug mode the robots' racing lines, and last the lens flares, which read
// pixels of the finished picture back. Back faces are culled from the sky on, whatever
// the frame before left (the billboards alone turn culling off while they draw).
//
// Coordinates are world feet with y up. The camera matrix is row-major with the camera's
// right, up and back axes as its columns; the modelview is its transpose followed by a
// translation by -eye. Billboards turn about the vertical axis only. Their depth keys are
// floor(1024 * (back . position) + 2^24), so a larger key is nearer, and a key below the
// eye's lies in front of the camera plane; the keys are radix-sorted every frame and the
// order is then nudged within a small window to draw runs of one texture together, but
// only where the moved sprite does not overlap those it jumps over as seen from the eye.
#include "world/scene_render.h"
#include "assets/animated_texture.h"
#include "assets/model_draw.h"
#include "assets/shaders.h"
#include "assets/texture_manager.h"
#include "world/lens_flare.h"
#include "world/lighting.h"
#include "world/statue_draw.h"
#include "world/terrain_field.h"
#include "world/terrain_mesh.h"
#include "world/texture_ring.h"
#include "world/track.h"
#include "world/track_objects.h"
#include "world/world_hooks.h"

#include <GL/gl.h>
#include <math.h>
#include <ode/ode.h>
#include <string.h>

// The camera of the frame being drawn. render_scene fills position and matrix before anything is
// drawn.
view_camera_record view_camera;
// Half the view's width and height at distance 1 from the eye. setup_projection sets them, and
// draw_flares maps a source to its pixel with them, so they must match the current frustum.
float view_half_extents[2] = {1, 0.75f};
// Opacity for model drawing: 1 except while draw_translucent_bikes draws a bike.
float model_alpha = 1;
render_stats_record render_stats;

// The defaults the links point at until the game hands its own down.
static const int default_frame_size[2] = {1024, 768};
// The ready tick of 640 is 5 seconds, as the scene counts 128 ticks to a second.
static const int default_off = 0, default_on = 1, default_lookahead = 8, default_ready_tick = 640,
                 default_no_lap = 1000000;
static const double default_fade_distance = 10, default_model_detail = 50;
static bike_record *const default_slots[scene_rider_slots] = {};
static const int default_kinds[scene_rider_slots] = {};
// One past the last slot, so that comparing it with a valid slot never matches.
static const int default_socket = -1, default_no_slot = scene_rider_slots;
static const uint32_t default_state_ticks[scene_rider_slots] = {};

// An empty running order. It leaves the outputs unset, so callers may read them only after a
// result of 1.
static int no_order_row(int row, int *slot, int *entries_passed)
{
    return 0;
}

static const scene_links_record default_links = {
    default_frame_size, &default_off, &default_off, &default_fade_distance, &default_lookahead, &default_on,
    &default_model_detail,
    // current, ready and gate-drop ticks, time limit, laps, half-time lap, total laps
    &default_off, &default_ready_tick, &default_off, &default_off, &default_off, &default_no_lap, &default_off,
    default_slots, default_kinds, no_order_row,
    // offline: no socket, no own slot, no states
    &default_socket, &default_no_slot, default_state_ticks};
// The drawing code dereferences these links without null tests, so whoever replaces one must point
// it at a live value.
scene_links_record scene_links = default_links;

void scene_links_default(void)
{
    scene_links = default_links;
}

static bike_record *slot_bike(int slot)
{
    return scene_links.rider_slots[slot];
}

static int slot_kind(int slot)
{
    return scene_links.rider_slot_kind[slot];
}

static int slot_without_bike(int slot)
{
    return slot < 0 || slot >= scene_rider_slots || !slot_bike(slot);
}
// Replaceable test for riders drawn with opacity 0. The default checks the slot's range before it
// looks up the bike.
int (*rider_is_out)(int slot) = slot_without_bike;

// Opacity and drawing mode per slot. draw_opaque_bikes writes both for the whole frame and
// draw_translucent_bikes reads them, so the two must run in that order.
static float bike_opacity[scene_rider_slots];
static int bike_mode[scene_rider_slots];

static float clampf(float v, float low, float high)
{
    return v < low ? low : (v > high ? high : v);
}

// fov is in degrees and spans the width of views up to 4:3. In wider views the height stays that
// of a 4:3 view and the width grows. With fov 90, t is 1: 1024x768 gives half extents 1 and 0.75,
// while 1920x1080 gives 1.333 and 0.75.
void setup_projection(float w, float h, float fov)
{
    glViewport(0, 0, (GLsizei)w, (GLsizei)h);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    float t = tanf(fov * (float)M_PI / 360.0f);
    float hw, hh;
    if (h > 0 && w / h <= 4.0f / 3.0f) {
        hw = t;
        hh = t * h / w;
    } else {
        hh = 0.75f * t;
        hw = h > 0 ? hh * w / h : t;
    }
    view_half_extents[0] = hw;
    view_half_extents[1] = hh;
    // The extents hold at distance 1, so they are scaled by the near distance for glFrustum. The
    // planes come from the track's lighting, which has to be read first.
    float n = lighting_state.near_plane, f = lighting_state.far_plane;
    glFrustum(-hw * n, hw * n, -hh * n, hh * n, n, f);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

// Builds the camera matrix that render_scene takes. It returns 0 and leaves m untouched when the
// view has no usable direction: the eye is on the target, or the view is vertical.
int scene_look_at(const float eye[3], const float target[3], float m[9])
{
    float back[3] = {eye[0] - target[0], eye[1] - target[1], eye[2] - target[2]};
    float length = sqrtf(back[0] * back[0] + back[1] * back[1] + back[2] * back[2]);
    if (!(length > 0))
        return 0;
    for (float &b : back)
        b /= length;
    // right = up x back with up = (0, 1, 0)
    float right[3] = {back[2], 0, -back[0]};
    float r = sqrtf(right[0] * right[0] + right[2] * right[2]);
    // back has unit length, so r is the sine of the angle between the view and the vertical. Near
    // zero there is no horizontal right axis to normalise.
    if (!(r > 1e-6f))
        return 0;
    right[0] /= r, right[2] /= r;
    float up[3] = {back[1] * right[2] - back[2] * right[1], back[2] * right[0] - back[0] * right[2],
                   back[0] * right[1] - back[1] * right[0]};
    for (int row = 0; row < 3; row++) {
        m[3 * row + 0] = right[row];
        m[3 * row + 1] = up[row];
        m[3 * row + 2] = back[row];
    }
    return 1;
}

// Opacity is 0 up to half the fade distance g and rises linearly to 1 at g. With g = 10, a
// distance of 5 gives 0, 7.5 gives 0.5 and 10 gives 1.
float scene_ghost_opacity(float distance, float g)
{
    // A fade distance of 0 would make 0/0 here: no fade at all then.
    if (!(g > 0))
        return 1;
    return clampf((distance - g / 2) / (g - g / 2), 0, 1);
}

// Reports what the last draw_opaque_bikes decided. A slot out of range counts as opaque.
float scene_bike_opacity(int slot)
{
    return slot >= 0 && slot < scene_rider_slots ? bike_opacity[slot] : 1;
}

// ---- race furniture ----

static void show_sprite_texture(int billboard_index, uint32_t texture)
{
    billboard *b = track_billboard(billboard_index);
    if (!b || b->texture == texture)
        return;
    // Reached only when the texture changes, so an animation restarts once at the switch instead
    // of on every frame.
    texture_anim_pause(b->texture);
    texture_anim_restart(texture, *scene_links.current_tick);
    b->texture = texture;
}

// Moves the starter's sprite from start to end point and picks its texture from the race clock.
// With a ready tick of 640, d is 5: texture 0 shows before 5.1 s, 1 until 5.4 s, 2 until 6 s, 3
// during the move that starts at 6 s, and 4 after it.
static void update_starter(void)
{
    billboard *b = track_billboard(starter.billboard_index);
    if (starter.billboard_index < 0 || !b)
        return;
    float t = (float)*scene_links.current_tick / 128;
    float d = floorf((float)*scene_links.ready_tick / 128);
    // A duration of 0 would divide by zero, so the sprite then jumps to the end point at d + 1.
    float u = starter.duration > 0 ? clampf((t - (d + 1)) / starter.duration, 0, 1) : (t >= d + 1 ? 1.0f : 0.0f);
    float p[3];
    for (int a = 0; a < 3; a++)
        p[a] = starter.start_point[a] + (starter.end_point[a] - starter.start_point[a]) * u;
    // The points' heights count from the ground, which is sampled at the moved x and z so that the
    // sprite follows the slope.
    if (track_state.terrain)
        p[1] += (float)terrain_height_at(track_state.terrain, p[0], p[2]);
    b->x = p[0], b->y = p[1], b->z = p[2];
    int phase = t < d + 0.1f ? 0 : (t < d + 0.4f ? 1 : (t < d + 1 ? 2 : (t < d + 1 + starter.duration ? 3 : 4)));
    show_sprite_texture(starter.billboard_index, starter.textures[phase]);
}

// Chooses the board's texture from the leader's progress, taken from row 0 of the running order.
// Without a leader, progress counts as 0.
static void update_lap_board(void)
{
    if (lap_board.billboard_index < 0 || !track_billboard(lap_board.billboard_index))
        return;
    int N0 = track_state.first_lap_count, N = track_state.normal_lap_count;
    int leader_slot, E = 0;
    if (!scene_links.order_row(0, &leader_slot, &E))
        E = 0;
    // Turns entries passed into a lap number. With N0 = 5 and N = 6, the lap is 0 up to E = 3,
    // becomes 1 at E = 4 and 2 at E = 10. Testing N first avoids a division by zero.
    int lap = (N == 0 || E + 1 < N0) ? 0 : (E + 1 - N0) / N + 1;
    int laps = *scene_links.total_laps;
    int time_up = *scene_links.time_limit > 0 &&
                  *scene_links.current_tick >= *scene_links.gate_drop_tick + *scene_links.time_limit;
    // True only while the leader's count sits exactly on the entry that began this lap; for N0 =
    // 5, N = 6 and lap 2 that is 6 + 5 - 1 = 10.
    int just_passed = lap == 0 ? E == 0 : N * (lap - 1) + N0 - 1 == E;
    if (time_up && just_passed) {
        // Once time is up, the remaining laps count from the lap just reached: 2 laps at lap 5
        // give 7, unless total_laps is smaller.
        int extended = *scene_links.laps + lap;
        laps = extended < *scene_links.total_laps ? extended : *scene_links.total_laps;
    }
    // The finish and the lap before it are tested first, so in a short race they win over the
    // half-time texture.
    uint32_t texture = lap >= laps ? lap_board.textures[3]
                                   : (lap == laps - 1 ? lap_board.textures[2]
                                                      : (lap == *scene_links.half_time_lap ? lap_board.textures[1]
                                                                                           : lap_board.textures[0]));
    show_sprite_texture(lap_board.billboard_index, texture);
}

// Rebuilds the checkpoint flags from zero each frame, so a flag drops as soon as no rider's
// incident raises it. update_flaggers reads the result and must run afterwards.
static void update_checkpoint_flags(void)
{
    int N0 = track_state.first_lap_count, N = track_state.normal_lap_count;
    for (int c = 0; c < track_state.checkpoint_count; c++)
        track_state.checkpoints[c].flag = 0;
    int slot, e;
    for (int r = 0; r < scene_rider_slots && scene_links.order_row(r, &slot, &e); r++) {
        if (slot < 0 || slot >= scene_rider_slots)
            continue;
        // Online, another rider whose newest state is a second old or more raises no flag. The
        // division is whole: 127 ticks give 0 and still count, 128 give 1 and do not.
        if (*scene_links.net_socket >= 0 && slot_kind(slot) == 1 && slot != *scene_links.own_slot &&
            (*scene_links.current_tick - (int)scene_links.newest_state_tick[slot]) / 128 >= 1)
            continue;
        if (!slot_bike(slot) || !world_up->bike_incident_pending(slot_bike(slot)))
            continue;
        // The lap sequence holds the first lap's N0 entries, then the N entries of a normal lap,
        // which repeat. With N0 = 5, N = 6 and e = 12 the index is 5 + 7 % 6 = 6.
        int index = e < N0 ? e : (N != 0 ? N0 + (e - N0) % N : 0);
        if (index < 0 || index >= N0 + N || !track_state.lap_sequence)
            continue;
        // Some entries carry the tag added to the checkpoint number; it is taken off before the
        // number is used as an index.
        int number = track_state.lap_sequence[index];
        if (number >= track_lap_entry_tag)
            number -= track_lap_entry_tag;
        if (number >= 0 && number < track_state.checkpoint_count)
            track_state.checkpoints[number].flag = 1;
    }
}

static void update_flaggers(void)
{
    for (int k = 0; k < track_state.flaggers.count; k++) {
        const flagger *f = track_flagger(k);
        billboard *b = f ? track_billboard(f->billboard_index) : NULL;
        if (!b)
            continue;
        uint32_t texture = f->idle_texture;
        // One flagger watches up to four checkpoints, and a single raised flag is enough to make
        // him wave. Entries of -1 are unused.
        for (int c = 0; c < 4; c++) {
            int number = f->checkpoints[c];
            if (number != -1 && number >= 0 && number < track_state.checkpoint_count &&
                track_state.checkpoints[number].flag)
                texture = f->waving_texture;
        }
        b->texture = texture;
    }
}

// ---- sky and light ----

static void draw_sky(void)
{
    // Faces in the order of sky_textures: north, east, south, west, up. There is no bottom face.
    // The box surrounds the origin, so it must be drawn before the modelview gets its translation
    // by -eye.
    static const float faces[5][4][3] = {
        {{-1, 1, -1}, {-1, -1, -1}, {1, -1, -1}, {1, 1, -1}},
        {{1, 1, -1}, {1, -1, -1}, {1, -1, 1}, {1, 1, 1}},
        {{1, 1, 1}, {1, -1, 1}, {-1, -1, 1}, {-1, 1, 1}},
        {{-1, 1, 1}, {-1, -1, 1}, {-1, -1, -1}, {-1, 1, -1}},
        {{-1, 1, 1}, {-1, 1, -1}, {1, 1, -1}, {1, 1, 1}},
    };
    // The coordinates stop 1/128 short of the texture's edges, which keeps filtering away from the
    // border, where seams between faces would show.
    static const float texcoords[4][2] = {{1.0f / 128, 1.0f / 128}, {1.0f / 128, 127.0f / 128},
                                          {127.0f / 128, 127.0f / 128}, {127.0f / 128, 1.0f / 128}};
    // The clear has to precede glDepthMask(GL_FALSE), because the depth mask blocks clears as
    // well.
    glClear(GL_DEPTH_BUFFER_BIT);
    glDepthMask(GL_FALSE);
    glDisable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glColor4f(1, 1, 1, 1);
    for (int f = 0; f < 5; f++) {
        glBindTexture(GL_TEXTURE_2D, track_state.sky_textures[f]);
        glBegin(GL_QUADS);
        for (int v = 0; v < 4; v++) {
            glTexCoord2fv(texcoords[v]);
            glVertex3fv(faces[f][v]);
        }
        glEnd();
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    // The ground drawn next must write depth, and the next frame's clear needs the mask open too.
    glDepthMask(GL_TRUE);
}

// A w of 0 makes the sun a direction instead of a point. OpenGL transforms the position by the
// modelview current at the call, so the camera's rotation must already be loaded.
void scene_set_light(void)
{
    float position[4] = {lighting_state.sun_vector[0], lighting_state.sun_vector[1], lighting_state.sun_vector[2], 0};
    float ambient[4] = {lighting_state.ambient[0], lighting_state.ambient[1], lighting_state.ambient[2], 1};
    float colour[4] = {lighting_state.sun_color[0], lighting_state.sun_color[1], lighting_state.sun_color[2], 1};
    float global[4] = {lighting_state.global_ambient[0], lighting_state.global_ambient[1],
                       lighting_state.global_ambient[2], 1};
    glLightfv(GL_LIGHT0, GL_POSITION, position);
    glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, colour);
    glLightfv(GL_LIGHT0, GL_SPECULAR, colour);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, global);
    glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, GL_TRUE);
    glEnable(GL_LIGHT0);
}

// ---- bikes ----

static int find_player_slot(void)
{
    // The first slot of kind 0 with a bike is the one ghost distances are measured from.
    for (int s = 0; s < scene_rider_slots; s++)
        if (slot_kind(s) == 0 && slot_bike(s))
            return s;
    return -1;
}

// Returns 0 and leaves out unset when the bike has no main body.
static int frame_position(const bike_record *bike, float out[3])
{
    dxBody *body = world_up->bike_main_body(bike);
    if (!body)
        return 0;
    const dReal *p = dBodyGetPosition(body);
    out[0] = (float)p[0], out[1] = (float)p[1], out[2] = (float)p[2];
    return 1;
}

// Settles opacity and mode for every slot, then draws the bikes that are fully opaque. The others
// wait for draw_translucent_bikes, after the billboards.
static void draw_opaque_bikes(const float eye[3], int first_person_slot)
{
    int player = find_player_slot();
    float player_position[3];
    int have_player = player >= 0 && frame_position(slot_bike(player), player_position);
    for (int s = 0; s < scene_rider_slots; s++) {
        bike_opacity[s] = 1;
        // Mode 0 is a bike seen from outside. The first-person bike gets 1 when its rider is to be
        // hidden, otherwise 2.
        bike_mode[s] = s == first_person_slot ? (*scene_links.hide_rider == 1 ? 1 : 2) : 0;
        if (!slot_bike(s))
            continue;
        float position[3];
        // Distance fading applies only offline, to bikes of kind 1, and needs a player to measure
        // from. Otherwise rider_is_out decides.
        if (have_player && *scene_links.net_socket < 0 && slot_kind(s) == 1 &&
            frame_position(slot_bike(s), position)) {
            float d[3] = {position[0] - player_position[0], position[1] - player_position[1],
                          position[2] - player_position[2]};
            bike_opacity[s] =
                scene_ghost_opacity(sqrtf(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]), (float)*scene_links.ghost_fade_distance);
        } else if (rider_is_out(s)) {
            bike_opacity[s] = 0;
            continue;
        }
        if (bike_opacity[s] >= 1)
            world_up->draw_bike(slot_bike(s), bike_mode[s], eye);
    }
}

static void draw_translucent_bikes(const float eye[3])
{
    for (int s = 0; s < scene_rider_slots; s++) {
        if (!slot_bike(s) || bike_opacity[s] >= 1)
            continue;
        model_alpha = bike_opacity[s];
        world_up->draw_bike(slot_bike(s), bike_mode[s], eye);
        // Reset after each bike so that no later model inherits the opacity.
        model_alpha = 1;
    }
}

// ---- billboards ----

static growable_array *sort_list(int needed)
{
    // The list only grows and keeps its memory between frames. Null means that memory ran out, and
    // the billboards are then skipped for the frame.
    growable_array *list = &track_state.billboard_sort_list;
    if (!list->data && !growable_array_init(list, sizeof(int)))
        return NULL;
    int zero = 0;
    while (list->count < needed)
        if (!growable_array_append(list, &zero))
            return NULL;
    return list;
}

static int32_t depth_key(float value)
{
    // Held to the 32-bit range: a billboard far behind the camera keeps a key above the
    // eye's instead of wrapping round to the most negative one and being drawn.
    float key = floorf(1024.0f * value + 16777216.0f);
    // Converting a float outside the range of int32_t is undefined, so both ends are caught before
    // the cast. The negated test catches NaN as well.
    if (!(key > -2147483648.0f))
        return INT32_MIN;
    return key < 2147483648.0f ? (int32_t)key : INT32_MAX;
}

// Sorts billboard indices by ascending key, one byte per pass from the lowest, which puts the
// farthest first. other must have room for count entries. Equal keys keep their billboard order.
static void radix_sort(int *list, int count, int *other)
{
    int *from = list, *to = other;
    for (int pass = 0; pass < 4; pass++) {
        // Counts are stored one place up, so the running sum leaves in buckets[b] the start of
        // byte b's run. For bytes 2, 0, 2 the starts are 0 for byte 0 and 1 for byte 2.
        int buckets[257] = {0};
        int shift = 8 * pass;
        for (int k = 0; k < count; k++)
            buckets[(((uint32_t)track_billboard(from[k])->depth_key) >> shift & 255) + 1]++;
        for (int b = 0; b < 256; b++)
            buckets[b + 1] += buckets[b];
        // Walking from front to back keeps entries with equal bytes in order; the later passes
        // rely on this to preserve the earlier ones.
        for (int k = 0; k < count; k++)
            to[buckets[((uint32_t)track_billboard(from[k])->depth_key) >> shift & 255]++] = from[k];
        int *swap = from;
        from = to;
        to = swap;
    }
    // Four passes: the result is back in the first buffer.
}

// A billboard seen from above. Height is left out, so sprites one above the other count as
// overlapping.
struct billboard_span {
    float left[2], right[2];  // ends relative to the eye, (x, z)
};

static billboard_span span_of(const billboard *b, const float eye[3], const float r[3])
{
    float h = b->size * b->aspect / 2;
    billboard_span s;
    s.left[0] = b->x - r[0] * h - eye[0];
    s.left[1] = b->z - r[2] * h - eye[2];
    s.right[0] = b->x + r[0] * h - eye[0];
    s.right[1] = b->z + r[2] * h - eye[2];
    return s;
}

static float cross2(const float u[2], const float v[2])
{
    return u[0] * v[1] - u[1] * v[0];
}

// A positive cross2(u, v) means v lies to the right of u as seen from the eye. So the first test
// finds a wholly right of b, the second b wholly right of a; touching edges count as apart.
static int disjoint(const billboard_span &a, const billboard_span &b)
{
    return cross2(b.right, a.left) >= 0 || cross2(a.right, b.left) >= 0;
}

// Pulls the next sprite of the same texture up behind the current one, which saves texture
// changes. The list must end with -1. A lookahead of 8 searches at most 7 entries ahead.
static void batch_by_texture(int *list, const float eye[3], const float r[3])
{
    int lookahead = *scene_links.billboard_optimize_lookahead;
    if (lookahead <= 1)
        return;
    for (int p = 0; list[p] != -1; p++) {
        const billboard *here = track_billboard(list[p]);
        int found = 0;
        for (int j = 1; j < lookahead && list[p + j] != -1; j++)
            if (track_billboard(list[p + j])->texture == here->texture) {
                found = j;
                break;
            }
        // 0 means no match in the window and 1 means the match is already next, so neither needs a
        // move.
        if (found <= 1)
            continue;
        billboard_span moving = span_of(track_billboard(list[p + found]), eye, r);
        int clear = 1;
        // The sprite would now be drawn before those it jumps over. That leaves the picture
        // unchanged only if it overlaps none of them.
        for (int k = p + 1; k < p + found && clear; k++)
            clear = disjoint(span_of(track_billboard(list[k]), eye, r), moving);
        if (!clear)
            continue;
        int entry = list[p + found];
        // The skipped entries shift back by one to free the place after p. Textures A B C A with
        // found = 3 become A A B C.
        memmove(&list[p + 2], &list[p + 1], (size_t)(found - 1) * sizeof(int));
        list[p + 1] = entry;
    }
}

static int last_order_empty[1] = {-1};
static const int *last_order = last_order_empty;

// The last drawing order, ended by -1. It points into the track's sort list, so it must be read
// before the next scene_draw_billboards call reuses or regrows that memory.
const int *scene_billboard_order(void)
{
    return last_order;
}

void scene_draw_billboards(const float eye[3], const float M[9])
{
    // Reset first, so that an early return leaves an empty order instead of a pointer to old data.
    last_order = last_order_empty;
    int total = track_state.billboards.count;
    if (!track_state.billboards.data || total == 0)
        return;
    // Room for the list, an equally large scratch half for the radix sort, and the end mark.
    growable_array *array = sort_list(2 * total + 1);
    if (!array)
        return;
    int *list = (int *)array->data;
    float c[3] = {M[2], M[5], M[8]};
    int32_t eye_key = depth_key(c[0] * eye[0] + c[1] * eye[1] + c[2] * eye[2]);
    int particles = total < track_particle_sprites ? total : track_particle_sprites;
    int count = 0;
    for (int k = 0; k < total; k++) {
        billboard *b = track_billboard(k);
        if (!b->texture || b->colour[3] == 0)
            continue;
        float along = c[0] * b->x + c[1] * b->y + c[2] * b->z;
        // The leading entries are particles. Their key moves nearer by their width, so they draw
        // over sprites at the same depth. It also drops those close to the eye: 1 ft ahead with
        // width 2, the key lands 1024 above the eye's.
        if (k < particles)
            along += b->size * b->aspect;
        b->depth_key = depth_key(along);
        if (b->depth_key < eye_key)
            list[count++] = k;
    }
    radix_sort(list, count, list + total);
    // Written only after the sort: when every billboard is listed, this cell is the first of the
    // scratch half.
    list[count] = -1;
    last_order = list;

    float r[3] = {c[2], 0, -c[0]};
    float length = sqrtf(r[0] * r[0] + r[2] * r[2]);
    // Looking straight up or down leaves no horizontal right axis, so nothing is drawn, though the
    // sorted order stays readable.
    if (c[0] == 0 && c[2] == 0)
        return;
    r[0] /= length, r[2] /= length;
    batch_by_texture(list, eye, r);

    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    // Sprites are tested against depth but do not write it; otherwise a transparent corner would
    // hide what is drawn behind it later.
    glDepthMask(GL_FALSE);
    uint32_t bound = 0;
    int open = 0, drawn = 0;
    for (int p = 0; list[p] != -1; p++, drawn++) {
        const billboard *b = track_billboard(list[p]);
        if (!open || b->texture != bound) {
            // A texture cannot be bound between glBegin and glEnd, so the open batch is closed
            // first.
            if (open)
                glEnd();
            glBindTexture(GL_TEXTURE_2D, b->texture);
            bound = b->texture;
            render_stats.texture_changes++;
            glBegin(GL_QUADS);
            open = 1;
        }
        // size is the height and size * aspect the width. The sprite stands on b->y and is centred
        // on x and z.
        float h = b->size * b->aspect / 2;
        float x0 = b->x - r[0] * h, z0 = b->z - r[2] * h, x1 = b->x + r[0] * h, z1 = b->z + r[2] * h;
        glColor4ubv(b->colour);
        glTexCoord2f(0, 1);
        glVertex3f(x0, b->y, z0);
        glTexCoord2f(1, 1);
        glVertex3f(x1, b->y, z1);
        glTexCoord2f(1, 0);
        glVertex3f(x1, b->y + b->size, z1);
        glTexCoord2f(0, 0);
        glVertex3f(x0, b->y + b->size, z0);
    }
    if (open)
        glEnd();
    render_stats.billboards_drawn += drawn;
    glBindTexture(GL_TEXTURE_2D, 0);
    glDepthMask(GL_TRUE);
    glEnable(GL_CULL_FACE);
}

// ---- the frame ----

void render_scene(const float eye[3], const float M[9], float fov, int first_person_slot)
{
    render_stats.billboards_drawn = render_stats.texture_changes = 0;
    drawn_vertex_count = drawn_triangle_count = 0;
    shader_bind_count = 0;

    // Without lap entries there is no race to show. update_checkpoint_flags must stay ahead of
    // update_flaggers, which reads its flags.
    if (track_state.first_lap_count + track_state.normal_lap_count != 0) {
        update_starter();
        update_lap_board();
        update_checkpoint_flags();
        update_flaggers();
    }
    animate_textures(*scene_links.current_tick);

    // A field without heights is treated as no ground at all.
    terrain_field *terrain = track_state.terrain && track_state.terrain->heights ? track_state.terrain : NULL;
    for (int a = 0; a < 3; a++) {
        view_camera.position[a] = eye[a];
        model_view_position[a] = eye[a];
    }
    memcpy(view_camera.matrix, M, sizeof view_camera.matrix);
    if (terrain) {
        for (int a = 0; a < 3; a++)
            terrain->camera_position[a] = eye[a];
        // The third column of M points backwards, so its negative is the viewing direction. The
        // ring update receives only the field, so the camera must be stored there first.
        terrain->camera_direction[0] = -M[2];
        terrain->camera_direction[1] = -M[5];
        terrain->camera_direction[2] = -M[8];
        terrain_update_texture_ring(terrain);
    }

    setup_projection((float)scene_links.frame_size[0], (float)scene_links.frame_size[1], fov);
    float rotation[16] = {M[0], M[1], M[2], 0, M[3], M[4], M[5], 0, M[6], M[7], M[8], 0, 0, 0, 0, 1};
    glLoadMatrixf(rotation);  // column-major load of the rows: the transpose of M
    if (use_shaders)
        shader_set_envmat(M);
    // The menus and the HUD leave culling off; every frame draws with back faces culled,
    // or the two faces of a two-sided panel fight at one depth.
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glEnable(GL_DEPTH_TEST);
    // Sky and ground rely on drawing order alone. The depth test stays enabled all the same,
    // because switching it off would also stop depth writes.
    glDepthFunc(GL_ALWAYS);
    if (!*scene_links.flat_shading) {
        draw_sky();
    } else {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    // Fog is switched on only after the sky, which therefore keeps its own colours.
    int fog = lighting_state.fog_density > 0;
    if (fog)
        glEnable(GL_FOG);
    glTranslatef(-eye[0], -eye[1], -eye[2]);
    scene_set_light();

    if (terrain)
        terrain_draw(terrain);

    // From here on, objects are tested against the depth the ground has laid down.
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_ALPHA_TEST);
    // Texels below 0.75 alpha are discarded and write no depth, so cut-out parts of a model do not
    // hide what lies behind them.
    glAlphaFunc(GL_GEQUAL, 0.75f);
    draw_opaque_bikes(eye, first_person_slot);
    draw_statues(eye);
    // Left on, the test would cut away the soft parts of sprites and any bike fainter than 0.75.
    glDisable(GL_ALPHA_TEST);
    scene_draw_billboards(eye, M);
    draw_translucent_bikes(eye);
    if (use_shaders)
        shader_use(shader_fixed);
    if (debug_level == 2)
        world_up->draw_racing_lines(eye);

    if (fog)
        glDisable(GL_FOG);
    // Flare quads are given in camera space at z = -1, so the camera transform is removed, and
    // GL_ALWAYS keeps the scene's depth from hiding them.
    glLoadIdentity();
    glDepthFunc(GL_ALWAYS);
    draw_flares(eye, M);
}
