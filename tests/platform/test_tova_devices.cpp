/*
 * Drives the device layer with SDL virtual joysticks and hand-made mouse events, then checks the
 * names, axis values and button events that come out of a window. A device text such as "GamePad
 * button 2" is looked up to get a code, and polling the window then yields that code with a
 * pressed flag; axes are opened by name and read directly. Joysticks are attached before the
 * window opens. Teardown runs the other way: axes, then window, then joysticks.
 */
#include "platform/tova_devices.h"
#include "platform/tova_input.h"
#include "platform/tova_log.h"
#include "platform/tova_names.h"
#include "platform/tova_options.h"
#include "platform/tova_time.h"
#include "platform/tova_window.h"
#include "support/test_support.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

// Two identical virtual game pads, attached before the window opens as real ones would be.
class TwoPads : public ::testing::Test {
protected:
    tova_window *window = nullptr;
    SDL_Joystick *pads[2] = {nullptr, nullptr};
    // A null pad or an index of -1 marks a joystick that was not set up, so TearDown can run after
    // SetUp stops halfway; GoogleTest calls it even then.
    int indexes[2] = {-1, -1};

    void SetUp() override
    {
        // Without a window manager the window never has the focus, and SDL keeps a
        // joystick's state still while no window of the program has it.
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        ASSERT_EQ(0, SDL_InitSubSystem(SDL_INIT_JOYSTICK)) << SDL_GetError();
        for (int i = 0; i < 2; i++) {
            SDL_VirtualJoystickDesc desc = {};
            desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
            desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
            desc.naxes = 3;
            desc.nbuttons = 4;
            // The blank and the dot are there to be dropped: both pads become "GamePad", and the
            // second is told apart as "GamePad#2".
            desc.name = "Game Pad.";
            indexes[i] = SDL_JoystickAttachVirtualEx(&desc);
            ASSERT_GE(indexes[i], 0) << SDL_GetError();
            pads[i] = SDL_JoystickOpen(indexes[i]);
            ASSERT_NE(nullptr, pads[i]);
        }
        window = tova_open_window("devices", 64, 64, 16);
        ASSERT_NE(nullptr, window);
    }
    void TearDown() override
    {
        tova_close_window(window);
        // Goes backwards because SDL's device indexes move down when an earlier joystick goes:
        // detaching index 0 first would leave indexes[1] pointing past its pad.
        for (int i = 1; i >= 0; i--) {
            if (pads[i])
                SDL_JoystickClose(pads[i]);
            if (indexes[i] >= 0)
                SDL_JoystickDetachVirtual(indexes[i]);
        }
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    }
    // Polls until the window has no more events and returns them in order as code and pressed
    // flag. This empties the ring, so a second call shows only what came in between.
    std::vector<std::pair<unsigned, int>> drain()
    {
        std::vector<std::pair<unsigned, int>> seen;
        unsigned code;
        int pressed;
        while (tova_poll_event(window, &code, &pressed))
            seen.push_back({code, pressed});
        return seen;
    }
};

TEST_F(TwoPads, IdenticalPadsGetNumberedNamesAndTheirAxisNames)
{
    std::vector<std::string> names;
    // The list ends with a null pointer. It holds axes only; buttons are reached through
    // tova_lookup_input.
    for (const char **name = tova_get_device_names(window); *name; name++)
        names.push_back(*name);
    std::vector<std::string> expected = {"GamePad axis 0",   "GamePad axis 1",   "GamePad axis 2",
                                         "GamePad#2 axis 0", "GamePad#2 axis 1", "GamePad#2 axis 2"};
    EXPECT_EQ(expected, names);
    unsigned first, second;
    ASSERT_EQ(1, tova_lookup_input(window, &first, "GamePad button 0"));
    // The ".key[0]" and " button 0" spellings denote the same button, and tova_input_name answers
    // with the second one whichever was looked up.
    ASSERT_EQ(1, tova_lookup_input(window, &second, "GamePad#2.key[0]"));
    EXPECT_NE(first, second);
    EXPECT_STREQ("GamePad#2 button 0", tova_input_name(window, second));
}

