// The frame loop and the fixed-step loop.
//
// A frame draws the current view once, mixes the engine sounds, waits for real time to
// pass, advances the game clock by the frame's elapsed time, and then runs fixed steps
// of 1/128 s while the simulated time is below the game clock. A frame's elapsed time is
// at most 0.125 s (16 steps): a slow frame slows the game instead of piling up steps.
// With a lock-fps rate F every frame advances exactly 1/F, with warp exactly 100 steps.
// While connected, the elapsed time is stretched or shrunk so that the local race tick
// follows the server's.
//
// Each step reads only the input events stamped up to its own real moment, so a key
// lands in the step in which it was pressed; the last step of a frame takes whatever is
// left. A key's control row keeps its value from its press to its release, so a press
// and a release in one step cancel while in different steps the row reads 1 in the
// steps between. After the events the rows are summed into rider_controls, handed to
// the local rider's bike, the network client steps and then the world.
//
// Whether the followed rider is the local player is decided once at the top of a frame
// and holds for the whole frame. Offline, the world stands still behind a menu over the
// player's own race and in the editor view, but runs on behind a menu while the camera
// follows another rider.
#include "game/frame_loop.h"
#include "assets/text_draw.h"
#include "core/console.h"
#include "game/binding_capture.h"
#include "game/bindings.h"
#include "game/cameras.h"
#include "game/demo_seek.h"
#include "game/hud.h"
#include "game/race_progress.h"
#include "game/menu.h"
#include "game/race_session.h"
#include "game/recording.h"
#include "game/screenshots.h"
#include "game/settings.h"
#include "game/standings.h"
#include "game/startup.h"
#include "game/ui_widgets.h"
#include "net/net_client.h"
#include "platform/tova_gl_window.h"
#include "platform/tova_input.h"
#include "platform/tova_log.h"
#include "game/recording.h"
#include "platform/tova_sound.h"
#include "platform/tova_time.h"
#include "platform/tova_window.h"
#include "sim/bike_build.h"
#include "sim/bike_control.h"
#include "sim/engine_sound.h"
#include "sim/simulate_tick.h"
#include "world/physics_world.h"
#include "world/scene_render.h"
#include "world/terrain_field.h"
#include "world/terrain_upkeep.h"
#include "world/track.h"

#include <GL/gl.h>
#include <math.h>

static double platform_now(void)
{
    unsigned seconds = 0, microseconds = 0;
    tova_get_time(&seconds, &microseconds);
    return seconds + microseconds * 1e-6;
}

loop_services_record loop_services = {platform_now,    tova_sleep,      tova_poll_event,
                                      tova_poll_event_until, tova_begin_frame, tova_end_frame};
static const loop_hooks_record default_hooks = {NULL, NULL, NULL, apply_player_controls, bike_move, NULL, NULL,
                                                bike_main_body};
loop_hooks_record loop_hooks = default_hooks;

void loop_hooks_default(void)
{
    loop_hooks = default_hooks;
}

double game_clock;
double simulated_time;
double frame_clock;
int paused;
int quit_requested;
int fps_histogram[8];
double frame_time_min = 1.0, frame_time_max;
float rider_controls[9];
int mouse_position[2];
int editor_enabled;
int steps_run;
int world_ticks;
int frames_drawn;
void (*frame_test_hook)(int frame, tova_frame *current);
int show_pause_text = 1, show_hud = 1, warp, record_video, gl_finish_per_frame;
double lock_fps;

static int frame_local_player;  // decided at the top of each frame
static int page_at_last_event;
static bike_record *followed_bike;

void loop_services_default(void)
{
    loop_services = loop_services_record{platform_now,          tova_sleep,       tova_poll_event,
                                         tova_poll_event_until, tova_begin_frame, tova_end_frame};
}

void frame_loop_reset(void)
{
    game_clock = simulated_time = frame_clock = 0;
    paused = quit_requested = 0;
    for (int &bucket : fps_histogram)
        bucket = 0;
    frame_time_min = 1.0;
    frame_time_max = 0;
    steps_run = world_ticks = frames_drawn = 0;
    view_mode = 0;
    frame_local_player = 0;
    followed_bike = NULL;
}

static int track_loaded(void)
{
    return track_state.long_name != NULL;
}

static int socket_open(void)
{
    return net_client.socket >= 0;
}

// Rounded up to whole microseconds: a sleep cut short by the rounding would leave the
// wait a sliver short of its step and send it round again with a sleep of nothing.
static void sleep_for(double t)
{
    double whole = floor(t);
    double micro = ceil((t - whole) * 1e6);
    if (micro >= 1e6) {
        whole += 1;
        micro = 0;
    }
    loop_services.sleep((unsigned)whole, (unsigned)micro);
}

