// Keeping the ground's textures in step with its heights and light.
//
// Every ground change flags what shows it as stale. With the software method that is the
// 128-cell texture blocks (K x K, K = 2^(L-6)) and the ring tiles over the change; with
// the hardware methods it is the coarse low-detail blocks (B x B, each 384 vertices
// wide) of the baked lighting, from which the ring paints. A stamp is 0 when current and
// otherwise the block_generation at which the thing first went stale: stamping leaves a
// non-zero stamp alone, so repeated changes cost nothing until the repaint, and the ring
// repaints the oldest first.
//
// The low-detail textures are images of 384 x 384 vertices plus a 64-vertex margin all
// round (512 x 512; the last block of a row or column may be smaller), filled from the
// shading, or with shader layers from the normal-and-light entries, refreshing dirty
// vertices on the way. The per-frame upkeep re-renders one dirty block a frame, visiting
// the blocks in a fixed cycle, which in turn stamps the ring tiles and blocks over it.
#include "world/terrain_textures.h"
#include "assets/texture_manager.h"
#include "assets/texture_upload.h"
#include "core/alloc.h"
#include "platform/tova_log.h"
#include "world/decal_index.h"
#include "world/loading_status.h"
#include "world/terrain_field.h"

#include <GL/gl.h>
#include <math.h>
#include <string.h>

static inline int clamp_to(int v, int low, int high)
{
    return v < low ? low : (v > high ? high : v);
}

int terrain_low_detail_blocks_for(int n)
{
    return ((n - 1) / 128 + 2) / 3;
}

static int power_of_two_at_least(int v)
{
    int p = 1;
    while (p < v && p < 512)
        p <<= 1;
    return p;
}

int terrain_low_detail_size(int n, int i)
{
    return power_of_two_at_least((n - 1) - 384 * i + 128);
}

int terrain_camera_cell(float position, float cell)
{
    double c = floor((double)position / cell);
    if (!(c > -(double)terrain_camera_cell_limit))
        return -terrain_camera_cell_limit;
    return c < (double)terrain_camera_cell_limit ? (int)c : terrain_camera_cell_limit;
}

int terrain_ring_origin(const terrain_field *field, int k, int c)
{
    int high = (1 << (field->level - k)) - 4;
    int origin = ((c - (1 << k)) >> (k + 1)) - 1;
    return clamp_to(origin, 0, high < 0 ? 0 : high);
}

static inline void stamp(int32_t *slot, int32_t generation)
{
    if (*slot == 0)
        *slot = generation;
}

// Method-1 stamping: the texture blocks over the vertex rectangle, then every ring tile
// of the painted levels that overlaps it (bounds inclusive).
static void stamp_blocks_and_tiles(terrain_field *field, int x0, int z0, int x1, int z1)
{
    if (field->block_stamps && field->level >= 6) {
        int last = (1 << (field->level - 6)) - 1;
        int bx0 = clamp_to(x0 >> 7, 0, last), bx1 = clamp_to(x1 >> 7, 0, last);
        int bz0 = clamp_to(z0 >> 7, 0, last), bz1 = clamp_to(z1 >> 7, 0, last);
        for (int bz = bz0; bz <= bz1; bz++)
            for (int bx = bx0; bx <= bx1; bx++)
                stamp(&field->block_stamps[bz * (last + 1) + bx], field->block_generation);
    }
    int first_level = terrain_front_end.ground_texture_detail;
    if (first_level < 0)
        first_level = 0;
    for (int k = first_level; k < terrain_ring_levels; k++) {
        int ox = terrain_ring_origin(field, k, field->camera_cell[0]);
        int oz = terrain_ring_origin(field, k, field->camera_cell[1]);
        int side = 1 << (k + 1);
        for (int j = 0; j < 4; j++) {
            int tz0 = (oz + j) * side, tz1 = tz0 + side;
            if (tz0 > z1 || tz1 < z0)
                continue;
            for (int i = 0; i < 4; i++) {
                int tx0 = (ox + i) * side, tx1 = tx0 + side;
                if (tx0 > x1 || tx1 < x0)
                    continue;
                stamp(&field->ring_tile_stamps[k][j][i], field->block_generation);
            }
        }
    }
}

void terrain_invalidate_blocks(terrain_field *field, int x0, int z0, int x1, int z1)
{
    if (field->texture_method == 1) {
        stamp_blocks_and_tiles(field, x0, z0, x1, z1);
    } else if ((field->texture_method == 2 || field->texture_method == 3) && field->low_detail_dirty) {
        int last = field->low_detail_blocks - 1;
        int bx0 = clamp_to(x0 / 384, 0, last), bx1 = clamp_to(x1 / 384, 0, last);
        int bz0 = clamp_to(z0 / 384, 0, last), bz1 = clamp_to(z1 / 384, 0, last);
        for (int bz = bz0; bz <= bz1; bz++)
            for (int bx = bx0; bx <= bx1; bx++)
                terrain_bit_set(field->low_detail_dirty, bz * field->low_detail_blocks + bx);
    }
}