TEST_F(TwoPads, AxesReadTheirPadsWithinTheRange)
{
    tova_axis *first = tova_open_axis(window, "GamePad.axis[1]");
    tova_axis *second = tova_open_axis(window, "GamePad#2 axis 1");
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(nullptr, tova_open_axis(window, "GamePad axis 3"));
    EXPECT_EQ(nullptr, tova_open_axis(window, "GamePad axis -1"));
    EXPECT_EQ(nullptr, tova_open_axis(window, "joystick-a-x"));  // no device Joystick1
    // The range is symmetric: -32768 is raised to -32767, while 32767 and the values between pass
    // unchanged.
    struct {
        Sint16 value;
        int expected;
    } cases[] = {{12345, 12345}, {-32768, -32767}, {32767, 32767}, {0, 0}};
    for (const auto &c : cases) {
        SDL_JoystickSetVirtualAxis(pads[1], 1, c.value);
        // The first pad rests at 100 throughout, so a read that took the wrong pad would show. SDL
        // applies virtual values at its next joystick update, which the test leaves to
        // tova_read_axis.
        SDL_JoystickSetVirtualAxis(pads[0], 1, 100);
        EXPECT_EQ(c.expected, tova_read_axis(second)) << c.value;
        EXPECT_EQ(100, tova_read_axis(first));
    }
    tova_close_axis(first);
    tova_close_axis(second);
}

// A pad's buttons reach the ring only once a button of it is bound (looked up).
TEST_F(TwoPads, ButtonsAreReportedOnlyWhileTheirPadIsPolled)
{
    SDL_JoystickSetVirtualButton(pads[0], 2, SDL_PRESSED);
    EXPECT_TRUE(drain().empty());
    // The button is let go again before it is bound, so that the press further down is a real
    // change of state.
    SDL_JoystickSetVirtualButton(pads[0], 2, SDL_RELEASED);
    EXPECT_TRUE(drain().empty());

    unsigned code;
    ASSERT_EQ(1, tova_lookup_input(window, &code, "GamePad button 2"));
    // A button code holds the button index in its low byte and the device id in bits 16 to 30.
    // Bits 8 to 15 and bit 31 stay clear, so button 2 gives a low byte of 2.
    EXPECT_EQ(0u, code & 0x8000FF00u);
    EXPECT_EQ(2u, code & 0xFF);
    // The pad has four buttons, 0 to 3. The code is looked up afresh into bound afterwards, so
    // nothing depends on what this failed lookup leaves in code.
    EXPECT_EQ(0, tova_lookup_input(window, &code, "GamePad button 4"));
    unsigned bound;
    tova_lookup_input(window, &bound, "GamePad button 2");
    SDL_JoystickSetVirtualButton(pads[0], 2, SDL_PRESSED);
    SDL_JoystickSetVirtualButton(pads[1], 2, SDL_PRESSED);  // the other pad is not polled
    std::vector<std::pair<unsigned, int>> expected = {{bound, 1}};
    EXPECT_EQ(expected, drain());
    SDL_JoystickSetVirtualButton(pads[0], 2, SDL_RELEASED);
    expected = {{bound, 0}};
    EXPECT_EQ(expected, drain());
    EXPECT_STREQ("GamePad button 2", tova_input_name(window, bound));
}

TEST(Devices, CursorAxesAndTheirAliases)
{
    tova_window *window = tova_open_window("cursor", 64, 64, 16);
    ASSERT_NE(nullptr, window);
    tova_axis *x = tova_open_axis(window, "cursor-x");
    tova_axis *y = tova_open_axis(window, "cursor.axis[1]");
    ASSERT_NE(nullptr, x);
    ASSERT_NE(nullptr, y);
    EXPECT_EQ(nullptr, tova_open_axis(window, "cursor axis 2"));
    // Cursor axes give the pointer's position inside the window, not its motion, so a warp to 17,
    // 23 must read as exactly those numbers.
    SDL_WarpMouseInWindow(window->handle, 17, 23);
    SDL_PumpEvents();
    EXPECT_EQ(17, tova_read_axis(x));
    EXPECT_EQ(23, tova_read_axis(y));
    unsigned code;
    EXPECT_EQ(0, tova_lookup_input(window, &code, "cursor button 0"));
    tova_close_axis(x);
    tova_close_axis(y);
    tova_close_window(window);
}

