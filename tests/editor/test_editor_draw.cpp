// The editor view drawn on the generated track under a real (software) OpenGL context:
// which panel rectangles each mode leaves hoverable, and what a track maker sees in the
// pixels read back (the panel's dark band, the brush circle, a gradient, a gate, the
// collision spheres). Two frames are saved beside the tests for a look.
#include "assets/fonts.h"
#include "assets/model_cache.h"
#include "assets/png_io.h"
#include "assets/texture_manager.h"
#include "core/console.h"
#include "core/vfile.h"
#include "editor/editor_draw.h"
#include "editor/editor_panel.h"
#include "editor/editor_state.h"
#include "editor/gradient.h"
#include "editor/gradient_ops.h"
#include "game/frame_loop.h"
#include "platform/tova_gl_window.h"
#include "platform/tova_window.h"
#include "support/gl_test.h"
#include "support/test_support.h"
#include "world/collision_shapes.h"
#include "world/lighting.h"
#include "world/scene_render.h"
#include "world/terrain_field.h"
#include "world/track.h"
#include "world/track_loader.h"
#include "world/track_objects.h"

#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>

#include <initializer_list>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// Tests here set a mode, camera and sliders, draw a frame, and judge either the panel rectangles
// it leaves or the pixels read back. Expected pixels are computed from ground positions at the
// view's scale, and a second frame that differs in one setting often serves as the control.
// Window, track, widgets and editor state are shared by the whole suite, so a change outlives its
// test unless SetUp or the test undoes it. The order matters: window and context first, then the
// track, then the editor, then frames.
const int view_width = 1024, view_height = 768;

// Opening a context and loading a track once per suite keeps the tests short; what they alter in
// the shared editor state is mostly reset in SetUp.
class EditorDraw : public ::testing::Test {
  protected:
    static tova_window *window;
    static temp_folder *user;

    static void SetUpTestSuite()
    {
        // The user folder is a fresh one, so the run neither reads nor changes a person's own
        // data. Both variables have to be set before the fonts and the track are loaded.
        user = new temp_folder;
        setenv("XDG_DATA_HOME", user->path.c_str(), 1);
        setenv("VK_HOME", generated_data_dir().c_str(), 1);
        file_system_shutdown();
        window = tova_open_gl_window("editor", view_width, view_height, 32, 8, 24, 0, 0);
        ASSERT_NE(nullptr, window);
        gl_probe();
        load_fonts();
        lighting_reset();
        track_front_end.window = window;
        track_set_folder("rabbithill");
        // A failed ASSERT returns from this function alone, so after a failed load the editor is
        // never initialised; SetUp checks the terrain again for that case.
        ASSERT_EQ(1, load_track());
        editor_init(window, track_state.terrain);
    }
    static void TearDownTestSuite()
    {
        // The editor was given the track's terrain, so it shuts down before the track is unloaded.
        // Fonts, models and textures go while the window's GL context still exists, and the user
        // folder is deleted last, after the file system is shut down.
        editor_shutdown();
        unload_track();
        free_fonts();
        purge_models(1);
        purge_textures(1);
        tova_close_gl_window(window);
        window = NULL;
        file_system_shutdown();
        delete user;
    }
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running, so no test dereferences a missing
        // terrain.
        ASSERT_NE(nullptr, track_state.terrain);
        editor_state.window = window;
        // The middle of the 1024-foot field. With zoom 1 the view is 512 feet high, which is 1.5
        // pixels a foot in 768 rows.
        editor_state.camera_x = editor_state.camera_z = 512;
        editor_state.anchor_x = editor_state.anchor_z = -1;
        editor_state.selected_gate = -1;
        zoom_slider.value = 1, strength_slider.value = 3, focus_slider.value = 0.5, radius_slider.value = 64;
        show_collidable_choice.current = 0;
        editor_hovered_widget = -1;
    }

    // One frame in the mode with the mouse at a pixel, read back.
    static std::vector<uint8_t> frame(int mode, int mx, int my)
    {
        // Projection and mouse are set before drawing because the drawing depends on both. The
        // projection takes its size from editor_state.window, which a test may replace, while the
        // read-back covers the full view size.
        editor_state.mode = mode;
        mouse_position[0] = mx, mouse_position[1] = my;
        setup_projection((float)editor_state.window->client_width, (float)editor_state.window->client_height, 90);
        editor_draw();
        return read_window_rgb(view_width, view_height);
    }
    static const uint8_t *pixel(const std::vector<uint8_t> &rgb, int x, int y)
    {
        return window_rgb_at(rgb, view_width, view_height, x, y);
    }
    // The threshold of 200 leaves room for blended line edges while still rejecting coloured
    // ground, which is low in at least one channel.
    static bool is_white(const uint8_t *p) { return p[0] > 200 && p[1] > 200 && p[2] > 200; }
    // Whether any pixel within two of (x, y) is white.
    static bool white_near(const std::vector<uint8_t> &rgb, int x, int y)
    {
        // A 5 by 5 square absorbs rounding in the expected position and the choice of pixels a
        // thin line covers. The caller keeps (x, y) at least two pixels inside the window.
        for (int dy = -2; dy <= 2; dy++)
            for (int dx = -2; dx <= 2; dx++)
                if (is_white(pixel(rgb, x + dx, y + dy)))
                    return true;
        return false;
    }
    // The window pixel of a ground point at the current camera and zoom.
    static void to_pixel(float x, float z, int *px, int *py)
    {
        // Zoom is a power of two: at zoom 1 the scale is 768 / (1024 / 2) = 1.5, so a point 50
        // feet east of the camera lies 75 pixels right of the centre, at x = 587. Larger z is
        // lower in the window.
        float per_foot = (float)view_height / (track_state.terrain->field_size / exp2f((float)zoom_slider.value));
        *px = view_width / 2 + (int)lroundf((x - editor_state.camera_x) * per_foot);
        *py = view_height / 2 + (int)lroundf((z - editor_state.camera_z) * per_foot);
    }
    static void save(const std::vector<uint8_t> &rgb, const char *name)
    {
        std::string path = std::string(VK_TEST_BINARY_DIR) + "/" + name;
        EXPECT_EQ(1, png_write_rgb8(path.c_str(), rgb.data(), view_width, view_height)) << path;
    }
};

