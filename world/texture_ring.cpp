// The ground texture ring. For now it holds only its bookkeeping: the K x K block stamps,
// all "never painted" (-1) when a terrain loads, which the stale-texture marking of the
// ground updates. The ring's placeholder textures and its painting come with the ground
// drawing; until then every texture id stays 0.
#include "world/texture_ring.h"
#include "core/alloc.h"
#include "world/terrain_field.h"

#include <GL/gl.h>
#include <string.h>

int terrain_ring_init(terrain_field *field)
{
    int blocks = 1 << (field->level - 6);
    size_t count = (size_t)blocks * (size_t)blocks;
    field->block_stamps = (int32_t *)xmalloc(count * sizeof(int32_t));
    for (size_t k = 0; k < count; k++)
        field->block_stamps[k] = -1;
    return 1;
}

static void delete_textures(uint32_t *ids, size_t count)
{
    for (size_t k = 0; k < count; k++)
        if (ids[k]) {
            glDeleteTextures(1, &ids[k]);
            ids[k] = 0;
        }
}

void terrain_ring_free(terrain_field *field)
{
    size_t ring = sizeof field->ring_textures / sizeof(uint32_t);
    delete_textures(&field->ring_textures[0][0][0], ring);
    delete_textures(&field->ring_normal_textures[0][0][0], ring);
    delete_textures(&field->ring_spec_textures[0][0][0], ring);
    size_t blocks = field->level >= 6 ? (size_t)1 << (2 * (field->level - 6)) : 0;
    uint32_t **arrays[3] = {&field->block_textures, &field->block_normal_textures, &field->block_spec_textures};
    for (uint32_t **array : arrays) {
        if (*array) {
            delete_textures(*array, blocks);
            tracked_free(*array);
            *array = NULL;
        }
    }
    tracked_free(field->block_stamps);
    field->block_stamps = NULL;
}
