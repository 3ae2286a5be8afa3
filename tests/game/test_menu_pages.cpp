// The menu framework and the race pages driven by keys, with the pages' rectangles and
// the mouse set directly and start_session recorded: what each Start asks for, the lineup
// rotation, the chooser's pages, the list pages' empty rows, the disclaimer's fade, the
// console rows, leaving a server, and a Quit that cannot act twice in one frame.
#include "core/console.h"
#include "game/bindings.h"
#include "game/console_page.h"
#include "game/frame_loop.h"
#include "game/menu.h"
#include "game/race_session.h"
#include "game/settings.h"
#include "game/startup.h"
#include "game/track_list.h"
#include "loop_fake.h"
#include "net/net_client.h"
#include "support/test_support.h"
#include "world/terrain_field.h"
#include "world/track.h"

#include <gtest/gtest.h>
#include <memory>
#include <string.h>
#include <string>
#include <vector>

namespace {

// Starts at 1000 so that no fixed input shares a code with the plain characters the tests send,
// such as 32 or 'x'.
unsigned code_of(int which)
{
    return 1000 + which;
}
// These match what the menus compare against only once SetUp has filled fixed_input_codes from the
// same function.
const unsigned up = code_of(key_up), down = code_of(key_down), enter = code_of(key_enter);

// One recorded start request. It owns copies of the lineup and the demo name, because the tests
// look at them after the page has finished with the originals.
struct session_call {
    bool has_lineup;
    std::vector<int> lineup;
    int play_demo, record, time_limit, laps, skill;
    std::string demo_name;
};
std::vector<session_call> calls;

// Stands in for start_session through the menu_start_session pointer, so a Start button can be
// pressed without a race being built. The demo name is no argument: it is read from play_demo_name
// during the call, since the playback page clears that global afterwards.
void record_session(const int *lineup, int play_demo, int record, int time_limit, int laps, int skill)
{
    session_call call{lineup != NULL, {}, play_demo, record, time_limit, laps, skill,
                      play_demo_name ? play_demo_name : ""};
    // A null lineup is a request of its own, kept apart by has_lineup, and leaves the vector
    // empty.
    if (lineup)
        call.lineup.assign(lineup, lineup + rider_slot_count);
    calls.push_back(call);
}

// The menu state is global, so SetUp saves the gates, gives the fixed inputs known codes and
// redirects session starts, and TearDown undoes what the tests change. A test opens a page at a
// cursor position, sends keys and reads the result from calls or the menu globals.
class MenuPages : public ::testing::Test {
  protected:
    int saved_gates[gate_count];
    void SetUp() override
    {
        for (int i = 0; i < fixed_input_count; i++)
            fixed_input_codes[i] = code_of(i);
        for (int g = 0; g < gate_count; g++)
            saved_gates[g] = gate_choices[g].current;
        calls.clear();
        menu_start_session = record_session;
        rotate_lineup_count = 0;
        menu_page_changed = 0;
        // Keeps the pointer off the widgets until a test places it.
        mouse_position[0] = mouse_position[1] = -100;
        console_clear();
    }
    void TearDown() override
    {
        for (int g = 0; g < gate_count; g++)
            gate_choices[g].current = saved_gates[g];
        menu_start_session = start_session;
        rotate_lineup_count = 0;
        minutes_slider.value = 0;
        menu_page_id = menu_none;
        playback_mode_choice.current = 0;
        record_demo_choice.current = 0;
        // An empty list, ended by its NULL, so that no test's demos remain for the next.
        const char *none[] = {NULL};
        build_demo_list(none);
    }
    void open(int page, int cursor)
    {
        menu_page_id = page;
        menu_cursor = cursor;
    }
};

TEST_F(MenuPages, NewRaceStartPassesTheSettingsAndTheGates)
{
    // Minutes become ticks at 128 a second: 2 * 60 * 128 = 15360. Zero minutes stay 0 ticks.
    struct {
        double minutes;
        int ticks;
    } cases[] = {{2, 15360}, {0, 0}};
    for (const auto &c : cases) {
        calls.clear();
        minutes_slider.value = c.minutes;
        robot_skill_choice.current = 2;
        open(menu_new_race, 1);
        menu_key(enter);
        ASSERT_EQ(1u, calls.size());
        EXPECT_EQ(menu_none, menu_page_id);
        EXPECT_EQ(c.ticks, calls[0].time_limit);
        EXPECT_EQ((int)laps_slider.value, calls[0].laps);
        EXPECT_EQ(2, calls[0].skill);
        EXPECT_EQ(0, calls[0].play_demo);
        // Slots past the gates must arrive as 0, because the lineup covers all rider slots and the
        // page sets only the gates.
        std::vector<int> expected(rider_slot_count, 0);
        for (int g = 0; g < gate_count; g++)
            expected[(size_t)g] = saved_gates[g];
        EXPECT_EQ(expected, calls[0].lineup);
    }
    robot_skill_choice.current = 0;
}

TEST_F(MenuPages, NewRaceTurnsTheGatesByTheRotateCount)
{
    // Neighbouring gates get different codes, so a turn by one place shows: gate 19 holds 4 and
    // gate 20 holds 0.
    for (int g = 0; g < gate_count; g++)
        gate_choices[g].current = g % 5;
    struct {
        int count, gate, from;  // gate's new code is old gate `from`'s, -1: slot 159 (empty)
    } cases[] = {{1, 20, 19}, {1, 0, -1}, {-1, 19, 20}, {-1, 39, -1}, {-161, 19, 20}, {160, 7, 7}};
    // The turn runs over 160 slots, not just the gates. A count of 1 gives gate g the code of g -
    // 1, and -1 that of g + 1, so gate 39 takes the empty slot 40. Larger counts wrap: -161 acts
    // as -1, and 160 changes nothing.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.count);
        int before[gate_count];
        for (int g = 0; g < gate_count; g++)
            before[g] = gate_choices[g].current;
        rotate_lineup_count = c.count;
        open(menu_new_race, 1);
        menu_key(enter);
        EXPECT_EQ(c.from < 0 ? 0 : before[c.from], gate_choices[c.gate].current);
        // The start writes the turned lineup back into the gates, so each case needs the old one
        // restored.
        for (int g = 0; g < gate_count; g++)
            gate_choices[g].current = before[g];
    }
}