// Static members need a definition outside the class; both start as null until SetUpTestSuite
// fills them.
tova_window *EditorDraw::window;
temp_folder *EditorDraw::user;

bool rect_shown(const ui_rect *r)
{
    // A widget that is not in use has all four edges at -1. One edge at -1 is not enough to count
    // as hidden.
    return !(r->x0 == -1 && r->y0 == -1 && r->x1 == -1 && r->y1 == -1);
}

TEST_F(EditorDraw, InEachModeOnlyItsWidgetsCanBeHovered)
{
    struct {
        // The widgets a mode shows besides the common ones. An empty set means the mode adds none.
        int mode;
        std::set<int> own;
    } modes[] = {
        {mode_billboards, {widget_billboard_spacing, widget_height}},
        {mode_raise, {}},
        {mode_gradient_placement, {widget_new_gradient, widget_copy_gradient}},
        {mode_gradient_edit, {widget_segment_type, widget_granularity, widget_set_from_terrain, widget_flatten}},
        {mode_timing_gate, {widget_set_switch, widget_clear_switch}},
        {mode_snap, {}},
        {mode_tilemap_edit, {widget_tile}},
        {mode_statues, {widget_show_collidable, widget_snap_to_gradient}},
        {mode_decals, {widget_decal_spacing, widget_orientation, widget_hide_different, widget_level}},
        {mode_smudge, {}},
    };
    for (const auto &m : modes) {
        // The mouse is put over the map, clear of the panel, while the rectangles are laid out.
        // They stay in place after the frame, so hovering can be tested below without drawing
        // again.
        frame(m.mode, 900, 700);
        for (int w = 0; w < widget_dummy; w++) {
            // This relies on the order of the widget numbers: those before
            // widget_billboard_spacing are shown in every mode, and the rest only when the mode
            // lists them.
            bool shown = w < widget_billboard_spacing || m.own.count(w);
            const ui_rect *r = editor_hit_list[w];
            ASSERT_EQ(shown, rect_shown(r)) << "mode " << m.mode << " widget " << w;
            if (!shown)
                continue;
            // The centre of a widget also lies inside the panel's own rectangle, so this checks
            // that the widget wins over the panel behind it.
            mouse_position[0] = (r->x0 + r->x1) / 2, mouse_position[1] = (r->y0 + r->y1) / 2;
            EXPECT_EQ(w, ui_hover_index(editor_hit_list)) << "mode " << m.mode << " widget " << w;
        }
        // Between the widgets and below them the panel itself is under the mouse; right
        // of it the map.
        struct {
            int x, y, hovered;
        } spots[] = {{2, 300, widget_dummy}, {100, view_height - 4, widget_dummy}, {600, 300, -1}};
        for (const auto &s : spots) {
            mouse_position[0] = s.x, mouse_position[1] = s.y;
            EXPECT_EQ(s.hovered, ui_hover_index(editor_hit_list)) << "mode " << m.mode << " at " << s.x << ", " << s.y;
        }
    }
}

