/*
 * Feeds made-up SDL events to a window and checks the codes that polling returns, then checks the
 * event ring, the naming of codes and the parsing of device texts. An SDL event is pushed, polling
 * the window turns it into zero or more ring entries, and drain collects them for comparison with
 * an expected list. Scan codes are reported from 0x1000 up, mouse buttons from 0x2000, and typed
 * characters as their own value.
 */
#include "platform/tova_input.h"
#include "platform/tova_keys.h"
#include "platform/tova_window.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

struct event_seen {
    unsigned code;
    int pressed;
    bool operator==(const event_seen &other) const { return code == other.code && pressed == other.pressed; }
};

// GoogleTest prints events through this when a comparison fails. std::hex stays set on a stream,
// so std::dec puts it back for whatever is printed next.
static std::ostream &operator<<(std::ostream &out, const event_seen &event)
{
    return out << std::hex << "0x" << event.code << (event.pressed ? " down" : " up") << std::dec;
}

class InputWindow : public ::testing::Test {
protected:
    tova_window *window = nullptr;
    void SetUp() override
    {
        window = tova_open_window("input", 64, 64, 16);
        ASSERT_NE(nullptr, window);
        // Throws away whatever opening the window queued, so that each test sees only its own
        // events.
        drain();
    }
    void TearDown() override { tova_close_window(window); }
    std::vector<event_seen> drain()
    {
        std::vector<event_seen> seen;
        unsigned code;
        int pressed;
        while (tova_poll_event(window, &code, &pressed))
            seen.push_back({code, pressed});
        return seen;
    }
    // The modifiers travel inside the event, so a test states the held Ctrl or Alt with each key
    // and needs no real keyboard state.
    void push_key(SDL_Scancode scancode, SDL_Keycode sym, bool down, Uint16 mod = 0)
    {
        SDL_Event event = {};
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.windowID = window->handle_id;
        event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.key.keysym.scancode = scancode;
        event.key.keysym.sym = sym;
        event.key.keysym.mod = mod;
        SDL_PushEvent(&event);
    }
    void push_text(const char *text)
    {
        SDL_Event event = {};
        event.type = SDL_TEXTINPUT;
        event.text.windowID = window->handle_id;
        // The event holds a fixed array, so longer text is cut to fit and still ends in a zero.
        snprintf(event.text.text, sizeof event.text.text, "%s", text);
        SDL_PushEvent(&event);
    }
};

// A key gives 0x1000 plus its scan code, with 0x100 added for extended keys: A is 0x1E and gives
// 0x101E, Right Ctrl is 0x1D and gives 0x1000 + 0x100 + 0x1D = 0x111D. Letters get their character
// from the text event, while Enter, Backspace, Tab, Escape and Ctrl combinations get it from the
// key press itself. Releases add no character.
TEST_F(InputWindow, KeysArriveAsScanCodesWithTheirCharacters)
{
    push_key(SDL_SCANCODE_A, SDLK_a, true);
    push_text("a");
    push_key(SDL_SCANCODE_A, SDLK_a, false);
    push_key(SDL_SCANCODE_RCTRL, SDLK_RCTRL, true, KMOD_RCTRL);
    push_key(SDL_SCANCODE_RCTRL, SDLK_RCTRL, false);
    push_key(SDL_SCANCODE_NUMLOCKCLEAR, SDLK_NUMLOCKCLEAR, true);
    push_key(SDL_SCANCODE_PAUSE, SDLK_PAUSE, true);
    push_key(SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, true);
    push_key(SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, true);
    // Ctrl changes only the character: the key is 0x100E both times, followed by 8 without Ctrl
    // and 0x7F with it.
    push_key(SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, true, KMOD_LCTRL);
    push_key(SDL_SCANCODE_C, SDLK_c, true, KMOD_LCTRL);
    push_key(SDL_SCANCODE_TAB, SDLK_TAB, true);
    push_key(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, true);
    // The bytes are UTF-8: C3 A9 decodes to 0xE9, which is passed on, while E2 82 AC decodes to
    // 0x20AC, which lies above one byte and gives no event.
    push_text("\xC3\xA9\xE2\x82\xAC");  // e acute is typed; the euro sign has no code
    std::vector<event_seen> expected = {
        {0x101E, 1}, {'a', 1}, {0x101E, 0}, {0x111D, 1}, {0x111D, 0}, {0x1145, 1}, {0x1045, 1},
        {0x111C, 1}, {13, 1},  {0x100E, 1}, {8, 1},      {0x100E, 1}, {0x7F, 1},  {0x102E, 1},
        {3, 1},      {0x100F, 1}, {9, 1},   {0x1001, 1}, {27, 1},     {0xE9, 1},
    };
    EXPECT_EQ(expected, drain());
}

