// The frame loop and the fixed-step loop on a fake clock with fake events: how many
// steps a frame runs, which step an event lands in, the event dispatch, the view
// fix-ups, following another rider, the frozen world behind a menu, time following and
// the engine-sound gains. The frames are withheld (as for a hidden window), so nothing
// is drawn and the loop's timing and dispatch are all that run.
#include "core/console.h"
#include "game/bindings.h"
#include "game/cameras.h"
#include "game/frame_loop.h"
#include "game/menu.h"
#include "game/race_session.h"
#include "game/settings.h"
#include "game/standings.h"
#include "game/startup.h"
#include "loop_fake.h"
#include "net/net_client.h"
#include "world/terrain_fixture.h"
#include "world/track.h"

#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {

const double dt = 1.0 / 128;
const unsigned esc = 0x1001, cursor_left = 0x1002, close_code = 0xDEAD;

// Stands for a bike; the loop only passes it on.
bike_record *const fake_bike = reinterpret_cast<bike_record *>(0x1000);
std::vector<float> throttle_by_step;

void record_controls(bike_record *, const float controls[9])
{
    throttle_by_step.push_back(controls[1]);
}

unsigned key(int binding)
{
    return control_bindings[binding].key_code;
}

class FrameLoop : public ::testing::Test {
protected:
    control_binding saved[binding_count];

    void SetUp() override
    {
        loop_fake::install();
        frame_loop_reset();
        frame_clock = loop_fake::clock;
        for (int b = 0; b < binding_count; b++) {
            saved[b] = control_bindings[b];
            control_bindings[b].key_code = 2000 + b;
        }
        bindings_clear_values();
        fixed_input_codes[6] = esc;
        fixed_input_codes[8] = cursor_left;
        fixed_input_codes[12] = close_code;
        net_client_reset();
        menu_page_id = -1;
        server_requested = 0;
        lock_fps = warp = editor_enabled = spy = 0;
        loop_hooks = loop_hooks_record{};
        throttle_by_step.clear();
        running_order_rows = 0;
        track_state.cameras.count = 0;
        for (int s = 0; s < rider_slot_count; s++) {
            rider_slots[s] = NULL;
            rider_slot_kind[s] = 1;
        }
        followed_slot = 0;
    }
    void TearDown() override
    {
        for (int b = 0; b < binding_count; b++)
            control_bindings[b] = saved[b];
        bindings_clear_values();
        loop_services_default();
        track_state.long_name = NULL;
        track_state.terrain = NULL;
        track_state.cameras.count = 0;
        for (bike_record *&bike : rider_slots)
            bike = NULL;
        running_order_rows = 0;
        menu_page_id = -1;
        lock_fps = warp = spy = 0;
        loop_hooks_default();
        paused = 0;
    }
    // A loaded track with a bike in slot 0 ridden by the player (kind 0) or a robot (2).
    void race(int followed_kind = 0)
    {
        track_state.long_name = const_cast<char *>("Test Track");
        rider_slots[0] = fake_bike;
        rider_slot_kind[0] = followed_kind;
        followed_slot = 0;
        view_mode = view_rider;
    }
    // One frame of two steps with the events stamped at its start.
    void frame_with(std::initializer_list<std::pair<unsigned, int>> events)
    {
        for (const auto &e : events)
            loop_fake::event(e.first, e.second, loop_fake::clock);
        loop_fake::frame_cost = 2 * dt;
        ASSERT_EQ(1, run_frame());
    }
    void press(unsigned code) { frame_with({{code, 1}, {code, 0}}); }
};

TEST_F(FrameLoop, RandomFrameTimesStep128TimesAGameSecondAndAtMost16AFrame)
{
    std::mt19937 random(11);
    std::uniform_real_distribution<double> cost(0, 0.3);
    for (int frame = 0; frame < 400; frame++) {
        loop_fake::frame_cost = cost(random);
        int before = steps_run;
        ASSERT_EQ(1, run_frame());
        EXPECT_LE(steps_run - before, 16);
        EXPECT_GE(steps_run * dt, game_clock);
        EXPECT_LT((steps_run - 1) * dt, game_clock);
    }
    EXPECT_NEAR(128.0, steps_run / game_clock, 128.0 / game_clock);

    // A frame that took a whole second advances the game by 0.125 s.
    double clock_before = game_clock;
    int steps_before = steps_run;
    loop_fake::frame_cost = 1.0;
    run_frame();
    EXPECT_DOUBLE_EQ(0.125, game_clock - clock_before);
    EXPECT_EQ(16, steps_run - steps_before);
}