// Besides dropping blanks and dots, the name is cut at 200 characters although the buffer here has
// room for 255: 250 letters come back as 200.
TEST(Devices, NamesLoseBlanksAndDots)
{
    struct {
        std::string instance, name;
    } cases[] = {
        {"Game Pad", "GamePad"},
        {"Logi. Dual Action 2.0", "LogiDualAction20"},
        {std::string(250, 'p'), std::string(200, 'p')},
    };
    for (const auto &c : cases) {
        char name[256];
        tova_device_name_from(c.instance.c_str(), name, sizeof name);
        EXPECT_EQ(c.name, name);
    }
}

class ListedMouse : public ::testing::Test {
protected:
    // Turning dinputsticksonly off is what makes the mouse available as a device. As a member this
    // is constructed before SetUp runs, so the variable is in place when the options are reset and
    // the window opens.
    scoped_env options{"TOVA_OPTIONS", "[dinputsticksonly:off][message-box:no]"};
    tova_window *window = nullptr;
    void SetUp() override
    {
        tova_options_reset();
        window = tova_open_window("mouse", 64, 64, 16);
        ASSERT_NE(nullptr, window);
    }
    void TearDown() override
    {
        tova_close_window(window);
        tova_options_reset();
    }
    // Only the relative fields are filled, so what the axes report has to come from xrel and yrel.
    void push_motion(int x, int y)
    {
        SDL_Event event = {};
        event.type = SDL_MOUSEMOTION;
        event.motion.windowID = window->handle_id;
        event.motion.xrel = x;
        event.motion.yrel = y;
        SDL_PushEvent(&event);
    }
    void push_button(Uint8 button, bool down)
    {
        SDL_Event event = {};
        event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        event.button.windowID = window->handle_id;
        event.button.button = button;
        SDL_PushEvent(&event);
    }
};

TEST_F(ListedMouse, RelativeAxesGiveTheMotionSinceTheLastRead)
{
    tova_axis *x = tova_open_axis(window, "mouse-x");
    tova_axis *y = tova_open_axis(window, "Mouse axis 1");
    tova_axis *wheel = tova_open_axis(window, "Mouse.axis[2]");
    ASSERT_NE(nullptr, x);
    ASSERT_NE(nullptr, y);
    ASSERT_NE(nullptr, wheel);
    push_motion(5, -2);
    push_motion(7, -1);
    // Unlike the motion events this one names no window, and it still counts.
    SDL_Event event = {};
    event.type = SDL_MOUSEWHEEL;
    event.wheel.y = -1;
    SDL_PushEvent(&event);
    // SDL_PushEvent only puts events in SDL's queue; pumping hands them to the window. The motions
    // then add up to 5 + 7 = 12 and -2 - 1 = -3, and one wheel step down counts -120. Reading
    // takes the sum and leaves 0.
    tova_pump_messages(window);
    EXPECT_EQ(12, tova_read_axis(x));
    EXPECT_EQ(0, tova_read_axis(x));
    EXPECT_EQ(-3, tova_read_axis(y));
    EXPECT_EQ(-120, tova_read_axis(wheel));
    EXPECT_EQ(0, tova_read_axis(wheel));
    // Relative axes are not offered as names to bind.
    EXPECT_EQ(nullptr, tova_get_device_names(window)[0]);
    tova_close_axis(x);
    tova_close_axis(y);
    tova_close_axis(wheel);
}

