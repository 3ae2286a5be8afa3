// The loading screen's status line on a fake frame source (the drawing goes into a real
// window's context): what a hidden window skips, the longest gap and its text, the
// animated form's rate and dots, and the cut texts.
#include "game/bindings.h"
#include "game/frame_loop.h"
#include "game/loading_status.h"
#include "game/menu.h"
#include "game/startup.h"
#include "loop_fake.h"
#include "platform/tova_gl_window.h"
#include "world/loading_status.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// One window is opened for the whole suite and shared by its tests, while SetUp gives each of them
// a fake loop, a reset status and installed hooks. A test moves loop_fake::clock by hand and reads
// the outcome from loading_status.
class LoadingStatus : public ::testing::Test {
protected:
    static tova_window *window;
    static void SetUpTestSuite()
    {
        window = tova_open_gl_window("status", 64, 48, 32, 8, 16, 0, 0);
        ASSERT_NE(nullptr, window);
    }
    static void TearDownTestSuite()
    {
        tova_close_gl_window(window);
        window = NULL;
    }
    void SetUp() override
    {
        loop_fake::install();
        loop_fake::frame_shown = true;
        // Gives the close request a code of its own, which the hidden-window test pushes between
        // two ordinary keys.
        fixed_input_codes[12] = 0xDEAD;
        quit_requested = 0;
        loading_status_reset();
        loading_status_install();
    }
    void TearDown() override
    {
        // Hooks, loop services and the quit flag are global, so they are put back before another
        // test runs in this process.
        loading_status_set_hooks(NULL);
        loop_services_default();
        quit_requested = 0;
    }
};

tova_window *LoadingStatus::window;

TEST_F(LoadingStatus, HiddenWindowOnlyDropsInputAndClearsTheControls)
{
    loop_fake::frame_shown = false;
    control_table[2].value = 1;
    menu_drag_active = 1;
    loop_fake::event(45, 1, 0);
    loop_fake::event(0xDEAD, 1, 0);
    loop_fake::event(46, 1, 0);
    loop_fake::clock = 5;
    show_status("Loading");
    EXPECT_TRUE(loop_fake::events.empty());
    EXPECT_EQ(1, quit_requested) << "a close request survives the dropped input";
    EXPECT_EQ(0, control_table[2].value);
    EXPECT_EQ(0, menu_drag_active);
    EXPECT_STREQ("", loading_status.text);
    // The clock stands at 5, so a skipped call that still took the time would show up here and in
    // longest_gap.
    EXPECT_EQ(0, loading_status.finished_at);
    EXPECT_EQ(0, loading_status.longest_gap);
}

TEST_F(LoadingStatus, LongestGapKeepsTheTextThatWasShowing)
{
    // Each gap runs from the previous call's finish, the first from the 0 that a reset leaves. The
    // call at 4 gives 4 - 1 = 3 under A, the one at 4.5 only 0.5, and the one at 9 gives 4.5 under
    // C, which replaces the 3.
    struct {
        double at;
        const char *text;
        double longest;
        const char *longest_text;
    } calls[] = {{1, "A", 1, ""}, {4, "B", 3, "A"}, {4.5, "C", 3, "A"}, {9, "D", 4.5, "C"}};
    for (const auto &c : calls) {
        loop_fake::clock = c.at;
        show_status(c.text);
        EXPECT_STREQ(c.text, loading_status.text);
        EXPECT_DOUBLE_EQ(c.at, loading_status.finished_at);
        EXPECT_DOUBLE_EQ(c.longest, loading_status.longest_gap) << c.text;
        EXPECT_STREQ(c.longest_text, loading_status.longest_gap_text) << c.text;
    }
    EXPECT_EQ(4, loop_fake::frames_begun);
}

TEST_F(LoadingStatus, ProgressRedrawsAtMostEightTimesASecondWithCyclingDots)
{
    std::vector<std::string> shown;
    for (int call = 0; call < 13; call++) {
        // Eight redraws a second need 0.125 s between them, so with calls 0.05 s apart only calls
        // 0, 3, 6, 9 and 12 draw.
        loop_fake::clock = 100 + 0.05 * call;
        int before = loop_fake::frames_begun;
        show_status_progress("Scanning");
        if (loop_fake::frames_begun != before)
            shown.push_back(loading_status.text);
    }
    EXPECT_EQ((std::vector<std::string>{"Scanning", "Scanning.", "Scanning..", "Scanning...", "Scanning"}), shown);
    show_status_log("Next");
    // Steps past the rate limit, so that the next call draws.
    loop_fake::clock += 1;
    show_status_progress("Next");
    EXPECT_STREQ("Next", loading_status.text) << "a logged step starts the dots again";
}

TEST_F(LoadingStatus, LongTextsAreCut)
{
    // Longer than both limits: 79 characters for a plain status, 64 where dots or "...done" are
    // still to be appended.
    std::string long_text(100, 'x');
    show_status(long_text.c_str());
    EXPECT_EQ(std::string(79, 'x'), loading_status.text);
    show_status_done(long_text.c_str());
    EXPECT_EQ(std::string(64, 'x') + "...done", loading_status.text);
    loop_fake::clock = 200;
    show_status_progress(long_text.c_str());
    EXPECT_EQ(std::string(64, 'x'), loading_status.text);
    loop_fake::clock = 201;
    show_status_progress(long_text.c_str());
    EXPECT_EQ(std::string(64, 'x') + ".", loading_status.text);
}

}  // namespace