TEST_F(EditorDraw, PanelRectanglesFollowAWindowResize)
{
    frame(mode_raise, 900, 700);
    // Copies are needed, since the next frame writes new rectangles into the same buttons.
    ui_rect save_at_768 = save_button.rect, zoom_at_768 = zoom_slider.rect;
    EXPECT_EQ(0, dummy_button.rect.x0);
    EXPECT_EQ(240, dummy_button.rect.x1);  // 20 of 64 units of 768 pixels
    EXPECT_EQ(768, dummy_button.rect.y1);

    // Only the client size in a copy of the window record changes; the real window stays 1024 x
    // 768. The editor must point back at the real record before the copy goes out of scope.
    tova_window smaller = *window;
    smaller.client_width = 800, smaller.client_height = 600;
    editor_state.window = &smaller;
    frame(mode_raise, 700, 500);
    editor_state.window = window;
    // 20 of 64 units of 600 pixels is 187.5, cut down to a whole pixel.
    EXPECT_EQ(187, dummy_button.rect.x1);
    EXPECT_EQ(600, dummy_button.rect.y1);
    for (const auto &pair : {std::make_pair(save_at_768, save_button.rect), std::make_pair(zoom_at_768, zoom_slider.rect)}) {
        // Edges scale with the height, 600 / 768. Both sizes were rounded to whole pixels, so the
        // two can differ by about one.
        EXPECT_NEAR(pair.first.y0 * 600.0 / 768, pair.second.y0, 1.01);
        EXPECT_NEAR(pair.first.y1 * 600.0 / 768, pair.second.y1, 1.01);
        EXPECT_NEAR(pair.first.x1 * 600.0 / 768, pair.second.x1, 1.01);
    }
}

TEST_F(EditorDraw, TheBrushCircleShowsInRaiseOnly)
{
    const int mx = 700, my = 400;
    std::vector<uint8_t> raise = frame(mode_raise, mx, my);
    save(raise, "editor_raise.png");
    // Radius 64 is in pixels; Focus 0.5 draws a second circle at half of it.
    struct {
        int dx, dy;
    } on_circles[] = {{64, 0}, {-64, 0}, {0, 64}, {0, -64}, {32, 0}, {0, -32}};
    // The other modes serve as controls: no white there proves that the white in Raise comes from
    // the circles and not from the ground.
    for (int mode : {mode_raise, mode_snap, mode_statues}) {
        std::vector<uint8_t> rgb = mode == mode_raise ? raise : frame(mode, mx, my);
        for (const auto &c : on_circles)
            EXPECT_EQ(mode == mode_raise, white_near(rgb, mx + c.dx, my + c.dy))
                << "mode " << mode << " at " << c.dx << ", " << c.dy;
    }

    // The panel's band darkens the ground at the window's left edge to about half: the
    // same ground seen right of the panel after moving the camera is twice as bright.
    float per_foot = (float)view_height / (track_state.terrain->field_size / exp2f((float)zoom_slider.value));
    // Moving the camera 598 / 1.5, about 399 feet, to the left shifts the ground 598 pixels right,
    // so what was at column 2 under the panel is now at column 600. That column is clear of the
    // brush, which spans 636 to 764.
    editor_state.camera_x -= (600 - 2) / per_foot;
    std::vector<uint8_t> moved = frame(mode_raise, mx, my);
    for (int y : {200, 400, 600, 700}) {
        const uint8_t *under = pixel(raise, 2, y), *open = pixel(moved, 600, y);
        for (int c = 0; c < 3; c++) {
            // The margin of 6 keeps very dark ground from failing on rounding. For an open value
            // of 100 the darkened one may lie between 34 and 66.
            EXPECT_LE(under[c], open[c] * 0.6 + 6) << "y " << y << " channel " << c;
            EXPECT_GE(under[c], open[c] * 0.4 - 6) << "y " << y << " channel " << c;
        }
    }
}

