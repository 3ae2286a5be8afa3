// The editor state's creation and release, the view mapping, the Tile slider's range and
// the key handler.
#include "editor_fixture.h"

#include "support/test_support.h"

#include "editor/gradient.h"

#include <math.h>
#include <string>

TEST_F(editor_fixture, InitWithAndWithoutNormalsLeavesOneLevelOfTheLoadedGround)
{
    for (bool normals : {false, true}) {
        rebuild(normals);
        SCOPED_TRACE(normals ? "normals" : "no normals");
        EXPECT_EQ(mode_raise, editor_state.mode);
        EXPECT_EQ(-1, editor_state.current_gradient);
        EXPECT_EQ(0, editor_state.gradients.count);
        EXPECT_EQ(1, editor_state.level_count);
        EXPECT_EQ(1, editor_state.ring_index);
        EXPECT_STREQ("OK", editor_state.status);
        EXPECT_EQ(0, field->modified_flags);
        EXPECT_FLOAT_EQ(512, editor_state.camera_x);
        EXPECT_FLOAT_EQ(512, editor_state.camera_z);
        EXPECT_LT(editor_state.anchor_x, 0);
        for (int i = 0; i < editor_undo_levels; i++)
            EXPECT_EQ(normals, editor_state.undo_slots[i].normals != nullptr) << i;
        EXPECT_EQ(0, memcmp(editor_state.stroke_baseline, field->heights, sizeof(float) * n() * n()));
        EXPECT_EQ(0, memcmp(editor_state.undo_slots[0].shade, field->shading, 3 * n() * n()));
    }
}

TEST_F(editor_fixture, WindowPixelsMapToTheGround)
{
    struct {
        double zoom;
        float px, py, x, z;
    } cases[] = {
        {1, 512, 384, 512, 512},            // the centre is the camera
        {0, 512, 0, 512, 0},                // Zoom 0: the height spans the field
        {0, 512, 768, 512, 1024},
        {1, 512, 0, 512, 256},              // each step halves the region
        {2, 512, 0, 512, 384},
        {1, 0, 384, 512 - 512 * 2.0f / 3, 512},  // left of the centre: smaller x
        {1, 512, 300, 512, 512 - 84 * 2.0f / 3}, // above the centre: smaller z
    };
    for (const auto &c : cases) {
        zoom_slider.value = c.zoom;
        float in[2] = {c.px, c.py}, out[2];
        editor_screen_to_world(in, out);
        EXPECT_NEAR(c.x, out[0], 1e-3) << c.zoom << " " << c.px << "," << c.py;
        EXPECT_NEAR(c.z, out[1], 1e-3) << c.zoom << " " << c.px << "," << c.py;
        editor_screen_to_world(in, in);  // in place
        EXPECT_EQ(out[0], in[0]);
    }
}

TEST_F(editor_fixture, AWindowWithoutHeightLeavesTheViewAsItWas)
{
    window.client_height = 0;
    float p[2] = {3, 4};
    editor_screen_to_world(p, p);
    EXPECT_EQ(3, p[0]);
    EXPECT_EQ(4, p[1]);
    mouse_position[0] = 100, mouse_position[1] = 100;
    editor_key(fixed_code(key_cursor_right), 1);
    mouse_position[0] = 300;
    steps(3);
    EXPECT_FLOAT_EQ(512, editor_state.camera_x);
    EXPECT_FALSE(isnan(editor_state.camera_z));
}

TEST_F(editor_fixture, PanningKeepsTheGroundPointUnderTheCursor)
{
    mouse_position[0] = 100, mouse_position[1] = 200;
    float before[2];
    editor_mouse_ground(before);
    editor_key(fixed_code(key_cursor_right), 1);
    mouse_position[0] = 400, mouse_position[1] = 50;
    steps(1);
    float after[2];
    editor_mouse_ground(after);
    EXPECT_NEAR(before[0], after[0], 1e-3);
    EXPECT_NEAR(before[1], after[1], 1e-3);
    editor_key(fixed_code(key_cursor_right), 0);
}

TEST_F(editor_fixture, TileSliderMaximumCountsThePlainTilesFromZero)
{
    struct {
        int count;
        int plain;  // tiles 0..plain-1 plain, then a transition tile
        double value_before;
        double max, value;
    } cases[] = {
        {10, 0, 0, 0, 0},  // tile 0 not plain
        {12, 8, 3, 7, 3},  // tiles 0..7 plain, 8 a transition, whatever follows
        {4, 4, 200, 3, 3}, // all plain; a value from the last track is clamped
        {0, 0, 5, 0, 0},
    };
    for (const auto &c : cases) {
        editor_shutdown();
        field->tile_count = c.count;
        for (int t = 0; t < c.count; t++)
            field->tile_descriptors[t] = t < c.plain ? (uint32_t)(t * 65536 + t * 256) : (uint32_t)(65536 + 2 * 256 + 3);
        tile_slider.value = c.value_before;
        editor_init(&window, field);
        EXPECT_EQ(c.max, tile_slider.max) << c.count << " " << c.plain;
        EXPECT_EQ(c.value, tile_slider.value) << c.count << " " << c.plain;
    }
}

TEST_F(editor_fixture, ShutdownFreesEverythingInitMade)
{
    editor_shutdown();
    {
        scoped_env checking("VK_CHECK_ALLOC", "1");
        alloc_reset_checking();
        editor_init(&window, field);
        stroke(512, 384);
        editor_shutdown();
        testing::internal::CaptureStderr();
        alloc_report_leaks();
        EXPECT_EQ("", testing::internal::GetCapturedStderr());
    }
    alloc_reset_checking();
    editor_init(&window, field);
}

