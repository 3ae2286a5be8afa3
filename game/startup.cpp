// Start-up brings each subsystem up in a fixed order and shut-down takes them down in
// the reverse order the game relies on: the log is closed last but for the leak report.
// Steps of subsystems that are not here yet are absent, not faked.
#include "game/startup.h"
#include "game/race_progress.h"
#include "assets/fonts.h"
#include "assets/gl_caps.h"
#include "assets/model_cache.h"
#include "assets/shaders.h"
#include "assets/texture_manager.h"
#include "core/alloc.h"
#include "core/console.h"
#include "core/game_data.h"
#include "core/vfile.h"
#include "core/string_pool.h"
#include "game/shape_check.h"
#include "platform/tova_gl_window.h"
#include "platform/tova_input.h"
#include "platform/tova_log.h"
#include "platform/tova_message_box.h"
#include "platform/tova_sound.h"
#include "platform/tova_time.h"
#include "platform/tova_window.h"
#include "world/front_end_state.h"
#include "world/ground_compose.h"
#include "world/lighting.h"
#include "world/scene_render.h"
#include "world/collision_shapes.h"
#include "world/physics_world.h"

#include <string.h>

tova_window *main_window;
int fbo_available;
int shader_capable;
tova_sound_device *sound_device;
unsigned fixed_input_codes[fixed_input_count];
static tova_axis *cursor_axes[2];

static void close_main_window(void)
{
    tova_window *window = main_window;
    main_window = NULL;
    game_window = NULL;
    tova_close_gl_window(window);
}

static void close_game_sound(void)
{
    tova_sound_device *device = sound_device;
    sound_device = NULL;
    if (device)
        tova_sound_close(device);
}

// The fatal out-of-memory sequence closes what the game has open before its message.
static void close_game_devices(void)
{
    close_game_sound();
    close_main_window();
}

// Until the settings are read, the window opens as their defaults say: "Default
// Fullscreen" at the desktop's size, 16 colour bits and 16 depth bits.
static int open_main_window(void)
{
    int width = 0, height = 0;
    int colour_bits = 16 | tova_open_fullscreen;
    int depth_bits = 16;
    main_window = tova_open_gl_window("Varnak", width, height, colour_bits, 0, depth_bits, 0, 0);
    game_window = main_window;  // the track loader hands it to the editor
    return main_window != NULL;
}

// The first frame: the window may take a while to become drawable.
static tova_frame *begin_first_frame(void)
{
    for (int failures = 0; failures < 162; failures++) {
        tova_frame *frame = tova_begin_frame(main_window);
        if (frame)
            return frame;
        tova_sleep(0, 62500);
        tova_pump_messages(main_window);
    }
    return NULL;
}

static void probe_graphics(void)
{
    gl_probe();
    tova_log("GL_VENDOR: %s\n", gl_caps.vendor);
    tova_log("GL_RENDERER: %s\n", gl_caps.renderer);
    tova_log("GL_VERSION: %s\n", gl_caps.version);
    tova_log("GL_EXTENSIONS: %s\n", gl_caps.extensions);
    fbo_available = gl_caps.has_framebuffer_object;
    shader_capable = gl_caps.has_fragment_shader && gl_caps.texture_units > 3;
    // "Use Shader Programs" is "Yes" until the settings exist.
    use_shaders = shader_capable ? shaders_init() : 0;
}

static void set_initial_gl_state(void)
{
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(0.196f, 0.6f, 0.8f, 0.0f);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
}

// The HUD and title images; "!" keeps them at full detail.
static void load_interface_textures(void)
{
    load_texture("!@tach.png");
    load_texture("!@shifter.png");
    load_texture("!@pitboard.png");
    title_texture = load_texture("!@title.png");
}

// The cursor axes and the fixed keys the loops compare events with, looked up by name.
static void open_inputs(void)
{
    static const char *const fixed_names[fixed_input_count] = {
        "up",  "down",  "left",         "right",        "enter",   "keypad enter", "esc",
        "pause", "cursor-left", "cursor-right", "page up", "page down",    "close"};
    cursor_axes[0] = tova_open_axis(main_window, "cursor-x");
    cursor_axes[1] = tova_open_axis(main_window, "cursor-y");
    for (int i = 0; i < fixed_input_count; i++)
        if (!tova_lookup_input(main_window, &fixed_input_codes[i], fixed_names[i]))
            tova_log("Can't find input '%s'\n", fixed_names[i]);
}

static void close_inputs(void)
{
    for (tova_axis *&axis : cursor_axes) {
        tova_close_axis(axis);
        axis = NULL;
    }
}

static void shut_down(void)
{
    physics_close();
    tova_log("%s\n", "Closing input devices");
    close_inputs();
    tova_log("%s\n", "Closing audio");
    close_game_sound();
    tova_log("%s\n", "Freeing memory (2)");
    string_pool_free();
    tova_log("%s\n", "Freeing file list");
    file_system_shutdown();
    tova_log("%s\n", "Freeing memory (4)");
    free_shape_cache();
    // Textures and models go while their OpenGL context is still there.
    tova_log("%s\n", "Deleting textures");
    purge_textures(1);
    tova_log("%s\n", "Deleting models");
    purge_models(1);
    free_fonts();
    close_main_window();
    tova_log(NULL);
    alloc_report_leaks();
    tova_sleep(1, 0);
}

int varnak_main(int argc, char **argv)
{
    if (argc == 2 && strcmp(argv[1], "--open-home") == 0) {
        open_user_folder();
        return 0;
    }
    console_clear();
    race_progress_install();
    if (!find_game_data()) {
        tova_message_box("Problem starting Varnak", "Can't find game data\n");
        return 1;
    }
    tova_log("Varnak version %s\n", VARNAK_BUILD_LABEL);
    verify_collision_shapes();
    detect_simd();
    if (!simd_available)
        tova_log("This CPU does not have MMX!\n");
    lighting_reset();
    alloc_set_fatal_cleanup(close_game_devices);

    if (!open_main_window())
        return 1;
    // Sound follows the window; a device that does not open leaves the game silent.
    sound_device = tova_sound_open(main_window);
    // A window that never becomes drawable goes straight to shut-down.
    if (begin_first_frame()) {
        probe_graphics();
        set_initial_gl_state();
        load_fonts();
        load_interface_textures();
        scene_settings.view_width = main_window->client_width;
        scene_settings.view_height = main_window->client_height;
        setup_projection((float)scene_settings.view_width, (float)scene_settings.view_height, 110);
        // A first frame that cannot be shown goes straight to shut-down as well.
        if (tova_end_frame(main_window)) {
            open_inputs();
            // The ODE world and its contact group live for the whole run.
            physics_world_create();
        }
    }

    shut_down();
    return 0;
}