TEST_F(InputWindow, TypedCharacterCarriesItsKeyPressStamp)
{
    push_key(SDL_SCANCODE_B, SDLK_b, true);
    // SDL stamps an event when it is pushed, so the text event is about 20 milliseconds younger
    // than the key. Equal stamps below therefore show that the character took over the time of its
    // key press.
    SDL_Delay(20);
    push_text("b");
    unsigned code, seconds[2], microseconds[2];
    int pressed;
    ASSERT_EQ(1, tova_poll_event_timed(window, &code, &pressed, &seconds[0], &microseconds[0]));
    EXPECT_EQ(0x1030u, code);
    ASSERT_EQ(1, tova_poll_event_timed(window, &code, &pressed, &seconds[1], &microseconds[1]));
    EXPECT_EQ((unsigned)'b', code);
    EXPECT_EQ(seconds[0], seconds[1]);
    EXPECT_EQ(microseconds[0], microseconds[1]);
}

// Keys pressed with Alt held are the system's, but a key whose press was queued always
// has its release queued, or its binding would stay held.
TEST_F(InputWindow, ReleaseOfAKeySeenPressedIsQueuedWhileAltIsHeld)
{
    push_key(SDL_SCANCODE_W, SDLK_w, true);
    push_key(SDL_SCANCODE_LALT, SDLK_LALT, true, KMOD_LALT);
    push_key(SDL_SCANCODE_W, SDLK_w, false, KMOD_LALT);
    push_key(SDL_SCANCODE_S, SDLK_s, true, KMOD_LALT);
    push_key(SDL_SCANCODE_S, SDLK_s, false, KMOD_LALT);
    push_key(SDL_SCANCODE_F10, SDLK_F10, true);
    push_key(SDL_SCANCODE_LALT, SDLK_LALT, false);
    push_key(SDL_SCANCODE_S, SDLK_s, true);
    // W goes down before Alt, so its release is queued too. The press of Alt, both S events under
    // Alt and F10 leave nothing. The release of Alt arrives as 0x1038 although its press did not,
    // and S without Alt is an ordinary key again.
    std::vector<event_seen> expected = {{0x1011, 1}, {0x1011, 0}, {0x1038, 0}, {0x101F, 1}};
    EXPECT_EQ(expected, drain());
}

TEST_F(InputWindow, MouseButtonsHaveTheirCodes)
{
    const Uint8 buttons[] = {SDL_BUTTON_LEFT, SDL_BUTTON_MIDDLE, SDL_BUTTON_RIGHT, SDL_BUTTON_X1};
    for (Uint8 button : buttons) {
        SDL_Event event = {};
        event.type = SDL_MOUSEBUTTONDOWN;
        event.button.windowID = window->handle_id;
        event.button.button = button;
        SDL_PushEvent(&event);
        event.type = SDL_MOUSEBUTTONUP;
        SDL_PushEvent(&event);
    }
    // The fourth button pushed, SDL_BUTTON_X1, has no code and leaves no entry.
    std::vector<event_seen> expected = {{0x2000, 1}, {0x2000, 0}, {0x2001, 1}, {0x2001, 0}, {0x2002, 1}, {0x2002, 0}};
    EXPECT_EQ(expected, drain());
}

