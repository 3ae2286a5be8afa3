// The decal index. The field is cut into 8 x 8 equal cells; each cell keeps the sorted
// indices of the decals whose bounding rectangle touches it, so that a texture painter
// finds the decals over a square by merging a few short lists instead of scanning all.
//
// The index holds rectangles, not records: whoever moves, resizes or turns a decal
// removes it with its old values and adds it with its new ones, and after inserting or
// deleting a decal in the middle of the array shifts the indices above it. Every add and
// remove also flags the ground textures under the decal stale.
//
// Invariant: every cell list is ascending and decal i appears in exactly the cells its
// rectangle touches. A query of one cell hands back that cell's own list; a wider query
// merges into two reused scratch arrays, so after they have grown it allocates nothing.
#include "world/decal_index.h"
#include "world/terrain_field.h"
#include "world/terrain_textures.h"

#include <math.h>
#include <stdint.h>
#include <string.h>

void decal_half_extents(const decal *d, float *ex, float *ez)
{
    float along = d->aspect * d->size;
    *ex = fabsf(along * d->cos_heading) / 2 + fabsf(d->size * d->sin_heading) / 2;
    *ez = fabsf(along * d->sin_heading) / 2 + fabsf(d->size * d->cos_heading) / 2;
}

int decal_cell_of(const terrain_field *field, float u)
{
    float c = floorf(u / field->field_size * 8);
    if (!(c > 0))
        return 0;
    return c >= 7 ? 7 : (int)c;
}

int decal_index_init(terrain_field *field)
{
    int ok = growable_array_init(&field->decals, sizeof(decal));
    ok = growable_array_init(&field->decal_scratch[0], sizeof(int32_t)) && ok;
    ok = growable_array_init(&field->decal_scratch[1], sizeof(int32_t)) && ok;
    for (int cz = 0; cz < 8; cz++)
        for (int cx = 0; cx < 8; cx++)
            ok = growable_array_init(&field->decal_cells[cz][cx], sizeof(int32_t)) && ok;
    if (!ok)
        decal_index_free(field);
    return ok;
}

void decal_index_free(terrain_field *field)
{
    growable_array_free(&field->decals);
    growable_array_free(&field->decal_scratch[0]);
    growable_array_free(&field->decal_scratch[1]);
    for (int cz = 0; cz < 8; cz++)
        for (int cx = 0; cx < 8; cx++)
            growable_array_free(&field->decal_cells[cz][cx]);
    memset(&field->decals, 0, sizeof field->decals);
    memset(field->decal_scratch, 0, sizeof field->decal_scratch);
    memset(field->decal_cells, 0, sizeof field->decal_cells);
}

struct cell_range {
    int x0, z0, x1, z1;
};

static int decal_cells_of(const terrain_field *field, int index, cell_range *range)
{
    const decal *d = (const decal *)growable_array_at(&field->decals, index);
    if (!d)
        return 0;
    float ex, ez;
    decal_half_extents(d, &ex, &ez);
    range->x0 = decal_cell_of(field, d->x - ex);
    range->x1 = decal_cell_of(field, d->x + ex);
    range->z0 = decal_cell_of(field, d->z - ez);
    range->z1 = decal_cell_of(field, d->z + ez);
    return 1;
}

void decal_cells_add(terrain_field *field, int index)
{
    cell_range range;
    if (!decal_cells_of(field, index, &range))
        return;
    decal_invalidate(field, index);
    for (int cz = range.z0; cz <= range.z1; cz++) {
        for (int cx = range.x0; cx <= range.x1; cx++) {
            growable_array *cell = &field->decal_cells[cz][cx];
            int32_t value = index;
            if (!growable_array_append(cell, &value))
                continue;
            int32_t *list = (int32_t *)cell->data;
            int k = cell->count - 1;
            while (k > 0 && list[k - 1] > value) {
                list[k] = list[k - 1];
                k--;
            }
            list[k] = value;
        }
    }
}

void decal_cells_remove(terrain_field *field, int index)
{
    cell_range range;
    if (!decal_cells_of(field, index, &range))
        return;
    decal_invalidate(field, index);
    for (int cz = range.z0; cz <= range.z1; cz++) {
        for (int cx = range.x0; cx <= range.x1; cx++) {
            growable_array *cell = &field->decal_cells[cz][cx];
            int32_t *list = (int32_t *)cell->data;
            for (int k = 0; k < cell->count; k++) {
                if (list[k] == index) {
                    memmove(list + k, list + k + 1, (size_t)(cell->count - k - 1) * sizeof(int32_t));
                    cell->count--;
                    break;
                }
            }
        }
    }
}

void decal_cells_shift(terrain_field *field, int index, int delta)
{
    for (int cz = 0; cz < 8; cz++) {
        for (int cx = 0; cx < 8; cx++) {
            growable_array *cell = &field->decal_cells[cz][cx];
            int32_t *list = (int32_t *)cell->data;
            for (int k = 0; k < cell->count; k++)
                if (list[k] >= index)
                    list[k] += delta;
        }
    }
}

static void merge_into(growable_array *out, const growable_array *a, const growable_array *b)
{
    const int32_t *pa = (const int32_t *)a->data, *pb = (const int32_t *)b->data;
    int ia = 0, ib = 0;
    while (ia < a->count || ib < b->count) {
        int32_t value;
        if (ib >= b->count || (ia < a->count && pa[ia] < pb[ib])) {
            value = pa[ia++];
        } else if (ia >= a->count || pb[ib] < pa[ia]) {
            value = pb[ib++];
        } else {
            value = pa[ia++];
            ib++;
        }
        if (!growable_array_append(out, &value))
            return;
    }
}

const growable_array *decal_cells_query(terrain_field *field, float x0, float z0, float x1, float z1)
{
    int cx0 = decal_cell_of(field, x0), cx1 = decal_cell_of(field, x1);
    int cz0 = decal_cell_of(field, z0), cz1 = decal_cell_of(field, z1);
    if (cx0 == cx1 && cz0 == cz1)
        return &field->decal_cells[cz0][cx0];
    field->decal_scratch[0].count = 0;
    field->decal_scratch[1].count = 0;
    int current = 0;
    for (int cz = cz0; cz <= cz1; cz++) {
        for (int cx = cx0; cx <= cx1; cx++) {
            int previous = current;
            current ^= 1;
            field->decal_scratch[current].count = 0;
            merge_into(&field->decal_scratch[current], &field->decal_scratch[previous], &field->decal_cells[cz][cx]);
        }
    }
    return &field->decal_scratch[current];
}
