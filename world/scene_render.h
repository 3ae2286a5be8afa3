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

// What the scene reads of the front end and the race: the game hands these pointers
// down at start-up and keeps its records to itself. Until it does, each points at an
// empty default of the scene's own (a 1024 x 768 frame, no race, no riders).
enum { scene_rider_slots = 160 };
struct scene_links_record {
    const int *frame_size;                    // width, height in pixels
    const int *flat_shading;                  // "--fugly": no sky, the view is cleared
    const int *hide_rider;                    // "Hide 1st Person Rider" index, 1: hidden
    const double *ghost_fade_distance;        // ft; 0 or less: ghosts never fade
    const int *billboard_optimize_lookahead;
    const int *lens_flare;                    // "Enable Lens Flares" index
    const double *model_detail;               // 10 or less culls far statues
    // The race's ticks.
    const int *current_tick, *ready_tick, *gate_drop_tick, *time_limit, *laps, *half_time_lap, *total_laps;
    bike_record *const *rider_slots;          // scene_rider_slots entries
    const int *rider_slot_kind;               // 0 local player, 1 history-driven, 2 robot
    // Row r of the running order: 1 with its slot and gate entries passed, 0 past the end.
    int (*order_row)(int row, int *slot, int *entries_passed);
    // The network client's own state: its socket (-1 offline), the own slot (160: none)
    // and each slot's newest state tick.
    const int *net_socket;
    const int *own_slot;
    const uint32_t *newest_state_tick;
};
extern scene_links_record scene_links;
// Points every link back at the scene's own empty defaults.
void scene_links_default(void);

// 1 when the slot's rider is neither drawn nor heard; the front end installs its rule
// (until then: a slot without a bike).
extern int (*rider_is_out)(int slot);

// Viewport (0, 0, width, height) and the perspective of fov degrees (horizontal up to a
// 4:3 window, the height of a 4:3 window beyond), near and far from the lighting; the
// modelview is left the identity.
void setup_projection(float width, float height, float fov);
// Light 0 from the track's sun (w = 0) with its ambient, and the light model's ambient
// with a local viewer; the position is taken in the current modelview.
void scene_set_light(void);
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
