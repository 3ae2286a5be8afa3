// Drawing models: the level of detail by distance, materials by mesh kind, skinning on
// the processor (or through the GLSL programs), the reflection pass with environment
// coordinates, and the POV-Ray export of the editor.
#pragma once

#include "assets/qb_model.h"

struct vfile;

// Settings the front end owns; they live here until it exists.
extern float lod_scale;          // 1e-6..1e6, default 1
extern float lod_bias;           // default 0
extern int no_vertex_arrays;     // immediate calls in place of vertex arrays
extern int reflections_enabled;  // the "Enable Reflections" setting

// Where the camera of the frame being drawn stands (the scene sets it from its view
// camera before drawing); the level of detail is chosen by the distance to it.
extern float model_view_position[3];

// Per-frame statistics, zeroed by the scene.
extern int drawn_vertex_count;
extern int drawn_triangle_count;

// The level to draw for a model at a position seen from a camera position.
const model_mesh *model_choose_level(const model_mesh *model, const float position[3], const float camera[3]);

// Lit pass: ordinary meshes up to the first reflective one. eye and rotation are not
// used here; position chooses the level.
void model_draw(const model_mesh *model, const float eye[3], const float position[3], const float rotation[9]);
void model_draw_lit(const model_mesh *model, const float eye[3], const float position[3], const float rotation[9],
                    const float *bone_centres, const float *bone_translations, const float *bone_rotations,
                    int bone_count);
// Reflection pass: the reflective meshes (kind -1), coloured by strength.
void model_draw_reflective(const model_mesh *model, const float eye[3], const float position[3],
                           const float rotation[9]);
void model_draw_reflective_posed(const model_mesh *model, const float eye[3], const float position[3],
                                 const float rotation[9], const float *bone_centres, const float *bone_translations,
                                 const float *bone_rotations, int bone_count);
int model_is_reflective(const model_mesh *model);
void model_draw_wireframe(const model_mesh *model);
void pov_write_model(const model_mesh *model, vfile *stream);

// Poses a skinned mesh's drawn copy from its rest copy (processor path): only when
// GLSL is not in use and the mesh has exactly bone_count bones. Rotations are 9 floats
// a bone: a vector (x, y, z) becomes x (r0, r1, r2) + y (r3, r4, r5) + z (r6, r7, r8).
void mesh_skin(model_mesh *mesh, const float *centres, const float *translations, const float *rotations,
               int bone_count);
// The same maths without the conditions, for any mesh with bones.
void mesh_skin_always(model_mesh *mesh, const float *centres, const float *translations, const float *rotations);
// Environment-map coordinates of the drawn vertices into the mesh's uvs.
void mesh_environment_coords(model_mesh *mesh, const float eye[3], const float position[3], const float rotation[9]);

// Display lists: compiled for the meshes that are not rewritten per frame (all meshes
// when GLSL programs are in use; otherwise rigid meshes of kind 0 or more). Needs a
// current OpenGL context; without one nothing is compiled.
void mesh_prepare_display_lists(model_mesh *first);
void mesh_delete_display_list(model_mesh *mesh);
void mesh_draw_arrays(const model_mesh *mesh);
void mesh_draw_immediate(const model_mesh *mesh);
