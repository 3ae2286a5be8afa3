// The ground's level-of-detail mesh.
//
// The height field's quadtree has level 0 (the whole field) to level L (leaves of 2 x 2
// cells). A node of level l is D = 2^(L+1-l) cells wide and draws as a fan of its centre
// and eight outer points (edge midpoints at even directions, corners at odd ones). Each
// frame the active nodes are chosen afresh: the top levels always, the nodes under each
// ring level's 4 x 4 window (so the mesh is at least as fine as the ring tiles it shows),
// and every node whose error radius (kept by the upkeep) reaches the camera.
//
// Drawing walks the tree from the root, farther parts first, so the terrain needs no depth
// test of its own. A node with some children active draws fans over the quadrants of its
// inactive children and recurses into the active ones. A fan leaves out an edge midpoint
// whose same-level neighbour is inactive, because that neighbour draws its edge without
// it; the error propagation keeps neighbours within one level, so this closes every crack.
//
// Each fan is textured with the finest ring tile that covers it and holds its picture,
// else with its 128-cell block texture. Texture coordinates run 0..1 across the texture's
// square, which starts at the fan centre rounded down to the texture's width.
#include "world/terrain_mesh.h"
#include "assets/gl_caps.h"
#include "assets/shaders.h"
#include "world/terrain_field.h"
#include "world/terrain_textures.h"

#include <GL/gl.h>
#include <math.h>
#include <string.h>

// Read both when terrain_draw sets up the vertex pointers and when node_fan picks its path, so it
// must not change while a frame is being drawn. Nonzero selects glBegin/glEnd.
int terrain_no_vertex_arrays;

