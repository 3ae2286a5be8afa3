// The twenty bindings: values from the configuration parsed into key or axis bindings,
// key events driving the control rows and their sums, and axes opened, read and closed
// through an SDL virtual joystick.
#include "game/bindings.h"
#include "platform/tova_input.h"
#include "platform/tova_window.h"
#include "support/test_support.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <string>

namespace {

// The tests follow a binding from configuration text to control values. Parsing fills a row with
// either a key name or an axis name and range, opening resolves key names to codes and axis names
// to handles, and sampling adds the rows up into their channels. Keys are driven by made-up codes,
// axes by a virtual joystick. The rows are global, so tests that change them save them first and
// put them back. Names are compared as strings with null spelled out, so a missing name differs
// from an empty one.
std::string text_or_null(const char *text)
{
    return text ? text : "(null)";
}

TEST(Bindings, ParsesKeysAndAxesFromConfigurationValues)
{
    // One leading "(k)" is removed, so a doubled one leaves "(k)x". A bracket without two numbers
    // is no range, and the whole text becomes a key name. Blanks are dropped in front but kept at
    // the end, and a range with nothing after it gives an empty axis name, not null.
    struct parse_case {
        const char *value;
        const char *key;   // null: no key
        const char *axis;  // null: no axis
        float min, max;
    } cases[] = {
        {"(k)x", "x", NULL, 0, 1},
        {"x", "x", NULL, 0, 1},
        {"(k)(k)x", "(k)x", NULL, 0, 1},
        {"(0.000000,1.000000)Pad axis 1", NULL, "Pad axis 1", 0, 1},
        {"(-1,1)", NULL, "", -1, 1},
        {"(x", "(x", NULL, 0, 1},
        {"(1)x", "(1)x", NULL, 0, 1},
        {" \t(k)right ctrl ", "right ctrl ", NULL, 0, 1},
        {"(0.5,0.5)stick", NULL, "stick", 0.5f, 0.5f},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        // Starts from old values in the fields, so a field that parsing fails to reset shows up.
        control_binding binding = {"Test", "old", 77, "old axis", NULL, 3, 4, {0, 0, 0, 0}};
        EXPECT_EQ(1, binding_parse_value(&binding, c.value));
        EXPECT_EQ(text_or_null(c.key), text_or_null(binding.key_name));
        EXPECT_EQ(text_or_null(c.axis), text_or_null(binding.axis_name));
        // Parsing stores just the name; the code stays 0 until the bindings are opened.
        EXPECT_EQ(0u, binding.key_code);
        EXPECT_EQ(nullptr, binding.axis);
        EXPECT_FLOAT_EQ(c.min, binding.axis_min);
        EXPECT_FLOAT_EQ(c.max, binding.axis_max);
    }
}

// Key rows follow their keys; two rows of a channel sum, one key bound twice drives both.
TEST(Bindings, KeyRowsSumIntoTheirChannels)
{
    control_binding saved[binding_count];
    for (int b = 0; b < binding_count; b++)
        saved[b] = control_bindings[b];
    // Codes of the test's own, different for each row, so an event can reach just the rows meant.
    for (int b = 0; b < binding_count; b++)
        control_bindings[b].key_code = 1000 + b;
    control_bindings[binding_clutch].key_code = control_bindings[binding_throttle].key_code;
    control_bindings[binding_rear_brake].key_code = 0;  // never resolved
    bindings_clear_values();
    float controls[control_channel_count];

    // The steps build on each other, and each line gives the channels after all events so far.
    // Left counts +1 and right -1: left alone gives 1, both give 0, and letting go of left gives
    // -1.
    struct {
        int binding;  // -1: code 0
        int pressed;
        float steer, throttle, rear_brake, shift, clutch, lean;
    } steps[] = {
        {binding_left, 1, 1, 0, 0, 0, 0, 0},
        {binding_right, 1, 0, 0, 0, 0, 0, 0},      // both held: steer 0
        {binding_left, 0, -1, 0, 0, 0, 0, 0},
        {binding_throttle, 1, -1, 1, 0, 0, 1, 0},  // the shared key drives both rows
        {binding_upshift, 1, -1, 1, 0, 1, 1, 0},
        {binding_lean_forward, 1, -1, 1, 0, 1, 1, -1},
        {binding_throttle, 0, -1, 0, 0, 1, 0, -1},
        {-1, 1, -1, 0, 0, 1, 0, -1},               // code 0 is no binding's
    };
    for (const auto &s : steps) {
        unsigned code = s.binding < 0 ? 0 : control_bindings[s.binding].key_code;
        bindings_key_event(code, s.pressed);
        bindings_sample(controls);
        SCOPED_TRACE(s.binding < 0 ? "code 0" : control_bindings[s.binding].label);
        EXPECT_FLOAT_EQ(s.steer, controls[0]);
        EXPECT_FLOAT_EQ(s.throttle, controls[1]);
        EXPECT_FLOAT_EQ(s.rear_brake, controls[3]);
        EXPECT_FLOAT_EQ(s.shift, controls[4]);
        EXPECT_FLOAT_EQ(s.clutch, controls[5]);
        EXPECT_FLOAT_EQ(s.lean, controls[8]);
    }
    bindings_clear_values();
    bindings_sample(controls);
    for (float c : controls)
        EXPECT_EQ(0, c);
    EXPECT_TRUE(binding_matches(binding_pause, 1000 + binding_pause));
    // The row's code is 0 too, yet it must not match, or an unknown key would trigger every
    // unresolved binding.
    EXPECT_FALSE(binding_matches(binding_rear_brake, 0));
    for (int b = 0; b < binding_count; b++)
        control_bindings[b] = saved[b];
}

// A virtual pad attached before the window opens, as a real one would be.
class PadBindings : public ::testing::Test {
protected:
    tova_window *window = nullptr;
    // The null and the -1 tell TearDown what SetUp got done, since it also runs after a fatal
    // failure there.
    SDL_Joystick *pad = nullptr;
    int index = -1;
    control_binding saved[binding_count];

