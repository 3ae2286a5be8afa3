// Start-up brings each subsystem up in a fixed order and shut-down takes them down in
// the reverse order the game relies on: the log is closed last but for the leak report.
// The settings take their start-up defaults before anything reads them, the graphics
// values are derived from them before the window opens, and the track list must hold a
// track before a window is made at all. Steps of subsystems that are not here yet are
// absent, not faked. Each shut-down step the player may wait on shows its name on the
// loading screen and in the log.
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
#include "core/growable_array.h"
#include "core/vfile.h"
#include "core/string_pool.h"
#include "game/bindings.h"
#include "game/camera_keyframes.h"
#include "game/cameras.h"
#include "game/config.h"
#include "game/options.h"
#include "game/recording.h"
#include "game/demo_files.h"
#include "game/frame_loop.h"
#include "game/loading_status.h"
#include "game/race_progress.h"
#include "game/bike_setup.h"
#include "game/menu.h"
#include "game/race_session.h"
#include "game/settings.h"
#include "game/shape_check.h"
#include "game/standings.h"
#include "game/points_series.h"
#include "game/track_list.h"
#include "game/video_modes.h"
#include "net/net_client.h"
#include "platform/tova_gl_window.h"
#include "platform/tova_input.h"
#include "platform/tova_log.h"
#include "platform/tova_message_box.h"
#include "platform/tova_sound.h"
#include "platform/tova_time.h"
#include "platform/tova_window.h"
#include "sim/bike_control.h"
#include "sim/bike_draw.h"
#include "sim/racing_lines.h"
#include "sim/racing_lines_draw.h"
#include "sim/engine_description.h"
#include "sim/engine_sound_table.h"
#include "world/ground_compose.h"
#include "world/lighting.h"
#include "world/scene_render.h"
#include "world/collision_shapes.h"
#include "world/physics_world.h"
#include "world/terrain_field.h"
#include "world/track_loader.h"
#include "world/track.h"
#include "world/views.h"
#include "world/loading_status.h"
#include "world/world_hooks.h"

#include <stdio.h>
#include <string.h>

tova_window *main_window;
int fbo_available;
int shader_capable;
int terrain_shaders;
tova_sound_device *sound_device;
int frame_size[2];
int current_video_mode;
int flat_shading;
int no_sound;
const char *record_audio_name;
int colour_bits = 16, depth_bits = 16;
const char *requested_track;
unsigned fixed_input_codes[fixed_input_count];
tova_axis *cursor_axes[2];

// The texture lists of the four rider choices: paths and names, "default" first.
enum { rider_texture_lists = 4 };
static growable_array texture_paths[rider_texture_lists], texture_names[rider_texture_lists];
// The statue collisions' scratch list.
static growable_array statue_scratch;
// The demo named on the command line, until the race code plays it.
static const char *demo_file_argument;

static void close_main_window(void)
{
    tova_window *window = main_window;
    main_window = NULL;
    track_front_end.window = NULL;
    tova_close_gl_window(window);
}

static void close_game_sound(void)
{
    tova_sound_device *device = sound_device;
    sound_device = NULL;
    engine_sound_set_device(NULL);  // the engine streams go before their device
    if (device)
        tova_sound_close(device);
}

// The fatal out-of-memory sequence closes what the game has open before its message.
static void close_game_devices(void)
{
    close_game_sound();
    close_main_window();
}

// "Windowed" opens at the window size settings; every other mode is full screen at its
// size, (0, 0) being the desktop's.
static int open_main_window(void)
{
    int mode = video_mode_choice.current;
    int width = xres, height = yres;
    // The options keep both bit depths within 1..32, clear of the full-screen flag.
    int colour_flags = colour_bits;
    if (mode != 1) {
        width = video_mode_sizes[mode][0];
        height = video_mode_sizes[mode][1];
        colour_flags |= tova_open_fullscreen;
    }
    main_window = tova_open_gl_window("Varnak", width, height, colour_flags, 0, depth_bits, 0, 0);
    current_video_mode = mode;
    track_front_end.window = main_window;  // the track loader hands it to the editor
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
    if (ground_mipmaps_choice.current == 0)
        ground_mipmaps = 0;
    use_shaders = use_shaders_choice.current == 1 && shader_capable ? shaders_init() : 0;
    terrain_shaders = terrain_method_choice.current >= 3 ? use_shaders : 0;
    terrain_front_end.shader_layers = terrain_shaders;
}

