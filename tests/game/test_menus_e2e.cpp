// The program run in-process on the generated data with a scripted player: the frame
// hook pushes keys and mouse clicks into the real window and reads the frames back. The
// main menu opens New Race, the mouse highlights and clicks Robot Skill, a drag moves
// Laps until the pointer leaves the bar, a key steps Laps and Back returns. Then the
// mouse starts a New Race, which runs past its opening title with the HUD read back;
// Esc brings the main menu, the mouse opens Bike Setup and, on Customize Controls, the
// Throttle row, where a key takes the binding. A click on Quit opens the exit page, any
// key ends the run, and the written configuration holds the new binding. Every wait has
// a frame cap; past it the run is ended and the test fails.
#include "assets/png_io.h"
#include "game/frame_loop.h"
#include "game/bindings.h"
#include "game/binding_capture.h"
#include "game/menu.h"
#include "game/race_session.h"
#include "game/settings.h"
#include "game/startup.h"
#include "support/gl_test.h"
#include "support/screen_pointer.h"
#include "support/test_support.h"

#include "platform/tova_window.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

const int frame_cap = 3000;

struct script_state {
    int stage = 0;
    int stage_frame = 0;  // the frame the stage began
    std::vector<std::string> failures;
    std::vector<std::string> passed;
    int width = 0, height = 0;
    std::vector<uint8_t> main_menu, new_race;
    ui_rect new_race_button{}, back_rect{};
    double laps_after_click = -1, laps_after_drag = -1, laps_after_leaving = -1;
    std::vector<uint8_t> hud_race, bike_setup;
    int hud_followed_bike = 0;
    ui_rect bike_setup_back{};
    std::string throttle_key;
    int key_sent_age = -1;
};
script_state script;

SDL_Window *window_of_test(void)
{
    return SDL_GL_GetCurrentWindow();
}

void push_key(SDL_Scancode scancode, int pressed)
{
    SDL_Event event{};
    event.type = pressed ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.windowID = SDL_GetWindowID(window_of_test());
    event.key.state = pressed ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = scancode;
    event.key.keysym.sym = SDL_GetKeyFromScancode(scancode);
    SDL_PushEvent(&event);
}

void tap_key(SDL_Scancode scancode)
{
    push_key(scancode, 1);
    push_key(scancode, 0);
}

void push_button(int pressed)
{
    SDL_Event event{};
    event.type = pressed ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.windowID = SDL_GetWindowID(window_of_test());
    event.button.button = SDL_BUTTON_LEFT;
    event.button.state = pressed ? SDL_PRESSED : SDL_RELEASED;
    event.button.clicks = 1;
    event.button.x = mouse_position[0];
    event.button.y = mouse_position[1];
    SDL_PushEvent(&event);
}

void move_mouse(int x, int y)
{
    place_pointer(window_of_test(), x, y);
}

// Where the loop last read the pointer, for a failure's message.
std::string pointer_read(void)
{
    return " (the pointer read " + std::to_string(mouse_position[0]) + ", " + std::to_string(mouse_position[1]) + ")";
}

int centre_x(const ui_rect &r)
{
    return (r.x0 + r.x1) / 2;
}
int centre_y(const ui_rect &r)
{
    return (r.y0 + r.y1) / 2;
}

void check(bool ok, const std::string &what)
{
    (ok ? script.passed : script.failures).push_back(what);
}

std::vector<uint8_t> read_frame(void)
{
    return read_window_rgb(script.width, script.height);
}

void next_stage(int frame)
{
    script.stage++;
    script.stage_frame = frame;
}

int mouse_inside(const ui_rect &r)
{
    return r.x0 < mouse_position[0] && mouse_position[0] < r.x1 && r.y0 < mouse_position[1] &&
           mouse_position[1] < r.y1;
}

// Moves the mouse onto a widget and clicks once the highlight and the pointer are there:
// 1 on the frame it clicks. A loaded X server can deliver the warp late or fold it away,
// so the pointer moves again every ten frames, a pixel aside.
int click_widget(int frame, int age, const ui_rect &r, int item, const char *what)
{
    if (age == 0 || age % 10 == 9)
        move_mouse(centre_x(r) + (age / 10) % 2, centre_y(r));
    if (age > 0 && menu_cursor == item && mouse_inside(r)) {
        push_button(1);
        push_button(0);
        next_stage(frame);
        return 1;
    }
    if (age >= 120) {
        check(false, std::string("the mouse reaches ") + what + pointer_read());
        quit_requested = 1;
    }
    return 0;
}

