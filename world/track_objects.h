// The track's scenery besides the ground: billboards (camera-facing sprites: trees,
// spectators, the roost particles), statues (placed models with an optional collision
// shape: fences, ramps, the start gates) and flaggers (marshal billboards tied to
// checkpoints), with the starter and the lap board. Tables live in track_state.
#pragma once

#include "world/collision_shapes.h"

#include <stdint.h>

struct model_mesh;
struct vfile;

struct billboard {
    float x, y, z;        // y: ground height plus height above ground
    float size;           // height of the sprite, which stands on its base point
    float height_above_ground;
    float aspect;         // width over height
    int depth_key;        // the scene drawing's sort key
    uint32_t texture;     // 0: not drawn
    unsigned char colour[4];
};

struct statue {
    model_mesh *model;
    shape_instance *shape;
    uint32_t texture, normal_texture, specular_texture;
    float x, y, z;        // y: ground height plus height offset
    float height_offset;
    float angle;          // radians; also an orientation code (object_orientation)
    float orientation[9]; // row-major; columns are the statue's x, up and z axes
    float facing_distance;// 2^angle for angle >= 3.25, else 0
    int hit_tick;
};

struct flagger {
    int billboard_index;
    uint32_t idle_texture;
    uint32_t waving_texture;
    int checkpoints[4];   // -1 for none
};

struct starter_record {
    int billboard_index;  // -1: none
    float start_point[3];
    float end_point[3];
    float duration;       // seconds
    uint32_t textures[5]; // phase 0 (also the billboard's) to phase 4
};

struct lap_board_record {
    int billboard_index;  // -1: none
    uint32_t textures[4]; // normal lap, half-time lap, last lap, finished
};

extern starter_record starter;
extern lap_board_record lap_board;

enum { track_particle_sprites = 2000 };

// The object tables, created empty (capacity 16) and freed; the loader's bookends.
void track_objects_create_tables(void);
void track_objects_free_tables(void);

int create_billboard(float x, float height_above_ground, float z, float size, float aspect, const char *texture_name);
int add_statue(float x, float height_offset, float z, float angle, const char *model_name, const char *texture_name,
               const char *shape_name);
billboard *track_billboard(int index);
statue *track_statue(int index);
flagger *track_flagger(int index);

void place_object_on_ground(statue *s);
void object_orientation(float out[9], float x, float z, float angle);
uint32_t load_texture_variant(const char *name, const char *tail, const char *replacement);

// One row of "billboards" / "statues" from an open file: 1 when a row was read (and its
// object made), 0 when the rows end.
int read_billboard_row(vfile *file);
int read_statue_row(vfile *file);
void read_flaggers(const char *file_name);
int write_billboards(void);
int write_statues(void);

// Writing a track file over: the text goes to "<file>.new" in the track's folder of the
// per-user root and replaces the file only once written whole, so a failed save keeps
// the old file. begin: 1, or 0 with "Can't open '<file>'" on the console; end: 1, or 0
// with "Can't write '<file>'".
struct track_file_writer {
    vfile *file;
    const char *file_name;
    char final_path[1200];
    char temporary_path[1200];
};
int track_file_write_begin(track_file_writer *writer, const char *file);
int track_file_write_end(track_file_writer *writer);

