// The loaded track as the world's Parts share it: the ground, the light, the timing
// tables, the objects and the cameras of the one track that is loaded. The track loader
// (world/track_loader.h) fills it and empties it again; the readers of each track file
// fill their own tables in it.
#pragma once

#include "core/growable_array.h"

#include <stdint.h>

struct terrain_field;
struct line_slot;

enum {
    track_max_start_gates = 160,  // one per rider slot
    track_max_checkpoints = 256,
    track_max_lap_entries = 256,  // per lap list
    track_lap_entry_tag = 100000, // an entry at or above it does not split racing lines
    track_camera_gates = 256,
};

// A line a rider crosses: within radius of the centre (horizontally) and on the side the
// direction points to.
struct checkpoint {
    float centre[3];
    float direction[3];  // only x and z matter
    float radius;
    int flag;            // written by the scene drawing each frame
};

struct track_state_record {
    char *track_folder;           // folder name of the track, e.g. "rabbithill"
    char *long_name;
    terrain_field *terrain;
    uint32_t sky_textures[5];     // north, east, south, west, up
    uint32_t environment_texture;
    growable_array flares;        // of flare (world/lighting.h)

    // Timing (world/timing_gates.h).
    checkpoint *checkpoints;
    int checkpoint_count;
    int *lap_sequence;            // first-lap entries, then normal-lap entries
    int first_lap_count;
    int normal_lap_count;
    int first_lap_splits;         // entries below the tag in the first lap (F)
    int normal_lap_splits;        // and in the normal lap (N)
    float start_gate_positions[track_max_start_gates][3];  // y: height above ground
    float start_gate_headings[track_max_start_gates];      // radians
    int start_gate_statues[track_max_start_gates];
    int start_gate_count;
    line_slot *lines_database;    // (F + N) segments of line_slot_count slots
    int *best_lap_chains;         // 3 x (F + N) line ids
    int next_line_id;

    // Objects (world/track_objects.h).
    growable_array billboard_sort_list;  // two ints per billboard
    growable_array billboards;
    growable_array statues;
    growable_array flaggers;
    int first_editable_statue;
    int first_editable_billboard;
    uint32_t map_texture;

    // Cameras (world/track_cameras.h): kept across tracks, emptied by each read.
    growable_array cameras;
    int camera_gate_table[track_camera_gates];

    unsigned char identity_digest[20];
};

extern track_state_record track_state;

// A file name read from a track file: the name when it is an "@" game-data name inside
// the roots (game_data_name_acceptable); null
// for none ("null" or empty) and, with a message naming the track file, for any other
// path, so a track from elsewhere can only reach the game data.
const char *track_data_name(const char *name, const char *track_file);
// load_texture of a name read from a track file; 0 when the name is refused.
uint32_t track_load_texture(const char *name, const char *track_file);