// Waits up to a number of frames for a condition; past them the run fails.
int wait_for(bool ok, int age, int frames, const char *what)
{
    if (ok)
        return 1;
    if (age > frames) {
        check(false, what);
        quit_requested = 1;
    }
    return 0;
}

// What the walk does once a page is reached: 1 when done (it may take several frames).
int race_ran(int frame, int age)
{
    (void)frame;
    if (!wait_for(race_session.current_tick > 4 * 128, age, 1500, "the race runs past its opening title"))
        return 0;
    script.hud_race = read_frame();
    script.hud_followed_bike = followed_slot >= 0 && rider_slots[followed_slot] != NULL;
    png_write_rgb8(VK_TEST_BINARY_DIR "/hud_race.png", script.hud_race.data(), script.width, script.height);
    tap_key(SDL_SCANCODE_ESCAPE);
    return 1;
}

int bike_setup_shown(int, int)
{
    script.bike_setup = read_frame();
    script.bike_setup_back = back_button.rect;
    png_write_rgb8(VK_TEST_BINARY_DIR "/menu_bike_setup.png", script.bike_setup.data(), script.width, script.height);
    return 1;
}

// The click has started the capture: a key, then the capture ends with it.
int throttle_captured(int, int age)
{
    if (script.key_sent_age < 0) {
        if (wait_for(binding_capture_row == binding_throttle, age, 20, "a click on Throttle starts the capture")) {
            tap_key(SDL_SCANCODE_Q);
            script.key_sent_age = age;
        }
        return 0;
    }
    if (!wait_for(age > script.key_sent_age + 2 && binding_capture_row < 0, age, 200, "the key is captured"))
        return 0;
    const char *name = control_bindings[binding_throttle].key_name;
    script.throttle_key = name ? name : "";
    return 1;
}

int exit_page_waits(int, int)
{
    check(quit_requested == 0, "the exit page waits for a key");
    tap_key(SDL_SCANCODE_X);
    return 1;
}

// The mouse walk after New Race: each step clicks a widget (none: only waits), expects a
// page and may act there.
struct walk_step {
    const ui_rect *target;
    int item;
    int page;
    const char *what;
    int (*arrived)(int frame, int age);
};
const walk_step walk_steps[] = {
    {NULL, 0, menu_main, "Back to Main Menu returns", NULL},
    {&main_menu_buttons[0].rect, 0, menu_new_race, "New Race", NULL},
    {&start_button.rect, 1, menu_none, "Start Race", race_ran},
    {NULL, 0, menu_main, "Esc opens the main menu over the race", NULL},
    {&main_menu_buttons[5].rect, 5, menu_bike_setup, "Bike Setup", bike_setup_shown},
    {&back_button.rect, 0, menu_main, "Bike Setup's Back", NULL},
    {&main_menu_buttons[7].rect, 7, menu_controls, "Customize Controls", NULL},
    {&control_bindings[binding_throttle].rect, binding_throttle + 1, menu_controls, "the Throttle row",
     throttle_captured},
    {&back_button.rect, 0, menu_main, "Customize Controls' Back", NULL},
    {&main_menu_buttons[8].rect, 8, menu_exit, "Quit", exit_page_waits},
};
const int walk_first_stage = 7, walk_step_count = sizeof walk_steps / sizeof walk_steps[0];

// Two stages a step: the click, then the page and what is done there.
void walk(int frame, int age)
{
    const walk_step &step = walk_steps[(script.stage - walk_first_stage) / 2];
    if ((script.stage - walk_first_stage) % 2 == 0) {
        if (!step.target)
            next_stage(frame);
        else
            click_widget(frame, age, *step.target, step.item, step.what);
        return;
    }
    if (age < 2 || !wait_for(menu_page_id == step.page, age, 20, (std::string("after ") + step.what).c_str()))
        return;
    if (!step.arrived || step.arrived(frame, age))
        next_stage(frame);
}