TEST_F(MenuPages, TimeTrialSeatsOnlyThePlayer)
{
    // Position 1 is the Start button, and the space character works it as Enter does.
    open(menu_time_trial, 1);
    menu_key(32);
    ASSERT_EQ(1u, calls.size());
    EXPECT_FALSE(calls[0].has_lineup);
    EXPECT_EQ(1000, calls[0].laps);
    EXPECT_EQ(0, calls[0].time_limit);
    EXPECT_EQ(0, calls[0].record);
}

TEST_F(MenuPages, PlaybackRowsStartTheDemoAloneOrRacingIt)
{
    const char *files[] = {"demos/default.vkdemo", "demos/lap.vkdemo", NULL};
    build_demo_list(files);
    // Recording is switched on for every case, so a record of 0 below is the page's own decision.
    record_demo_choice.current = 1;
    // Mode 0 plays the demo with an empty lineup and no recording. Mode 1 adds the human, code 1,
    // at the gate that holds one, or at gate 0 if none does. Row 0 is the file a recording would
    // go to, so there the recording is dropped with a message.
    struct {
        int mode, row;
        int human_gate;  // -1: none
        int seat, record;
        bool message;
    } cases[] = {
        {0, 1, 19, -1, 0, false},
        {1, 1, 19, 19, 1, false},
        {1, 1, -1, 0, 1, false},
        {1, 0, 4, 4, 0, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.row * 10 + c.mode);
        calls.clear();
        console_clear();
        for (int g = 0; g < gate_count; g++)
            gate_choices[g].current = g == c.human_gate ? 1 : 2;
        playback_mode_choice.current = c.mode;
        // The demo rows follow three other items, so row 0 is at cursor 3.
        open(menu_playback, 3 + c.row);
        menu_key(enter);
        ASSERT_EQ(1u, calls.size());
        EXPECT_EQ(1, calls[0].play_demo);
        EXPECT_EQ(10, calls[0].laps);
        EXPECT_EQ(std::string("@") + files[c.row], calls[0].demo_name);
        EXPECT_EQ(nullptr, play_demo_name) << "cleared after the start";
        std::vector<int> expected(rider_slot_count, 0);
        if (c.seat >= 0)
            expected[(size_t)c.seat] = 1;
        EXPECT_EQ(expected, calls[0].lineup);
        EXPECT_EQ(c.record, calls[0].record);
        EXPECT_EQ(c.message, console_has("Can't record and play from same file - recording disabled"));
    }
}

