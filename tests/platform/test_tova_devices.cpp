#include "platform/tova_devices.h"
#include "platform/tova_input.h"
#include "platform/tova_names.h"
#include "platform/tova_window.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

// Two identical virtual game pads, attached before the window opens as real ones would be.
class TwoPads : public ::testing::Test {
protected:
    tova_window *window = nullptr;
    SDL_Joystick *pads[2] = {nullptr, nullptr};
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
        for (int i = 1; i >= 0; i--) {
            if (pads[i])
                SDL_JoystickClose(pads[i]);
            if (indexes[i] >= 0)
                SDL_JoystickDetachVirtual(indexes[i]);
        }
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    }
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
    for (const char **name = tova_get_device_names(window); *name; name++)
        names.push_back(*name);
    std::vector<std::string> expected = {"GamePad axis 0",   "GamePad axis 1",   "GamePad axis 2",
                                         "GamePad#2 axis 0", "GamePad#2 axis 1", "GamePad#2 axis 2"};
    EXPECT_EQ(expected, names);
    unsigned first, second;
    ASSERT_EQ(1, tova_lookup_input(window, &first, "GamePad button 0"));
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
    struct {
        Sint16 value;
        int expected;
    } cases[] = {{12345, 12345}, {-32768, -32767}, {32767, 32767}, {0, 0}};
    for (const auto &c : cases) {
        SDL_JoystickSetVirtualAxis(pads[1], 1, c.value);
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
    SDL_JoystickSetVirtualButton(pads[0], 2, SDL_RELEASED);
    EXPECT_TRUE(drain().empty());

    unsigned code;
    ASSERT_EQ(1, tova_lookup_input(window, &code, "GamePad button 2"));
    EXPECT_EQ(0u, code & 0x8000FF00u);
    EXPECT_EQ(2u, code & 0xFF);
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