TEST_F(FrameLoop, LockFpsAndWarpFixTheStepsOfEveryFrame)
{
    struct {
        int lock_fps, warp, steps;
    } cases[] = {{32, 0, 4}, {0, 1, 100}};
    std::mt19937 random(5);
    std::uniform_real_distribution<double> cost(0, 0.2);
    for (const auto &c : cases) {
        lock_fps = c.lock_fps;
        warp = c.warp;
        for (int frame = 0; frame < 50; frame++) {
            loop_fake::frame_cost = cost(random);
            int before = steps_run;
            run_frame();
            EXPECT_EQ(c.steps, steps_run - before) << "lock " << c.lock_fps << " warp " << c.warp;
        }
    }
}

// A short frame sleeps once for the rest of its step instead of polling the clock.
TEST_F(FrameLoop, AShortFrameSleepsRatherThanSpins)
{
    loop_fake::frame_cost = 0.001;
    run_frame();
    EXPECT_EQ(1, loop_fake::sleeps);
    EXPECT_NEAR(dt - 0.001, loop_fake::slept, 2e-6);
    EXPECT_NEAR(dt, game_clock, 2e-6);
}

// Step k of a 16-step frame reads the events stamped up to k steps after the frame's
// start; a row then holds its key's level until the release.
TEST_F(FrameLoop, EventsLandInTheStepOfTheirStamp)
{
    race();
    loop_hooks.apply_player_controls = record_controls;
    double start = loop_fake::clock;
    loop_fake::event(key(binding_throttle), 1, start + 3.5 * dt);
    loop_fake::event(key(binding_throttle), 0, start + 7.5 * dt);
    loop_fake::event(key(binding_throttle), 1, start + 10.2 * dt);
    loop_fake::event(key(binding_throttle), 0, start + 10.6 * dt);
    loop_fake::frame_cost = 16 * dt;
    run_frame();
    std::vector<float> expected(16, 0.0f);
    for (int step = 4; step <= 7; step++)
        expected[(size_t)step - 1] = 1;
    EXPECT_EQ(expected, throttle_by_step);
}

TEST_F(FrameLoop, EscOpensAndClosesTheMenusAndChatOpensTheConsole)
{
    race();
    press(esc);
    EXPECT_EQ(menu_main, menu_page_id);
    menu_cursor = 3;
    press(esc);
    EXPECT_EQ(menu_none, menu_page_id);
    EXPECT_EQ(0, menu_cursor);
    press(key(binding_chat));
    EXPECT_EQ(menu_console, menu_page_id);
    menu_page_id = menu_none;
    view_mode = view_editor;
    press(key(binding_chat));
    EXPECT_EQ(menu_none, menu_page_id) << "not in the editor";
}

TEST_F(FrameLoop, PauseAndStep)
{
    race();
    struct {
        int server_requested, paused_before;
        int binding;
        int paused_after, ticks;  // world ticks of the two-step frame
    } cases[] = {
        {0, 0, binding_pause, 1, 0},  // paused at the first step
        {0, 1, binding_pause, 0, 2},
        {1, 0, binding_pause, 0, 2},  // a requested server: no pause
        {0, 1, binding_step, 1, 1},   // one tick, the world only
        {0, 0, binding_step, 0, 2},   // not paused: nothing extra
    };
    for (const auto &c : cases) {
        server_requested = c.server_requested;
        paused = c.paused_before;
        int before = world_ticks;
        press(key(c.binding));
        EXPECT_EQ(c.paused_after, paused) << control_bindings[c.binding].label << " " << c.paused_before;
        EXPECT_EQ(c.ticks, world_ticks - before) << control_bindings[c.binding].label << " " << c.paused_before;
    }
    server_requested = 0;
}

