// The "Video Mode" choice over fake platform mode lists.
#include "game/settings.h"
#include "game/video_modes.h"
#include "platform/tova_window.h"
#include "game/ui_widgets.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Joins each option's text with its size, so one comparison covers both parallel arrays as well as
// their order.
std::vector<std::string> options()
{
    std::vector<std::string> out;
    for (int i = 0; i < video_mode_choice.option_count; i++)
        out.push_back(std::string(video_mode_choice.options[i]) + "=" + std::to_string(video_mode_sizes[i][0]) + "," +
                      std::to_string(video_mode_sizes[i][1]));
    return out;
}

TEST(VideoModes, OptionsInTheDesktopDepthInPlatformOrder)
{
    // An all-zero mode ends a list, so this one is empty. Empty and NULL lists both leave just the
    // two fixed options.
    const tova_display_mode none[] = {{0, 0, 0}};
    // 800x600 has depth 16 and drops out, while the 32-bit modes keep their given order.
    const tova_display_mode modes[] = {{1920, 1080, 32}, {800, 600, 16}, {1280, 720, 32}, {640, 480, 32}, {0, 0, 0}};
    build_video_mode_list_from(none);
    EXPECT_EQ((std::vector<std::string>{"Default Fullscreen=0,0", "Windowed=0,0"}), options());
    build_video_mode_list_from(NULL);
    EXPECT_EQ(2, video_mode_choice.option_count);
    build_video_mode_list_from(modes);
    EXPECT_EQ((std::vector<std::string>{"Default Fullscreen=0,0", "Windowed=0,0", "1920x1080=1920,1080",
                                        "1280x720=1280,720", "640x480=640,480"}),
              options());
    ASSERT_EQ(1, ui_choice_set(&video_mode_choice, "1280x720")) << "a configured text selects its option";
    // Two fixed options come first, so 1920x1080 is 2 and 1280x720 is 3.
    EXPECT_EQ(3, video_mode_choice.current);
    // Index 3 would point past the two options that remain, so the selection must return to 0 as
    // well.
    free_video_mode_list();
    EXPECT_EQ(2, video_mode_choice.option_count);
    EXPECT_EQ(0, video_mode_choice.current);
}

}  // namespace
