// The views a frame draws by view_mode: 0 rider, 2 editor, 3 chase, 4 TV, 5 title.
#pragma once

enum { view_rider = 0, view_editor = 2, view_chase = 3, view_tv = 4, view_title = 5 };

extern int view_mode;
// The point the chase camera looks at, in the bike's frame ("--chase-center").
extern float chase_centre[3];
// "--print-orientation": the rider view logs its camera orientation every frame.
extern int print_orientation;
// 0 the free camera, else track camera n - 1.
extern int track_camera_index;

// Draws the current view; the title view is the loading background without a status.
void draw_view(void);
// The TV view's caption with the followed rider's name.
void draw_tv_caption(void);
// Steers the camera of the current view while it follows another rider.
void spectator_controls(const float controls[9]);
