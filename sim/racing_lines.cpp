// The racing-lines database: one block of segments x 45 slots, segment-major, and beside
// it the best-lap table. An empty slot has no samples and "never timed" (1000000 ticks)
// in every time field, so any recorded time compares better.
#include "sim/racing_lines.h"
#include "core/alloc.h"

#include <string.h>

void line_slot_make_empty(line_slot *slot)
{
    int32_t picked = slot->tick_last_picked;
    if (slot->samples)
        tracked_free(slot->samples);
    memset(slot, 0, sizeof *slot);
    slot->ticks_to_middle = line_slot_empty_ticks;
    slot->segment_ticks = line_slot_empty_ticks;
    slot->best_tested_ticks_to_middle = line_slot_empty_ticks;
    slot->best_tested_segment_ticks = line_slot_empty_ticks;
    slot->tick_last_picked = picked;
}

void lines_database_create(int segments, line_slot **database, int **best_lap_chains)
{
    size_t slots = (size_t)segments * line_slots_per_segment;
    line_slot *block = (line_slot *)xmalloc(slots * sizeof(line_slot));
    memset(block, 0, slots * sizeof(line_slot));
    for (size_t i = 0; i < slots; i++)
        line_slot_make_empty(&block[i]);
    int *chains = (int *)xmalloc((size_t)3 * segments * sizeof(int));
    memset(chains, 0, (size_t)3 * segments * sizeof(int));
    *database = block;
    *best_lap_chains = chains;
}

void lines_database_free(line_slot *database, int segments, int *best_lap_chains)
{
    if (database) {
        for (size_t i = 0; i < (size_t)segments * line_slots_per_segment; i++)
            if (database[i].samples)
                tracked_free(database[i].samples);
        tracked_free(database);
    }
    if (best_lap_chains)
        tracked_free(best_lap_chains);
}
