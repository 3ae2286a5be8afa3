// The in-race HUD. Two layers are drawn over the world for the followed rider: the
// instruments (tachometer with shifter, pit board, graphs, map, opening title) and the
// text layer (results, statistics, the console's lines). Every text and every position
// that depends on the race comes from a builder here that reads only its arguments, so
// the rules (gaps, lap times, lapping riders) are checked without a window.
//
// Ticks are 1/128 s. A lap time is shown as m:ss.t from its milliseconds, truncated. The
// telemetry rings' next write index starts at the ring length, so every ring index is
// taken modulo the length. A track whose normal lap is empty has no one to lap.
#include "game/hud.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include "assets/gl_caps.h"
#include "assets/model_draw.h"
#include "assets/shaders.h"
#include "game/ui_widgets.h"
#include "assets/text_draw.h"
#include "assets/texture_manager.h"
#include "core/console.h"
#include "game/points_series.h"
#include "game/race_session.h"
#include "game/settings.h"
#include "game/standings.h"
#include "sim/bike_control.h"
#include "sim/drivetrain.h"
#include "game/race_progress.h"
#include "game/frame_loop.h"
#include "net/net_client.h"
#include "sim/bike_record.h"
#include "sim/simulate_tick.h"
#include "world/scene_render.h"
#include "world/terrain_field.h"
#include "world/track.h"

#include <ode/ode.h>

// Draws the race display for one rider slot through two entry points, hud_draw for the instruments
// and hud_text_overlay for the lines of text. Both read shared race state (rider_slots, the
// running order, race_session, track_state) and hand plain values to the builders in the second
// half, which return strings, angles and indices. Instruments are placed from view_half_extents at
// depth -1, each inside its own pushed matrix, and rely on the blending and disabled depth test
// that hud_draw sets up. Text lines pass a row counter along, so each lands below the one before.
int draw_render_stats;
// The highest value of each counter since the last reset, in the order of the labels in
// render_stats_lines.
static int render_maxima[7];

// Starts the peaks again from zero and also switches the statistics lines on.
void hud_reset_render_maxima(void)
{
    draw_render_stats = 1;
    for (int &m : render_maxima)
        m = 0;
}

void draw_arc_band(float a0, float a1, float inner_radius, float outer_radius, const float inner_colour[4],
                   const float outer_colour[4])
{
    // About 31 steps for half a turn. A quarter turn gives n = 15, so 17 pairs of points and 16
    // quads. An arc of no width still gets two pairs, and the division by n + 1 below cannot be by
    // zero.
    int n = (int)(31 / M_PI * fabsf(a1 - a0));
    glBegin(GL_QUAD_STRIP);
    for (int i = 0; i < n + 2; i++) {
        // Angles start at straight up and grow clockwise, because the sine gives x and the cosine
        // y.
        float a = a0 + i * (a1 - a0) / (n + 1);
        glColor4fv(inner_colour);
        glVertex3f(sinf(a) * inner_radius, cosf(a) * inner_radius, 0);
        glColor4fv(outer_colour);
        glVertex3f(sinf(a) * outer_radius, cosf(a) * outer_radius, 0);
    }
    glEnd();
}

// A square from -1 to 1 with a line across at zero, the same range that draw_graph_line clamps its
// values to.
void draw_graph_frame(void)
{
    glDisable(GL_TEXTURE_2D);
    glColor4f(1, 1, 1, 1);
    glBegin(GL_LINE_LOOP);
    glVertex3f(-1, -1, 0);
    glVertex3f(1, -1, 0);
    glVertex3f(1, 1, 0);
    glVertex3f(-1, 1, 0);
    glEnd();
    glBegin(GL_LINES);
    glVertex3f(-1, 0, 0);
    glVertex3f(1, 0, 0);
    glEnd();
}

// Joins count ring samples from left to right, beginning at start, which for a ring is the slot
// written next and so holds the oldest sample. Without weights the line is colour_a; with them
// each point is blended, 0 giving colour_a and 1 colour_b.
void draw_graph_line(const float *values, const float *weights, const float colour_a[4], const float colour_b[4],
                     int count, int start, float scale)
{
    if (count <= 0)
        return;
    glDisable(GL_TEXTURE_2D);
    glBegin(GL_LINE_STRIP);
    if (!weights)
        glColor4fv(colour_a);
    for (int i = 0; i < count; i++) {
        int k = hud_graph_sample_index(start, i, count);
        if (weights) {
            float w = weights[k], c[4];
            for (int j = 0; j < 4; j++)
                c[j] = colour_a[j] + (colour_b[j] - colour_a[j]) * w;
            glColor4fv(c);
        }
        float y = scale * values[k];
        // Values outside the frame run along its edge instead of leaving it.
        y = y < -1 ? -1 : y > 1 ? 1 : y;
        // With four samples the points fall at -1, -0.5, 0 and 0.5, one step short of the right
        // edge.
        glVertex3f(2.0f * i / count - 1, y, 0);
    }
    glEnd();
}

// Panel columns across the window per row of height.
static float frame_aspect(void)
{
    // Falls back to 4:3 while the view has no height, which also avoids dividing by zero.
    return view_half_extents[1] > 0 ? view_half_extents[0] / view_half_extents[1] : 4.0f / 3;
}

