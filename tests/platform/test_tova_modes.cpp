#include "platform/tova_window.h"

#include <gtest/gtest.h>

#include <vector>

// The list the window chooses fullscreen modes from, and the choice, without a display.
TEST(DisplayModes, DesktopFirstUsableDepthsEachModeOnce)
{
    tova_display_mode desktop = {1600, 1200, 24};
    std::vector<tova_display_mode> modes = {
        {1024, 768, 32}, {1600, 1200, 24}, {1024, 768, 32}, {800, 600, 12}, {1024, 768, 16}, {640, 480, 8},
    };
    std::vector<int> refresh(modes.size(), 60);
    std::vector<tova_display_mode> out(modes.size() + 2, tova_display_mode{-1, -1, -1});
    int kept = tova_build_mode_list(&desktop, 60, modes.data(), refresh.data(), (int)modes.size(), out.data());
    std::vector<std::vector<int>> expected = {{1600, 1200, 24}, {1024, 768, 32}, {1024, 768, 16}, {640, 480, 8}};
    ASSERT_EQ((int)expected.size(), kept);
    for (int i = 0; i < kept; i++)
        EXPECT_EQ(expected[i], (std::vector<int>{out[i].width, out[i].height, out[i].bits_per_pixel})) << i;
    EXPECT_EQ(0, out[kept].width + out[kept].height + out[kept].bits_per_pixel);

    // A desktop of an unusable depth is left out; the enumerated modes still come in order.
    tova_display_mode odd_desktop = {1280, 1024, 12};
    kept = tova_build_mode_list(&odd_desktop, 60, modes.data(), NULL, (int)modes.size(), out.data());
    ASSERT_EQ(4, kept);
    EXPECT_EQ(1024, out[0].width);
    EXPECT_EQ(1600, out[1].width);
}

TEST(DisplayModes, ChoiceIsTheLeastExcessThatHoldsTheSize)
{
    const tova_display_mode list[] = {
        {1600, 1200, 24}, {1024, 768, 32}, {1280, 720, 32}, {1280, 800, 32}, {1296, 720, 32}, {0, 0, 0},
    };
    struct {
        int width, height;
        int chosen_width, chosen_height;
    } cases[] = {
        {1000, 700, 1024, 768},   // excess 92 against 300 for 1280x720
        {1280, 720, 1280, 720},   // exact
        {1281, 720, 1296, 720},   // only wider modes hold it
        {1290, 730, 1600, 1200},
        {1270, 710, 1280, 720},
        {2000, 1000, 1920, 1080}, // nothing holds it: the desktop
        {0, 0, 1920, 1080},       // size 0: the desktop
        {800, 0, 1920, 1080},
    };
    for (const auto &c : cases) {
        int width = -1, height = -1;
        tova_choose_mode(list, c.width, c.height, 1920, 1080, &width, &height);
        EXPECT_EQ(c.chosen_width, width) << c.width << "x" << c.height;
        EXPECT_EQ(c.chosen_height, height) << c.width << "x" << c.height;
    }
    const tova_display_mode tied[] = {{1100, 700, 32}, {1000, 800, 32}, {0, 0, 0}};
    int width, height;
    tova_choose_mode(tied, 1000, 700, 1920, 1080, &width, &height);
    EXPECT_EQ(1100, width);
    tova_choose_mode(NULL, 1000, 700, 1920, 1080, &width, &height);
    EXPECT_EQ(1920, width);
}
