// Screenshots: the numbering over file lists, the PNG written from rows read bottom-up,
// and what the console says when the user folder cannot be written.
#include "assets/png_io.h"
#include "core/console.h"
#include "core/vfile.h"
#include "game/screenshots.h"
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#include <string>
#include <vector>

namespace {

// Follows a screenshot from its number to its file. The numbering test works on name lists alone,
// while the file tests share a fixture that puts the user folder inside a temporary one. These
// call write_screenshot and judge it by its return value, the console text and, on success, the
// PNG read back.
TEST(ScreenshotNumbers, AfterTheHighestListedOne)
{
    // The highest listed number plus one is expected: 12 gives 13, as the 99 inside folder a does
    // not count. Digits need no padding, and 999 goes on to 1000.
    const struct {
        const char *what;
        std::vector<const char *> files;
        int first;
    } cases[] = {
        {"none", {}, 1},
        {"7 and 12", {"screenshot007.png", "a/screenshot099.png", "screenshot12.png", "screenshots.txt"}, 13},
        {"beyond the int range ignored", {"screenshot99999999999.png", "screenshot005.png"}, 6},
        {"999", {"screenshot999.png"}, 1000},
    };
    for (const auto &c : cases) {
        // Numbers handed out are remembered between calls, so without this a case would count on
        // from the one before.
        screenshots_reset();
        std::vector<const char *> files = c.files;
        // The list has no length, only a closing NULL; in the empty case that is all there is.
        files.push_back(NULL);
        EXPECT_EQ(c.first, next_screenshot_number(files.data())) << c.what;
        EXPECT_EQ(c.first + 1, next_screenshot_number(files.data())) << c.what << ": this run's own count on";
    }
}

class ScreenshotFiles : public ::testing::Test {
protected:
    temp_folder user;
    std::string user_root = user.file("Varnak/");
    scoped_env xdg{"XDG_DATA_HOME", user.path.c_str()};
    void SetUp() override
    {
        file_system_shutdown();
        console_clear();
        make_folders(user_root.c_str());
    }
    // Runs before the members are destroyed, so the temporary folder and the variable still exist
    // at this point.
    void TearDown() override { file_system_shutdown(); }
};

TEST_F(ScreenshotFiles, TwoByTwoPixelsTopRowFirstInThePng)
{
    // Bottom row first, as OpenGL reads: red green / blue white.
    const uint8_t rgb[12] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
    ASSERT_EQ(1, write_screenshot(1000, rgb, 2, 2));
    EXPECT_TRUE(console_has("Saved \"screenshot1000.png\""));
    uint8_t *pixels = NULL;
    int width = 0, height = 0, depth = 0;
    char *info = NULL;
    ASSERT_EQ(1, png_read_texture("@screenshot1000.png", &pixels, &width, &height, &depth, &info));
    ASSERT_EQ(2, width);
    ASSERT_EQ(2, height);
    ASSERT_EQ(3, depth);
    // Blue and white, the second row passed in, come first in the file.
    const uint8_t top_first[12] = {0, 0, 255, 255, 255, 255, 255, 0, 0, 0, 255, 0};
    EXPECT_EQ(std::vector<uint8_t>(top_first, top_first + 12), std::vector<uint8_t>(pixels, pixels + 12));
    free(pixels);
    free(info);
}

TEST_F(ScreenshotFiles, UnwritableFolderSaysSoAndNotSaved)
{
    // A folder in the file's place stops root as well as a read-only folder does.
    chmod(user_root.c_str(), 0555);
    make_folders((user_root + "screenshot013.png/").c_str());
    const uint8_t rgb[12] = {0};
    EXPECT_EQ(0, write_screenshot(13, rgb, 2, 2));
    // Made writable again before the checks, so entries in the folder can be removed afterwards.
    chmod(user_root.c_str(), 0755);
    EXPECT_TRUE(console_has("Can't write 'screenshot013.png'"));
    EXPECT_EQ(0, console_count("Saved"));
}

}  // namespace