// The scale of the instruments: the tachometer's radius in view units at depth -1.
static const double tach_scale = 0.23340251273656992;

// The larger y edge gets t0 and the smaller y edge t1, so t runs down the square. Texturing is
// left off, which the plain shapes drawn next depend on.
static void textured_square(uint32_t texture, float x0, float y0, float x1, float y1, float t0, float t1)
{
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture);
    glColor4f(1, 1, 1, 1);
    glBegin(GL_QUADS);
    glTexCoord2f(0, t1);
    glVertex3f(x0, y0, 0);
    glTexCoord2f(1, t1);
    glVertex3f(x1, y0, 0);
    glTexCoord2f(1, t0);
    glVertex3f(x1, y1, 0);
    glTexCoord2f(0, t0);
    glVertex3f(x0, y1, 0);
    glEnd();
    glDisable(GL_TEXTURE_2D);
}

static void tachometer_draw(const bike_record *bike)
{
    float hw = view_half_extents[0], hh = view_half_extents[1];
    glPushMatrix();
    glTranslatef(hw, -hh, -1);
    glScalef((float)(tach_scale * hh), (float)(tach_scale * hh), 1);
    // Applied after the scale, so it moves by one radius: the dial, from -1 to 1, then touches the
    // right and bottom edges of the view.
    glTranslatef(-1, 1, 0);
    textured_square(load_texture("!@tach.png"), -1, -1, 1, 1, 0, 1);
    int column, row;
    hud_shifter_cell(bike_gear(bike), &column, &row);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, load_texture("!@shifter.png"));
    glBegin(GL_QUADS);
    // The shifter image is a grid of three by three cells. Gear 4 gives column 1 and row 1, so s
    // and t both run from 1/3 to 2/3.
    float s0 = column / 3.0f, s1 = s0 + 1 / 3.0f, t0 = row / 3.0f, t1 = t0 + 1 / 3.0f;
    const float third = 1 / 3.0f;
    glTexCoord2f(s0, t1);
    glVertex3f(-third, -third, 0);
    glTexCoord2f(s1, t1);
    glVertex3f(third, -third, 0);
    glTexCoord2f(s1, t0);
    glVertex3f(third, third, 0);
    glTexCoord2f(s0, t0);
    glVertex3f(-third, third, 0);
    glEnd();
    glDisable(GL_TEXTURE_2D);
    // Positive angles from hud_needle_angle turn clockwise while glRotatef turns the other way,
    // hence the minus. The needle is modelled pointing straight up, which is 0 degrees.
    glRotatef(-hud_needle_angle(bike_engine_rpm(bike)), 0, 0, 1);
    glColor4f(0.75f, 0, 0, 1);
    glBegin(GL_TRIANGLES);
    glVertex3f(0, 0.75f, 0);
    glVertex3f(-0.1f, 0.25f, 0);
    glVertex3f(0.1f, 0.25f, 0);
    glEnd();
    glPopMatrix();
}

// Three lines starting at the frame's right edge, in the colours of the curves they name: white
// for position, green for high speed and red for low.
static void graph_labels(const char *const labels[3])
{
    static const float colours[3][3] = {{1, 1, 1}, {0, 1, 0}, {1, 0, 0}};
    const float height = 1 / 12.0f;
    for (int i = 0; i < 3; i++) {
        glPushMatrix();
        // The lines sit 1/12, 3/12 and 5/12 below the top of the frame.
        glTranslatef(1, 1 - (2 * i + 1) * height, 0);
        glScalef(height, height, 1);
        draw_text(colours[i][0], colours[i][1], colours[i][2], 1, labels[i]);
        glPopMatrix();
    }
}

static void suspension_graphs_draw(void)
{
    static const float white[4] = {1, 1, 1, 1}, green[4] = {0, 1, 0, 1}, red[4] = {1, 0, 0, 1};
    static const char *const fork_labels[3] = {" Fork Position", " Fork Speed (High)", " Fork Speed (Low)"};
    static const char *const shock_labels[3] = {" Swingarm Position", " Shock Speed (High)", " Shock Speed (Low)"};
    float hw = view_half_extents[0], hh = view_half_extents[1];
    glPushMatrix();
    glTranslatef(hw, -hh, -1);
    glScalef((float)(tach_scale * hh), (float)(tach_scale * hh), 1);
    for (int box = 0; box < 2; box++) {
        // Three rings in a row are used from here: travel, then speed, then the weight that
        // colours the speed. The ring numbering must keep them together.
        int ring = box ? telemetry_shock_travel : telemetry_fork_travel;
        glPushMatrix();
        // The origin is the bottom right corner of the view. The frames span -8 to -6 and -5 to -3
        // and the dial -2 to 0, which leaves one unit after each frame for its labels.
        glTranslatef(box ? -4.0f : -7.0f, 1, 0);
        draw_graph_frame();
        draw_graph_line(telemetry_rings[ring], NULL, white, white, telemetry_samples, telemetry_index, 1);
        draw_graph_line(telemetry_rings[ring + 1], telemetry_rings[ring + 2], green, red, telemetry_samples,
                        telemetry_index, box ? -1.0f : -0.25f);
        graph_labels(box ? shock_labels : fork_labels);
        glPopMatrix();
    }
    glPopMatrix();
}