static void set_initial_gl_state(void)
{
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(0.196f, 0.6f, 0.8f, 0.0f);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (flat_shading)
        glShadeModel(GL_FLAT);
}

// The HUD and title images; "!" keeps them at full detail.
static void load_interface_textures(void)
{
    load_texture("!@tach.png");
    load_texture("!@shifter.png");
    load_texture("!@pitboard.png");
    title_texture = load_texture("!@title.png");
}

static choice_widget *const rider_texture_choices[rider_texture_lists] = {&riding_gear_choice, &helmet_choice,
                                                                          &bike_graphics_choice, &wheel_graphics_choice};

static void fill_texture_choice(int i, const char *prefix)
{
    list_textures_with_prefix(&texture_paths[i], &texture_names[i], prefix);
    rider_texture_choices[i]->options = (const char *const *)texture_names[i].data;
    rider_texture_choices[i]->option_count = texture_names[i].count;
    rider_texture_choices[i]->current = 0;
}

void refill_bike_graphics_choice(void)
{
    fill_texture_choice(2, bike_graphics_prefix());
}

// The settings' start-up values, before the configuration is read.
static void set_setting_defaults(void)
{
    memset(server_name_history, 0, sizeof server_name_history);
    memset(crash_penalty_ticks, 0, sizeof crash_penalty_ticks);
    ui_choice_set(&bike_choice, "vz250f(2017)");
    apply_stability_preset((int)stability_slider.value);
    apply_graphics_preset(0);
    const char *prefixes[rider_texture_lists] = {"rider_body-", "rider_head-", bike_graphics_prefix(), "wheels-"};
    for (int i = 0; i < rider_texture_lists; i++)
        fill_texture_choice(i, prefixes[i]);
    lighting_reset();
}

static const char *chosen_terrain_method(void)
{
    return terrain_method_choice.options[terrain_method_choice.current];
}

// What the race-server client asks of the game.
static double client_game_clock(void)
{
    return game_clock;
}

static int client_shapes_verified(void)
{
    return shapes_verified;
}

static const char *client_find_track(const char *folder)
{
    int index = track_list_find(folder);
    return index >= 0 ? intern_string(track_list.folders[index]) : NULL;
}

// The server's race: its lineup, limits and gate drop, recorded as the New Race page says.
static void client_start_race(const int *lineup, int time_limit_ticks, int laps, int gate_drop_tick)
{
    (void)gate_drop_tick;  // start_session reads the client's own record
    start_session(lineup, 0, record_demo_choice.current, time_limit_ticks, laps, 0);
}

static int client_track_digest(unsigned char out[20])
{
    if (!track_state.terrain)
        return 0;
    memcpy(out, track_state.identity_digest, 20);
    return 1;
}

// What the world reads of the front end, handed down once.
static void hand_down_front_end(void)
{
    track_front_end.terrain_method = chosen_terrain_method;
    track_front_end.display_name = track_display_name;
    views_build_label = VARNAK_BUILD_LABEL;
    loading_status_install();
    scene_links.frame_size = frame_size;
    scene_links.flat_shading = &flat_shading;
    scene_links.hide_rider = &hide_rider_choice.current;
    scene_links.ghost_fade_distance = &ghost_fade_slider.value;
    scene_links.billboard_optimize_lookahead = &billboard_optimize_lookahead;
    scene_links.lens_flare = &lens_flare_choice.current;
    scene_links.model_detail = &model_detail_slider.value;
    race_progress_install();
    scene_links.net_socket = &net_client.socket;
    scene_links.own_slot = &net_client.own_slot;
    scene_links.newest_state_tick = net_client.newest_state_tick;
    console_front_end.message_lines = message_lines;
    net_services.game_clock = client_game_clock;
    net_services.shapes_verified = client_shapes_verified;
    net_services.find_track = client_find_track;
    net_services.start_online_race = client_start_race;
    net_services.loaded_track_digest = client_track_digest;
    race_session_install();
    bike_setup_install();
    menu_install();
    cameras_install();
}