TEST_F(MenuPages, ListPagesSkipTheirEmptyRows)
{
    std::vector<std::string> names;
    std::vector<const char *> options;
    for (int i = 0; i < 41; i++)
        names.push_back("Option " + std::to_string(i));
    for (const std::string &n : names)
        options.push_back(n.c_str());
    // The widget points into options, which in turn points into names, so both vectors are filled
    // first and left alone while it is in use.
    choice_widget many = {"Many", options.data(), 41, 0, {0, 0, 0, 0}};
    open(menu_new_race, 2);
    chooser_open(&many, "Choose");
    EXPECT_EQ(menu_chooser, menu_page_id);
    // The chooser has 20 rows at cursors 2 to 21 and Next Page at 22. Five presses are more than
    // the two that reach the last page, which must then hold.
    menu_cursor = 22;
    for (int i = 0; i < 5; i++)
        menu_key(enter);
    EXPECT_EQ(2, chooser_page) << "41 options make 3 pages";
    EXPECT_STREQ("Option 40", chooser_rows[0].label);
    EXPECT_EQ(nullptr, chooser_rows[1].label);
    menu_cursor = 2;
    menu_key(down);
    EXPECT_EQ(22, menu_cursor) << "down from the one filled row lands on Next Page";
    menu_key(up);
    EXPECT_EQ(2, menu_cursor);
    // Row 0 of page 2 is option 2 * 20 + 0 = 40. Picking it also returns to the page the chooser
    // was opened from.
    menu_key(enter);
    EXPECT_EQ(menu_new_race, menu_page_id);
    EXPECT_EQ(40, many.current);

    std::vector<std::string> demo_names;
    std::vector<const char *> demo_files;
    // With 20 rows a page, 23 demos leave 3 on the second, at cursors 3 to 5, with Next Page at
    // 23.
    for (int i = 0; i < 23; i++)
        demo_names.push_back("demos/d" + std::to_string(100 + i) + ".vkdemo");
    for (const std::string &n : demo_names)
        demo_files.push_back(n.c_str());
    demo_files.push_back(NULL);
    build_demo_list(demo_files.data());
    open(menu_playback, 23);
    menu_key(enter);
    EXPECT_EQ(1, playback_page);
    menu_cursor = 4;
    menu_key(down);
    EXPECT_EQ(5, menu_cursor);
    menu_key(down);
    EXPECT_EQ(23, menu_cursor) << "from row 3 of a page of 3 to Next Page";
    menu_key(enter);
    EXPECT_EQ(1, playback_page) << "the last page stays";
}

TEST_F(MenuPages, MainMenuButtonsOpenTheirPages)
{
    const int targets[9] = {1, 3, 4, 6, 13, 7, 11, 10, 18};
    for (int item = 0; item < 9; item++) {
        open(menu_main, item);
        menu_page_changed = 0;
        menu_key(enter);
        EXPECT_EQ(targets[item], menu_page_id) << item;
        EXPECT_EQ(0, menu_cursor);
        EXPECT_EQ(item == 8, menu_page_changed == 1) << "Quit holds off the next key";
        // Cleared so that the next key is not held off.
        menu_page_changed = 0;
        // Quit's page is left out because any key there ends the program.
        if (item != 8) {
            menu_key(enter);
            EXPECT_NE(targets[item], menu_page_id) << item << ": the first button leads back";
        }
    }
    open(menu_main, 0);
    menu_key(up);
    EXPECT_EQ(0, menu_cursor) << "no wrapping";
}

TEST_F(MenuPages, AStillMouseLeavesTheHighlightAlone)
{
    // Rows are 20 pixels high, so y = 50 lies in row 2, which covers 40 to 60. Moving to 51 stays
    // in that row yet takes the highlight back from 3, so it is motion that counts, not a change
    // of row.
    for (int i = 0; i < 9; i++)
        main_menu_buttons[i].rect = ui_rect{100, 20 * i, 300, 20 * i + 20};
    open(menu_main, 0);
    mouse_position[0] = 200;
    mouse_position[1] = 50;
    menu_hover();
    EXPECT_EQ(2, menu_cursor);
    menu_key(down);
    menu_hover();
    EXPECT_EQ(3, menu_cursor) << "the keyboard's highlight stays while the mouse stands";
    mouse_position[1] = 51;
    menu_hover();
    EXPECT_EQ(2, menu_cursor);
}

TEST_F(MenuPages, DisclaimerFadesInTheTenthSecond)
{
    struct {
        double t;
        float alpha;
    } cases[] = {{0, 1}, {9.0, 1}, {9.5, 0.5f}, {10, 0}, {30, 0}};
    for (const auto &c : cases)
        EXPECT_FLOAT_EQ(c.alpha, main_menu_disclaimer_alpha(c.t)) << c.t;
}

TEST_F(MenuPages, ExitWarningBlinksWhileTheEditedTrackIsUnsaved)
{
    std::unique_ptr<terrain_field> terrain(new terrain_field());
    // Only the bit of value 2 in the flags counts: 2 and 3 show the warning, 1 does not. The blink
    // is still off at exactly 0.25 s and on at 0.3 s.
    struct {
        int editor, flags;
        double t;
        int shown;
    } cases[] = {{1, 2, 0.3, 1}, {1, 2, 0.1, 0}, {1, 2, 0.25, 0}, {1, 2, 10.8, 1},
                 {1, 1, 0.3, 0}, {0, 2, 0.3, 0}, {1, 3, 0.3, 1}};
    track_state.terrain = terrain.get();
    for (const auto &c : cases) {
        editor_enabled = c.editor;
        terrain->modified_flags = c.flags;
        EXPECT_EQ(c.shown, exit_page_warning_shown(c.t)) << c.editor << " " << c.flags << " " << c.t;
    }
    // Detached before the terrain is freed at the end of the test, so the global keeps no dangling
    // pointer.
    track_state.terrain = NULL;
    EXPECT_EQ(0, exit_page_warning_shown(0.3)) << "no track";
    editor_enabled = 0;
}

