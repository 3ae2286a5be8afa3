// The program's entry: start-up in its fixed order, the frame loop, and shut-down.
#pragma once

#define VARNAK_BUILD_LABEL "2026-12-18-1 snapshot"

struct tova_window;
struct tova_sound_device;
struct tova_axis;

// The game's window with its OpenGL context, none when not open.
extern tova_window *main_window;
// Fixed after the OpenGL probe: framebuffer objects are offered; fragment shaders are
// offered with more than three texture units; the terrain is drawn with the shaders.
extern int fbo_available;
extern int shader_capable;
extern int terrain_shaders;
// The game's sound device, none when sound is off or did not open.
extern tova_sound_device *sound_device;
// The current frame size in pixels, and the "Video Mode" index the window was opened or
// last switched with.
extern int frame_size[2];  // width, height
extern int current_video_mode;
// "--fugly": flat shading, no sky.
extern int flat_shading;
// Run options of the window and sound: "--nosound", "--record-audio" (null: none), the
// window's colour and depth-buffer bits ("--depth", "--zdepth").
extern int no_sound;
extern const char *record_audio_name;
extern int colour_bits, depth_bits;
// "--track": the track a race starts on at start-up, or null.
extern const char *requested_track;

// The fixed inputs the loops compare events with, in this order: up, down, left, right,
// enter, keypad enter, esc, pause, cursor-left, cursor-right, page up, page down, close.
enum { fixed_input_count = 13 };
extern unsigned fixed_input_codes[fixed_input_count];
// The mouse position's axes, "cursor-x" and "cursor-y"; null when one did not open.
extern tova_axis *cursor_axes[2];

// Refills the Bike Graphics choice with the textures of the Bike choice's model and sets
// it to "default" (start-up, and the configuration's bike line).
void refill_bike_graphics_choice(void);
// Registers with the world the functions it calls in the simulation and the network
// client (the editor registers its own). varnak_main calls it first.
void startup_register_hooks(void);
// The texture the player chose for list 0 gear, 1 helmet, 2 bike graphics, 3 wheels:
// an "@" name, or null for the bike's own (or a choice outside its list).
const char *rider_texture_choice_path(int list);
// A track to race at start-up behind the menus (null: none); start-up clears it.
extern const char *requested_track;
// Start-up's last steps before the loop: every slot empty and history-driven with a
// robot in the lineup's slot 0; then, for a requested track, a session of 1000 laps in
// which that robot circles behind the menus.
void prepare_rider_slots(void);
void start_requested_track(void);

// main's body: the exit status of the run.
int varnak_main(int argc, char **argv);