// Shows how far the bike leans from the ground under it, not from the vertical, so a bike square
// to a banked turn shows no lean.
static void lean_indicator_draw(const bike_record *bike)
{
    dBodyID body = bike_main_body(bike);
    if (!body || !track_state.terrain)
        return;
    // ODE keeps a rotation as rows of four numbers, so elements 0, 4 and 8 form the first column,
    // the body's own x axis.
    const dReal *at = dBodyGetPosition(body), *R = dBodyGetRotation(body);
    float ground[3];
    terrain_normal_at(track_state.terrain, (float)at[0], (float)at[2], ground);
    // The normal in the frame's own axes: the transposed rotation applied.
    float nx = (float)(R[0] * ground[0] + R[4] * ground[1] + R[8] * ground[2]);
    float ny = (float)(R[1] * ground[0] + R[5] * ground[1] + R[9] * ground[2]);
    float lean = atan2f(nx, ny);
    // The band turns from black to red beyond a fifth of pi, which is 36 degrees.
    float red = fabsf(lean) > (float)M_PI / 5 ? 1.0f : 0.0f;
    float inner[4] = {red, 0, 0, 0}, outer[4] = {red, 0, 0, 0.25f};
    float hh = view_half_extents[1];
    glPushMatrix();
    glTranslatef(0, 0, -1);
    float scale = (float)(4 * tach_scale * hh);
    glScalef(scale, scale, 1);
    // Each band starts level with the centre and rises by the angle of lean, on the left for a
    // positive lean and on the right for a negative one. Its colour fades out towards the inner
    // edge.
    if (lean >= 0)
        draw_arc_band(lean - (float)M_PI / 2, -(float)M_PI / 2, 0.5f, 1, inner, outer);
    else
        draw_arc_band((float)M_PI / 2, (float)M_PI / 2 + lean, 0.5f, 1, inner, outer);
    glPopMatrix();
}

// A slot that is not in the order gives running_order_rows, one past the last row, so callers
// compare the result before indexing with it.
static int running_row_of(int slot)
{
    for (int r = 0; r < running_order_rows; r++)
        if (running_order[r].slot == slot)
            return r;
    return running_order_rows;
}

static hud_crossings crossings_of(const bike_record *bike)
{
    // Points into the bike's own array without copying it, so the result is good for as long as
    // that array stays in place.
    return hud_crossings{(const int *)bike->gate_ticks.data, bike->gate_ticks.count};
}

static void lapping_warning_draw(int slot, int place)
{
    // Needs someone ahead: the leader, with place 0, gets no warning.
    if (running_order_rows < 2 || place <= 0)
        return;
    hud_lapping_rider ahead[rider_slot_count];
    int count = 0;
    // Rows 0 to place - 1, leader first, which is also the order of the names in the warning.
    for (int r = 0; r < place && r < running_order_rows; r++) {
        bike_record *other = rider_slots[running_order[r].slot];
        if (other)
            ahead[count++] = hud_lapping_rider{bike_number(other), crossings_of(other)};
    }
    hud_crossings own = crossings_of(rider_slots[slot]);
    char line[1024];
    hud_lapping_warning(line, sizeof line, &own, ahead, count, track_state.first_lap_count,
                        track_state.normal_lap_count);
    if (!line[0])
        return;
    // One line is a thirtieth of the view's height. The width is measured in the same unit, 40 on
    // a 4:3 view, so the bar and the centred text span the whole window.
    float hw = view_half_extents[0], hh = view_half_extents[1], rows = 2 * hw / (hh / 15);
    glPushMatrix();
    glTranslatef(-hw, -hh, -1);
    glScalef(hh / 15, hh / 15, 1);
    glColor4f(0, 0.5f, 1, 0.5f);
    glBegin(GL_QUADS);
    glVertex3f(0, 0, 0);
    glVertex3f(rows, 0, 0);
    glVertex3f(rows, 1, 0);
    glVertex3f(0, 1, 0);
    glEnd();
    draw_text_centred_noshadow(1, 1, 1, 1, 0, rows, line);
    glPopMatrix();
}

