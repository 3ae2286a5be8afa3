// The "Video Mode" choice's options: "Default Fullscreen", "Windowed", then one "%dx%d"
// per display mode in the desktop's colour depth, in the platform's order.
#pragma once

struct tova_display_mode;

// Builds the options and video_mode_sizes from the platform's modes; once at start-up,
// before the configuration is read. Running out of memory is fatal.
void build_video_mode_list(void);
// The same over a mode list ending with a zero width (null: none).
void build_video_mode_list_from(const tova_display_mode *modes);
// Returns the choice to the two fixed options and frees the list.
void free_video_mode_list(void);