static bike_record *read_followed_bike(void)
{
    return followed_slot >= 0 && followed_slot < rider_slot_count ? rider_slots[followed_slot] : NULL;
}

int following_local_player(void)
{
    return followed_slot >= 0 && followed_slot < rider_slot_count && rider_slot_kind[followed_slot] == 0;
}

void fix_view_mode(int local_player, int has_bike)
{
    if (track_loaded() && view_mode == view_title)
        view_mode = view_rider;
    if (local_player && view_mode != view_editor && view_mode != view_rider && view_mode != view_chase)
        view_mode = view_rider;
    if (!has_bike)
        view_mode = view_tv;
    if (!track_loaded())
        view_mode = view_title;
}

double time_following_factor(int server_tick, int race_tick, int gate_drop_tick)
{
    double x = step_seconds * ((double)server_tick - race_tick - 1);
    auto clamp01 = [](double v) { return v < 0 ? 0 : v > 1 ? 1 : v; };
    if (x < 0)
        return 0.5 + 0.5 * clamp01(x + 1);
    if (race_tick < gate_drop_tick)
        return 1 + 3 * clamp01(x);
    return 1 + 0.125 * clamp01(8 * x);
}

static double frame_now;  // the time read at the end of the last wait

double frame_wait(void)
{
    double now = loop_services.now();
    double d = now - frame_clock;
    int bucket = 0;
    while (bucket < 7 && !(d < (double)(1 << bucket) * step_seconds))
        bucket++;
    fps_histogram[bucket]++;
    double e;
    if (!socket_open() && lock_fps > 0) {
        double period = 1.0 / lock_fps;
        if (d < period)
            sleep_for(period - d);
        e = period;
        now = loop_services.now();
    } else if (!socket_open() && warp) {
        e = 100 * step_seconds;
    } else {
        while (d < step_seconds) {
            sleep_for(step_seconds - d);
            now = loop_services.now();
            d = now - frame_clock;
        }
        e = d < 0.125 ? d : 0.125;
    }
    frame_now = now;
    return e;
}

float engine_sound_gain(int slot, int local_player)
{
    float g;
    if (paused || view_mode == view_editor)
        g = 0;
    else if (menu_page_id < 0)
        g = 1;
    else
        g = local_player ? 0.0f : 0.25f;
    float volume = (float)volume_slider.value;
    if (slot == followed_slot)
        return volume * g * 0.1f;
    return (float)competitor_volume_slider.value * volume * g * 0.01f;
}

static void mix_engine_sounds(void)
{
    if (!sound_device)
        return;
    for (int slot = 0; slot < rider_slot_count && slot < engine_slot_count; slot++)
        if (rider_slots[slot] && engine_sounds[slot].stream)
            engine_sound_update(rider_slots[slot], &engine_sounds[slot],
                                rider_is_out(slot) ? 0.0f : engine_sound_gain(slot, frame_local_player));
    tova_sound_update(sound_device);
}

void leave_editor(void)
{
    terrain_field *terrain = track_state.terrain;
    if (terrain)
        terrain_update_all(terrain);
    if (!loop_hooks.bike_move)
        return;
    for (int slot = 0; slot < rider_slot_count; slot++) {
        bike_record *bike = rider_slots[slot];
        if (!bike)
            continue;
        loop_hooks.bike_move(bike, 0, 0.125f, 0);
        while (terrain && loop_hooks.bike_ground_contact && loop_hooks.bike_ground_contact(bike)) {
            // A pose that is not a number, or one buried under everything, never comes
            // free: stop once the bike is above the highest ground.
            float height = loop_hooks.bike_height ? loop_hooks.bike_height(bike) : NAN;
            if (!(height <= terrain->max_height)) {
                tova_log("Bike %d still touches the ground above the highest point; left where it is\n", slot);
                break;
            }
            loop_hooks.bike_move(bike, 0, 0.25f, 0);
            if (contact_group)
                dJointGroupEmpty(contact_group);
        }
        loop_hooks.bike_move(bike, 0, -0.125f, 0);
    }
    if (contact_group)
        dJointGroupEmpty(contact_group);
}

static void choose_bike(int step)
{
    int count = running_order_rows;
    int i = count;
    for (int r = 0; r < count; r++)
        if (running_order[r].slot == followed_slot) {
            i = r;
            break;
        }
    int next = step < 0 ? (i - 1 > 0 ? i - 1 : 0) : (i + 1 < count - 1 ? i + 1 : count - 1);
    // An empty running order has no row to move to.
    if (next < 0 || next >= count)
        return;
    if (!frame_local_player || (socket_open() && net_client.grid_index == net_no_slot) || spy)
        followed_slot = running_order[next].slot;
}