TEST_F(InputWindow, RingKeepsTimeOrderAndDropsWhenFull)
{
    // Sorted by time these come out as 4 (9.999 s), 2 (10.0002 s), then 1 and 3, which share
    // 10.0005 s and keep the order in which they were queued.
    tova_queue_event(window, 1, 1, 10, 500);
    tova_queue_event(window, 2, 1, 10, 200);
    tova_queue_event(window, 3, 0, 10, 500);
    tova_queue_event(window, 4, 1, 9, 999000);
    std::vector<unsigned> order;
    unsigned code;
    int pressed;
    EXPECT_EQ(0, tova_poll_event_until(window, &code, &pressed, 9, 998000));
    // The limit is inclusive: event 2, stamped exactly 10 s and 200 microseconds, is still
    // returned, while 1 and 3 stay in the ring for the later calls.
    while (tova_poll_event_until(window, &code, &pressed, 10, 200))
        order.push_back(code);
    EXPECT_EQ((std::vector<unsigned>{4, 2}), order);
    ASSERT_EQ(1, tova_poll_event_until(window, &code, &pressed, 11, 0));
    EXPECT_EQ(1u, code);
    ASSERT_EQ(1, tova_poll_event_until(window, &code, &pressed, 11, 0));
    EXPECT_EQ(3u, code);
    EXPECT_EQ(0, pressed);

    // Wrapping round the ring keeps the order too.
    for (unsigned i = 0; i < 256; i++)
        tova_queue_event(window, 0x1000 + i, 1, 100 + i, 0);
    // The ring is full with 256 events. This one is the oldest by its stamp and would come out
    // first if it were let in, so reading 0x1000 first shows that the new event is dropped and no
    // queued one is lost.
    tova_queue_event(window, 0x1FFF, 1, 1, 0);
    for (unsigned i = 0; i < 256; i++) {
        ASSERT_EQ(1, tova_poll_event(window, &code, &pressed));
        EXPECT_EQ(0x1000 + i, code);
    }
    EXPECT_EQ(0, tova_poll_event(window, &code, &pressed));
}

TEST_F(InputWindow, CodesHaveNames)
{
    struct {
        unsigned code;
        const char *name;
    } cases[] = {
        {0x101E, "A"},  {0x111D, "Right Ctrl"}, {0xDEAD, "Close"}, {0x2000, "Mouse Left"},
        {0x2002, "Mouse Right"}, {0x11FF, "0x1ff"}, {0x1039, "Space"},
        {'a', nullptr}, {0x7EFF0003, nullptr},
    };
    for (const auto &c : cases) {
        // A scan code without a name is written in hex without the 0x1000, so 0x11FF gives
        // "0x1ff". Typed characters have no name, nor has a device code that matches no device.
        const char *name = tova_input_name(window, c.code);
        if (!c.name) {
            EXPECT_EQ(nullptr, name) << std::hex << c.code;
        } else {
            EXPECT_STREQ(c.name, name) << std::hex << c.code;
        }
    }
}

// Case does not matter and an underscore counts as a blank, but two blanks do not match one. A
// lone blank is the Space key. Hex texts are scan codes up to 0x1ff, so "0x1ff" gives 0x11FF and
// "0x200" is refused.
TEST_F(InputWindow, NamesDenoteCodes)
{
    struct {
        const char *name;
        int found;
        unsigned code;
    } cases[] = {
        {"A", 1, 0x101E},          {"left_shift", 1, 0x102A},  {"Right Ctrl", 1, 0x111D},
        {"Num Lock", 1, 0x1145},   {"Pause", 1, 0x1045},       {"keypad  enter", 0, 0},
        {"KEYPAD ENTER", 1, 0x111C}, {" ", 1, 0x1039},         {"close", 1, 0xDEAD},
        {"cursor-left", 1, 0x2000}, {"0x1ff", 1, 0x11FF},      {"0x0", 1, 0x1000},
        {"0x200", 0, 0},           {"nonsense", 0, 0},         {"", 0, 0},
        {"cursor button 0", 0, 0}, {"Nobody button 1", 0, 0},
    };
    for (const auto &c : cases) {
        unsigned code = 0;
        EXPECT_EQ(c.found, tova_lookup_input(window, &code, c.name)) << c.name;
        if (c.found) {
            EXPECT_EQ(c.code, code) << c.name;
        }
    }
}