// The slot must hold a bike, which hud_draw checks before calling.
void pit_board_draw(int slot)
{
    bike_record *bike = rider_slots[slot];
    int p = running_row_of(slot), lap = bike_lap_number(bike);
    int gap = 0;
    // The leader is compared with the rider behind and the others with the rider ahead, so the
    // leader's gap comes out positive and a follower's negative.
    int other_row = p == 0 ? 1 : p - 1;
    if (p < running_order_rows && other_row < running_order_rows && rider_slots[running_order[other_row].slot]) {
        hud_crossings own = crossings_of(bike), other = crossings_of(rider_slots[running_order[other_row].slot]);
        gap = hud_gap_ticks(&own, &other);
    }
    float last, best;
    if (race_session.single_rider) {
        last = time_trial_last_lap / 128.0f;
        best = time_trial_best_lap / 128.0f;
    } else {
        // Lap times are asked for from lap 2 on. Until then the zero makes hud_pit_board_text
        // leave the line empty.
        last = lap >= 2 ? bike_lap_time(bike, lap) : 0;
        best = bike_best_lap(bike) / 128.0f;
    }
    pit_board_text text;
    hud_pit_board_text(race_session.single_rider, lap, p, gap, last, best, &text);

    float hh = view_half_extents[1], hw = view_half_extents[0];
    glPushMatrix();
    glTranslatef(-hw, -hh, -1);
    float scale = (float)(0.6227179039811686 * hh);
    glScalef(scale, scale, 1);
    // Part of the image is cut away above and below. The y limits are one minus the t limits, so
    // what remains sits where it would in a full unit square, and the text positions below are
    // measured in that square.
    textured_square(load_texture("!@pitboard.png"), 0, 0.125f, 1, 0.8125f, 0.1875f, 0.875f);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    const float height = 0.0703125f, big = height * 1.25f;
    glPushMatrix();
    glTranslatef(0.37109375f, 0.6796875f, 0);
    glScalef(height, height, 1);
    draw_text(0, 0, 0, 1, bike_number(bike));
    glPopMatrix();
    const char *lines[] = {text.place, text.gap, text.last, text.best};
    float y = 0.6796875f - 2 * height;
    for (int i = 0; i < 4; i++, y -= big) {
        glPushMatrix();
        // The two lap times start two characters' height further left, at about 0.195, since their
        // text is longer than the place and the gap.
        glTranslatef(0.37109375f - (i >= 2 ? 2 * big : 0), y, 0);
        glScalef(big, big, 1);
        draw_text(0, 0, 0, 1, lines[i]);
        glPopMatrix();
    }
    glPopMatrix();
    lapping_warning_draw(slot, p);
}

// Emits four corners and nothing else, so it must be called between glBegin(GL_QUADS) and glEnd.
static void square(float x, float y, float half)
{
    glVertex3f(x - half, y - half, 0);
    glVertex3f(x + half, y - half, 0);
    glVertex3f(x + half, y + half, 0);
    glVertex3f(x - half, y + half, 0);
}

static void map_draw(int slot)
{
    const terrain_field *terrain = track_state.terrain;
    // The field size divides every position in hud_map_point, so a track without one draws no map.
    if (!track_state.map_texture || !terrain || terrain->field_size <= 0)
        return;
    float hw = view_half_extents[0], hh = view_half_extents[1], m = map_scale, f = terrain->field_size;
    glPushMatrix();
    glTranslatef(hw, hh, -1);
    float scale = (float)(m * 2 * tach_scale * hh);
    glScalef(scale, scale, 1);
    textured_square(track_state.map_texture, -1, -1, 0, 0, 0, 1);
    glBegin(GL_QUADS);
    glColor4f(0, 0, 0, 1);
    // First a black square for each bike, twice the size of the coloured one drawn over it, which
    // leaves a dark outline. Sizes are divided by the map scale so the marks stay the same on
    // screen when the map grows.
    for (int s = 0; s < rider_slot_count; s++) {
        dBodyID body = rider_slots[s] ? bike_main_body(rider_slots[s]) : NULL;
        if (!body)
            continue;
        const dReal *at = dBodyGetPosition(body);
        float p[2];
        hud_map_point((float)at[0], (float)at[2], f, p);
        square(p[0], p[1], 1 / (64 * m));
    }
    // Runs from last place to first, so that the leader's square ends up on top where riders bunch
    // together.
    for (int r = running_order_rows - 1; r >= 0; r--) {
        bike_record *bike = rider_slots[running_order[r].slot];
        dBodyID body = bike ? bike_main_body(bike) : NULL;
        if (!body)
            continue;
        if (bike->finished)
            glColor4f(0.25f, 0.25f, 0.25f, 1);
        else if (r == 0)
            glColor4f(0, 1, 0, 1);
        else
            glColor4f(1, 1, 1, 1);
        const dReal *at = dBodyGetPosition(body);
        float p[2];
        hud_map_point((float)at[0], (float)at[2], f, p);
        square(p[0], p[1], 1 / (128 * m));
    }
    glEnd();
    dBodyID body = rider_slots[slot] ? bike_main_body(rider_slots[slot]) : NULL;
    if (body) {
        const dReal *at = dBodyGetPosition(body), *R = dBodyGetRotation(body);
        float p[2];
        hud_map_point((float)at[0], (float)at[2], f, p);
        // The frame's forward axis on the ground, in map units (z runs down the map).
        float fx = (float)R[2], fz = (float)R[10], length = sqrtf(fx * fx + fz * fz);
        // A bike pointing straight up or down has no direction on the ground and gets no arrow,
        // which also avoids dividing by zero.
        if (length > 0) {
            float dx = fx / length, dy = -fz / length;
            // The larger arrow is drawn first in black and the smaller in red over it, giving the
            // followed rider an outline like that of the squares.
            float sizes[2] = {9 / (256 * m), 3 / (128 * m)};
            for (int k = 0; k < 2; k++) {
                float a = sizes[k];
                glColor4f(k ? 1.0f : 0.0f, 0, 0, 1);
                glBegin(GL_TRIANGLES);
                glVertex3f(p[0] + dx * a, p[1] + dy * a, 0);
                // (-dy, dx) is the heading turned by a right angle, so the two rear corners lie a
                // step back and a step to each side.
                glVertex3f(p[0] - dx * a - dy * a, p[1] - dy * a + dx * a, 0);
                glVertex3f(p[0] - dx * a + dy * a, p[1] - dy * a - dx * a, 0);
                glEnd();
            }
        }
    }
    glPopMatrix();
}