static int pressed_binding(int binding, unsigned code, int pressed)
{
    return pressed && binding_matches(binding, code);
}

void dispatch_event(unsigned code, int pressed)
{
    if (pressed && code == fixed_input_codes[6]) {
        if (menu_page_id < 0) {
            menu_page_id = menu_main;
            menu_cursor = 0;
        } else {
            menu_page_id = menu_none;
            menu_cursor = 0;
        }
    }
    if (menu_page_id >= 0) {
        if (!pressed)
            return;
        menu_key(code);
        followed_bike = read_followed_bike();
        if (!track_loaded())
            view_mode = view_title;
        return;
    }
    if (view_mode != view_editor && pressed_binding(binding_chat, code, pressed)) {
        menu_page_id = menu_console;
        menu_cursor = 0;
        return;
    }
    if (view_mode == view_title)
        return;
    if (view_mode == view_editor && loop_hooks.editor_key && loop_hooks.editor_key(code, pressed))
        return;
    if (pressed_binding(binding_pause, code, pressed) && !server_requested) {
        paused = !paused;
        return;
    }
    if (pressed_binding(binding_step, code, pressed) && paused) {
        world_ticks++;
        simulate_tick();
        recording_append_audio_block(sound_device);
        return;
    }
    if (code == 9 && pressed) {
        if (view_mode == view_editor) {
            leave_editor();
            view_mode = view_chase;
        } else if (view_mode == view_chase) {
            view_mode = view_tv;
        } else if (view_mode == view_tv) {
            view_mode = view_rider;
        } else if (view_mode == view_rider) {
            view_mode = editor_enabled ? view_editor : view_chase;
        }
        return;
    }
    if (pressed_binding(binding_rewind, code, pressed)) {
        demo_seek(-1);
        return;
    }
    if (pressed_binding(binding_skip, code, pressed)) {
        demo_seek(+1);
        return;
    }
    if (pressed_binding(binding_prev_bike, code, pressed)) {
        choose_bike(-1);
        return;
    }
    if (pressed_binding(binding_next_bike, code, pressed)) {
        choose_bike(+1);
        return;
    }
    if (pressed_binding(binding_screenshot, code, pressed) && view_mode != view_editor) {
        save_screenshot();
        return;
    }
    if (pressed && code >= '0' && code <= '9') {
        int digit = (int)code - '0';
        int cameras = track_state.cameras.count;
        track_camera_index = (digit < cameras ? digit : cameras) - 1;
    }
}

// A pressed event while a binding awaits input: Esc cancels, any other named input is
// captured once.
static void capture_event(unsigned code)
{
    if (code == fixed_input_codes[6]) {
        binding_capture_cancel();
        return;
    }
    const char *name = main_window ? tova_input_name(main_window, code) : NULL;
    if (!binding_capture_name && name) {
        binding_capture_name = name;
        binding_capture_code = code;
        binding_capture_time = game_clock;
    }
}

static void read_step_events(double t, double now)
{
    unsigned code;
    int pressed;
    for (;;) {
        int got;
        if (t < now) {
            double whole = floor(t);
            got = loop_services.poll_event_until(main_window, &code, &pressed, (unsigned)whole,
                                                 (unsigned)((t - whole) * 1e6));
        } else {
            got = loop_services.poll_event(main_window, &code, &pressed);
        }
        if (!got)
            return;
        if (code == fixed_input_codes[12]) {
            quit_requested = 1;
            continue;
        }
        if (menu_page_id != page_at_last_event)
            menu_page_changed = 1;
        page_at_last_event = menu_page_id;
        bindings_key_event(code, pressed);
        if (code == fixed_input_codes[8])
            menu_drag_active = pressed;
        if (binding_capture_row >= 0 && pressed) {
            capture_event(code);
            continue;
        }
        dispatch_event(code, pressed);
    }
}

void run_steps(double now)
{
    while (simulated_time < game_clock) {
        simulated_time += step_seconds;
        steps_run++;
        double t = now - (game_clock - simulated_time);
        read_step_events(t, now);
        if (binding_capture_row >= 0)
            binding_capture_poll();
        bindings_sample(rider_controls);

        if (menu_page_id >= 0 && frame_local_player && !server_requested)
            continue;
        if (view_mode == view_editor) {
            if (loop_hooks.editor_update)
                loop_hooks.editor_update();
            if (!server_requested)
                continue;
        } else if (menu_page_id < 0 && view_mode != view_title) {
            if (frame_local_player) {
                if (race_session.single_rider && rider_controls[7] > 0.5f && backup_aborts_choice.current == 1)
                    reset_race();
                bike_record *bike = read_followed_bike();
                player_reverse_steering = reverse_steering_choice.current;
                player_sticky_dab = sticky_dab_choice.current;
                if (bike && following_local_player() && loop_hooks.apply_player_controls)
                    loop_hooks.apply_player_controls(bike, rider_controls);
            } else {
                spectator_controls(rider_controls);
            }
        }
        if (server_requested)
            paused = 0;
        net_client_step();
        followed_bike = read_followed_bike();
        if (!track_loaded())
            view_mode = view_title;
        if (!paused && view_mode != view_title && (!socket_open() || net_client.server_tick > 0)) {
            world_ticks++;
            simulate_tick();
            recording_append_audio_block(sound_device);
        }
    }
}