TEST_F(ListedMouse, ButtonsBetweenTwoPollsGiveBothEventsNoLaterThanThePoll)
{
    push_button(SDL_BUTTON_RIGHT, true);  // not bound yet: only Mouse Right itself arrives
    unsigned code;
    int pressed;
    std::vector<unsigned> before;
    while (tova_poll_event(window, &code, &pressed))
        before.push_back(code);
    EXPECT_EQ(std::vector<unsigned>{0x2002}, before);
    unsigned left, right;
    ASSERT_EQ(1, tova_lookup_input(window, &left, "mouse-left"));
    ASSERT_EQ(1, tova_lookup_input(window, &right, "mouse-right"));
    // As buttons of the mouse device, left and right are neighbours with indexes 0 and 1. The
    // built-in codes differ: there Mouse Right is 0x2002, two after Mouse Left.
    EXPECT_EQ(left + 1, right);
    push_button(SDL_BUTTON_LEFT, true);
    push_button(SDL_BUTTON_LEFT, false);
    // Its press came before the binding and was not reported under this code, yet the release is,
    // so the expected list has a release of right with no press.
    push_button(SDL_BUTTON_RIGHT, false);
    std::vector<std::pair<unsigned, int>> seen;
    unsigned seconds, microseconds;
    while (tova_poll_event_timed(window, &code, &pressed, &seconds, &microseconds)) {
        // Codes with a device id start at 0x10000, since the id sits above the low 16 bits.
        if (code < 0x10000)
            continue;  // Mouse Left and Mouse Right themselves
        unsigned now_seconds, now_microseconds;
        tova_get_time(&now_seconds, &now_microseconds);
        // Both times are turned into microseconds in 64 bits, as 32 bits would overflow after 4294
        // seconds.
        EXPECT_LE((unsigned long long)seconds * 1000000 + microseconds,
                  (unsigned long long)now_seconds * 1000000 + now_microseconds);
        seen.push_back({code, pressed});
    }
    std::vector<std::pair<unsigned, int>> expected = {{left, 1}, {left, 0}, {right, 0}};
    EXPECT_EQ(expected, seen);
}

TEST(Devices, WithDefaultOptionsTheMouseAliasesOpenNothing)
{
    tova_window *window = tova_open_window("sticks only", 64, 64, 16);
    ASSERT_NE(nullptr, window);
    EXPECT_EQ(nullptr, tova_open_axis(window, "mouse-x"));
    unsigned code;
    EXPECT_EQ(0, tova_lookup_input(window, &code, "mouse-left"));
    tova_close_window(window);
}

// Of 120 axes the first 100 are kept, so "Big axis 99" opens and 100 does not. Buttons meet two
// limits: the log names 500 as the first one ignored, but a code has eight bits for the index, so
// lookups end at 255.
TEST(Devices, PadWithTooManyAxesAndButtonsKeepsTheFirstOnes)
{
    temp_folder folder;
    std::string log_path = folder.file("log.txt");
    // Declared after the folder, so it is destroyed first and the variable is restored while the
    // folder object still exists.
    scoped_env log_file("TOVA_LOGFILE", log_path.c_str());
    tova_log_reset();
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    ASSERT_EQ(0, SDL_InitSubSystem(SDL_INIT_JOYSTICK));
    SDL_VirtualJoystickDesc desc = {};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = 120;
    desc.nbuttons = 600;
    desc.name = "Big";
    int index = SDL_JoystickAttachVirtualEx(&desc);
    ASSERT_GE(index, 0) << SDL_GetError();
    tova_window *window = tova_open_window("big", 64, 64, 16);
    ASSERT_NE(nullptr, window);
    int names = 0;
    for (const char **name = tova_get_device_names(window); *name; name++)
        names++;
    EXPECT_EQ(100, names);
    tova_axis *last = tova_open_axis(window, "Big axis 99");
    EXPECT_NE(nullptr, last);
    EXPECT_EQ(nullptr, tova_open_axis(window, "Big axis 100"));
    tova_close_axis(last);
    unsigned code;
    EXPECT_EQ(1, tova_lookup_input(window, &code, "Big button 255"));
    EXPECT_EQ(0, tova_lookup_input(window, &code, "Big button 256"));  // beyond what a code holds
    // Closing the window has to come before the log is read, as the "Killing Big" line checked
    // below belongs to the device's end.
    tova_close_window(window);
    SDL_JoystickDetachVirtual(index);
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    tova_log(NULL);
    tova_log_reset();
    std::string log = read_bytes(log_path);
    EXPECT_NE(std::string::npos, log.find("] 120 axes, 600 keys\n")) << log;
    EXPECT_NE(std::string::npos,
              log.find("] Wow! This thing has a lot of axes!\nThe first ignored axis is called \"Big axis 100\"\n"));
    EXPECT_NE(std::string::npos, log.find("The first ignored button is called \"Big button 500\"\n"));
    EXPECT_NE(std::string::npos, log.find("] Killing Big\n"));
}
