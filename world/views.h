// The views a frame is drawn from: the chase view (an eye and a point to look at), the
// TV view (a track camera, the free camera or a keyframe path, with the running-order
// ticker and the lap box), the on-bike view fixed to a body of a bike, and the loading
// background (the title image with a status line and the build label).
#pragma once

#include <stdint.h>

// The title image's texture and the build label, handed down by the front end at
// start-up; with no texture the background stays black.
extern uint32_t title_texture;
extern const char *views_build_label;

// Clears the modelview and draws at depth -1: black, the title image cropped to the
// view, the text (when not empty) at the top left of a 25-row panel, and the build label
// at the bottom right, one row being 1/32 of the view's height.
void draw_loading_background(const char *text);
// The build label right-aligned and shadowed on the bottom edge, one row being 1/32 of
// the view's height (nothing when there is none).
void draw_build_label(void);
// One white-modulated textured quad at z = 0, blending off; texturing is off afterwards.
void draw_textured_rect(uint32_t texture, float x0, float y0, float x1, float y1);
// One untextured blended quad at z = 0.
void view_fill_rect(float r, float g, float b, float a, float x0, float y0, float x1, float y1);
// Pushes the matrix and makes a panel of rows text rows over the view's height, origin
// at the left edge one row below the top (pop it with glPopMatrix).
void view_begin_text_rows(float rows);

// ---- the camera views ----

struct dxBody;
struct growable_array;
struct track_camera;

// One point of a recorded camera path, 36 bytes.
struct camera_keyframe {
    float position[3];
    float quaternion[4];  // x, y, z, w
    float field_of_view;  // degrees
    int32_t tick;
};

// One row of the order the ticker shows.
struct views_order_row {
    int slot;
    int entries_passed;
    int last_crossing_tick;
};

// What the views read of the front end and the race: the game hands these down at
// start-up and keeps its records. Until it does, each points at an empty default of the
// views' own (fov 110, no keyframes, the free camera at the origin, no race).
struct views_links_record {
    const double *fov;                  // "Field Of View", degrees
    const double *first_person_height;  // 0 at eye point A, 1 at B
    const double *first_person_angle;   // degrees; positive looks down
    const int *print_orientation;       // the rider view prints its eye every frame
    const int *record_video;            // standard output carries the video stream
    const double *frame_clock;          // seconds of the game clock: the ticker's scroll
    const int *keycam_mode;
    const growable_array *camera_keyframes;  // of camera_keyframe, in tick order
    const int *track_camera_index;      // -1: the free camera
    const track_camera *free_camera;
    // Row r of the order shown (the final order once the results are final): 1 with it.
    int (*order_row)(int row, views_order_row *out);
    // 1 while connected to a server without taking part in the race being run.
    int (*warm_up)(void);
    const char *(*rider_number)(int slot);
    const char *(*rider_name)(int slot);  // null: no name known
    // The tick the slot's bike crossed gate-sequence position p at; -1 for none.
    int (*gate_tick)(int slot, int position);
};
extern views_links_record views_links;
void views_links_default(void);

// The panel and text calls the ticker and the lap box draw with: the front end's panel
// primitives, which tests replace to see what was drawn.
struct view_ui_calls {
    void (*begin_scaled)(float rows);
    void (*end)(void);
    void (*translate)(float x, float y);
    void (*fill_rect)(float r, float g, float b, float a, float x0, float y0, float x1, float y1);
    void (*text)(float r, float g, float b, float a, const char *text);
    void (*text_centred)(float r, float g, float b, float a, float left, float right, const char *text);
};
extern view_ui_calls view_ui;
void view_ui_default(void);

// The camera at eye looking at target, upright; the camera velocity is left 0.
void render_chase_view(const float eye[3], const float target[3]);
// A track camera, the free camera or the keyframe path, with the ticker and the lap box.
void render_tv_view(void);
// The eye riding on a body of the slot's bike, turned with it.
void render_onbike_view(dxBody *body, int slot);
// Row-major 3 x 3 camera matrices (columns right, up, back): yaw 0 looks along +z,
// positive yaw turns toward +x, positive pitch looks up.
void camera_matrix_yaw_pitch(float out[9], float pitch, float yaw);
// The rotation of a unit quaternion.
void quat_to_matrix(float out[9], float w, float x, float y, float z);
// The keyframe path at a tick: eye, matrix and field of view; 0 without keyframes.
int keyframe_camera_at(const growable_array *keyframes, int tick, float eye[3], float matrix[9], float *fov);
// The running-order ticker along the top and the lap box at the top right.
void draw_running_order_ticker(void);
// The line "--print-orientation" asks for, written into text (at most size bytes).
void format_orientation_line(char *text, int size, double seconds, const float eye[3], const float x_axis[3],
                             const float z_axis[3]);
