// Commit copies the live heights into the baseline and the ring slot, refreshes the
// dirty shading and copies it (and the normals) too; undo drops the newest level and
// copies the one before it back into the ground, clearing the dirty bits it made current.
// The ring never holds more than eight levels; the ninth commit overwrites the oldest.
#include "editor/editor_undo.h"

#include "editor/editor_state.h"
#include "world/terrain_field.h"
#include "world/terrain_textures.h"
#include "world/terrain_upkeep.h"

#include <string.h>

void editor_commit(void)
{
    editor_state_record *e = &editor_state;
    e->status = "OK";
    if (!e->changed)
        return;
    e->changed = 0;
    terrain_field *t = e->terrain;
    size_t vertices = (size_t)t->n * t->n;
    memcpy(e->stroke_baseline, t->heights, vertices * sizeof(float));
    t->modified_flags &= ~4;
    undo_slot *slot = &e->undo_slots[e->ring_index];
    memcpy(slot->heights, t->heights, vertices * sizeof(float));
    terrain_refresh_shading(t);
    memcpy(slot->shade, t->shading, vertices * 3);
    if (slot->normals && t->normal_light)
        memcpy(slot->normals, t->normal_light, vertices * 3);
    e->ring_index = (e->ring_index + 1) % editor_undo_levels;
    if (e->level_count < editor_undo_levels)
        e->level_count++;
}

void editor_undo(void)
{
    editor_state_record *e = &editor_state;
    editor_commit();
    terrain_field *t = e->terrain;
    // Online the ground is the server's: rolling it back here alone would part this
    // machine's ground from everyone else's.
    if (t->locked) {
        e->status = "Ground locked!";
        return;
    }
    if (e->level_count < 2) {
        e->status = "No more undo levels!";
        return;
    }
    e->level_count--;
    e->ring_index = (e->ring_index + editor_undo_levels - 1) % editor_undo_levels;
    const undo_slot *slot = &e->undo_slots[(e->ring_index + editor_undo_levels - 1) % editor_undo_levels];
    int n = t->n;
    size_t vertices = (size_t)n * n;
    e->changed = 0;
    memcpy(e->stroke_baseline, slot->heights, vertices * sizeof(float));
    memcpy(t->heights, slot->heights, vertices * sizeof(float));
    memcpy(t->shading, slot->shade, vertices * 3);
    size_t bit_bytes = (vertices + 7) / 8;
    if (t->shading_dirty)
        memset(t->shading_dirty, 0, bit_bytes);
    if (t->normal_light && slot->normals) {
        memcpy(t->normal_light, slot->normals, vertices * 3);
        if (t->normal_dirty)
            memset(t->normal_dirty, 0, bit_bytes);
    }
    t->height_generation++;
    terrain_invalidate_rect(t, 0, 0, n - 1, n - 1);
    e->status = "Undo!";
}