TEST_F(FrameLoop, TabCyclesTheViews)
{
    race(2);  // a robot followed, so no fix-up interferes
    struct {
        int from, editor_enabled, to;
    } cases[] = {{view_rider, 0, view_chase}, {view_rider, 1, view_editor}, {view_editor, 1, view_chase},
                 {view_chase, 0, view_tv},    {view_tv, 0, view_rider}};
    for (const auto &c : cases) {
        view_mode = c.from;
        editor_enabled = c.editor_enabled;
        press(9);
        EXPECT_EQ(c.to, view_mode) << "from " << c.from << " editor " << c.editor_enabled;
    }
    track_state.long_name = NULL;
    press(9);
    EXPECT_EQ(view_title, view_mode);
}

// Leaving the editor lifts each bike while it touches the ground; a pose that is not a
// number, or one that stays in contact, stops above the highest ground.
TEST_F(FrameLoop, LeavingTheEditorLiftsBikesOffTheGroundButNeverForever)
{
    static float height;
    static int moves;
    static int contact_until;  // contact while the height is below this
    terrain_field *field = make_test_field(7, 4, [](int x, int z) { return (float)(x % 5); });
    track_state.terrain = field;
    loop_hooks.bike_move = [](bike_record *, float, float dy, float) {
        height += dy;
        moves++;
    };
    loop_hooks.bike_ground_contact = [](bike_record *) { return height < contact_until ? 1 : 0; };
    loop_hooks.bike_height = [](bike_record *) { return height; };
    struct {
        float start;
        int contact_until;
        int moves;
        float end;
    } cases[] = {
        {0, 1, 2 + 4, 1.0f},            // up 0.125, four lifts to 1.125, down 0.125
        {0, 1000, 2 + 16, 4.0f},        // always touching: stops once above the highest point, 4
        {NAN, 1000, 2, NAN},             // not a number: no lift at all
    };
    for (const auto &c : cases) {
        height = c.start;
        moves = 0;
        contact_until = c.contact_until;
        rider_slots[3] = fake_bike;
        leave_editor();
        EXPECT_EQ(c.moves, moves) << c.contact_until;
        if (isnan(c.end))
            EXPECT_TRUE(isnan(height));
        else
            EXPECT_FLOAT_EQ(c.end, height);
    }
    track_state.terrain = NULL;
    free_test_field(field);
}

TEST_F(FrameLoop, DigitsChooseTrackCameras)
{
    race();
    track_state.cameras.count = 2;
    struct {
        unsigned digit;
        int index;
    } cases[] = {{'0', -1}, {'1', 0}, {'2', 1}, {'9', 1}};
    for (const auto &c : cases) {
        press(c.digit);
        EXPECT_EQ(c.index, track_camera_index) << (char)c.digit;
    }
}

TEST_F(FrameLoop, ViewFixUps)
{
    struct {
        int loaded, local, bike, from, to;
    } cases[] = {
        {1, 0, 1, view_title, view_rider}, {1, 1, 1, view_tv, view_rider},  {1, 1, 1, view_chase, view_chase},
        {1, 1, 1, view_editor, view_editor}, {1, 0, 1, view_tv, view_tv},   {1, 1, 0, view_rider, view_tv},
        {0, 1, 1, view_rider, view_title}, {0, 0, 0, view_chase, view_title},
    };
    for (const auto &c : cases) {
        track_state.long_name = c.loaded ? const_cast<char *>("Test Track") : NULL;
        view_mode = c.from;
        fix_view_mode(c.local, c.bike);
        EXPECT_EQ(c.to, view_mode) << c.loaded << c.local << c.bike << " from " << c.from;
    }
}

TEST_F(FrameLoop, PreviousAndNextBikeFollowOtherRidersOnly)
{
    race();
    rider_slots[3] = rider_slots[7] = fake_bike;
    rider_slot_kind[3] = rider_slot_kind[7] = 2;
    // An empty running order has no row to go to.
    press(key(binding_next_bike));
    EXPECT_EQ(0, followed_slot);
    running_order[0] = {3, 0, 0};
    running_order[1] = {0, 0, 0};
    running_order[2] = {7, 0, 0};
    running_order_rows = 3;
    press(key(binding_next_bike));
    EXPECT_EQ(0, followed_slot) << "the player's own rider, offline";
    spy = 1;
    press(key(binding_next_bike));
    EXPECT_EQ(7, followed_slot);
    spy = 0;
    press(key(binding_next_bike));
    EXPECT_EQ(7, followed_slot) << "the last row stays";
    press(key(binding_prev_bike));
    EXPECT_EQ(0, followed_slot);
}

