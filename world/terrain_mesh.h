// The ground's level-of-detail mesh: triangle fans over the active nodes of the
// height field's quadtree, textured from the ground texture ring or the block textures.
#pragma once

struct terrain_field;

// Settings read each frame (the front end sets them): "--novertexarrays".
extern int terrain_no_vertex_arrays;

// Draws the ground for the field's camera_position and camera_direction with the
// current OpenGL state of the view.
void terrain_draw(terrain_field *field);
void terrain_select_nodes(terrain_field *field, int level, int x, int z);
void terrain_draw_node(terrain_field *field, int level, int x, int z);
void terrain_fan_immediate(terrain_field *field, int level, int x, int z, int start, int count, int texture_level);
void terrain_fan_arrays(terrain_field *field, int level, int x, int z, int start, int count, int texture_level);
void terrain_bind_node_texture(terrain_field *field, int level, int x, int z, int texture_level);

// For tests of the mesh's shape: while set, terrain_draw makes no OpenGL call and hands
// each fan here instead (vertex cells as x, z pairs, the centre first), with the fan's
// texture level.
typedef void (*terrain_fan_sink)(const int *cells, int vertex_count, int texture_level, void *context);
void terrain_mesh_capture(terrain_fan_sink sink, void *context);
