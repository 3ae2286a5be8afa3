// The editor in the running program: started as "varnak --editor --track pebble",
// a scripted Raise stroke in the middle of the view and "s" to save, then the saved
// ground read back the way the next run reads it.
#include "core/vfile.h"
#include "editor/editor.h"
#include "editor/editor_state.h"
#include "game/cameras.h"
#include "game/frame_loop.h"
#include "game/menu.h"
#include "game/startup.h"
#include "game/ui_widgets.h"
#include "platform/tova_window.h"
#include "support/screen_pointer.h"
#include "support/test_support.h"
#include "world/terrain_field.h"
#include "world/terrain_files.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>

namespace {

int stroke_frame = -1;
std::string script_failure;

// Each frame: Esc out of the menu, Tab until the editor shows, then hold the left button over the window's
// centre for a few frames, release, save, and quit.
void script(int frame, tova_frame *)
{
    int cx = main_window->client_width / 2, cy = main_window->client_height / 2;
    // The loop reads the pointer of the one X display, which an earlier test may have left
    // anywhere: put it over the centre too.
    place_pointer(main_window->handle, cx, cy);
    mouse_position[0] = cx, mouse_position[1] = cy;
    if (frame > 400) {
        script_failure = "the script never finished: view " + std::to_string(view_mode) + ", page " +
                         std::to_string(menu_page_id);
        quit_requested = 1;
        return;
    }
    if (view_mode != view_editor) {
        if (stroke_frame >= 0) {
            script_failure = "the editor view was left";
            quit_requested = 1;
        } else if (frame >= 2 && menu_page_id >= 0) {
            dispatch_event(fixed_input_codes[key_esc], 1);  // the menu the game opens with
        } else if (frame >= 2) {
            dispatch_event(9, 1);
            dispatch_event(9, 0);
        }
        return;
    }
    if (stroke_frame < 0) {
        stroke_frame = frame;
        dispatch_event(fixed_input_codes[key_cursor_left], 1);
    } else if (frame == stroke_frame + 20) {
        dispatch_event(fixed_input_codes[key_cursor_left], 0);
    } else if (frame == stroke_frame + 21) {
        dispatch_event('s', 1);
    } else if (frame == stroke_frame + 22) {
        quit_requested = 1;
    }
}

float centre_height(terrain_field *field)
{
    return (float)terrain_height_at(field, field->field_size * 0.5f, field->field_size * 0.5f);
}

TEST(EditorProgram, ARaiseStrokeSavedInTheProgramIsThereForTheNextRun)
{
    temp_folder home;
    scoped_env data_home("XDG_DATA_HOME", home.path.c_str());
    scoped_env vk_home("VK_HOME", generated_data_dir().c_str());
    scoped_env options("TOVA_OPTIONS", "[message-box:no]");
    file_system_shutdown();

    terrain_field *field = terrain_field_create();
    ASSERT_EQ(1, terrain_load(field, "@pebble", 1));
    float before = centre_height(field);
    terrain_unload(field);

    loop_hooks.editor_key = editor_key;
    loop_hooks.editor_update = editor_update;
    editor_register_hooks();
    frame_test_hook = script;
    char name[] = "varnak", editor[] = "--editor", track[] = "--track", pebble[] = "pebble";
    char *argv[] = {name, editor, track, pebble, NULL};
    varnak_main(4, argv);
    frame_test_hook = NULL;
    ASSERT_EQ("", script_failure);
    ASSERT_GE(stroke_frame, 0) << "the editor view never showed";

    file_system_shutdown();
    ASSERT_TRUE(file_exists(home.path + "Varnak/pebble/edinfo"));
    ASSERT_EQ(1, terrain_load(field, "@pebble", 1));
    EXPECT_NEAR(before + 8, centre_height(field), 0.05f);
    terrain_unload(field);
    terrain_field_destroy(field);
}

}  // namespace
