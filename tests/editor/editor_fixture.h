// A 1024-foot field (level 7, cell 4) with the editor built on it, a 1024 x 768 window
// record, the fixed inputs resolved to codes 1000 + index, and the panel's sliders at
// their defaults. Strokes are driven through editor_key and editor_update as the loop
// drives them.
#pragma once

#include "core/alloc.h"
#include "editor/editor_brush.h"
#include "editor/editor_panel.h"
#include "editor/editor_state.h"
#include "editor/editor_undo.h"
#include "editor/gradient.h"
#include "game/frame_loop.h"
#include "game/startup.h"
#include "platform/tova_window.h"
#include "world/terrain_field.h"
#include "world/terrain_upkeep.h"

#include <gtest/gtest.h>
#include <string.h>

#include <vector>

static inline unsigned fixed_code(int which)
{
    return 1000u + (unsigned)which;
}

struct editor_fixture : ::testing::Test {
    terrain_field *field = nullptr;
    tova_window window;
    bool with_normals = false;

    void build(bool normals)
    {
        with_normals = normals;
        for (int i = 0; i < fixed_input_count; i++)
            fixed_input_codes[i] = fixed_code(i);
        reset_panel();
        field = terrain_field_create();
        ASSERT_EQ(1, terrain_allocate(field, 7, 4.0f));
        int n = field->n;
        for (int z = 0; z < n; z++)
            for (int x = 0; x < n; x++)
                field->heights[z * n + x] = (float)((x * 7 + z * 13) % 23) * 0.25f;
        if (normals) {
            size_t count = (size_t)n * n;
            field->normal_light = (uint8_t *)tracked_calloc(3 * count, 1);
            field->normal_dirty = (uint8_t *)tracked_calloc((count + 7) / 8, 1);
            memset(field->normal_dirty, 0xff, (count + 7) / 8);
        }
        memset(field->shading_dirty, 0xff, ((size_t)n * n + 7) / 8);
        terrain_refresh_shading(field);
        memset(&window, 0, sizeof window);
        window.client_width = 1024;
        window.client_height = 768;
        mouse_position[0] = 512, mouse_position[1] = 384;
        editor_init(&window, field);
    }
    void SetUp() override { build(false); }
    void TearDown() override
    {
        editor_shutdown();
        terrain_free_buffers(field);
        terrain_field_destroy(field);
    }
    static void reset_panel()
    {
        zoom_slider.value = 1, strength_slider.value = 3, focus_slider.value = 0.5, radius_slider.value = 64;
        submode_choice.current = 0;
        tile_slider.value = 0, tile_slider.max = 255;
        for (int i = 0; editor_hit_list[i]; i++)
            *editor_hit_list[i] = {-1, -1, -1, -1};
        editor_hovered_widget = -1;
    }
    void rebuild(bool normals)
    {
        TearDown();
        build(normals);
    }

    int n() const { return field->n; }
    float height(int c, int r) const { return field->heights[r * field->n + c]; }
    std::vector<float> heights() const { return std::vector<float>(field->heights, field->heights + n() * n()); }
    std::vector<uint8_t> shading() const { return std::vector<uint8_t>(field->shading, field->shading + 3 * n() * n()); }
    std::vector<uint8_t> normals() const
    {
        return field->normal_light ? std::vector<uint8_t>(field->normal_light, field->normal_light + 3 * n() * n())
                                   : std::vector<uint8_t>();
    }

    // Pixel of a ground point at the current view (camera at the field centre).
    static void press_at(int px, int py)
    {
        mouse_position[0] = px, mouse_position[1] = py;
        editor_key(fixed_code(key_cursor_left), 1);
    }
    static void release()
    {
        editor_key(fixed_code(key_cursor_left), 0);
    }
    static void steps(int count)
    {
        for (int i = 0; i < count; i++)
            editor_update();
    }
    // One stroke in the current mode at a pixel: press, the steps, release.
    static void stroke(int px, int py, int step_count = 1)
    {
        press_at(px, py);
        steps(step_count);
        release();
    }
    static void type(unsigned key)
    {
        editor_key(key, 1);
    }
    // The mouse at the window's centre and the camera on ground point (x, z), so that the
    // mouse's ground point is exactly (x, z).
    static void aim(float x, float z)
    {
        mouse_position[0] = 512, mouse_position[1] = 384;
        editor_state.camera_x = x, editor_state.camera_z = z;
    }
    // A left press in a mode with the mouse at (x, z); the button stays held.
    static void press(int mode, float x, float z)
    {
        editor_state.mode = mode;
        aim(x, z);
        editor_key(fixed_code(key_cursor_left), 1);
    }
    // One step with the mouse at (x, z).
    static void hold(float x, float z)
    {
        aim(x, z);
        editor_update();
    }
};
