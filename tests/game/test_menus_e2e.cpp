// The program run in-process on the generated data with a scripted player: the frame
// hook pushes keys and mouse clicks into the real window and reads the frames back. The
// main menu opens New Race, the mouse highlights and clicks Robot Skill, a drag moves
// Laps until the pointer leaves the bar, a key steps Laps, Back returns, a click on Quit
// opens the exit page and any key ends the run. Every wait has a frame cap; past it the
// run is ended and the test fails.
#include "assets/png_io.h"
#include "game/frame_loop.h"
#include "game/menu.h"
#include "game/settings.h"
#include "game/startup.h"
#include "support/gl_test.h"
#include "support/test_support.h"

#include "platform/tova_window.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

const int frame_cap = 400;

struct script_state {
    int stage = 0;
    int stage_frame = 0;  // the frame the stage began
    std::vector<std::string> failures;
    std::vector<std::string> passed;
    int width = 0, height = 0;
    std::vector<uint8_t> main_menu, new_race;
    ui_rect new_race_button{}, back_rect{};
    double laps_after_click = -1, laps_after_drag = -1, laps_after_leaving = -1;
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
    SDL_WarpMouseInWindow(window_of_test(), x, y);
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
        } else if (age > 20) {
            check(false, "the mouse highlights Robot Skill");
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
            move_mouse(laps_slider.bar_x1 + 40, centre_y(laps_slider.rect));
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
    case 7:
        if (menu_page_id == menu_main && age >= 2) {
            move_mouse(centre_x(main_menu_buttons[8].rect), centre_y(main_menu_buttons[8].rect));
            next_stage(frame);
        } else if (age > 20) {
            check(false, "Back to Main Menu returns");
            quit_requested = 1;
        }
        break;
    case 8:
        if (menu_cursor == 8) {
            push_button(1);
            push_button(0);
            next_stage(frame);
        } else if (age > 20) {
            check(false, "the mouse highlights Quit");
            quit_requested = 1;
        }
        break;
    case 9:
        if (menu_page_id == menu_exit && age >= 2) {
            check(quit_requested == 0, "the exit page waits for a key");
            tap_key(SDL_SCANCODE_X);
            next_stage(frame);
        } else if (age > 20) {
            check(false, "a click on Quit opens the exit page");
            quit_requested = 1;
        }
        break;
    default:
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
    EXPECT_EQ(10, script.stage) << "every stage ran";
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
    const ui_rect &back = script.back_rect;
    int row = back.y1 - back.y0, lit = 0;
    for (int y = back.y0 - 2 * row; y < back.y0 - row; y++)
        for (int x = back.x0; x < back.x1; x++)
            lit += pixel(script.new_race, x, y)[0] > 200;
    EXPECT_GT(lit, 20) << "the title's letters";
}

}  // namespace