const char *rider_texture_choice_path(int list)
{
    static const choice_widget *const choices[rider_texture_lists] = {&riding_gear_choice, &helmet_choice,
                                                                      &bike_graphics_choice, &wheel_graphics_choice};
    if (list < 0 || list >= rider_texture_lists)
        return NULL;
    int index = choices[list]->current;
    if (index < 0 || index >= texture_paths[list].count)
        return NULL;
    return *(const char *const *)growable_array_at(&texture_paths[list], index);
}

static void free_texture_lists(void)
{
    static const char *const none[] = {"default"};
    for (int i = 0; i < rider_texture_lists; i++) {
        rider_texture_choices[i]->options = none;
        rider_texture_choices[i]->option_count = 1;
        rider_texture_choices[i]->current = 0;
        growable_array_free(&texture_paths[i]);
        growable_array_free(&texture_names[i]);
    }
}

// The cursor axes and the fixed keys the loops compare events with, looked up by name.
static void open_inputs(void)
{
    static const char *const fixed_names[fixed_input_count] = {
        "up",  "down",  "left",         "right",        "enter",   "keypad enter", "esc",
        "pause", "cursor-left", "cursor-right", "page up", "page down",    "close"};
    cursor_axes[0] = tova_open_axis(main_window, "cursor-x");
    cursor_axes[1] = tova_open_axis(main_window, "cursor-y");
    bindings_open(main_window);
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
    bindings_close();
}

// Every slot empty and history-driven; the lineup a robot in slot 0.
void prepare_rider_slots(void)
{
    for (int slot = 0; slot < rider_slot_count; slot++) {
        rider_slots[slot] = NULL;
        rider_slot_kind[slot] = 1;
        lineup_code[slot] = 0;
    }
    standings_clear();
    if (!demo_file_name)
        lineup_code[0] = 2;
}

// A demo named on the command line: its header tells which track to load.
static void open_command_line_demo(void)
{
    demo_file_name = demo_file_argument;
    if (!demo_file_name || !demo_play_open())
        return;
    requested_track = demo_playback.track;
    demo_play_close();
}

void start_requested_track(void)
{
    if (!requested_track)
        return;
    select_track(requested_track);
    requested_track = NULL;
    start_session(lineup_code, demo_file_name != NULL, 0, 0, 1000, robot_skill_choice.current);
}

// One shut-down step the player may wait on: the loading screen and the log.
static void shut_down_status(const char *text)
{
    if (main_window)
        show_status(text);
    tova_log("%s\n", text);
}

static void shut_down(void)
{
    net_client_shutdown();
    end_session();
    physics_close();
    shut_down_status("Freeing memory (1)");
    growable_array_free(&statue_scratch);
    growable_array_free(&camera_keyframes);
    growable_array_free(&track_state.cameras);
    shut_down_status("Closing input devices");
    close_inputs();
    shut_down_status("Closing audio");
    close_game_sound();
    recording_close_audio();
    free_engine_sound_tables();
    shut_down_status("Writing config files");
    config_write();
    shut_down_status("Freeing memory (2)");
    free_points_series();
    free_video_mode_list();
    free_track_and_demo_lists();
    string_pool_free();
    shut_down_status("Freeing memory (3)");
    free_texture_lists();
    free_engine_sample_cache();
    shut_down_status("Freeing file list");
    file_system_shutdown();
    shut_down_status("Freeing memory (4)");
    free_shape_cache();
    // Textures and models go while their OpenGL context is still there.
    shut_down_status("Deleting textures");
    purge_textures(1);
    title_texture = 0;  // the last status screens are drawn without it
    shut_down_status("Deleting models");
    purge_models(1);
    free_fonts();
    close_main_window();
    loading_status_set_hooks(NULL);
    tova_log(NULL);
    alloc_report_leaks();
    tova_sleep(1, 0);
}

