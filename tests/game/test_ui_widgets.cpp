// The widget toolkit: the key handlers of choices, sliders and text entries with their
// rectangles and the mouse set directly, the setters, hostile sizes of text, and under a
// window the panel geometry and a drawn box read back.
#include "assets/fonts.h"
#include "assets/text_draw.h"
#include "core/vfile.h"
#include "game/frame_loop.h"
#include "game/startup.h"
#include "game/ui_widgets.h"
#include "support/gl_test.h"
#include "support/test_support.h"
#include "world/scene_render.h"

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>
#include <string>

namespace {

// Codes start at 1000, well clear of the character codes the tests type, such as 8, 9, 127 and the
// wide 300, so a bound key can't be mistaken for a letter.
unsigned code_of(int which)
{
    return 1000 + which;
}

class Widgets : public ::testing::Test {
  protected:
    // The key bindings, the type-ahead and the mouse are globals shared by the widgets, so they
    // are set afresh here and no test depends on what ran before it.
    void SetUp() override
    {
        for (int i = 0; i < fixed_input_count; i++)
            fixed_input_codes[i] = code_of(i);
        // The owner is compared by address. A pointer left from an earlier test could match a new
        // local choice on the same stack slot, which would then inherit its text.
        typeahead_owner = NULL;
        typeahead_text[0] = 0;
        // Outside every rectangle used here, the all-zero ones included, so nothing counts as
        // hovered until a test moves the mouse.
        mouse_position[0] = mouse_position[1] = -100;
    }
};

// The words are picked for their letters: 'e' is in all three, 'a' only in Amateur and 'x' only in
// Expert, which is what the type-ahead cases rely on.
const char *const skills[] = {"Novice", "Amateur", "Expert"};

choice_widget skill_choice()
{
    return choice_widget{"Robot Skill", skills, 3, 0, {0, 0, 0, 0}};
}

// Each case is a chain of keys on one choice, with the selected index and the typed text checked
// after every key, so an error shows at the key that caused it.
TEST_F(Widgets, ChoiceTypeAheadAndStepping)
{
    struct step {
        unsigned key;
        int current;
        const char *typed;
    };
    // A letter is kept only if some option holds the longer text: 'z' leaves it empty, while 'a'
    // then 'm' narrows to Amateur. Case is ignored and the match may lie anywhere in the word, so
    // 'e' stays on Novice. Tab goes to the next option holding the text, wrapping at the end, and
    // keeps the text. The arrow keys step by one and clear it.
    struct {
        const char *name;
        std::vector<step> steps;
    } cases[] = {
        {"z matches nothing", {{'z', 0, ""}}},
        {"a m a", {{'a', 1, "a"}, {'m', 1, "am"}, {'a', 1, "ama"}}},
        {"backspace clears all", {{'a', 1, "a"}, {'m', 1, "am"}, {8, 1, ""}}},
        {"tab wraps", {{9, 1, ""}, {9, 2, ""}, {9, 0, ""}}},
        {"tab finds the next holder", {{'e', 0, "e"}, {9, 1, "e"}, {9, 2, "e"}, {9, 0, "e"}}},
        {"tab skips what lacks the text", {{'x', 2, "x"}, {9, 2, "x"}}},
        {"right and left step and clear", {{'x', 2, "x"}, {code_of(key_right), 0, ""}, {code_of(key_left), 2, ""}}},
        {"enter steps", {{code_of(key_enter), 1, ""}, {code_of(key_keypad_enter), 2, ""}}},
        {"a click outside does nothing", {{code_of(key_cursor_left), 0, ""}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        choice_widget choice = skill_choice();
        // Only the owner is dropped, not the text. The case after "ama" still expects a lone "a",
        // so a choice that takes over must start from an empty text.
        typeahead_owner = NULL;
        for (const step &s : c.steps) {
            ui_choice_key(&choice, s.key);
            EXPECT_EQ(s.current, choice.current) << s.key;
            EXPECT_STREQ(s.typed, typeahead_text) << s.key;
        }
    }
}

TEST_F(Widgets, TypedLettersShowInRedInTheOption)
{
    choice_widget choice = skill_choice();
    // The typed letters are lower case although the option begins with a capital, so the expected
    // "ama" shows that the typist's letters replace the option's own.
    for (unsigned key : {'a', 'm', 'a'})
        ui_choice_key(&choice, key);
    // The display call is given no size, so the caller must supply room for 1023 characters and
    // the terminator.
    char shown[1024];
    ui_choice_display_text(&choice, shown);
    EXPECT_STREQ("\x1b[31mama\x1b[0mteur", shown);
    choice_widget other = skill_choice();
    ui_choice_display_text(&other, shown);
    EXPECT_STREQ("Novice", shown) << "only the owner shows the type-ahead";
    // 'X' matches the second letter of Expert, which puts the red part in the middle: one plain
    // letter before it and "pert" after it.
    ui_choice_key(&other, 'X');
    ui_choice_display_text(&other, shown);
    EXPECT_STREQ("E\x1b[31mX\x1b[0mpert", shown) << "another choice takes the type-ahead over, in the typist's letters";
}

TEST_F(Widgets, HostileLengthsStayInTheirBuffers)
{
    // All the letters are the same, so each of the 300 typed below still matches and only the
    // length limit can stop the text from growing.
    std::string long_option(4000, 'q');
    const char *options[] = {long_option.c_str()};
    choice_widget choice = {"Track", options, 1, 0, {0, 0, 0, 0}};
    char shown[1024];
    ui_choice_display_text(&choice, shown);
    EXPECT_EQ(1023u, strlen(shown));
    for (int i = 0; i < 300; i++)
        ui_choice_key(&choice, 'q');
    EXPECT_EQ(255u, strlen(typeahead_text)) << "the type-ahead holds 255 characters";
    ui_choice_display_text(&choice, shown);
    EXPECT_EQ(1023u, strlen(shown)) << "the option, two escapes and the type-ahead cut at 1023";

    // 119 characters, the terminator at index 119 at the latest, and one guard byte at index 120.
    char buffers[2][121];
    for (int mode = 0; mode < 2; mode++) {
        // A fill that is neither zero nor a typed letter makes a stray write to the guard byte
        // visible.
        memset(buffers[mode], 0x55, sizeof buffers[mode]);
        text_entry_widget entry = {"> ", 119, buffers[mode], 0, mode, {0, 0, 0, 0}};
        ui_text_entry_set(&entry, "");
        // Mode 0 overwrites and mode 1 inserts. Both reach the limit after 119 keys and must
        // withstand 181 more.
        for (int i = 0; i < 300; i++)
            ui_text_entry_key(&entry, 'a' + i % 26);
        EXPECT_EQ(119u, strlen(buffers[mode])) << mode;
        EXPECT_EQ(0x55, (unsigned char)buffers[mode][120]) << "nothing written past the buffer";
    }
}

TEST_F(Widgets, SliderClicksAndDrags)
{
    // A bar from 100 to 200 inside the hit rectangle 50..250.
    slider_widget slider = {"Lean", 10, 0.125, 0, 45, {50, 0, 250, 20}, 100, 200};
    // The bar maps linearly to the range: x 150 is halfway from 100 to 200, so the value is 0.5 *
    // 45 = 22.5. Up to 15 pixels beyond an end still count and give that end's value. The arrow
    // keys move by the step 0.125 and need no mouse, as x 0 is outside the hit rectangle.
    struct {
        unsigned key;
        int x;
        double expected;
    } cases[] = {
        {code_of(key_cursor_left), 150, 22.5},
        {ui_drag_code, 150, 22.5},
        {code_of(key_cursor_left), 90, 0},     // 10 px left of the bar: min
        {code_of(key_cursor_left), 80, 10},    // 20 px left: nothing
        {code_of(key_cursor_left), 215, 45},   // 15 px right: max
        {code_of(key_cursor_left), 216, 10},
        {code_of(key_cursor_right), 150, 10},  // only the left button and the drag
        {code_of(key_right), 0, 10.125},
        {code_of(key_left), 0, 9.875},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.x);
        // Reset for each case, so an expected 10 means that the key changed nothing.
        slider.value = 10;
        mouse_position[0] = c.x;
        mouse_position[1] = 10;
        ui_slider_key(&slider, c.key);
        EXPECT_DOUBLE_EQ(c.expected, slider.value);
    }
    slider.value = 45;
    ui_slider_key(&slider, code_of(key_right));
    EXPECT_DOUBLE_EQ(45, slider.value) << "clamped";
    // Both ends of the bar are at 120, so the click's fraction would divide by zero. The mouse is
    // inside the hit rectangle, so only a check of the bar's width can refuse the click.
    slider_widget tiny = {"Lean", 10, 0.125, 0, 45, {50, 0, 250, 20}, 120, 120};
    mouse_position[0] = 120;
    for (unsigned key : {code_of(key_cursor_left), (unsigned)ui_drag_code}) {
        ui_slider_key(&tiny, key);
        EXPECT_DOUBLE_EQ(10, tiny.value) << "a bar of no width takes no clicks";
    }
}

TEST_F(Widgets, TextEntryEdits)
{
    // Overwriting "999" from cursor 0 gives "199" and then "129". Inserting 'x' before a full
    // "abc" gives "xab", as the last letter falls off. Code 300 must be refused whole: cut to a
    // byte it would be 44, a comma, and would be typed.
    struct {
        const char *name;
        const char *start;
        int max, insert, cursor;
        std::vector<unsigned> keys;
        const char *expected;
        int expected_cursor;
    } cases[] = {
        {"overwrite over 999", "999", 3, 0, 0, {'1', '2'}, "129", 2},
        {"overwrite at the end of a full field", "999", 3, 0, 3, {'1'}, "999", 3},
        {"overwrite appends at the end", "9", 3, 0, 1, {'1'}, "91", 2},
        {"insert into a full field drops the last", "abc", 3, 1, 0, {'x'}, "xab", 1},
        {"insert in the middle", "ac", 5, 1, 1, {'b'}, "abc", 2},
        {"backspace", "abc", 5, 1, 2, {8}, "ac", 1},
        {"backspace at 0", "abc", 5, 1, 0, {8}, "abc", 0},
        {"delete", "abc", 5, 1, 1, {127}, "ac", 1},
        {"delete at the end", "abc", 5, 1, 3, {127}, "abc", 3},
        {"left and right clamp", "ab", 5, 1, 0, {code_of(key_left), code_of(key_right), code_of(key_right),
                                                   code_of(key_right)}, "ab", 2},
        {"unprintable and wide codes", "ab", 5, 1, 1, {7, 300}, "ab", 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        char buffer[8];
        text_entry_widget entry = {"N", c.max, buffer, 0, c.insert, {0, 0, 0, 0}};
        // Filled with a non-zero byte, so the zeros checked at the end must have been written by
        // the widget.
        memset(buffer, 0x55, sizeof buffer);
        ui_text_entry_set(&entry, c.start);
        // Set after the text, so the case's own cursor holds wherever the setter leaves it.
        entry.cursor = c.cursor;
        for (unsigned key : c.keys)
            ui_text_entry_key(&entry, key);
        EXPECT_STREQ(c.expected, buffer);
        EXPECT_EQ(c.expected_cursor, entry.cursor);
        // The check runs from the terminator through index max, so an edit that shortens the text
        // must also clear what it leaves behind: "ac" with max 5 needs zeros at 2 to 5.
        for (int i = (int)strlen(buffer); i <= c.max; i++)
            EXPECT_EQ(0, buffer[i]) << "byte " << i << " past the terminator";
    }
}

TEST_F(Widgets, SettersRefuseWhatDoesNotFit)
{
    choice_widget choice = skill_choice();
    // Unlike the type-ahead, the setter matches case exactly, and a refused text leaves the
    // selection alone.
    EXPECT_EQ(0, ui_choice_set(&choice, "expert"));
    EXPECT_EQ(0, choice.current);
    EXPECT_EQ(1, ui_choice_set(&choice, "Expert"));
    EXPECT_EQ(2, choice.current);
    // Text that is no finite number is refused and the value stays 5. A finite one out of range is
    // taken and clamped. Trailing letters are ignored, and 3.0625 survives although the step is 1.
    // The 7.3f shows that the value passes through a float.
    struct {
        const char *text;
        int taken;
        double value;
    } cases[] = {{"abc", 0, 5}, {"nan", 0, 5}, {"inf", 0, 5}, {"-inf", 0, 5},
                 {"7.3", 1, 7.3f}, {"-2", 1, 0}, {"99", 1, 45}, {"3.0625x", 1, 3.0625}};
    for (const auto &c : cases) {
        slider_widget slider = {"S", 5, 1, 0, 45, {0, 0, 0, 0}, 0, 0};
        EXPECT_EQ(c.taken, ui_slider_set(&slider, c.text)) << c.text;
        EXPECT_DOUBLE_EQ(c.value, slider.value) << c.text << ": clamped, not snapped";
    }
}

TEST_F(Widgets, HoverAndButtonPresses)
{
    button_widget a = {"A", {0, 0, 10, 10}}, b = {"B", {10, 0, 20, 10}};
    // A mouse at -1,-1 lies on this rectangle's corner, so the strict comparison keeps it from
    // being hit.
    ui_rect hidden = {-1, -1, -1, -1};
    // The list ends at NULL and the hidden entry still takes index 0, which makes the first button
    // 1.
    ui_rect *const list[] = {&hidden, &a.rect, &b.rect, NULL};
    ui_rect *const empty[] = {NULL};
    // x 10 is the edge shared by both buttons and belongs to neither. y 0 is the top edge and
    // counts as outside too.
    struct {
        int x, y, index;
    } cases[] = {{5, 5, 1}, {15, 5, 2}, {10, 5, -1}, {5, 0, -1}, {-1, -1, -1}};
    for (const auto &c : cases) {
        mouse_position[0] = c.x;
        mouse_position[1] = c.y;
        EXPECT_EQ(c.index, ui_hover_index(list)) << c.x << "," << c.y << ": strictly inside";
        EXPECT_EQ(-1, ui_hover_index(empty));
        // A click needs the mouse inside the rectangle, while Space and Enter press the button
        // wherever the mouse is.
        EXPECT_EQ(c.index == 1, ui_button_pressed(&a, code_of(key_cursor_left)));
        EXPECT_EQ(1, ui_button_pressed(&a, 32));
        EXPECT_EQ(1, ui_button_pressed(&a, code_of(key_keypad_enter)));
        EXPECT_EQ(0, ui_button_pressed(&a, 'x'));
    }
}

const int window_width = 320, window_height = 240;

class WidgetDrawing : public gl_window_test<window_width, window_height> {
  protected:
    // A member is built before SetUp runs, so the variable is already in place when the fonts are
    // loaded.
    scoped_env home{"VK_HOME", generated_data_dir().c_str()};
    void SetUp() override
    {
        for (int i = 0; i < fixed_input_count; i++)
            fixed_input_codes[i] = code_of(i);
        // Closes any file system left open by an earlier test, so the fonts are looked up under
        // the directory set above.
        file_system_shutdown();
        load_fonts();
    }
    void TearDown() override
    {
        free_fonts();
        file_system_shutdown();
    }
    // Sets the size the layout works from without resizing the real window, so geometry can be
    // checked for screens larger than it.
    void view(int width, int height)
    {
        frame_size[0] = width;
        frame_size[1] = height;
        setup_projection((float)width, (float)height, 90);
    }
};

TEST_F(WidgetDrawing, PanelsCoverTheCentredFourByThreeArea)
{
    struct {
        int width, height;
    } cases[] = {{800, 600}, {1280, 720}, {1280, 1024}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.width);
        view(c.width, c.height);
        // The largest 4:3 area that fits. 1280x720 is too wide, so the height decides: 720 * 4 / 3
        // = 960, leaving 160 pixels on each side. 1280x1024 is too tall, so the width decides:
        // 1280 by 960, leaving 32 above and below.
        double area_width = c.width * 3 <= c.height * 4 ? c.width : c.height * 4.0 / 3;
        double area_height = area_width * 3 / 4;
        ui_point cursor, scale;
        ui_begin(32, 0, -1, &cursor, &scale);
        button_widget full = {"", {0, 0, 0, 0}};
        // One unit is a row, 1/32 of the area's height, so 32 * 4 / 3 units make the full width.
        ui_button(&full, 0, &cursor, &scale, 32 * 4.0f / 3, 0);
        // Moves down from row 0 to row 31, the last of 32, whose lower edge should meet the area's
        // bottom.
        ui_translate(&cursor, &scale, 0, -31);
        button_widget bottom = {"", {0, 0, 0, 0}};
        ui_button(&bottom, 0, &cursor, &scale, 1, 0);
        ui_end();
        // The tolerance of one pixel, here and below, allows for rounding: a row at 800x600 is
        // 18.75 pixels high.
        EXPECT_NEAR((c.width - area_width) / 2, full.rect.x0, 1) << "the area's left edge";
        EXPECT_NEAR((c.width + area_width) / 2, full.rect.x1, 1) << "the area's right edge";
        EXPECT_NEAR((c.height - area_height) / 2, full.rect.y0, 1) << "the area's top edge";
        EXPECT_NEAR((c.height + area_height) / 2, bottom.rect.y1, 1) << "row 31 ends at the bottom";
        EXPECT_NEAR(area_height / 32, full.rect.y1 - full.rect.y0, 1) << "one row high";
    }
}

TEST_F(WidgetDrawing, AWideLabelWidensTheBoxNotTheHitRectangle)
{
    ASSERT_TRUE(begin_square_frame(1));
    view(window_width, window_height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // The half extents are scaled by the near distance 0.01, so at distance 1 the frustum spans
    // exactly the half extents.
    glFrustum(-view_half_extents[0] * 0.01, view_half_extents[0] * 0.01, -view_half_extents[1] * 0.01,
              view_half_extents[1] * 0.01, 0.01, 100);
    glMatrixMode(GL_MODELVIEW);
    glDisable(GL_DEPTH_TEST);
    ui_point cursor, scale;
    ui_begin(16, 1, -2, &cursor, &scale);
    button_widget wide = {"WWWWWWWWWWWWWWWWWWWW", {0, 0, 0, 0}};
    ui_button(&wide, 1, &cursor, &scale, 2, 0);
    ui_end();
    // Read before the frame ends, because the back buffer's contents are undefined after a swap.
    std::vector<uint8_t> rgb = read_window_rgb(window_width, window_height);
    tova_end_frame(window);
    EXPECT_NEAR(2 * scale.x, wide.rect.x1 - wide.rect.x0, 1) << "the hit rectangle is the given width";
    int y = (wide.rect.y0 + wide.rect.y1) / 2;
    // The highlighted box is light grey at alpha 0.8 over black; the text in it is black.
    int lit = 0;
    // Looks at 38 columns to the right of the hit rectangle. More than 10 bright ones are enough,
    // since the black letters cover some of the box.
    for (int x = wide.rect.x1 + 2; x < wide.rect.x1 + 40; x++)
        lit += window_rgb_at(rgb, window_width, window_height, x, y)[1] > 100;
    EXPECT_GT(lit, 10) << "the box goes on past the hit rectangle";
    EXPECT_LT(window_rgb_at(rgb, window_width, window_height, 2, y)[1], 10) << "left of the panel is black";
}

}  // namespace
