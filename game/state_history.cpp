// The state history's rings. Walking back from the head, ticks strictly decrease until
// the first empty entry (tick -1); there is at most one entry per tick. Only the ticks
// and the raw states are kept here; posing a bike from them belongs to the bike's
// restore.
#include "game/state_history.h"
#include "core/console.h"
#include "game/race_session.h"

#include <string.h>

struct history_ring {
    int ticks[history_entries];
    unsigned char states[history_entries][history_state_bytes];
    int head;
    int unwritten;
};
static history_ring rings[rider_slot_count];
static int cleared_once;

static int before(int i) { return (i + history_entries - 1) % history_entries; }
static int after(int i) { return (i + 1) % history_entries; }

void clear_state_history(void)
{
    memset(rings, 0, sizeof rings);
    for (history_ring &ring : rings)
        for (int &tick : ring.ticks)
            tick = -1;
    cleared_once = 1;
}

static history_ring *ring_of(int slot)
{
    if ((unsigned)slot >= (unsigned)rider_slot_count)
        return NULL;
    if (!cleared_once)
        clear_state_history();
    return &rings[slot];
}

void add_state_to_history(int slot, const unsigned char state[history_state_bytes], int tick)
{
    history_ring *ring = ring_of(slot);
    if (!ring) {
        console_print("add_state_to_history: slot out of range\n");
        return;
    }
    int i = ring->head;
    for (int n = 0; n < history_entries && ring->ticks[i] > tick; n++)
        i = before(i);
    if (ring->ticks[i] == tick)
        return;
    // Everything newer than the new tick goes: it starts a timeline of its own.
    for (int j = after(i); j != after(ring->head) && ring->ticks[j] > tick; j = after(j))
        ring->ticks[j] = -1;
    int place = after(i);
    ring->ticks[place] = tick;
    memcpy(ring->states[place], state, history_state_bytes);
    ring->head = place;
    if (ring->unwritten < history_entries)
        ring->unwritten++;
}

int history_find_pair(int slot, int tick, int *older, int *newer)
{
    history_ring *ring = ring_of(slot);
    if (!ring)
        return 0;
    int t = tick > 0 ? tick : 0, i = ring->head, n = 0;
    while (n < history_entries && ring->ticks[i] != -1 && ring->ticks[i] >= t) {
        i = before(i);
        n++;
    }
    if (n == 0) {
        if (ring->ticks[ring->head] == -1)
            return 0;
        *newer = ring->head;
        *older = ring->ticks[before(ring->head)] == -1 ? ring->head : before(ring->head);
        return 1;
    }
    if (n == history_entries || ring->ticks[i] == -1) {
        *older = after(i);
        *newer = n == 1 ? *older : after(*older);
        return 1;
    }
    *older = i;
    *newer = after(i);
    return 1;
}

int history_entry_tick(int slot, int index)
{
    history_ring *ring = ring_of(slot);
    if (!ring || (unsigned)index >= (unsigned)history_entries)
        return -1;
    return ring->ticks[index];
}