// Each stage acts once at its start and then waits (up to a few frames) for its effect.
void hook(int frame, tova_frame *current)
{
    script.width = current->width;
    script.height = current->height;
    if (frame >= frame_cap) {
        check(false, "the script finished within the frame cap (stage " + std::to_string(script.stage) + ")");
        quit_requested = 1;
        return;
    }
    int age = frame - script.stage_frame;
    switch (script.stage) {
    case 0:  // the first frames settle the window
        if (frame >= 5 && menu_page_id == menu_main) {
            script.main_menu = read_frame();
            script.new_race_button = main_menu_buttons[0].rect;
            png_write_rgb8(VK_TEST_BINARY_DIR "/menu_main.png", script.main_menu.data(), script.width,
                           script.height);
            tap_key(SDL_SCANCODE_RETURN);
            next_stage(frame);
        }
        break;
    case 1:
        if (menu_page_id == menu_new_race && age >= 2) {
            script.new_race = read_frame();
            script.back_rect = back_button.rect;
            png_write_rgb8(VK_TEST_BINARY_DIR "/menu_new_race.png", script.new_race.data(), script.width,
                           script.height);
            move_mouse(centre_x(robot_skill_choice.rect), centre_y(robot_skill_choice.rect));
            next_stage(frame);
        } else if (age > 20) {
            check(false, "Enter opens New Race");
            quit_requested = 1;
        }
        break;
    case 2:  // hover has moved the highlight: click
        if (menu_cursor == 4) {
            check(robot_skill_choice.current == 0, "Robot Skill starts at Novice");
            push_button(1);
            push_button(0);
            next_stage(frame);
        } else if (age % 10 == 9 && age < 120) {
            // A loaded X server can deliver the warp late or fold it away: move again,
            // a pixel aside, so the loop sees fresh motion.
            move_mouse(centre_x(robot_skill_choice.rect) + (age / 10) % 2, centre_y(robot_skill_choice.rect));
        } else if (age >= 120) {
            check(false, "the mouse highlights Robot Skill" + pointer_read());
            quit_requested = 1;
        }
        break;
    case 3:
        if (age >= 2) {
            check(robot_skill_choice.current == 1, "the click steps Robot Skill to Amateur");
            move_mouse((laps_slider.bar_x0 + laps_slider.bar_x1) / 2, centre_y(laps_slider.rect));
            next_stage(frame);
        }
        break;
    case 4:  // press on the bar's middle and drag to its quarter
        if (age == 3) {
            push_button(1);
        } else if (age == 5) {
            script.laps_after_click = laps_slider.value;
            move_mouse(laps_slider.bar_x0 + (laps_slider.bar_x1 - laps_slider.bar_x0) / 4, centre_y(laps_slider.rect));
        } else if (age == 8) {
            script.laps_after_drag = laps_slider.value;
            // Off the bar's left end: its right end meets the window's edge, and a pointer
            // held inside the window never gets past it.
            move_mouse(laps_slider.bar_x0 - 40, centre_y(laps_slider.rect));
        } else if (age == 11) {
            script.laps_after_leaving = laps_slider.value;
            push_button(0);
            next_stage(frame);
        }
        break;
    case 5:
        if (age >= 2) {
            check(menu_cursor == 6, "Laps is highlighted");
            laps_slider.value = 5;
            tap_key(SDL_SCANCODE_RIGHT);
            next_stage(frame);
        }
        break;
    case 6:
        if (age >= 2) {
            check(laps_slider.value == 6, "right steps Laps to 6");
            for (int i = 0; i < 6; i++)
                tap_key(SDL_SCANCODE_UP);
            tap_key(SDL_SCANCODE_RETURN);
            next_stage(frame);
        }
        break;
    default:
        if (script.stage < walk_first_stage + 2 * walk_step_count) {
            walk(frame, age);
            break;
        }
        if (age > 20) {
            check(false, "any key on the exit page quits");
            quit_requested = 1;
        }
        break;
    }
}

const uint8_t *pixel(const std::vector<uint8_t> &rgb, int x, int y)
{
    return window_rgb_at(rgb, script.width, script.height, x, y);
}

// Light pixels of a page's title, two rows above its Back button.
int title_letters(const std::vector<uint8_t> &rgb, const ui_rect &back)
{
    int row = back.y1 - back.y0, lit = 0;
    for (int y = back.y0 - 2 * row; y < back.y0 - row; y++)
        for (int x = back.x0; x < back.x1; x++)
            lit += pixel(rgb, x, y)[0] > 200;
    return lit;
}