// Shown for the first three seconds of the session clock: solid until 2 s, then fading, so that at
// 2.5 s the alpha is 0.5.
static void opening_title_draw(void)
{
    float t = race_session.current_tick / 128.0f;
    if (t >= 3)
        return;
    float alpha = 3 - t > 1 ? 1 : 3 - t;
    // A points-series event shows its name alone; a race its track and length.
    char length[64] = "";
    const char *event = series_entered >= 0 ? series_event_name() : NULL;
    if (!event)
        race_length_text(length, sizeof length);
    const char *title = event ? event : track_state.long_name ? track_state.long_name : "";
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glPushMatrix();
    glTranslatef(0, 0, -1);
    glScalef(0.1f, 0.1f, 1);
    draw_text_centred(1, 1, 1, alpha, -10, 10, title);
    glTranslatef(0, -1, 0);
    draw_text_centred(1, 1, 1, alpha, -10, 10, length);
    glPopMatrix();
}

void hud_draw(int slot)
{
    if (slot < 0 || slot >= rider_slot_count)
        return;
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    // Saves the enable flags, blending function and current colour, so the instruments may change
    // them freely and glPopAttrib puts the world's drawing state back. Both pushes must be matched
    // before any return added below.
    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_CURRENT_BIT);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_LIGHTING);
    glDisable(GL_FOG);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    bike_record *bike = rider_slots[slot];
    if (bike) {
        // From here, later instruments cover earlier ones, because the depth test is off.
        if (telemetry_on)
            suspension_graphs_draw();
        tachometer_draw(bike);
        pit_board_draw(slot);
        const char *name = rider_names[slot];
        if (rider_slot_kind[slot] == 1 && name) {
            ui_begin_scaled(30);
            float columns = 30.0f * frame_aspect();
            glTranslatef(0, -27, 0);  // the origin is one row below the top
            draw_text_centred(1, 1, 1, 1, 0, columns, name);
            ui_end();
        }
        if (lean_indicator_choice.current == 1)
            lean_indicator_draw(bike);
    }
    // The map and the title do not need a bike and are drawn for an empty slot too.
    map_draw(slot);
    opening_title_draw();
    glPopAttrib();
    glPopMatrix();
}

// One grey line with a shadow on the next row of the text layer.
static void overlay_line(float *row, float x, const char *text)
{
    // Rows count downwards, so the height is minus the row. Advancing the caller's counter is what
    // stacks one line under the next.
    glPushMatrix();
    glTranslatef(x, -*row, 0);
    draw_text_shadowed(0.75f, 0.75f, 0.75f, 1, text);
    glPopMatrix();
    *row += 1;
}

static void render_stats_lines(float *row, float x)
{
    const terrain_field *terrain = track_state.terrain;
    // The order must match the labels and render_maxima. Without a terrain its two counters read
    // 0.
    int counts[6] = {terrain ? terrain->ground_vertices_drawn : 0, drawn_triangle_count,
                     render_stats.billboards_drawn, terrain ? terrain->decals_drawn : 0,
                     render_stats.texture_changes, shader_bind_count};
    static const char *const labels[6] = {"Ground polygons", "Model polygons", "Billboards", "Decals",
                                          "Texture Changes", "Shader Changes"};
    for (int i = 0; i < 6; i++) {
        // Peaks are taken here, so they cover the frames in which these lines were drawn.
        if (counts[i] > render_maxima[i])
            render_maxima[i] = counts[i];
        char line[96];
        snprintf(line, sizeof line, "%s - %d max=%d", labels[i], counts[i], render_maxima[i]);
        overlay_line(row, x, line);
    }
}

// How many of the ring's newest lines the text layer shows: never more than it holds.
static int shown_message_lines(void)
{
    int lines = console_ring.visible_lines;
    return lines < 0 ? 0 : lines > console_ring_lines ? console_ring_lines : lines;
}

// x is the right edge of the text. The followed rider's row is white and the others grey.
static void results_cell(float x, float y, int followed, const char *text)
{
    glPushMatrix();
    glTranslatef(x, y, 0);
    float grey = followed ? 1.0f : 0.75f;
    draw_text_right_shadowed(grey, grey, grey, 1, 0, text);
    glPopMatrix();
}