TEST_F(MenuPages, ConsoleRowsShowTheNewestLinesLast)
{
    // Row 49 is the newest line, write_index - 1 - scroll, and each row above is one older, modulo
    // the ring's 1000 lines. With index 10, row 0 is 10 - 50 = -40, hence 960. Index 3 scrolled by
    // 999 gives -1046, which has to wrap twice to reach 954.
    struct {
        int write_index, scroll, row, line;
    } cases[] = {{500, 0, 49, 499}, {500, 0, 0, 450}, {10, 0, 49, 9}, {10, 0, 0, 960},
                 {10, 5, 49, 4},    {0, 0, 49, 999},  {3, 999, 0, 954}};
    for (const auto &c : cases) {
        console_ring.write_index = c.write_index;
        console_scroll = c.scroll;
        EXPECT_EQ(c.line, console_page_line(c.row)) << c.write_index << " " << c.scroll << " " << c.row;
    }
    console_scroll = 0;
    console_clear();
}

TEST_F(MenuPages, LeavingAServerPutsTheClientOffline)
{
    // Values the client must not keep, so the checks on these three fields cannot pass on state
    // that was already offline.
    net_client.own_slot = 7;
    net_client.grid_index = 3;
    net_client.token = 99;
    leave_server();
    EXPECT_EQ(-1, net_client.socket);
    EXPECT_EQ(net_no_slot, net_client.own_slot);
    EXPECT_EQ(net_no_slot, net_client.grid_index);
    EXPECT_EQ(0u, net_client.token);
}

TEST_F(MenuPages, EnterOnQuitAndASecondKeyInOneFrameDoNotQuit)
{
    loop_fake::install();
    frame_loop_reset();
    // Starts the loop's clock level with the fake one, so the first frame has no elapsed time to
    // catch up on.
    frame_clock = loop_fake::clock;
    open(menu_main, 8);
    // Both keys are queued before the frame runs, so one pass handles them: Enter opens the exit
    // page, and the x must not count as its key.
    loop_fake::event(enter, 1, loop_fake::clock);
    loop_fake::event('x', 1, loop_fake::clock);
    // Each frame costs two ticks of 1/128 s.
    loop_fake::frame_cost = 2.0 / 128;
    ASSERT_EQ(1, run_frame());
    EXPECT_EQ(menu_exit, menu_page_id);
    EXPECT_EQ(0, quit_requested);
    loop_fake::event('x', 1, loop_fake::clock);
    run_frame();
    EXPECT_EQ(1, quit_requested) << "a key of the next frame quits";
    // The quit takes effect in the return value of the frame after the key.
    EXPECT_EQ(0, run_frame());
    loop_services_default();
    frame_loop_reset();
}

// The Chat key opens the console page; the character its press typed arrives in the
// same frame and is held off, so the line opens empty.
TEST_F(MenuPages, ChatOpensAnEmptyConsoleLine)
{
    loop_fake::install();
    frame_loop_reset();
    frame_clock = loop_fake::clock;
    unsigned saved = control_bindings[binding_chat].key_code;
    // A code unlike any typed character, so the binding and the 't' arrive as separate events.
    control_bindings[binding_chat].key_code = 3000;
    ui_text_entry_set(&console_entry, "");
    console_entry.cursor = 0;
    // With no page open, the key reaches the game's bindings rather than a menu.
    menu_page_id = menu_none;
    loop_fake::event(3000, 1, loop_fake::clock);
    loop_fake::event('t', 1, loop_fake::clock);
    loop_fake::event(3000, 0, loop_fake::clock);
    loop_fake::frame_cost = 2.0 / 128;
    ASSERT_EQ(1, run_frame());
    EXPECT_EQ(menu_console, menu_page_id);
    EXPECT_STREQ("", console_entry.buffer);
    loop_fake::event('o', 1, loop_fake::clock);
    run_frame();
    EXPECT_STREQ("o", console_entry.buffer) << "the next frame's keys reach the line";
    // The binding and the entry line are not covered by TearDown, so the test restores them
    // itself.
    control_bindings[binding_chat].key_code = saved;
    ui_text_entry_set(&console_entry, "");
    console_entry.cursor = 0;
    loop_services_default();
    frame_loop_reset();
}

}  // namespace