// Offsets (x, z) of the outer points, in half node widths and in order round the node. Even
// entries are edge midpoints and odd ones corners, so e & 1 tells them apart.
static const int direction_table[8][2] = {{0, -1}, {-1, -1}, {-1, 0}, {-1, 1}, {0, 1}, {1, 1}, {1, 0}, {1, -1}};
static const int child_offsets[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
// Row q is for a camera on the side of child q. It lists the children from nearest to farthest:
// row 1 starts with child 1 and ends with child 2, the one diagonally opposite.
static const int child_order[4][4] = {{0, 1, 2, 3}, {1, 3, 0, 2}, {2, 0, 3, 1}, {3, 2, 1, 0}};
// Added to a direction number, this turns a fan laid out for camera quadrant 0 into one for
// quadrant q. The near corner is direction 1 for q = 0 and (1 + 6) & 7 = 7, offset (1, -1), for q
// = 1.
static const int quadrant_rotation[4] = {0, 6, 2, 4};

// Ten vertices are the most a fan can have: the centre, eight outer points and the first outer
// point again to close the circle. The cells[20] buffers rest on the same bound.
static float fan_positions[10 * 3];
static float fan_texcoords[10 * 2];
static unsigned char fan_colours[10 * 4];

// The texture and level bound last, kept to skip repeated binds. They hold only within one
// terrain_draw, which resets them because other drawing may change the binding.
static uint32_t bound_id;
static int bound_level;
static int ring_origin[terrain_ring_levels + 1][2];

// While a sink is set, fans go to it as cell coordinates and the drawing code makes no GL calls.
// Passing a null sink to terrain_mesh_capture restores normal drawing.
static terrain_fan_sink capture_sink;
static void *capture_context;

void terrain_mesh_capture(terrain_fan_sink sink, void *context)
{
    capture_sink = sink;
    capture_context = context;
}

static int node_half_width(const terrain_field *field, int level)
{
    return 1 << (field->level - level);
}

static int node_active(const terrain_field *field, int level, int x, int z)
{
    return terrain_bit_get(field->active_nodes, terrain_node_index(level, x, z));
}

static int first_ring_level(void)
{
    int d = terrain_front_end.ground_texture_detail;
    return d < 0 ? 0 : d;
}

// Only adds bits, so nodes forced earlier stay active. The descent stops at the first node that
// fails, so a node's error must be large enough to cover what its descendants need.
void terrain_select_nodes(terrain_field *field, int level, int x, int z)
{
    float s = (float)node_half_width(field, level) * field->cell;
    float cx = (float)(2 * x + 1) * s, cz = (float)(2 * z + 1) * s;
    float dx = cx - field->camera_position[0], dz = cz - field->camera_position[2];
    int index = terrain_node_index(level, x, z);
    // Both sides are squared distances, and only the horizontal distance counts; the camera's
    // height plays no part. A distance equal to the error already fails.
    if (!(field->node_errors[index] > dx * dx + dz * dz))
        return;
    terrain_bit_set(field->active_nodes, index);
    if (level < field->level)
        for (int c = 0; c < 4; c++)
            terrain_select_nodes(field, level + 1, 2 * x + child_offsets[c][0], 2 * z + child_offsets[c][1]);
}

// The forced windows: for every level, the nodes under the ring window of the same width,
// with a margin of one node where a finer window reaches the coarser one's edge.
static void force_ring_windows(terrain_field *field)
{
    int L = field->level;
    // An even number 2 * x0 can never equal -1, so the finest level gets no margin.
    int low_x = -1, high_x = -1, low_z = -1, high_z = -1;  // bounds stored for level l + 1
    for (int l = L; l >= 1; l--) {
        int k = L - l;
        int x0 = terrain_ring_origin(field, k, field->camera_cell[0]);
        int z0 = terrain_ring_origin(field, k, field->camera_cell[1]);
        int x1 = x0 + 4, z1 = z0 + 4;
        // Bounds of level l + 1 are in units half as wide, hence the doubling. If the finer window
        // starts at 8 and this one at 4, both edges coincide, and x0 drops to 3 so that the
        // neighbour outside is active too. Otherwise the mesh could jump more than one level
        // there.
        if (2 * x0 == low_x)
            x0--;
        if (2 * x1 == high_x)
            x1++;
        if (2 * z0 == low_z)
            z0--;
        if (2 * z1 == high_z)
            z1++;
        int side = 1 << l;
        x0 = x0 < 0 ? 0 : x0;
        z0 = z0 < 0 ? 0 : z0;
        x1 = x1 > side ? side : x1;
        z1 = z1 > side ? side : z1;
        // Stored after widening and clamping, because the next coarser level must enclose what was
        // really activated.
        low_x = x0, high_x = x1, low_z = z0, high_z = z1;
        for (int z = z0; z < z1; z++)
            for (int x = x0; x < x1; x++)
                terrain_bit_set(field->active_nodes, terrain_node_index(l, x, z));
    }
}

static int choose_texture_level(terrain_field *field, int level, int x, int z)
{
    // Node positions are turned into leaf units of 2 cells, the scale on which windows of all
    // levels can be compared.
    int L = field->level;
    int xl = x << (L - level), zl = z << (L - level);
    // A tile of level k is as wide as a node of level L - k, so starting at L - level rules out
    // tiles narrower than the node. A larger ground_texture_detail skips the finest rings, and a
    // value of terrain_ring_levels or more leaves only block textures.
    int k = L - level > first_ring_level() ? L - level : first_ring_level();
    for (; k < terrain_ring_levels; k++) {
        int ox = ring_origin[k][0], oz = ring_origin[k][1];
        if (xl < (ox << k) || xl >= ((ox + 4) << k) || zl < (oz << k) || zl >= ((oz + 4) << k))
            continue;
        // Only the value 1 counts as ready. For any other state the search goes on to the next
        // coarser ring, so a missing picture costs sharpness, not a hole.
        if (field->ring_tile_ready[k][((zl >> k) - oz) & 3][((xl >> k) - ox) & 3] == 1)
            return k;
    }
    return terrain_ring_levels;
}

void terrain_bind_node_texture(terrain_field *field, int level, int x, int z, int t)
{
    if (capture_sink)
        return;
    int L = field->level;
    int xl = x << (L - level), zl = z << (L - level);
    uint32_t id, normal = 0, specular = 0;
    if (t < terrain_ring_levels) {
        int j = ((zl >> t) - ring_origin[t][1]) & 3, i = ((xl >> t) - ring_origin[t][0]) & 3;
        id = field->ring_textures[t][j][i];
        normal = field->ring_normal_textures[t][j][i];
        specular = field->ring_spec_textures[t][j][i];
    } else {
        if (!field->block_textures)
            return;
        // Sixty-four leaves of 2 cells make one 128-cell block. With L = 8 there are 4 blocks in a
        // row, so leaf (130, 70) falls in block 1 * 4 + 2 = 6.
        int block = (zl >> 6) * (1 << (L - 6)) + (xl >> 6);
        id = field->block_textures[block];
        if (field->block_normal_textures)
            normal = field->block_normal_textures[block];
        if (field->block_spec_textures)
            specular = field->block_spec_textures[block];
    }
    // Only the colour texture and level are compared; the normal and specular textures are taken
    // to change together with them.
    if (id == bound_id && t == bound_level)
        return;
    glBindTexture(GL_TEXTURE_2D, id);
    if (field->shader_layers && glActiveTextureARB) {
        glActiveTextureARB(GL_TEXTURE1_ARB);
        glBindTexture(GL_TEXTURE_2D, normal);
        glActiveTextureARB(GL_TEXTURE2_ARB);
        glBindTexture(GL_TEXTURE_2D, specular);
        // Unit 0 has to be active again, since the next colour bind goes to whichever unit is
        // selected.
        glActiveTextureARB(GL_TEXTURE0_ARB);
    }
    bound_id = id;
    bound_level = t;
}

// The fan's vertices in cells, centre first; skipped midpoints are left out. Returns the
// vertex count.
static int fan_cells(terrain_field *field, int level, int x, int z, int start, int count, int cells[20])
{
    int s = node_half_width(field, level);
    int side = 1 << level;
    int cx = (2 * x + 1) * s, cz = (2 * z + 1) * s;
    cells[0] = cx;
    cells[1] = cz;
    int vertices = 1;
    for (int i = 0; i < count; i++) {
        int e = (start + i) & 7;
        int dx = direction_table[e][0], dz = direction_table[e][1];
        if ((e & 1) == 0) {
            int nx = x + dx, nz = z + dz;
            // Midpoints on the border of the field are kept, as there is no neighbour there to
            // leave a crack against.
            if (nx >= 0 && nx < side && nz >= 0 && nz < side && !node_active(field, level, nx, nz))
                continue;
        }
        cells[2 * vertices] = cx + dx * s;
        cells[2 * vertices + 1] = cz + dz * s;
        vertices++;
    }
    // Outer points only: a full fan without skipped midpoints adds 9, its closing corner being
    // counted twice.
    field->ground_vertices_drawn += vertices - 1;
    return vertices;
}

static void vertex_attributes(const terrain_field *field, const int *cell, int texture_width, int origin_x,
                              int origin_z, float *position, float *texcoord)
{
    int n = field->n;
    position[0] = (float)cell[0] * field->cell;
    position[1] = field->heights[cell[1] * n + cell[0]];
    position[2] = (float)cell[1] * field->cell;
    texcoord[0] = (float)(cell[0] - origin_x) / (float)texture_width;
    texcoord[1] = (float)(cell[1] - origin_z) / (float)texture_width;
}

static void draw_fan(terrain_field *field, int level, int x, int z, int start, int count, int t, int arrays)
{
    if (count <= 0)
        return;
    int cells[20];
    int vertices = fan_cells(field, level, x, z, start, count, cells);
    if (capture_sink) {
        // The cells array lives on this function's stack, so the sink has to copy what it wants to
        // keep.
        capture_sink(cells, vertices, t, capture_context);
        return;
    }
    int texture_width = 2 << t;
    // The width is a power of two, so the mask rounds down: centre 13 with width 8 gives 8. The
    // centre is used because it lies inside the square, while a vertex on the far edge, such as
    // 16, would round to the next square.
    int origin_x = cells[0] & -texture_width, origin_z = cells[1] & -texture_width;
    if (arrays) {
        glDisableClientState(GL_COLOR_ARRAY);
        glColor4f(1, 1, 1, 1);
        for (int v = 0; v < vertices; v++)
            vertex_attributes(field, &cells[2 * v], texture_width, origin_x, origin_z, &fan_positions[3 * v],
                              &fan_texcoords[2 * v]);
        // GL reads client arrays during this call, so the shared buffers can be refilled for the
        // next fan. It relies on the pointers terrain_draw has set.
        glDrawArrays(GL_TRIANGLE_FAN, 0, vertices);
        return;
    }
    glColor4f(1, 1, 1, 1);
    glBegin(GL_TRIANGLE_FAN);
    for (int v = 0; v < vertices; v++) {
        float position[3], texcoord[2];
        vertex_attributes(field, &cells[2 * v], texture_width, origin_x, origin_z, position, texcoord);
        glTexCoord2fv(texcoord);
        glVertex3fv(position);
    }
    glEnd();
}

void terrain_fan_immediate(terrain_field *field, int level, int x, int z, int start, int count, int t)
{
    draw_fan(field, level, x, z, start, count, t, 0);
}

void terrain_fan_arrays(terrain_field *field, int level, int x, int z, int start, int count, int t)
{
    draw_fan(field, level, x, z, start, count, t, 1);
}

static void node_fan(terrain_field *field, int level, int x, int z, int start, int count, int t)
{
    terrain_bind_node_texture(field, level, x, z, t);
    if (terrain_no_vertex_arrays)
        terrain_fan_immediate(field, level, x, z, start, count, t);
    else
        terrain_fan_arrays(field, level, x, z, start, count, t);
}

// Tests the one corner of the node's box that lies farthest along the view direction. If even that
// is behind the plane through the camera, the whole box is. The box uses the field's overall
// height range, so the test may keep a hidden node but does not drop a visible one.
static int node_behind_camera(const terrain_field *field, int level, int x, int z)
{
    float width = (float)(2 * node_half_width(field, level)) * field->cell;
    float corner[3];
    corner[0] = (float)((field->view_signs & 1) ? x + 1 : x) * width;
    corner[1] = (field->view_signs & 2) ? field->max_height : field->min_height;
    corner[2] = (float)((field->view_signs & 4) ? z + 1 : z) * width;
    float dot = 0;
    for (int a = 0; a < 3; a++)
        dot += (corner[a] - field->camera_position[a]) * field->camera_direction[a];
    return dot < 0;
}

void terrain_draw_node(terrain_field *field, int level, int x, int z)
{
    if (node_behind_camera(field, level, x, z))
        return;
    // Serves only the fans this node draws itself; children choose their own level.
    int t = choose_texture_level(field, level, x, z);
    if (level == field->level) {
        node_fan(field, level, x, z, 1, 9, t);
        return;
    }
    int s = node_half_width(field, level);
    int q = (field->camera_cell[0] >= (2 * x + 1) * s ? 1 : 0) | (field->camera_cell[1] >= (2 * z + 1) * s ? 2 : 0);
    const int *order = child_order[q];
    int R = quadrant_rotation[q];
    // Bits follow the distance rank, not the child number: bit 0 is the nearest quadrant and bit 3
    // the farthest. With q = 1, child 3 alone gives mask 2.
    int mask = 0;
    for (int i = 0; i < 4; i++) {
        int c = order[i];
        if (node_active(field, level + 1, 2 * x + child_offsets[c][0], 2 * z + child_offsets[c][1]))
            mask |= 1 << i;
    }
#define CHILD(i) \
    terrain_draw_node(field, level + 1, 2 * x + child_offsets[order[i]][0], 2 * z + child_offsets[order[i]][1])
// With q = 1, FAN(4, 3) starts at (4 + 6) & 7 = 2 and takes directions 2, 3 and 4, which is the
// quadrant of child 2, the farthest.
#define FAN(a, n) node_fan(field, level, x, z, ((a) + R) & 7, (n), t)
    switch (mask) {
    case 0:
        node_fan(field, level, x, z, 1, 9, t);
        break;
    case 15:
        CHILD(3), CHILD(2), CHILD(1), CHILD(0);
        break;
    case 2:
        // The inactive quadrants lie both behind and in front of the active child, so the fan is
        // cut in two along the diagonal of the opposite side quadrant, and the child is drawn
        // between the halves.
        FAN(3, 4), CHILD(1), FAN(0, 4);
        break;
    case 4:
        FAN(4, 4), CHILD(2), FAN(7, 4);
        break;
    case 6:
        FAN(4, 3), CHILD(1), CHILD(2), FAN(0, 3);
        break;
    case 9:
        CHILD(3), FAN(6, 3), FAN(2, 3), CHILD(0);
        break;
    default: {
        // First direction and point count of the single fan over the inactive quadrants. Mask 3
        // gives {2, 5}: directions 2 to 6, the two far quadrants. Masks with their own case hold
        // zeros.
        static const int fan_for_mask[16][2] = {{0, 0}, {2, 7}, {0, 0}, {2, 5}, {0, 0}, {4, 5}, {0, 0}, {4, 3},
                                                {6, 7}, {0, 0}, {0, 5}, {2, 3}, {6, 5}, {6, 3}, {0, 3}, {0, 0}};
        int S = fan_for_mask[mask][0], N = fan_for_mask[mask][1];
        // With the farthest child inactive, the fan contains the farthest quadrant and must come
        // first. Otherwise it comes after the active children, except the nearest one, which goes
        // on top.
        if (!(mask & 8)) {
            FAN(S, N);
            for (int i = 2; i >= 0; i--)
                if (mask & (1 << i))
                    CHILD(i);
        } else {
            CHILD(3);
            if (mask & 4)
                CHILD(2);
            if (mask & 2)
                CHILD(1);
            FAN(S, N);
            if (mask & 1)
                CHILD(0);
        }
        break;
    }
    }
#undef CHILD
#undef FAN
}

void terrain_draw(terrain_field *field)
{
    int capture = capture_sink != NULL;
    int arrays = !terrain_no_vertex_arrays && !capture;
    bound_id = 0;
    bound_level = -1;
    if (arrays) {
        glVertexPointer(3, GL_FLOAT, 0, fan_positions);
        glTexCoordPointer(2, GL_FLOAT, 0, fan_texcoords);
        glColorPointer(4, GL_UNSIGNED_BYTE, 0, fan_colours);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    // The camera cell must be set before the ring origins, the forced windows and the child order,
    // which are all derived from it.
    field->camera_cell[0] = terrain_camera_cell(field->camera_position[0], field->cell);
    field->camera_cell[1] = terrain_camera_cell(field->camera_position[2], field->cell);
    field->ground_vertices_drawn = 0;
    field->view_signs = (field->camera_direction[0] >= 0 ? 1 : 0) | (field->camera_direction[1] >= 0 ? 2 : 0) |
                        (field->camera_direction[2] >= 0 ? 4 : 0);
    for (int k = 0; k <= terrain_ring_levels; k++) {
        ring_origin[k][0] = terrain_ring_origin(field, k, field->camera_cell[0]);
        ring_origin[k][1] = terrain_ring_origin(field, k, field->camera_cell[1]);
    }

    int L = field->level;
    memset(field->active_nodes, 0, (size_t)(terrain_node_count(L) + 7) / 8);
    // The quotient is the node count of levels 0 to L - 6: for L = 7 it is 15 / 3 = 5, and one
    // more is added. Nodes of level L - 6 are 128 cells wide, so with these active no fan spans
    // more than one block texture.
    int always = L < 6 ? 1 : (int)(((1u << (2 * (L - 5))) - 1) / 3) + 1;
    for (int k = 0; k < always; k++)
        terrain_bit_set(field->active_nodes, k);
    force_ring_windows(field);
    terrain_select_nodes(field, 0, 0, 0);

    int layers = field->shader_layers && !capture && glActiveTextureARB;
    if (!capture) {
        glDisable(GL_BLEND);
        if (layers) {
            shader_use(shader_terrain);
            glActiveTextureARB(GL_TEXTURE1_ARB);
            glEnable(GL_TEXTURE_2D);
            glActiveTextureARB(GL_TEXTURE2_ARB);
            glEnable(GL_TEXTURE_2D);
            glActiveTextureARB(GL_TEXTURE0_ARB);
        }
        glEnable(GL_TEXTURE_2D);
        // Modulate multiplies the texture by the current colour, which is why the fans set plain
        // white.
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    }

    terrain_draw_node(field, 0, 0, 0);

    if (!capture) {
        if (layers) {
            shader_use(shader_fixed);
            glActiveTextureARB(GL_TEXTURE2_ARB);
            glBindTexture(GL_TEXTURE_2D, 0);
            glDisable(GL_TEXTURE_2D);
            glActiveTextureARB(GL_TEXTURE1_ARB);
            glBindTexture(GL_TEXTURE_2D, 0);
            glDisable(GL_TEXTURE_2D);
            glActiveTextureARB(GL_TEXTURE0_ARB);
        }
        glBindTexture(GL_TEXTURE_2D, 0);
        glDisable(GL_TEXTURE_2D);
    }
    if (arrays) {
        glDisableClientState(GL_VERTEX_ARRAY);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glDisableClientState(GL_COLOR_ARRAY);
    }
    // Starts again at 1 instead of overflowing the signed counter, so the wrap does not produce 0
    // or a negative number.
    field->block_generation = field->block_generation >= 2147483647 ? 1 : field->block_generation + 1;
}