// Sound follows the window; a device that does not open leaves the game silent. A
// recording takes the readback device, which mixes one step's block at a time.
static void open_game_sound(void)
{
    if (record_audio_name) {
        if (recording_open_audio(record_audio_name))
            sound_device = tova_sound_open_readback(main_window, recording_audio_rate, recording_audio_frames);
    } else if (!no_sound) {
        sound_device = tova_sound_open(main_window);
    }
}

static int command_line_status;

// The command line over the configuration: what a run asked for is cleared first and the
// derived graphics values computed, so an option beats both. 0 when the run ends here
// (command_line_status says how).
static int apply_command_line(int argc, char **argv)
{
    requested_track = NULL;
    requested_server = NULL;
    derive_graphics_values();
    options_outcome outcome;
    options_parse(argc, argv, &outcome);
    fputs(outcome.messages, stderr);
    if (outcome.open_home)
        open_user_folder();
    command_line_status = outcome.exit_status;
    demo_file_argument = outcome.file;
    return outcome.exit_status < 0;
}

void startup_register_hooks(void)
{
    world_register_bike_hooks(draw_bike, bike_incident_pending, bike_main_body, racing_lines_draw,
                              lines_database_create, lines_database_free);
    world_register_erode_sender(net_send_erosion);
}

int varnak_main(int argc, char **argv)
{
    startup_register_hooks();
    if (argc == 2 && strcmp(argv[1], "--open-home") == 0) {
        open_user_folder();
        return 0;
    }
    console_clear();
    if (!find_game_data()) {
        tova_message_box("Problem starting Varnak", "Can't find game data\n");
        return 1;
    }
    tova_log("Varnak version %s\n", VARNAK_BUILD_LABEL);
    verify_collision_shapes();
    detect_simd();
    if (!simd_available)
        tova_log("This CPU does not have MMX!\n");
    set_setting_defaults();
    build_video_mode_list();
    config_read();
    if (!apply_command_line(argc, argv))
        return command_line_status;
    alloc_set_fatal_cleanup(close_game_devices);

    if (build_track_list(file_list()) == 0) {
        fprintf(stderr, "No tracks found\n");
        return 1;
    }
    build_demo_list(file_list());
    read_points_series(file_list());
    select_track(requested_track ? requested_track : config_track_name);
    hand_down_front_end();

    if (!open_main_window())
        return 1;
    open_game_sound();
    engine_sound_set_device(sound_device);
    // A window that never becomes drawable goes straight to shut-down.
    int ready = 0;
    if (begin_first_frame()) {
        probe_graphics();
        set_initial_gl_state();
        load_fonts();
        load_interface_textures();
        frame_size[0] = main_window->client_width;
        frame_size[1] = main_window->client_height;
        setup_projection((float)frame_size[0], (float)frame_size[1], (float)fov_slider.value);
        // A first frame that cannot be shown goes straight to shut-down as well.
        if (tova_end_frame(main_window)) {
            open_inputs();
            growable_array_init(&statue_scratch, 4);
            growable_array_init(&camera_keyframes, 36);
            // The ODE world and its contact group live for the whole run.
            physics_world_create();
            ready = 1;
        }
    }
    if (ready) {
        open_command_line_demo();
        prepare_rider_slots();
        start_requested_track();
        frame_size[0] = xres;
        frame_size[1] = yres;
        if (requested_server)
            net_client_request(requested_server);
        menu_page_id = requested_server ? menu_none : menu_main;
        frame_clock = loop_services.now();
        simulated_time = 0;
        game_clock = 0;
        run_frame_loop();
    }

    shut_down();
    return 0;
}