TEST_F(EditorDraw, AGradientsLineInGradientPlacement)
{
    editor_new_gradient();  // 50 ft along +x from the camera point
    ASSERT_GE(editor_state.current_gradient, 0);
    int x0, y0, x1, y1;
    to_pixel(512, 512, &x0, &y0);
    to_pixel(562, 512, &x1, &y1);
    // With the line running from 512 to 587 this is column 559, well inside both ends.
    int mid = (x0 + x1) / 2 + 10;
    EXPECT_TRUE(white_near(frame(mode_gradient_placement, 900, 700), mid, y0));
    EXPECT_FALSE(white_near(frame(mode_raise, 900, 700), mid, y0));
    // In Gradient Edit the profile graph lies over the ground above the line: its
    // black line loop closes along height 0 from d_0 to the last distance.
    std::vector<uint8_t> edit = frame(mode_gradient_edit, 900, 700);
    // 59 columns by 3 rows are looked at, and more than 29 dark pixels are required: a line one
    // pixel thick passes, while stray dark ground should not.
    int dark = 0;
    for (int x = x0 + 8; x < x1 - 8; x++)
        for (int dy = -1; dy <= 1; dy++) {
            const uint8_t *p = pixel(edit, x, y0 + dy);
            dark += p[0] < 40 && p[1] < 40 && p[2] < 40;
        }
    EXPECT_GT(dark, (x1 - x0 - 16) / 2);
    // SetUp does not touch the gradients, so the new one is removed here. Its memory is freed
    // first, then the count drops, which takes off the last entry.
    gradient_free(gradient_at(editor_state.current_gradient));
    editor_state.gradients.count--;
    editor_state.current_gradient = -1;
}

TEST_F(EditorDraw, TheSelectedGatesOutlineInTimingGate)
{
    ASSERT_GT(track_state.checkpoint_count, 0);
    const checkpoint *gate = &track_state.checkpoints[0];
    // With the gate at the window's centre its arc is placed around the middle, away from the
    // panel.
    editor_state.camera_x = gate->centre[0], editor_state.camera_z = gate->centre[2];
    editor_state.selected_gate = 0;
    std::vector<uint8_t> gates = frame(mode_timing_gate, 900, 700);
    save(gates, "editor_gates.png");
    std::vector<uint8_t> raise = frame(mode_raise, 900, 700);
    // Points of the half disc's arc, a quarter turn either side of the gate's facing.
    float theta = atan2f(gate->direction[0], gate->direction[2]);
    // The arc reaches pi / 2, about 1.57, to either side, so 1.2 stays short of its ends.
    for (float a : {theta - 1.2f, theta + 0.6f, theta + 1.2f}) {
        int px, py;
        to_pixel(gate->centre[0] + gate->radius * sinf(a), gate->centre[2] + gate->radius * cosf(a), &px, &py);
        EXPECT_TRUE(white_near(gates, px, py)) << a;
        EXPECT_FALSE(white_near(raise, px, py)) << a;
    }
    // The side away from the facing has no outline.
    int px, py;
    // Subtracting the offset gives the point at theta + pi, straight behind the gate.
    to_pixel(gate->centre[0] - gate->radius * sinf(theta), gate->centre[2] - gate->radius * cosf(theta), &px, &py);
    EXPECT_FALSE(white_near(gates, px, py));
}