TEST_F(editor_fixture, Keys)
{
    // Tab goes back to the loop in every state, even during a stroke.
    EXPECT_EQ(0, editor_key(9, 1));
    press_at(512, 384);
    EXPECT_EQ(0, editor_key(9, 1));
    release();

    // The echo of a typed character.
    EXPECT_EQ(0, editor_key('a', 1));
    EXPECT_STREQ("Pressed 0x61 ('a')", editor_state.status);
    editor_key(8, 1);
    EXPECT_STREQ("No more undo levels!", editor_state.status);

    // "1" while in Smooth neither commits nor changes the status.
    type('1');
    EXPECT_EQ(mode_smooth, editor_state.mode);
    editor_state.status = "x";
    editor_state.changed = 1;
    editor_key('1', 0);
    EXPECT_EQ(1, editor_state.changed);
    editor_state.changed = 0;

    // "l" twice sets and clears the anchor in Raise; Snap ignores it.
    editor_select_mode(mode_raise);
    type('l');
    EXPECT_GE(editor_state.anchor_x, 0);
    type('l');
    EXPECT_LT(editor_state.anchor_x, 0);
    type('2');
    EXPECT_EQ(mode_snap, editor_state.mode);
    type('l');
    EXPECT_LT(editor_state.anchor_x, 0);

    struct {
        unsigned key;
        slider_widget *slider;
        double before, after;
    } clamps[] = {
        {'-', &zoom_slider, -2.75, -3}, {'-', &zoom_slider, -3, -3}, {'=', &zoom_slider, 8, 8.5},
        {'[', &strength_slider, -4.9, -5}, {']', &strength_slider, 4.9, 5},
    };
    for (const auto &c : clamps) {
        c.slider->value = c.before;
        EXPECT_EQ(1, editor_key(c.key, 1));
        EXPECT_DOUBLE_EQ(c.after, c.slider->value) << (char)c.key << " " << c.before;
    }
    zoom_slider.value = 1;
    EXPECT_EQ(0, editor_key('q', 1));
}

TEST_F(editor_fixture, PanelWidgetsTakeTheMouseAndTheArrows)
{
    // A press on a widget starts no stroke on the map beneath.
    radius_slider.rect = {0, 0, 200, 20};
    radius_slider.bar_x0 = 100, radius_slider.bar_x1 = 200;
    dummy_button.rect = {0, 0, 250, 700};
    mouse_position[0] = 50, mouse_position[1] = 10;
    std::vector<float> before = heights();
    EXPECT_EQ(0, editor_key(fixed_code(key_cursor_left), 1));
    EXPECT_EQ(widget_radius | editor_widget_held, editor_state.button);
    steps(40);
    release();
    EXPECT_EQ(0, editor_state.button);
    EXPECT_EQ(before, heights());

    // Over a slider the arrows change it instead of panning.
    radius_slider.value = 64;
    EXPECT_EQ(1, editor_key(fixed_code(key_right), 1));
    EXPECT_EQ(65, radius_slider.value);
    EXPECT_FLOAT_EQ(512, editor_state.camera_x);

    // Over the map they pan by a quarter of the visible height.
    mouse_position[0] = 600, mouse_position[1] = 300;
    EXPECT_EQ(1, editor_key(fixed_code(key_left), 1));
    EXPECT_FLOAT_EQ(512 - 128, editor_state.camera_x);
    EXPECT_EQ(1, editor_key(fixed_code(key_down), 1));
    EXPECT_FLOAT_EQ(512 + 128, editor_state.camera_z);

    // A mode button selects its mode.
    mode_buttons[mode_smudge].rect = {0, 100, 200, 120};
    mouse_position[0] = 50, mouse_position[1] = 110;
    editor_key(fixed_code(key_cursor_left), 1);
    release();
    EXPECT_EQ(mode_smudge, editor_state.mode);

    // Buttons act when pressed: Copy Gradient without a gradient says so; New Gradient
    // makes one at the camera point.
    struct {
        button_widget *button;
        const char *status;
        int gradients;
    } buttons[] = {{&copy_gradient_button, "No gradient selected", 0}, {&new_gradient_button, nullptr, 1}};
    int y = 200;
    for (const auto &b : buttons) {
        b.button->rect = {0, y, 200, y + 20};
        mouse_position[0] = 50, mouse_position[1] = y + 10;
        y += 30;
        editor_key(fixed_code(key_cursor_left), 1);
        release();
        if (b.status) {
            EXPECT_STREQ(b.status, editor_state.status) << b.button->label;
        }
        EXPECT_EQ(b.gradients, editor_state.gradients.count) << b.button->label;
        b.button->rect = {-1, -1, -1, -1};
    }
    EXPECT_FLOAT_EQ(editor_state.camera_x, gradient_at(0)->x0);
}

TEST_F(editor_fixture, ReleasingKeepsOrClearsTheAnchorByMode)
{
    struct {
        int mode;
        bool cleared;
    } cases[] = {{mode_raise, true}, {mode_billboards, false}, {mode_snap, false}, {mode_tilemap_edit, true}};
    for (const auto &c : cases) {
        editor_select_mode(c.mode);
        editor_state.anchor_x = 10, editor_state.anchor_z = 10;
        press_at(900, 700);
        editor_state.anchor_x = 10;
        release();
        EXPECT_EQ(c.cleared, editor_state.anchor_x < 0) << c.mode;
    }
}
