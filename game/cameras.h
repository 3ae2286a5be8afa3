// The views a frame draws by view_mode (0 rider, 2 editor, 3 chase, 4 TV, 5 title), where
// the chase camera stands, and the spectator cameras: the track cameras and the free
// camera, aimed and flown with the riding controls while the camera follows someone
// other than the local player.
#pragma once

#include "world/track_cameras.h"

struct bike_record;
struct terrain_field;

enum { view_rider = 0, view_editor = 2, view_chase = 3, view_tv = 4, view_title = 5 };

extern int view_mode;
// The TV view's track camera; -1 the free camera. Kept across tracks: an index beyond a
// track's cameras acts as the free camera.
extern int track_camera_index;
extern track_camera free_camera;
// Where the chase camera stands around a rider other than the local player.
extern float orbit_angle;     // radians, -pi..pi
extern float orbit_distance;  // ft, at least 0.25
extern float orbit_height;    // ft
// The TV cameras aim at the followed bike and switch by its place on the track.
extern int auto_camera;
extern float free_camera_speed;  // ft/s, -100..100
// The point of the bike frame the chase view looks at, in the frame's body coordinates.
extern float chase_centre[3];
// "--print-orientation": the rider view prints its eye every frame.
extern int print_orientation;

// Draws the current view; the title view is the loading background without a status.
void draw_view(void);
// The TV view's caption with the followed rider's name.
void draw_tv_caption(void);
// Steers the camera of the current view while it follows another rider: one step.
void spectator_controls(const float controls[9]);

// The chase eye for the bike and the point it looks at: behind the heading (bent toward
// the travel) for the local player, on the orbit for anyone else. 0 without a frame body.
int chase_eye(const bike_record *bike, int local_player, float eye[3], float centre[3]);
// The ground height around (x, z) within radius, smoothed over the grid points there.
float terrain_clearance_height(const terrain_field *terrain, float x, float z, float radius);
// One step of a spectator camera toward a target at position with velocity; switched:
// the camera has just been cut to, so it takes the target's aim at once.
void aim_spectator_camera(track_camera *camera, const float controls[9], const float target[3],
                          const float velocity[3], int switched);

// Hands the views the settings, the cameras and the race they read.
void cameras_install(void);
// The cameras' start-of-run values (tests).
void cameras_reset(void);
