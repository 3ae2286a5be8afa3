// The seven GLSL programs, bound by index (0 is the fixed function), with the
// reflection matrix and the bone pose fed to them.
#pragma once

enum {
    shader_fixed = 0,
    shader_lit = 1,
    shader_env = 2,
    shader_norm_lit = 3,
    shader_norm_env = 4,
    shader_norm_spec_lit = 5,
    shader_terrain_normals = 6,
    shader_terrain = 7,
    shader_count = 8
};

struct shader_programs_record {
    int bound_index;
    unsigned programs[shader_count];  // slot 0 always 0
    unsigned vertex_shaders[shader_count];
    unsigned fragment_shaders[shader_count];
    int nbones_location[shader_count];  // -1 until first asked for
    int bone_c_location[shader_count];
    int bone_t_location[shader_count];
    int bone_r_location[shader_count];
    int envmat_location[shader_count];  // programs 2 and 4
};

extern shader_programs_record shader_programs;
extern int shader_bind_count;  // program changes, zeroed per frame by the scene
extern int use_shaders;        // decided at start-up

// Builds all seven: 1, or 0 with nothing left built (the driver's messages logged).
int shaders_init(void);
// Deletes the programs (shut-down, and tests); index 0 is bound afterwards.
void shaders_free(void);
void shader_use(int index);
// m: 3 x 3, 9 floats; its transpose becomes "envmat" of programs 2 and 4.
void shader_set_envmat(const float m[9]);
// Bone pose for the bound program: centres and translations 3 floats a bone, rotations
// 9 a bone. More than MAX_BONE bones are refused (nbones 0) rather than overrunning
// the programs' arrays.
void shader_set_bones(int count, const float *centres, const float *translations, const float *rotations);

// The program names of the build log and the sources of each program.
const char *shader_name(int index);
const char *shader_vertex_source(int index);
const char *shader_fragment_source(int index);