    void SetUp() override
    {
        for (int b = 0; b < binding_count; b++)
            saved[b] = control_bindings[b];
        // The test's window may not have the focus, and SDL would then hold back joystick input.
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        ASSERT_EQ(0, SDL_InitSubSystem(SDL_INIT_JOYSTICK)) << SDL_GetError();
        SDL_VirtualJoystickDesc desc = {};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = 2;
        desc.nbuttons = 2;
        desc.name = "Pad";
        index = SDL_JoystickAttachVirtualEx(&desc);
        ASSERT_GE(index, 0) << SDL_GetError();
        pad = SDL_JoystickOpen(index);
        ASSERT_NE(nullptr, pad);
        window = tova_open_window("bindings", 64, 64, 16);
        ASSERT_NE(nullptr, window);
    }
    void TearDown() override
    {
        // Has to come before the saved rows are copied back, which would lose the open handles,
        // and before the window closes.
        bindings_close();
        tova_close_window(window);
        if (pad)
            SDL_JoystickClose(pad);
        if (index >= 0)
            SDL_JoystickDetachVirtual(index);
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
        for (int b = 0; b < binding_count; b++)
            control_bindings[b] = saved[b];
    }
};

TEST_F(PadBindings, AxesAreOpenedReadIntoTheirRowsAndClosed)
{
    binding_parse_value(&control_bindings[binding_throttle], "(0,1)Pad axis 1");
    // A range of no width works as a switch: 16384 / 32768 = 0.5 gives 1, and 16383 gives 0.
    binding_parse_value(&control_bindings[binding_front_brake], "(0.5,0.5)Pad axis 0");
    // The range -1 to 1 maps to 0 to 1, so an axis at rest steers 0.5, and 16384 gives (0.5 + 1) /
    // 2 = 0.75.
    binding_parse_value(&control_bindings[binding_left], "(-1,1)Pad axis 0");
    // No such pad is attached, so the row gets no axis and its channel stays 0.
    binding_parse_value(&control_bindings[binding_rear_brake], "(0,1)No Such Pad axis 0");
    binding_parse_value(&control_bindings[binding_pause], "(0,1)Pad axis 1");  // opened, never read
    bindings_open(window);
    ASSERT_NE(nullptr, control_bindings[binding_throttle].axis);
    ASSERT_NE(nullptr, control_bindings[binding_left].axis);
    EXPECT_EQ(nullptr, control_bindings[binding_rear_brake].axis);
    EXPECT_NE(nullptr, control_bindings[binding_pause].axis);
    EXPECT_NE(0u, control_bindings[binding_right].key_code) << "the default key names resolve";

    struct {
        Sint16 axis0, axis1;
        float steer, throttle, front_brake;
    } readings[] = {
        {0, 32767, 0.5f, 32767.0f / 32768, 0},
        {16384, 0, 0.75f, 0, 1},
        {16383, -32768, 16383.0f / 65536 + 0.5f, 0, 0},
        {-32768, 16384, 0, 0.5f, 0},
    };
    float controls[control_channel_count];
    for (const auto &r : readings) {
        SCOPED_TRACE(r.axis0);
        SDL_JoystickSetVirtualAxis(pad, 0, r.axis0);
        SDL_JoystickSetVirtualAxis(pad, 1, r.axis1);
        bindings_sample(controls);
        EXPECT_NEAR(r.steer, controls[0], 1e-4);
        // Tight enough to tell 32767 / 32768 from 1, which lie about 0.00003 apart.
        EXPECT_NEAR(r.throttle, controls[1], 1e-6);
        EXPECT_FLOAT_EQ(r.front_brake, controls[2]);
        EXPECT_FLOAT_EQ(0, controls[3]);
    }
    // Closing also clears the handles, so a row cannot go on using a closed axis.
    bindings_close();
    for (const control_binding &b : control_bindings)
        EXPECT_EQ(nullptr, b.axis) << b.label;
}

}  // namespace