TEST_F(EditorDraw, CollisionSpheresWhereTheStatueStands)
{
    int index = -1;
    for (int k = 0; k < track_state.statues.count; k++) {
        // The statue is found by its place, within a foot, since its index is not fixed. Statues
        // without a collision shape are passed over.
        const statue *s = track_statue(k);
        if (s->shape && fabsf(s->x - 512) < 1 && fabsf(s->z - 272) < 1)
            index = k;
    }
    ASSERT_GE(index, 0) << "the generated track's ramp";
    statue *ramp = track_statue(index);
    // The instance's own centres hold wherever the shape last collided: 15 ft off here.
    for (int i = 0; i < ramp->shape->sphere_count; i++)
        ramp->shape->spheres[i].centre[0] = ramp->shape->base_shape->spheres[i].centre[0] + ramp->x + 15;
    editor_state.camera_x = ramp->x, editor_state.camera_z = ramp->z;
    zoom_slider.value = 4;  // 12 pixels a foot
    // The two frames differ only in the collidable choice, so a changed pixel comes from the
    // spheres.
    std::vector<uint8_t> without = frame(mode_statues, 1000, 700);
    show_collidable_choice.current = 1;
    std::vector<uint8_t> with = frame(mode_statues, 1000, 700);
    auto changed_around = [&](int cx, int cy, int half, int *dark) {
        int changed = 0;
        for (int y = cy - half; y <= cy + half; y++)
            for (int x = cx - half; x <= cx + half; x++) {
                const uint8_t *a = pixel(without, x, y), *b = pixel(with, x, y);
                // Small differences, up to 30 summed over the channels, are ignored.
                if (abs(a[0] - b[0]) + abs(a[1] - b[1]) + abs(a[2] - b[2]) > 30) {
                    changed++;
                    *dark += b[0] < 40 && b[1] < 40 && b[2] < 40;
                }
            }
        return changed;
    };
    int dark = 0, ignored = 0;
    // The square reaches 62 pixels, about 5 feet, from the statue's centre.
    int at_statue = changed_around(view_width / 2, view_height / 2, 62, &dark);
    // Where the ramp's top lies above a sphere it hides that part of the circle.
    EXPECT_GT(at_statue, 40);
    EXPECT_EQ(at_statue, dark);  // black circles
    // 180 pixels is 15 feet at this zoom, where the shape's moved centres would put the circles.
    // The square begins at column 642, past the 574 where the first one ends, so circles drawn
    // from the wrong centres would be caught.
    EXPECT_EQ(0, changed_around(view_width / 2 + 180, view_height / 2, 50, &ignored));
}

TEST_F(EditorDraw, DecalGlyphsAndHideDifferent)
{
    terrain_field *field = track_state.terrain;
    ASSERT_GT(field->decals.count, 0);
    const decal *first = (const decal *)growable_array_at(&field->decals, 0);
    editor_state.camera_x = first->x, editor_state.camera_z = first->z;
    zoom_slider.value = 3;
    struct {
        int hide_different, current;
        // With hiding on, a decal shows only if it matches the selected one. No selection (-1)
        // hides decal 0, while selecting decal 0 makes it match itself.
        bool drawn;
    } cases[] = {{0, -1, true}, {1, -1, false}, {1, 0, true}, {0, 0, true}};
    for (const auto &c : cases) {
        hide_different_choice.current = c.hide_different;
        editor_state.selected_decal = c.current;
        // The mouse is 20 pixels right of the decal and the counted area ends at 15, so the
        // cursor's column lies outside it.
        std::vector<uint8_t> rgb = frame(mode_decals, view_width / 2 + 20, view_height / 2);
        int dark = 0;
        for (int y = view_height / 2 - 40; y <= view_height / 2 + 10; y++)
            for (int x = view_width / 2 - 15; x <= view_width / 2 + 15; x++) {
                const uint8_t *p = pixel(rgb, x, y);
                dark += p[0] < 60 && p[1] < 60 && p[2] < 60;
            }
        // The gap between 5 and 20 lets a few dark ground pixels through without blurring the two
        // outcomes.
        if (c.drawn)
            EXPECT_GT(dark, 20) << c.hide_different << " " << c.current;
        else
            EXPECT_LT(dark, 5) << c.hide_different << " " << c.current;
    }
    // SetUp leaves these two alone, so they are put back for the tests that follow.
    hide_different_choice.current = 0;
    editor_state.selected_decal = 0;
}

TEST_F(EditorDraw, BillboardLabelNamesTheTexture)
{
    int first = track_state.first_editable_billboard;
    ASSERT_LT(first, track_state.billboards.count);
    EXPECT_STREQ("@billboards/tree.png", editor_billboard_texture_label(first));
    // The count is one past the last valid index, which must give the placeholder text and not a
    // read beyond the table.
    EXPECT_STREQ("[none]", editor_billboard_texture_label(track_state.billboards.count));
}

}  // namespace
