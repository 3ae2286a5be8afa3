// The QB text model format: a model is a chain of meshes, each with its own material,
// vertices (position, normal, texture coordinates, optional bone weights) and
// triangles. Reading prepares tangents and drops bad triangles; it makes no OpenGL
// objects (model_draw compiles display lists for what the cache keeps).
#pragma once

#include <stdint.h>

struct vfile;

enum {
    MAX_BONE = 10,                      // the bone arrays of the GLSL programs
    // Counts beyond these come from a broken file: every model the game draws is far
    // smaller, and the block for a mesh at the limits stays around 35 MB.
    qb_max_vertices = 1 << 17,
    qb_max_triangles = 1 << 18,
};

// One block per mesh: the record, then its arrays, then its name.
struct model_mesh {
    char *name;            // the file name given to the reader
    model_mesh *next;      // next mesh of the same level, null for the last
    uint32_t generation;   // cache generation (a model's first mesh only)
    int reflective;        // 1 for kind -1; on a first mesh, 1 when any mesh is
    unsigned display_list; // 0 when drawn from the arrays each time
    int vertex_count;
    int triangle_count;    // after bad triangles are removed
    int bone_count;        // 0 for rigid meshes
    float colour[3];
    float strength;        // alpha of the colour; the second header number for kind < 0
    float kind;            // >= 0 lit with that shininess, -1 reflective, -2 unlit
    float *positions;      // 3 per vertex; with bones the drawn copy, then the rest pose
    float *normals;        // as positions
    float *tangents;       // as positions
    float *uvs;            // 2 per vertex: u and 1 - v of the file
    float *weights;        // 4 per vertex, or null without bones
    int *bone_indices;     // 4 per vertex, or null without bones
    int *triangles;        // 3 vertex indices per triangle
    float lod_distance;    // switch distance of the level this mesh starts (cache)
    model_mesh *next_lod;  // next coarser level (cache)
};

// Triangles removed while reading the current file.
extern int qb_degenerate_count;

// The first mesh of the model in the file, or null (the reason is printed).
model_mesh *qb_read_model(const char *name);
// One mesh from an open stream, or null when its header or data cannot be read.
model_mesh *qb_read_mesh(vfile *stream, const char *name, int bone_count);

// A mesh block with every array in place and zeroed, or null when the counts do not
// fit (negative, or above the limits). The reader's allocator, open for fixtures.
model_mesh *mesh_alloc(int vertex_count, int triangle_count, int bone_count, const char *name);
// Frees one mesh block (not its chain, not its display list).
void mesh_free(model_mesh *mesh);

// Puts one vertex's per-bone weights into the four slots and normalises them.
// Returns 1 when a positive weight had to displace another (more than four).
int mesh_assign_weights(const float *bone_weights, int bone_count, float slot_weights[4], int slot_bones[4]);
// Tangents from positions and texture coordinates; with bones also copied to the rest copy.
void mesh_compute_tangents(model_mesh *mesh);
int triangle_is_degenerate(const model_mesh *mesh, int triangle);
// Drops triangles with an index outside the mesh or no area; returns how many.
int mesh_filter_triangles(model_mesh *mesh);