TEST(MenusEndToEnd, ThePlayerWalksTheMenusAndQuits)
{
    temp_folder home;
    scoped_env data_home("XDG_DATA_HOME", home.file("share").c_str());
    scoped_env game_data("VK_HOME", generated_data_dir().c_str());
    scoped_env log_file("TOVA_LOGFILE", "");
    video_mode_choice.current = 1;  // Windowed
    xres = 800;
    yres = 600;
    frame_test_hook = hook;
    char name[] = "varnak";
    char *argv[] = {name, NULL};
    int status = varnak_main(1, argv);
    frame_test_hook = NULL;
    EXPECT_EQ(0, status);
    for (const std::string &failure : script.failures)
        ADD_FAILURE() << failure;
    EXPECT_EQ(walk_first_stage + 2 * walk_step_count, script.stage) << "every stage ran";
    EXPECT_TRUE(file_exists(VK_TEST_BINARY_DIR "/menu_main.png"));
    EXPECT_TRUE(file_exists(VK_TEST_BINARY_DIR "/menu_new_race.png"));
    EXPECT_DOUBLE_EQ(25, script.laps_after_click) << "a press on the bar's middle";
    EXPECT_NEAR(12.5, script.laps_after_drag, 1) << "the drag to the bar's quarter";
    EXPECT_DOUBLE_EQ(script.laps_after_drag, script.laps_after_leaving) << "past the bar the value stays";

    ASSERT_EQ((size_t)script.width * script.height * 3, script.main_menu.size());
    // New Race is highlighted: a light grey box, with its label in black.
    const ui_rect &b = script.new_race_button;
    const uint8_t *box = pixel(script.main_menu, b.x1 - 3, centre_y(b));
    const uint8_t *plain = pixel(script.main_menu, b.x1 - 3, centre_y(b) + (b.y1 - b.y0) * 11 / 8);
    for (int c = 0; c < 3; c++) {
        EXPECT_GT(box[c], 180) << c;
        EXPECT_GT(box[c], plain[c] + 60) << c << ": brighter than the button below it";
    }
    int dark = 0;
    for (int x = b.x0; x < b.x0 + (b.x1 - b.x0) / 3; x++)
        dark += pixel(script.main_menu, x, centre_y(b))[0] < 60;
    EXPECT_GT(dark, 0) << "the black label in the box";
    // Away from the widgets the backdrop darkens what lies behind it to at most 60 %.
    for (int y : {script.height / 3, script.height / 2})
        for (int c = 0; c < 3; c++)
            EXPECT_LE(pixel(script.main_menu, script.width - 20, y)[c], 155);
    // The title label box of New Race holds light text two rows above Back.
    EXPECT_GT(title_letters(script.new_race, script.back_rect), 20) << "the title's letters";

    // The race's HUD, read back past the opening title with the player's bike followed.
    ASSERT_EQ((size_t)script.width * script.height * 3, script.hud_race.size());
    EXPECT_TRUE(file_exists(VK_TEST_BINARY_DIR "/hud_race.png"));
    EXPECT_TRUE(script.hud_followed_bike) << "the followed slot holds the player's bike";
    auto count = [&](const std::vector<uint8_t> &rgb, int x0, int y0, int x1, int y1, bool (*test)(const uint8_t *)) {
        int n = 0;
        for (int y = y0; y < y1; y++)
            for (int x = x0; x < x1; x++)
                n += test(pixel(rgb, x, y));
        return n;
    };
    int w = script.width, h = script.height;
    int tach = (int)(0.2334 * h / 2), board = (int)(0.6227 * h / 2), map = (int)(2 * 0.2334 * h / 2);
    EXPECT_GT(count(script.hud_race, w - 2 * tach, h - 2 * tach, w, h,
                    [](const uint8_t *p) { return p[0] > 150 && p[0] < 220 && p[1] < 40 && p[2] < 40; }),
              5)
        << "the tachometer's dark red needle bottom right";
    int face = count(script.hud_race, 2, h - board * 3 / 4, board - 2, h - board / 5, [](const uint8_t *p) {
        return p[0] > 220 && p[0] < 250 && p[1] > 220 && p[1] < 250 && p[2] > 210 && p[2] < 240;
    });
    EXPECT_GT(face, board * board / 4) << "the pit board's light face bottom left";
    EXPECT_GT(count(script.hud_race, 2, h - board * 3 / 4, board - 2, h - board / 5,
                    [](const uint8_t *p) { return p[0] < 60 && p[1] < 60 && p[2] < 60; }),
              20)
        << "the pit board's black lines";
    EXPECT_GT(count(script.hud_race, w - map, 0, w, map,
                    [](const uint8_t *p) { return p[0] > 200 && p[1] < 60 && p[2] < 60; }),
              3)
        << "the followed rider's red arrow on the map top right";

    // Bike Setup, opened with the mouse: its title over Back, as on New Race.
    ASSERT_EQ((size_t)w * h * 3, script.bike_setup.size());
    EXPECT_TRUE(file_exists(VK_TEST_BINARY_DIR "/menu_bike_setup.png"));
    EXPECT_GT(title_letters(script.bike_setup, script.bike_setup_back), 20) << "the Bike Setup title's letters";

    // The key that took Throttle is what the configuration written at the quit holds.
    EXPECT_FALSE(script.throttle_key.empty());
    EXPECT_NE("x", script.throttle_key) << "Throttle was rebound from its default";
    std::string config = read_bytes(home.file("share/Varnak/config"));
    EXPECT_NE(std::string::npos, config.find("\nthrottle_key=(k)" + script.throttle_key + "\n")) << config;
}

}  // namespace
