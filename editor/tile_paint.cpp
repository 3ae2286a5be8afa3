// Tile-map painting. The tile map has side = 2^L cells of one byte; the height field has
// 2 side + 1 vertices a side, so the vertex (2 tx + 1, 2 tz + 1) is the centre of cell
// (tx, tz). A segment paints the cells whose centre vertex lies within the brush radius,
// rows in z outside and columns in x inside, and after each painted cell repairs its eight
// neighbours in a fixed order, each toward the slider's type rather than the random variant,
// so a painted patch gets a border of transition tiles when the track has them.
//
// Corners follow the tile descriptor: bit 0 (+x, +z), bit 1 (-x, +z), bit 2 (+x, -z),
// bit 3 (-x, -z); a set bit shows the material of bits 8-15, a clear one that of bits 16-23.
// A neighbour whose wanted corners no tile type has keeps its tile. Nothing is written
// outside the map or, when the caller asks for the lock test, on a locked ground; the
// texture blocks under the segment are flagged even then.
#include "editor/tile_paint.h"

#include "core/random.h"
#include "editor/editor_panel.h"
#include "editor/editor_state.h"
#include "world/terrain_field.h"
#include "world/terrain_textures.h"

#include <math.h>

const tile_neighbour tile_repair_order[8] = {
    {-1, -1, 1}, {0, -1, 3}, {1, -1, 2}, {-1, 0, 5}, {1, 0, 10}, {-1, 1, 4}, {0, 1, 12}, {1, 1, 8},
};

int tile_corner_material(uint32_t descriptor, int k)
{
    return (int)((descriptor >> ((descriptor >> k) & 1 ? 8 : 16)) & 255);
}

int tile_find_corners(const terrain_field *ground, const int wanted[4])
{
    for (int i = 0; i < ground->tile_count; i++) {
        int k = 0;
        while (k < 4 && tile_corner_material(ground->tile_descriptors[i], k) == wanted[k])
            k++;
        if (k == 4)
            return i;
    }
    return -1;
}

static int clamp_int(int v, int lo, int hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}

static int writable(const terrain_field *ground, int tx, int tz, int flags)
{
    int side = 1 << ground->level;
    if (tx < 0 || tz < 0 || tx >= side || tz >= side)
        return 0;
    return !(flags & tile_paint_check_lock) || !ground->locked;
}

static void write_cell(terrain_field *ground, int tx, int tz, int type, int flags)
{
    if (flags & tile_paint_mark_changed)
        ground->modified_flags = 7;
    ground->tile_map[(tz << ground->level) + tx] = (uint8_t)type;
}

int tile_repair_corners_with(terrain_field *ground, int tx, int tz, int T, int mask, int flags)
{
    if (!ground->tile_map)
        return 0;
    int last = (1 << ground->level) - 1;
    int current = ground->tile_map[(clamp_int(tz, 0, last) << ground->level) + clamp_int(tx, 0, last)];
    uint32_t descriptor = ground->tile_descriptors[current];
    int wanted[4], already = 1;
    for (int k = 0; k < 4; k++) {
        wanted[k] = tile_corner_material(descriptor, k);
        if (mask >> k & 1) {
            already &= wanted[k] == T;
            wanted[k] = T;
        }
    }
    if (already)
        return 0;
    int found = tile_find_corners(ground, wanted);
    if (found < 0 || !writable(ground, tx, tz, flags))
        return 0;
    write_cell(ground, tx, tz, found, flags);
    return 1;
}

int tile_repair_corners(terrain_field *ground, int tx, int tz, int T, int mask)
{
    return tile_repair_corners_with(ground, tx, tz, T, mask, tile_paint_check_lock | tile_paint_mark_changed);
}

// A uniform pick among the types whose descriptor equals T's; T itself when it has no
// variant.
static int random_variant(const terrain_field *ground, int T)
{
    uint8_t candidates[tile_type_max];
    int count = 0;
    for (int i = 0; i < ground->tile_count; i++)
        if (ground->tile_descriptors[i] == ground->tile_descriptors[T])
            candidates[count++] = (uint8_t)i;
    return count > 1 ? candidates[rand15_next() % count] : T;
}

void tile_paint_cell(terrain_field *ground, int tx, int tz, int T, int flags)
{
    if (!ground->tile_map || T < 0 || T >= ground->tile_count)
        return;
    if ((flags & tile_paint_skip_same) && writable(ground, tx, tz, 0) &&
        ground->tile_map[(tz << ground->level) + tx] == T)
        return;
    int painted = flags & tile_paint_random_variant ? random_variant(ground, T) : T;
    if (writable(ground, tx, tz, flags))
        write_cell(ground, tx, tz, painted, flags);
    for (const tile_neighbour &nb : tile_repair_order)
        tile_repair_corners_with(ground, tx + nb.dx, tz + nb.dz, T, nb.mask, flags);
}

// A vertex index from feet, kept within 0..n-2 (also for far or non-finite coordinates).
static int vertex_index(double feet_over_cell, int last)
{
    if (!(feet_over_cell > 0))
        return 0;
    return feet_over_cell >= last ? last : (int)feet_over_cell;
}

void tile_paint_segment_on(terrain_field *ground, float x0, float z0, float x1, float z1, float r, int T)
{
    if (!ground || !ground->tile_map || ground->cell <= 0)
        return;
    int last = ground->n - 2;
    float cell = ground->cell;
    int xa = vertex_index(floor((fminf(x0, x1) - r) / cell), last);
    int xb = vertex_index(ceil((fmaxf(x0, x1) + r) / cell), last);
    int za = vertex_index(floor((fminf(z0, z1) - r) / cell), last);
    int zb = vertex_index(ceil((fmaxf(z0, z1) + r) / cell), last);
    terrain_invalidate_rect(ground, xa, za, xb, zb);
    if (ground->tile_count <= 0)
        return;
    T = clamp_int(T, 0, ground->tile_count - 1);
    float ex = x1 - x0, ez = z1 - z0;
    float ee = ex * ex + ez * ez;
    for (int vz = za | 1; vz <= zb; vz += 2) {
        for (int vx = xa | 1; vx <= xb; vx += 2) {
            // The rectangle's last vertex counts: a centre exactly r past the segment's
            // end, and the map's last row and column, are painted too.
            float px = vx * cell, pz = vz * cell;
            float u = ex * (px - x0) + ez * (pz - z0);
            float qx = x0, qz = z0;
            if (u >= ee)
                qx = x1, qz = z1;
            else if (u > 0)
                qx = x0 + ex * u / ee, qz = z0 + ez * u / ee;
            float dx = px - qx, dz = pz - qz;
            if (sqrtf(dx * dx + dz * dz) > r)
                continue;
            tile_paint_cell(ground, vx / 2, vz / 2, T, tile_paint_editor);
        }
    }
}

void tile_paint_segment(float x0, float z0, float x1, float z1, float r)
{
    // Truncated toward zero; far values are held where the clamp to the tile count applies.
    double value = tile_slider.value;
    int T = !(value > 0) ? 0 : value > tile_type_max ? tile_type_max : (int)value;
    tile_paint_segment_on(editor_state.terrain, x0, z0, x1, z1, r, T);
}
