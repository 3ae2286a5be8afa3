// Drawing the world from one camera: race furniture, ground, sky, bikes, statues,
// billboards and lens flares, in one fixed order.
#pragma once

#include <stdint.h>

struct bike_record;

// The camera of the frame being drawn. matrix is row-major 3 x 3; its columns are the
// camera's right, up and back axes (it looks along -back).
struct view_camera_record {
    float position[3];
    float matrix[9];
    float velocity[3];  // ft/s, set by the views
};
extern view_camera_record view_camera;
// Half width and half height of the view at distance 1, set by setup_projection.
extern float view_half_extents[2];
// Alpha of the material colour models are lit with (below 1 for a translucent bike).
extern float model_alpha;

struct render_stats_record {
    int billboards_drawn;
    int texture_changes;  // texture binds made by the statue and billboard drawing
};
extern render_stats_record render_stats;

// Settings read each frame; the front end owns them and they live here until it exists.
struct scene_settings_record {
    int view_width, view_height;   // pixels
    int fugly;                     // "--fugly": no sky, the view is cleared
    int hide_rider;                // "Yes": the first-person view hides the rider
    float ghost_fade_distance;     // ft, default 10; 0 or less: ghosts never fade
    int billboard_optimize_lookahead;  // default 8
    int lens_flare;                // "Enable Lens Flares", default 1
    double model_detail;           // default 50; 10 or less culls far statues
};
extern scene_settings_record scene_settings;

// What the scene reads of the race, its riders and the network client; these too live
// here until the race front end exists, and stay empty without a race.
enum { scene_rider_slots = 160 };
struct race_session_record {
    int current_tick;
    int ready_tick;      // 640: the starter counts from it
    int gate_drop_tick;
    int time_limit;      // ticks, 0: none
    int laps;
    int half_time_lap;
    int total_laps;
};
extern race_session_record race_session;
struct standing_row {
    int slot;
    int entries_passed;
    int last_crossing_tick;
};
extern standing_row running_order[scene_rider_slots];
extern int running_order_rows;
extern bike_record *rider_slots[scene_rider_slots];
extern int rider_slot_kind[scene_rider_slots];  // 0 local player, 1 history-driven, 2 robot
struct scene_network_record {
    int online;                                   // a server connection is open
    int own_slot;                                 // 160: none
    int newest_state_tick[scene_rider_slots];
};
extern scene_network_record scene_network;
// 1 when the slot's rider is neither drawn nor heard; the front end installs its rule
// (until then: a slot without a bike).
extern int (*rider_is_out)(int slot);

// Viewport (0, 0, width, height) and the perspective of fov degrees (horizontal up to a
// 4:3 window, the height of a 4:3 window beyond), near and far from the lighting; the
// modelview is left the identity.
void setup_projection(float width, float height, float fov);
// Draws one frame of the world into the current OpenGL frame. first_person_slot: the
// rider slot whose bike carries the eye, -1 for none.
void render_scene(const float eye[3], const float matrix[9], float fov, int first_person_slot);

// A camera matrix looking from eye toward target with the world's y axis up (for fixed
// views and tests): 1, or 0 when the two points coincide or the view is vertical.
int scene_look_at(const float eye[3], const float target[3], float matrix[9]);

// Pieces of the frame, for tests and benchmarks: the billboard pass (sort, batching and
// drawing) with the camera's back axis c, and the order it drew in (-1 ended).
void scene_draw_billboards(const float eye[3], const float matrix[9]);
const int *scene_billboard_order(void);
// The opacity of slot s's bike in the last frame.
float scene_bike_opacity(int slot);
// The ghost fade: opacity of a history-driven bike at distance d from the player's.
float scene_ghost_opacity(float distance, float fade_distance);