// Offline, a menu over the player's own race stops the world; a menu over another
// rider's race does not.
TEST_F(FrameLoop, WorldBehindAMenu)
{
    struct {
        int followed_kind, menu, ticks;
    } cases[] = {{0, menu_main, 0}, {2, menu_main, 2}, {0, menu_none, 2}};
    for (const auto &c : cases) {
        race(c.followed_kind);
        menu_page_id = c.menu;
        int before = world_ticks;
        frame_with({});
        EXPECT_EQ(c.ticks, world_ticks - before) << c.followed_kind << " " << c.menu;
    }
}

TEST_F(FrameLoop, TimeFollowingFactor)
{
    struct {
        int server_tick, race_tick, gate_drop;
        double factor;
    } cases[] = {
        {1000, 999 + 1, 0, 0.5 + 0.5 * (1 - 1.0 / 128)},  // one tick ahead
        {0, 1000, 0, 0.5},                              // far ahead
        {1001, 1000, 0, 1.0},                           // S = T + 1
        {1001, 1000, 5000, 1.0},
        {1065, 1000, 5000, 1 + 3 * 0.5},                // half a second behind before the drop
        {2000, 1000, 5000, 4.0},
        {1009, 1000, 0, 1 + 0.125 * 0.5},               // 8 ticks behind in the race
        {2000, 1000, 0, 1.125},
    };
    for (const auto &c : cases)
        EXPECT_NEAR(c.factor, time_following_factor(c.server_tick, c.race_tick, c.gate_drop), 1e-12)
            << c.server_tick << " " << c.race_tick << " " << c.gate_drop;
}

TEST_F(FrameLoop, EngineSoundGains)
{
    volume_slider.value = 10;
    competitor_volume_slider.value = 8;
    followed_slot = 0;
    struct {
        int paused, view, menu, local;
        float followed, other;
    } cases[] = {
        {0, view_rider, menu_none, 1, 1.0f, 0.8f},  {0, view_rider, menu_main, 1, 0, 0},
        {0, view_tv, menu_main, 0, 0.25f, 0.2f},    {1, view_rider, menu_none, 1, 0, 0},
        {0, view_editor, menu_none, 1, 0, 0},
    };
    for (const auto &c : cases) {
        paused = c.paused;
        view_mode = c.view;
        menu_page_id = c.menu;
        EXPECT_FLOAT_EQ(c.followed, engine_sound_gain(0, c.local)) << c.paused << c.view << c.menu;
        EXPECT_FLOAT_EQ(c.other, engine_sound_gain(5, c.local)) << c.paused << c.view << c.menu;
    }
}

// A close request ends the loop at the top of the next frame; the frame still completes.
TEST_F(FrameLoop, CloseEndsTheLoopAfterTheFrame)
{
    loop_fake::event(close_code, 1, loop_fake::clock);
    loop_fake::event(key(binding_throttle), 1, loop_fake::clock);
    loop_fake::frame_cost = 2 * dt;
    EXPECT_EQ(1, run_frame());
    EXPECT_EQ(1, quit_requested);
    EXPECT_EQ(1, control_table[2].value) << "events after the close are still read";
    EXPECT_EQ(0, run_frame());
}

// Messages retire one a frame once the game clock passes their expiry, and stay on the
// title screen.
TEST_F(FrameLoop, ConsoleLinesRetireOneAFrame)
{
    console_clear();
    console_ring.visible_lines = 3;
    console_ring.expiry_time = 0.01;
    loop_fake::frame_cost = 1.0;
    run_frame();
    EXPECT_EQ(3, console_ring.visible_lines) << "the title screen keeps them";
    race();
    run_frame();
    EXPECT_EQ(2, console_ring.visible_lines);
    EXPECT_DOUBLE_EQ(game_clock + 5, console_ring.expiry_time);
    console_clear();
}

}  // namespace