TEST_F(InputWindow, EveryKeyTableNameRoundTrips)
{
    int rows;
    const tova_key_row *table = tova_key_table(&rows);
    ASSERT_EQ(98, rows);
    for (int i = 0; i < rows; i++) {
        unsigned code = 0;
        ASSERT_EQ(1, tova_lookup_input(window, &code, table[i].name)) << table[i].name;
        EXPECT_EQ(0x1000u + (unsigned)table[i].scan_code, code) << table[i].name;
        // The codes are compared and not the names, as the name given back may be spelled
        // differently from the row's, so long as it leads to the same code.
        const char *name = tova_input_name(window, code);
        ASSERT_NE(nullptr, name);
        unsigned again = 0;
        ASSERT_EQ(1, tova_lookup_input(window, &again, name)) << name;
        EXPECT_EQ(code, again) << table[i].name << " named " << name;
    }
}

// Device ids live in bits 16 to 30: bit 31 marks a release in the ring.
TEST(DeviceIds, StayNonNegativeNonZeroAndDiffer)
{
    // "ab" and "ba" have the same letters, so an id that merely added them up would fail the last
    // check. The bytes from 0x80 up are negative where char is signed, and must not set bit 31.
    const char *names[] = {"ab", "ba", "cursor", "\xff\xfe\xfd", "\x80", "GamePad#2", ""};
    std::vector<unsigned> ids;
    for (const char *name : names) {
        unsigned id = tova_device_id(nullptr, name);
        EXPECT_NE(0u, id) << name;
        // The low 16 bits have to be clear as well, since the button index is put there.
        EXPECT_EQ(0u, id & 0x8000FFFFu) << std::hex << id;
        ids.push_back(id);
    }
    EXPECT_NE(ids[0], ids[1]);
}

// Both forms, ".key[3]" and " button 3", split into device and index. An index of -1 is parsed as
// it stands, so the range check is left to the caller. A missing device name or number makes the
// split fail.
TEST(DeviceItems, SplitAtTheLastItemWhateverTheNameLength)
{
    std::string long_name(150, 'j');
    struct {
        std::string text;
        int found;
        std::string device;
        int index;
    } cases[] = {
        {"Joystick1.key[3]", 1, "Joystick1", 3},
        {"Joystick1 button 3", 1, "Joystick1", 3},
        {long_name + " button 12", 1, long_name, 12},
        {"Pad#2 button -1", 1, "Pad#2", -1},
        {" button 3", 0, "", 0},
        {"Pad button x", 0, "", 0},
        {"Pad.key[]", 0, "", 0},
        {"Pad", 0, "", 0},
    };
    for (const auto &c : cases) {
        char device[256] = "";
        int index = 0;
        EXPECT_EQ(c.found, tova_parse_device_item(c.text.c_str(), "key", "button", device, sizeof device, &index))
            << c.text;
        if (c.found) {
            EXPECT_EQ(c.device, device);
            EXPECT_EQ(c.index, index);
        }
    }
    char device[256];
    int index;
    EXPECT_EQ(1, tova_parse_device_item((long_name + " axis 1").c_str(), "axis", "axis", device, sizeof device, &index));
    EXPECT_EQ(long_name, device);
    // A name of 300 characters does not fit the 256 bytes, so the call fails instead of returning
    // a shortened name that might denote another device.
    EXPECT_EQ(0, tova_parse_device_item((std::string(300, 'k') + " axis 1").c_str(), "axis", "axis", device,
                                        sizeof device, &index));
}