// The results table, once the first rider of the order has finished; the rows it took.
static float results_table_draw(int slot)
{
    // Both orders are walked with running_order_rows, so the final one must have as many rows.
    const standing_row *order = race_session.results_final ? final_order : running_order;
    // Returning 0 tells the caller that there is no table and its lines can start at the left
    // edge.
    if (running_order_rows <= 0 || !rider_slots[order[0].slot] || !rider_slots[order[0].slot]->finished)
        return 0;
    glPushMatrix();
    glTranslatef(0.25f, -0.25f, 0);
    ui_fill_rect(0, 0, 0, 0.25f, 0, 1, 19, -0.5f);
    draw_text_centred(1, 1, 1, 1, 0, 19, race_session.results_final ? "Final Results" : "Unofficial Results");
    float y = -1;
    glPushMatrix();
    glTranslatef(0, y, 0);
    // Headers are drawn at half size, so their columns run to 38 over a table 19 wide: the last
    // one, 33 to 38, covers 16.5 to 19.
    glScalef(0.5f, 0.5f, 1);
    static const struct {
        const char *text;
        float left, right;
    } headers[] = {{"Pos.", 0, 4}, {"No.", 4, 8}, {"Lap", 8, 12.5f}, {"Gap", 12.5f, 23}, {"Best Time", 23, 33}, {"BLap", 33, 38}};
    for (const auto &h : headers)
        draw_text_centred(1, 1, 1, 1, h.left, h.right, h.text);
    glPopMatrix();
    int shown = 0;
    for (int r = 0; r < running_order_rows; r++) {
        bike_record *bike = rider_slots[order[r].slot];
        // Before the results are final, riders still on the track are left out.
        if (!bike || (!bike->finished && !race_session.results_final))
            continue;
        y -= 1;
        // Counts the rows shown, not r, so the shading still alternates when riders are skipped.
        if (shown++ % 2)
            ui_fill_rect(1, 1, 1, 0.25f, 0, y + 1, 19, y);
        float delay = 0;
        if (r > 0 && rider_slots[order[r - 1].slot]) {
            hud_crossings own = crossings_of(bike), ahead = crossings_of(rider_slots[order[r - 1].slot]);
            // Turned round to own minus ahead, so being 128 ticks behind gives 1.000. A negative
            // result, as when the order does not follow the crossing times, is shown as 0.
            int gap = -hud_gap_ticks(&own, &ahead);
            delay = gap > 0 ? gap / 128.0f : 0;
        }
        int best = bike_best_lap(bike), best_lap = 0;
        // Looks for the lap that produced the best time, taking the earliest if two are equal. Lap
        // times come in seconds as floats, so they are rounded back to whole ticks before
        // comparing. If none matches, the lap stays 0.
        for (int lap = 2; best > 0 && lap <= bike_lap_number(bike); lap++)
            if ((int)lrintf(bike_lap_time(bike, lap) * 128) == best) {
                best_lap = lap;
                break;
            }
        results_cells cells;
        hud_results_cells(r + 1, bike_number(bike), lap_number_of_entries(order[r].entries_passed), delay,
                          best / 128.0f, best_lap, &cells);
        int followed = order[r].slot == slot;
        results_cell(1.5f, y, followed, cells.row);
        results_cell(4, y, followed, cells.number);
        results_cell(6.25f, y, followed, cells.lap);
        results_cell(11, y, followed, cells.delay);
        results_cell(16.5f, y, followed, cells.best_time);
        results_cell(19, y, followed, cells.best_lap);
    }
    if (race_session.results_final && rider_slots[order[0].slot]) {
        // The winner's last crossing counted from the gate drop: 10000 ticks are 78125 ms, shown
        // as 1:18.125.
        int ticks = order[0].last_crossing_tick - race_session.gate_drop_tick, ms = (int)(ticks * 1000.0 / 128);
        char total[64];
        snprintf(total, sizeof total, "Total Race Time: %d:%02d.%03d", ms / 60000, (ms / 1000) % 60, ms % 1000);
        y -= 1;
        glPushMatrix();
        glTranslatef(0, y, 0);
        draw_text_shadowed(0.75f, 0.75f, 0.75f, 1, total);
        glPopMatrix();
        y -= 2;
        for (int r = 0; r < running_order_rows; r++) {
            int laps, ticks;
            // The penalty is looked up by row, so it belongs to the rider in that row of the final
            // order. Rows without one take no space.
            if (!standings_penalty(r, &laps, &ticks) || !rider_slots[order[r].slot])
                continue;
            char line[128];
            hud_penalty_line(line, sizeof line, bike_number(rider_slots[order[r].slot]), laps, ticks / 128.0f);
            glPushMatrix();
            glTranslatef(0, y, 0);
            glScalef(0.5f, 0.5f, 1);
            draw_text_shadowed(1, 0, 0, 1, line);
            glPopMatrix();
            y -= 0.5f;
        }
    }
    glPopMatrix();
    // At least 2 once a table has been drawn, so the caller can tell it from the 0 above.
    return -y + 1;
}

