// The graphics pages driven by keys: the preset label, the video mode switch and the
// availability of the terrain method, with the driver's capabilities set by the test.
#include "game/menu.h"
#include "game/settings.h"
#include "game/startup.h"
#include "platform/tova_window.h"

#include <gtest/gtest.h>
#include <string.h>
#include <vector>

namespace {

// Gives each fixed input a code of its own, so that a test can name a key by its index in
// fixed_input_codes.
unsigned code_of(int which)
{
    return 1000 + which;
}

std::vector<std::vector<int>> mode_calls;

// Takes the place of tova_set_video_mode: it notes the request and reports success without
// touching a window.
int record_mode(tova_window *, int width, int height, int flags)
{
    mode_calls.push_back({width, height, flags});
    return 1;
}

class GraphicsPages : public ::testing::Test {
  protected:
    void SetUp() override
    {
        for (int i = 0; i < fixed_input_count; i++)
            fixed_input_codes[i] = code_of(i);
        menu_page_changed = 0;
        graphics_set_video_mode = record_mode;
        mode_calls.clear();
    }
    void TearDown() override
    {
        // The function pointer and the settings are global, so both are put back for the tests
        // that follow.
        graphics_set_video_mode = tova_set_video_mode;
        apply_graphics_preset(0);
        menu_page_id = menu_none;
    }
    // Sets page and cursor directly, so a test does not depend on how the menus are walked
    // through.
    void press(int page, int item, unsigned key)
    {
        menu_page_id = page;
        menu_cursor = item;
        menu_key(key);
    }
};

TEST_F(GraphicsPages, ThePresetLabelNamesTheMatchingPresetOrCustom)
{
    // The presets start at item 2, so item 3 is preset 1, High FPS. Changing a single advanced
    // setting afterwards leaves a mix that matches no preset, hence Custom.
    press(menu_graphics, 3, code_of(key_enter));
    EXPECT_STREQ(graphics_settings_label(), "Current Settings: High FPS");
    press(menu_advanced_graphics, 2, code_of(key_right));
    EXPECT_STREQ(graphics_settings_label(), "Current Settings: Custom");
    const char *names[] = {"Compatibility", "High FPS", "Normal", "High Detail"};
    for (int preset = 0; preset < 4; preset++) {
        press(menu_graphics, 2 + preset, code_of(key_enter));
        EXPECT_STREQ(graphics_settings_label() + strlen("Current Settings: "), names[preset]);
    }
}

TEST_F(GraphicsPages, WindowedUsesTheWindowSizeAndFullScreenTheModeTable)
{
    xres = 640;
    yres = 480;
    // Choice 1 is windowed and passes on xres and yres. Choice 0 is full screen: its size is not
    // 640 by 480 although xres and yres still hold that, and the flags become 0x200.
    video_mode_choice.current = 1;
    press(menu_graphics, 7, code_of(key_enter));
    video_mode_choice.current = 0;
    press(menu_graphics, 7, code_of(key_enter));
    EXPECT_EQ(mode_calls, (std::vector<std::vector<int>>{{640, 480, 0}, {0, 0, 0x200}}));
}

TEST_F(GraphicsPages, HardwareDirectNeedsFramebufferObjects)
{
    int saved = fbo_available;
    // Method 2 depends on fbo_available, while method 0 is available even when that is 0.
    terrain_method_choice.current = 2;
    fbo_available = 0;
    EXPECT_FALSE(terrain_method_available());
    fbo_available = 1;
    EXPECT_TRUE(terrain_method_available());
    fbo_available = 0;
    terrain_method_choice.current = 0;
    EXPECT_TRUE(terrain_method_available());
    fbo_available = saved;
}

}  // namespace
