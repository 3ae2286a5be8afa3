// Capturing a binding with fake axes and a fake clock: a key wins 0.25 s after its press,
// a held axis wins with its range, Esc closes every watched axis, and the rows' texts.
#include "game/binding_capture.h"
#include "game/bindings.h"
#include "game/menu.h"
#include "assets/texture_manager.h"
#include "game/frame_loop.h"
#include "game/startup.h"
#include "platform/tova_input.h"
#include "platform/tova_log.h"
#include "platform/tova_window.h"
#include "support/test_support.h"
#include "support/virtual_pad.h"

#include <gtest/gtest.h>
#include <string.h>
#include <string>

namespace {

// Most tests here replace the device functions with fakes: two named axes whose positions are
// plain ints, and a clock the test moves. A capture is started on the throttle row, then time is
// stepped and polled until the row is bound or the capture is cancelled. The number of axes still
// open shows who owns them at each point. Two further tests use the real platform with a virtual
// pad, and the log file.
double fake_clock;
// An axis handle is the address of one of these, so fake_read only casts it back: the first
// belongs to "pad x", the second to any other name.
int readings[2];
// Opens less closes, so 0 means that nothing is left open.
int open_count;
// Long enough to show that a row's text is not cut at some small fixed size.
std::string long_name(1000, 'a');
const char *names[3];

const char **fake_names(void)
{
    names[0] = "pad x";
    names[1] = long_name.c_str();
    // The list of names ends with a null pointer, hence the third place in the array.
    names[2] = NULL;
    return names;
}

tova_axis *fake_open(const char *name)
{
    open_count++;
    return (tova_axis *)&readings[strcmp(name, "pad x") == 0 ? 0 : 1];
}

int fake_read(tova_axis *axis)
{
    return *(int *)axis;
}

void fake_close(tova_axis *)
{
    open_count--;
}

class Capture : public ::testing::Test {
  protected:
    control_binding saved;
    void SetUp() override
    {
        binding_capture_devices = {fake_names, fake_open, fake_read, fake_close, [] { return fake_clock; }};
        fake_clock = 10;
        readings[0] = readings[1] = 0;
        open_count = 0;
        saved = control_bindings[binding_throttle];
        // A handle from the real platform would mean nothing to the fake functions.
        control_bindings[binding_throttle].axis = NULL;
    }
    void TearDown() override
    {
        // Cancels while the fakes are still installed, so that axes they opened are also closed by
        // them.
        binding_capture_cancel();
        control_bindings[binding_throttle] = saved;
        binding_capture_devices = binding_capture_platform;
    }
    void step(double seconds)
    {
        fake_clock += seconds;
        binding_capture_poll();
    }
};

TEST_F(Capture, AKeyBindsAQuarterSecondAfterItsPress)
{
    binding_capture_start(binding_throttle);
    EXPECT_EQ(open_count, 2);
    // Sets by hand what a key press leaves behind: its name, code and time.
    binding_capture_name = "q";
    binding_capture_code = 16;
    binding_capture_time = fake_clock;
    // Exactly 0.25 seconds is not yet enough; the next step makes it 0.26 and the key is bound.
    step(0.25);
    EXPECT_EQ(binding_capture_row, binding_throttle);
    step(0.01);
    EXPECT_EQ(binding_capture_row, -1);
    EXPECT_STREQ(control_bindings[binding_throttle].key_name, "q");
    EXPECT_EQ(control_bindings[binding_throttle].key_code, 16u);
    EXPECT_EQ(open_count, 0);
}

TEST_F(Capture, AHeldAxisWinsWithItsRange)
{
    binding_capture_start(binding_throttle);
    readings[0] = -32768;
    // Polls fall at 10.1, 10.3 and 10.4. The first one sees the axis pushed, so it has been held
    // for 0.2 seconds at the second and 0.3 at the third, which binds it.
    step(0.1);
    step(0.2);
    EXPECT_EQ(binding_capture_row, binding_throttle);
    step(0.1);
    ASSERT_EQ(binding_capture_row, -1);
    const control_binding &b = control_bindings[binding_throttle];
    EXPECT_STREQ(b.axis_name, "pad x");
    EXPECT_EQ(b.key_name, nullptr);
    // The range runs from 1/16 to 15/16 of the way to the pushed end, so a slight drift gives
    // nothing and full value comes before the stop. The minimum is the end nearer rest, even on
    // the negative side.
    EXPECT_FLOAT_EQ(b.axis_min, -0.0625f);
    EXPECT_FLOAT_EQ(b.axis_max, -0.9375f);
    EXPECT_EQ(open_count, 1) << "the binding keeps its axis, the other is closed";
    char text[1100];
    binding_row_text(&b, text, sizeof text);
    EXPECT_STREQ(text, "pad x (Negative)");
}

TEST_F(Capture, EscClosesEveryWatchedAxisAndRowsSayWhatTheyHold)
{
    binding_capture_start(binding_throttle);
    char text[1100];
    binding_row_text(&control_bindings[binding_throttle], text, sizeof text);
    EXPECT_STREQ(text, "<<PRESS A KEY>>");
    binding_capture_cancel();
    EXPECT_EQ(open_count, 0);
    EXPECT_EQ(binding_capture_row, -1);
    // The range 0 to 1 makes the axis positive, and the text is 1000 + 11 characters, which fits
    // the buffer of 1100.
    control_binding axis_only = {"Throttle", NULL, 0, long_name.c_str(), NULL, 0, 1, {0, 0, 0, 0}};
    binding_row_text(&axis_only, text, sizeof text);
    EXPECT_EQ(strlen(text), 1000 + strlen(" (Positive)"));
    control_binding none = {"Throttle", NULL, 0, NULL, NULL, 0, 0, {0, 0, 0, 0}};
    binding_row_text(&none, text, sizeof text);
    EXPECT_STREQ(text, "None");
}

// A virtual pad through the real platform: its axis pushed to the negative end and held
// takes the binding, which keeps reading the pad.
TEST_F(Capture, AVirtualPadAxisBindsThroughThePlatform)
{
    virtual_pad pad;
    ASSERT_TRUE(pad.attach("Pad", 3, 2)) << SDL_GetError();
    tova_window *window = tova_open_window("capture", 64, 64, 16);
    ASSERT_NE(nullptr, window);
    tova_window *saved_window = main_window;
    double saved_clock = game_clock;
    main_window = window;
    // Replaces the fakes from SetUp, so from here on the capture's time is game_clock.
    binding_capture_devices = binding_capture_platform;

    game_clock = 10;
    binding_capture_start(binding_throttle);
    SDL_JoystickSetVirtualAxis(pad.joystick, 1, -32768);
    // Polls at 10.1 and 10.3, the same timing as with the fake axes.
    for (double step : {0.1, 0.2}) {
        game_clock += step;
        binding_capture_poll();
    }
    EXPECT_EQ(binding_throttle, binding_capture_row) << "held for only 0.2 s";
    game_clock += 0.1;
    binding_capture_poll();
    EXPECT_EQ(-1, binding_capture_row);
    control_binding &b = control_bindings[binding_throttle];
    ASSERT_NE(nullptr, b.axis_name);
    EXPECT_STREQ("Pad axis 1", b.axis_name);
    EXPECT_EQ(nullptr, b.key_name);
    EXPECT_NEAR(-0.0625, b.axis_min, 1e-4);
    EXPECT_NEAR(-0.9375, b.axis_max, 1e-4);
    char text[1100];
    binding_row_text(&b, text, sizeof text);
    EXPECT_STREQ("Pad axis 1 (Negative)", text);
    ASSERT_NE(nullptr, b.axis);
    // The reading is the raw position, untouched by the binding's negative range.
    SDL_JoystickSetVirtualAxis(pad.joystick, 1, 12000);
    EXPECT_EQ(12000, tova_read_axis(b.axis)) << "the binding keeps the pad's axis open";
    // The binding owns the handle, and TearDown overwrites the row, so it has to be closed here,
    // while the window is still open.
    tova_close_axis(b.axis);
    b.axis = NULL;

    main_window = saved_window;
    game_clock = saved_clock;
    tova_close_window(window);
}

// The watch is logged only at debug level 1 or more.
TEST_F(Capture, TheWatchIsLoggedOnlyAtDebugLevel)
{
    const struct {
        int level;
        bool logged;
    } cases[] = {{0, false}, {1, true}, {2, true}};
    int saved_level = debug_level;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.level);
        temp_folder folder;
        scoped_env log("TOVA_LOGFILE", folder.file("log.txt").c_str());
        // Makes the log start afresh with the path just set; the second reset finishes the file
        // before it is read.
        tova_log_reset();
        debug_level = c.level;
        binding_capture_start(binding_throttle);
        binding_capture_cancel();
        tova_log_reset();
        std::string text = read_bytes(folder.file("log.txt"));
        for (const char *line : {"Watching pots\n", "\tpad x Ok\n", "Done watching pots\n"})
            EXPECT_EQ(c.logged, text.find(line) != std::string::npos) << line;
    }
    debug_level = saved_level;
}

}  // namespace