void hud_text_overlay(int slot)
{
    // A slot out of range counts as having no bike; the lines that need none are still shown.
    bike_record *bike = slot >= 0 && slot < rider_slot_count ? rider_slots[slot] : NULL;
    ui_begin_scaled(50);
    // Dozens of short texts: queued and drawn in one call (the bands flush the queue).
    text_batch_begin();
    float row = 0, x = 0;
    char line[128];
    if (results_table_draw(slot) > 0)
        x = 19.5f;
    if (draw_fps) {
        // The rate of the slowest frame since the last read-out rather than an average, so a
        // single hitch shows.
        snprintf(line, sizeof line, "FPS - %d", hud_frames_per_second(frame_time_max));
        overlay_line(&row, x, line);
        // The longest frame since the last read-out: cleared once shown.
        frame_time_max = 0;
    }
    if (draw_time) {
        int ticks = race_session.current_tick - race_session.gate_drop_tick;
        // Stays at 0:00.0 until the gate has dropped.
        ticks = ticks > 0 ? ticks : 0;
        // A minute is 7680 ticks. 8000 ticks give 1 minute, 2 seconds and 64 ticks left over,
        // which is 5 tenths: 1:02.5.
        snprintf(line, sizeof line, "Time - %d:%02d.%d ", ticks / 7680, (ticks / 128) % 60, (ticks % 128) * 10 / 128);
        overlay_line(&row, x, line);
    }
    // The slot is compared with net_rider_slots because it indexes the lag table next.
    if (draw_ping && net_client.socket >= 0 && net_client.own_slot < net_rider_slots) {
        hud_ping_text(line, sizeof line, net_rider_tables.lag[net_client.own_slot],
                      net_client.server_tick - race_session.current_tick);
        overlay_line(&row, x, line);
    }
    if (draw_speed && bike && bike_main_body(bike)) {
        const dReal *v = dBodyGetLinearVel(bike_main_body(bike));
        snprintf(line, sizeof line, "Speed - %.2f", sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]) * 0.6818182);
        overlay_line(&row, x, line);
    }
    if (draw_render_stats)
        render_stats_lines(&row, x);
    if (sticky_dab_choice.current == 1 && sticky_dab_engaged())
        overlay_line(&row, x, "Dabbing!");
    int shown = shown_message_lines();
    for (int i = shown; i > 0; i--) {
        // Goes from the oldest line shown to the newest. The double modulo brings a negative index
        // back into the ring: with 8 lines held, a write index of 1 and 3 shown, it gives 6, 7 and
        // 0.
        int index = ((console_ring.write_index - i) % console_ring_lines + console_ring_lines) % console_ring_lines;
        overlay_line(&row, x, console_ring.lines[index]);
    }
    text_batch_end();
    ui_end();
}

void hud_race_length_text(char *out, size_t size, int time_limit_ticks, int laps)
{
    if (time_limit_ticks > 0) {
        // Rounded to the nearest minute: 40000 ticks are 5.2 minutes and read as 5.
        int minutes = (int)(time_limit_ticks / 128.0 / 60 + 0.5);
        if (laps > 0)
            snprintf(out, size, "%d minutes + %d laps", minutes, laps);
        else
            snprintf(out, size, "%d minutes", minutes);
    } else {
        snprintf(out, size, "%d laps", laps);
    }
}

void race_length_text(char *destination, size_t size)
{
    hud_race_length_text(destination, size, race_session.time_limit, race_session.laps);
}

// A straight line through the dial: 0 rpm gives -135 degrees, 8000 gives 0 (straight up) and 16000
// gives 135.
float hud_needle_angle(float rpm)
{
    return (rpm * 4.6875e-5f - 0.375f) * 360;
}

// Gears fill the grid row by row, so gear 5 is column 2, row 1. The added 3 keeps a negative gear
// inside the grid, since the remainder of a negative number is negative in C++: gear -1 gives
// column 2, row 0.
void hud_shifter_cell(int gear, int *column, int *row)
{
    *column = ((gear % 3) + 3) % 3;
    *row = (((gear / 3) % 3) + 3) % 3;
}

// Maps the field to the square from -1 to 0 on both axes, with z running downwards. On a field of
// 1000 the point (250, 500) becomes (-0.75, -0.5). The field size must not be zero.
void hud_map_point(float x, float z, float field_size, float out[2])
{
    out[0] = x / field_size - 1;
    out[1] = -z / field_size;
}

int hud_graph_sample_index(int start, int i, int count)
{
    // Reduces start first, so it may be negative or past the end: with a count of 4, start 6 and i
    // 3 give (2 + 3) % 4 = 1. An empty ring gives 0.
    return count > 0 ? ((start % count + count) % count + i) % count : 0;
}

// Compares the two riders at the last checkpoint both have passed: with 5 and 7 entries that is
// index 4. The result is positive when own crossed it first, and 0 when either has no crossing or
// no valid tick there.
int hud_gap_ticks(const hud_crossings *own, const hud_crossings *other)
{
    if (own->entries <= 0 || other->entries <= 0)
        return 0;
    int at = (own->entries < other->entries ? own->entries : other->entries) - 1;
    int own_tick = own->entries == other->entries ? own->ticks[own->entries - 1] : own->ticks[at];
    int other_tick = own->entries == other->entries ? other->ticks[other->entries - 1] : other->ticks[at];
    return own_tick > 0 && other_tick > 0 ? other_tick - own_tick : 0;
}

// "m:ss.t" of a lap time in seconds, truncated to tenths.
static void lap_time_text(char *out, size_t size, const char *label, float seconds, const char *tail)
{
    // 83.59375 s become 83593 ms and read 1:23.5; the rest is cut off, not rounded up to 1:23.6.
    int ms = (int)(1000 * seconds);
    snprintf(out, size, "%s - %d:%02d.%d%s", label, ms / 60000, (ms / 1000) % 60, (ms % 1000) / 100, tail);
}