void terrain_invalidate_rect(terrain_field *field, int x0, int z0, int x1, int z1)
{
    int last = field->n - 1;
    terrain_invalidate_blocks(field, clamp_to(x0, 0, last), clamp_to(z0, 0, last), clamp_to(x1, 0, last),
                              clamp_to(z1, 0, last));
}

// A vertex-cell coordinate from feet, toward zero, kept within int range.
static int cell_toward_zero(float feet, float cell)
{
    float u = feet / cell;
    if (!(u > -1.0e9f))
        return -1000000000;
    if (u > 1.0e9f)
        return 1000000000;
    return (int)u;
}

void decal_invalidate(terrain_field *field, int index)
{
    const decal *d = (const decal *)growable_array_at(&field->decals, index);
    if (!d)
        return;
    float ex, ez;
    decal_half_extents(d, &ex, &ez);
    stamp_blocks_and_tiles(field, cell_toward_zero(d->x - ex, field->cell), cell_toward_zero(d->z - ez, field->cell),
                           cell_toward_zero(d->x + ex, field->cell), cell_toward_zero(d->z + ez, field->cell));
}

void terrain_render_low_detail(terrain_field *field, uint8_t *out, int x0, int z0, int width, int height)
{
    int n = field->n;
    const uint8_t *source = field->shader_layers ? field->normal_light : field->shading;
    for (int j = 0; j < height; j++) {
        int z = clamp_to(z0 + j, 0, n - 1);
        for (int i = 0; i < width; i++) {
            int x = clamp_to(x0 + i, 0, n - 1);
            terrain_refresh_vertex(field, x, z);
            const uint8_t *texel = source + 3 * ((size_t)z * n + x);
            uint8_t *pixel = out + 3 * ((size_t)j * width + i);
            pixel[0] = texel[0];
            pixel[1] = texel[1];
            pixel[2] = texel[2];
        }
    }
}

void terrain_refresh_low_detail(terrain_field *field, int max)
{
    if ((field->texture_method != 2 && field->texture_method != 3) || !field->low_detail_dirty)
        return;
    int blocks = field->low_detail_blocks, total = blocks * blocks;
    int quota = max ? max : total;
    for (int visited = 0; quota > 0 && visited < total; visited++) {
        int c = field->low_detail_cursor;
        field->low_detail_cursor = c + 1 >= total ? 0 : c + 1;
        if (!terrain_bit_get(field->low_detail_dirty, c))
            continue;
        terrain_bit_clear(field->low_detail_dirty, c);
        quota--;
        int i = c % blocks, j = c / blocks;
        stamp_blocks_and_tiles(field, 384 * i, 384 * j, 384 * i + 384, 384 * j + 384);
        int width = terrain_low_detail_size(field->n, i), height = terrain_low_detail_size(field->n, j);
        terrain_render_low_detail(field, field->scratch_image, 384 * i - 64, 384 * j - 64, width, height);
        if (field->low_detail_textures && field->low_detail_textures[c]) {
            glBindTexture(GL_TEXTURE_2D, field->low_detail_textures[c]);
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, field->scratch_image);
        }
    }
    glBindTexture(GL_TEXTURE_2D, 0);
}

void terrain_free_low_detail(terrain_field *field)
{
    if (field->low_detail_textures) {
        int total = field->low_detail_blocks * field->low_detail_blocks;
        for (int k = 0; k < total; k++)
            if (field->low_detail_textures[k])
                glDeleteTextures(1, &field->low_detail_textures[k]);
        tracked_free(field->low_detail_textures);
        field->low_detail_textures = NULL;
    }
    tracked_free(field->low_detail_dirty);
    field->low_detail_dirty = NULL;
}

void terrain_create_low_detail(terrain_field *field)
{
    int blocks = terrain_low_detail_blocks_for(field->n);
    size_t total = (size_t)blocks * (size_t)blocks;
    field->low_detail_blocks = blocks;
    int last = (field->n - 1) - (3 * blocks - 3) * 128 + 128;
    field->low_detail_scale = 1.0f / (float)power_of_two_at_least(last);
    field->low_detail_textures = (uint32_t *)tracked_calloc(total, sizeof(uint32_t));
    field->low_detail_dirty = (uint8_t *)tracked_calloc((total + 7) / 8, 1);
    if (!field->low_detail_textures || !field->low_detail_dirty)
        fatal_out_of_memory();
    if (debug_level >= 1)
        tova_log("%dx%d low detail textures needed for %dx%d field\n", blocks, blocks, field->n, field->n);
    for (int j = 0; j < blocks; j++)
        for (int i = 0; i < blocks; i++) {
            show_status_progress("Creating low detail textures");
            int width = terrain_low_detail_size(field->n, i), height = terrain_low_detail_size(field->n, j);
            terrain_render_low_detail(field, field->scratch_image, 384 * i - 64, 384 * j - 64, width, height);
            field->low_detail_textures[j * blocks + i] = texture_upload_linear(field->scratch_image, width, height, 3);
        }
    show_status_done("Creating low detail textures");
    memset(field->low_detail_dirty, 0, (total + 7) / 8);
    field->low_detail_cursor = 0;
}
