// The track's TV cameras, read from the track folder's "cameras" file into the camera
// list and the gate table of track_state.
#pragma once

struct track_camera {
    float x, y, z;          // y: ground height plus the height the file gives
    float yaw, pitch;       // radians, written by the front end's camera step
    float spare[2];
    float field_of_view;    // degrees
    float auto_fov_size;    // 0 when not set
};

void read_track_cameras(const char *file_name);
// Camera i of the list, or null.
track_camera *track_camera_at(int index);
// Frees the camera list (at exit; between tracks each read empties it).
void track_cameras_free(void);