// lap and place count from 0 and are shown from 1. The gap carries its sign, so -256 ticks read
// "-2.0".
void hud_pit_board_text(int single_rider, int lap, int place, int gap_ticks, float last_lap, float best_lap,
                        pit_board_text *out)
{
    if (single_rider)
        snprintf(out->place, sizeof out->place, "P%d", place + 1);
    else
        snprintf(out->place, sizeof out->place, "L%d P%d", lap + 1, place + 1);
    snprintf(out->gap, sizeof out->gap, "%+.1f ", gap_ticks / 128.0);
    // A lap time of 0 means there is none yet, and its line stays empty.
    out->last[0] = out->best[0] = 0;
    if (last_lap > 0)
        lap_time_text(out->last, sizeof out->last, "Last", last_lap, " ");
    if (best_lap > 0)
        lap_time_text(out->best, sizeof out->best, "Best", best_lap, "");
}

void hud_results_cells(int row, const char *number, int lap, float delay_seconds, float best_lap_seconds,
                       int best_lap_number, results_cells *out)
{
    snprintf(out->row, sizeof out->row, "%d", row);
    // Numbers are padded to three characters and delays to seven, so that short ones take as much
    // room as longer ones.
    snprintf(out->number, sizeof out->number, "%3s", number);
    snprintf(out->lap, sizeof out->lap, "L%d", lap);
    snprintf(out->delay, sizeof out->delay, "%7.3f", delay_seconds);
    int ms = (int)(1000 * best_lap_seconds);
    snprintf(out->best_time, sizeof out->best_time, "%d:%02d.%03d", ms / 60000, (ms / 1000) % 60, ms % 1000);
    snprintf(out->best_lap, sizeof out->best_lap, "(%d)", best_lap_number);
}

void hud_penalty_line(char *out, size_t size, const char *number, int laps_taken, float seconds_added)
{
    // snprintf returns the length it wanted, which can exceed the buffer. Each further part is
    // therefore written only while used is still below size, or the remaining size would wrap
    // round.
    int used = snprintf(out, size, "%3s penalized ", number);
    if (laps_taken > 0 && used >= 0 && (size_t)used < size)
        used += snprintf(out + used, size - used, "%d %s ", laps_taken, laps_taken == 1 ? "lap" : "laps");
    if (used >= 0 && (size_t)used < size)
        snprintf(out + used, size - used, "%.2f seconds for cutting track", seconds_added);
}

// Lists riders about to lap the followed one, each with the seconds by which they trail on the
// track. out is an empty string when there is nobody to name.
void hud_lapping_warning(char *out, size_t size, const hud_crossings *own, const hud_lapping_rider *ahead,
                         int ahead_count, int first_lap_entries, int normal_lap_entries)
{
    out[0] = 0;
    int n = normal_lap_entries;
    // A track without a normal lap would divide by zero below, and until the followed rider has
    // passed the first lap's checkpoints nobody is reported.
    if (n <= 0 || own->entries < first_lap_entries || own->entries <= 0)
        return;
    int own_last = own->ticks[own->entries - 1];
    size_t used = 0;
    for (int i = 0; i < ahead_count; i++) {
        const hud_crossings *other = &ahead[i].crossings;
        // Someone with no more crossings than the followed rider cannot be lapping them.
        int d = other->entries - own->entries;
        if (d <= 0 || other->entries <= 0)
            continue;
        // The checkpoint row i passed last, in the followed rider's current lap.
        int e = other->entries - n * ((d - 1) / n) - n - 1;
        int t = e >= 0 && e < own->entries ? own->ticks[e] : -1;
        int other_last = other->ticks[other->entries - 1];
        // t is when the followed rider passed that checkpoint. The other must have passed it
        // later, by at most 3 s, and the followed rider's last crossing must be no more than 15 s
        // after t. With t = 12000 and other_last = 12192 the warning shows 1.5.
        if (t < 0 || other_last < t || own_last > t + 15 * 128 || other_last - t <= 0 || other_last - t > 3 * 128)
            continue;
        // An entry takes at most 13 characters, so stopping while 40 are still free means that
        // none is cut short.
        if (used + 40 > size - 1 || used + 40 > 1023)
            break;
        int wrote = snprintf(out + used, size - used, " %.5s (%.1f) ", ahead[i].number, (other_last - t) / 128.0);
        if (wrote > 0)
            used += (size_t)wrote;
    }
}

// Truncated, so a frame of 0.016 s gives 62. A time of 0, which the overlay leaves after each
// read-out, gives 0 instead of a division by zero.
int hud_frames_per_second(double frame_seconds)
{
    return frame_seconds > 0 ? (int)(1 / frame_seconds) : 0;
}

void hud_ping_text(char *out, size_t size, unsigned lag_ticks, int server_minus_local_ticks)
{
    // Both values go from ticks to milliseconds with the fraction dropped: 16 ticks are 125 ms,
    // and an offset of -8 ticks is -62 ms, negative when the server's tick is behind the local
    // one.
    snprintf(out, size, "Ping - %dms (%dms offset)", (int)(lag_ticks / 128.0 * 1000),
             (int)(server_minus_local_ticks / 128.0 * 1000));
}
