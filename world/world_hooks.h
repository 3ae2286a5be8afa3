// What the world asks of the libraries above it. The world stands below the simulation,
// the network client and the editor, yet the scene draws bikes and the robots' lines,
// the timing gates make the lines database, erosion sends its messages to the race
// server and the track loader tells the editor. Those libraries register their functions
// here at start-up; until they do, every entry is a safe default (nothing drawn, no
// bike body, no lines database, offline, no editor), so the world runs and tests alone.
#pragma once

struct bike_record;
struct dxBody;
struct line_slot;
struct terrain_field;
struct tova_window;

struct world_hooks {
    // The scene's bikes: drawing one (mode 0 whole, 1 without the rider, 2 first person),
    // whether it has an incident pending, and its main body (null when it has none).
    void (*draw_bike)(bike_record *bike, int mode, const float eye[3]);
    int (*bike_incident_pending)(const bike_record *bike);
    dxBody *(*bike_main_body)(const bike_record *bike);
    // The robots' racing lines of the loaded track, drawn in the deepest debug mode.
    void (*draw_racing_lines)(const float eye[3]);
    // The lines database of a track with this many segments, and freeing it.
    void (*lines_database_create)(int segments, line_slot **database, int **best_lap_chains);
    void (*lines_database_free)(line_slot *database, int segments, int *best_lap_chains);
    // Hands an erode message to the race server: 1 when online (sent or refused there),
    // 0 when offline, and the world then applies the message itself.
    int (*erode_send_online)(const unsigned char *bytes, int length);
    // The track editor, told when a track has loaded and before it goes.
    void (*track_loaded)(tova_window *window, terrain_field *terrain);
    void (*track_unloading)(void);
};

// The table in use; never null and no entry null.
extern const world_hooks *world_up;

// The simulation's entries (the bikes and the lines), the client's sender and the
// editor's pair. Each registers only its own; a null function restores the default.
void world_register_bike_hooks(void (*draw_bike)(bike_record *, int, const float *),
                               int (*bike_incident_pending)(const bike_record *),
                               dxBody *(*bike_main_body)(const bike_record *),
                               void (*draw_racing_lines)(const float *),
                               void (*lines_database_create)(int, line_slot **, int **),
                               void (*lines_database_free)(line_slot *, int, int *));
void world_register_erode_sender(int (*erode_send_online)(const unsigned char *, int));
void world_register_editor_hooks(void (*track_loaded)(tova_window *, terrain_field *),
                                 void (*track_unloading)(void));
// Every entry back to its default.
void world_hooks_reset(void);