static void rotate_warp_race(void)
{
    if (!warp || view_mode == view_title || running_order_rows <= 0 || lap_number_of_entries(running_order[0].entries_passed) < race_session.total_laps)
        return;
    int moved[rider_slot_count];
    for (int i = 0; i < rider_slot_count; i++)
        moved[(i + 1) % rider_slot_count] = lineup_code[i];
    for (int i = 0; i < rider_slot_count; i++)
        lineup_code[i] = moved[i];
    start_session(lineup_code, 0, record_demo_choice.current, (int)(minutes_slider.value * 60 / step_seconds),
                  (int)laps_slider.value, robot_skill_choice.current);
}

static void draw_centred_row(int row, const char *text)
{
    ui_begin_scaled(30);
    glTranslatef(0, -(float)row, 0);
    float width = view_half_extents[1] > 0 ? 30 * view_half_extents[0] / view_half_extents[1] : 0;
    draw_text_centred(1, 1, 1, 1, 0, width, text);
    ui_end();
}

static int draw_frame(void)
{
    tova_frame *frame = loop_services.begin_frame(main_window);
    if (!frame)
        return 1;
    frame_size[0] = frame->width;
    frame_size[1] = frame->height;
    if (current_video_mode == 1) {
        xres = frame->width;
        yres = frame->height;
    }
    setup_projection((float)frame_size[0], (float)frame_size[1], (float)fov_slider.value);
    draw_view();
    if (show_hud) {
        if (view_mode == view_rider || view_mode == view_chase)
            hud_draw(followed_slot);
        else if (view_mode == view_tv)
            draw_tv_caption();
        hud_text_overlay(followed_slot);
    }
    // The stream shows the view and the HUD only, never the pause texts or the menus.
    if (record_video && !paused && view_mode != view_title)
        recording_write_video_frame(frame_size[0], frame_size[1]);
    if (paused && show_pause_text)
        draw_centred_row(1, "Paused");
    if (frame_local_player && socket_open() && net_client.grid_index == net_no_slot)
        draw_centred_row(28, "Warmup mode - collisions disabled");
    draw_menu();
    take_requested_screenshot(frame_size[0], frame_size[1]);
    if (frame_test_hook)
        frame_test_hook(frames_drawn, frame);
    frames_drawn++;
    if (gl_finish_per_frame)
        glFinish();
    return loop_services.end_frame(main_window);
}

int run_frame(void)
{
    if (quit_requested)
        return 0;
    frame_local_player = following_local_player();
    followed_bike = read_followed_bike();
    page_at_last_event = menu_page_id;
    fix_view_mode(frame_local_player, followed_bike != NULL);
    if (!draw_frame())
        return 0;
    mix_engine_sounds();

    double e = frame_wait();
    double now = frame_now;
    if (e < frame_time_min)
        frame_time_min = e;
    if (e > frame_time_max)
        frame_time_max = e;
    if (socket_open())
        e *= time_following_factor(net_client.server_tick, race_session.current_tick, race_session.gate_drop_tick);
    game_clock += e;
    console_front_end.game_time = game_clock;
    frame_clock = now;

    int old_mouse[2] = {mouse_position[0], mouse_position[1]};
    mouse_position[0] = cursor_axes[0] ? tova_read_axis(cursor_axes[0]) : 0;
    mouse_position[1] = cursor_axes[1] ? tova_read_axis(cursor_axes[1]) : 0;
    if (menu_page_id >= 0) {
        if (!menu_drag_active)
            menu_hover();
        else if (mouse_position[0] != old_mouse[0] || mouse_position[1] != old_mouse[1])
            menu_key(16);
    }
    menu_page_changed = 0;

    run_steps(now);
    rotate_warp_race();
    if (view_mode != view_title) {
        if (track_state.terrain)
            terrain_update(track_state.terrain);
        if (game_clock > console_ring.expiry_time && console_ring.visible_lines > 0) {
            console_ring.expiry_time = game_clock + 5;
            console_ring.visible_lines--;
        }
    }
    return 1;
}

void run_frame_loop(void)
{
    while (run_frame()) {
    }
}
