// The frame loop and the fixed-step loop between start-up and shut-down: each frame
// draws once, mixes the engine sounds, waits, and runs fixed steps of 1/128 s until the
// simulated time has caught up with the game clock.
#pragma once

struct tova_window;
struct tova_frame;
struct bike_record;
struct dxBody;

// What the loops ask of the platform, so tests can run them on a fake clock and fake
// events; the defaults are the platform's calls.
struct loop_services_record {
    double (*now)(void);  // seconds
    void (*sleep)(unsigned seconds, unsigned microseconds);
    int (*poll_event)(tova_window *window, unsigned *code, int *pressed);
    int (*poll_event_until)(tova_window *window, unsigned *code, int *pressed, unsigned seconds,
                            unsigned microseconds);
    tova_frame *(*begin_frame)(tova_window *window);
    int (*end_frame)(tova_window *window);
};
extern loop_services_record loop_services;
// Puts the platform's calls back.
void loop_services_default(void);

// Calls into higher layers (registered by the program), into parts built later, and into
// the bikes; a null entry is skipped (the editor's key handler then takes nothing). The
// bike entries start as the simulation's own functions, so tests can stand in for them.
struct loop_hooks_record {
    int (*editor_key)(unsigned code, int pressed);
    void (*editor_update)(void);
    void (*editor_draw)(void);
    void (*apply_player_controls)(bike_record *bike, const float controls[9]);
    // Lifting a bike off the ground when the editor is left.
    void (*bike_move)(bike_record *bike, float dx, float dy, float dz);
    int (*bike_ground_contact)(bike_record *bike);
    float (*bike_height)(bike_record *bike);
    // The bike's frame body, which the cameras follow; null when it has none.
    dxBody *(*bike_main_body)(const bike_record *bike);
};
extern loop_hooks_record loop_hooks;
// The simulation's functions back in the bike entries, the others null.
void loop_hooks_default(void);

#define step_seconds (1.0 / 128)

extern double game_clock;      // seconds since start-up, advanced by each frame
extern double simulated_time;  // advanced by one step at a time
extern double frame_clock;     // real time at the end of the previous frame's wait
extern int paused;
extern int quit_requested;
extern int fps_histogram[8];
extern double frame_time_min, frame_time_max;
extern float rider_controls[9];  // the step's sums of the control table
extern int mouse_position[2];
extern int editor_enabled;       // Tab reaches the editor view
extern int steps_run;            // fixed steps since start-up
extern int world_ticks;          // world steps the loops asked for

// Run options.
extern int show_pause_text, show_hud, warp, record_video, gl_finish_per_frame;
extern double lock_fps;  // frames a second, 0: off; never below 1 when on

// Called each frame with its number after the menu is drawn, before the frame ends;
// null in the game. Tests script a run through it.
extern void (*frame_test_hook)(int frame, tova_frame *current);
extern int frames_drawn;

// One frame: 0 when the loop ends (quit requested or a failed swap).
int run_frame(void);
// Frames until the loop ends.
void run_frame_loop(void);
// The wait of one frame: its elapsed time e, before time following.
double frame_wait(void);
// The factor time following applies to e, from S, T and the gate-drop tick.
double time_following_factor(int server_tick, int race_tick, int gate_drop_tick);
// The fixed steps of one frame, now being the time read at the end of its wait.
void run_steps(double now);
// One event of a step, after the close check and the control rows.
void dispatch_event(unsigned code, int pressed);
// The engine-sound gain of a slot this frame (before rider_is_out).
float engine_sound_gain(int slot, int local_player);
// The view fix-ups at the top of a frame, for the frame's followed rider.
void fix_view_mode(int local_player, int has_bike);
// Tab out of the editor: the ground brought up to date and every bike set back on it.
void leave_editor(void);
// Whether the followed rider is the local player.
int following_local_player(void);
// The loop's own state back to its start (for tests).
void frame_loop_reset(void);
