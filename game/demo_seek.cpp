// Seeking in a demo being played. Forward in a version-6 demo (or with accurate skip)
// the world is simply stepped, without roost, until the race is a second on. Otherwise
// the file is moved: a version-6 file walks its XOR chain of record lengths back to the
// last record written at least 64 ticks before the target, so the history fills before
// the target is shown; a fixed-frame file computes the frame's offset. Then the race
// progress after the target is undone, the history emptied and refilled, and one world
// step makes the picture current. Offsets are 64-bit: a chain from a hostile file can
// name any length, and the walk never goes before the records start.
#include "game/demo_seek.h"
#include "core/vfile.h"
#include "game/demo_files.h"
#include "game/race_progress.h"
#include "game/race_session.h"
#include "game/standings.h"
#include "game/state_history.h"
#include "sim/bike_roost.h"
#include "sim/packed_state.h"
#include "sim/simulate_tick.h"

#include <math.h>
#include <stdint.h>

int accurate_skip;

static int pure_playback(void)
{
    if (!demo_playback.file || demo_recording.file)
        return 0;
    for (int slot = 0; slot < rider_slot_count; slot++)
        if (rider_slots[slot] && rider_slot_kind[slot] != 1)
            return 0;
    return 1;
}

static void step_forward(float seconds)
{
    int target = (int)truncf((float)race_session.current_tick + 128.0f * seconds);
    int frequency = roost_frequency;
    roost_frequency = 0;
    while (race_session.current_tick < target)
        simulate_tick();
    roost_frequency = frequency;
}

static int seek_to(int64_t offset)
{
    return offset >= 0 && offset < (int64_t)UINT32_MAX && vfile_seek(demo_playback.file, (uint32_t)offset);
}

// One record back along the chain: its tick, 0 at the records start, -1 when the file
// cannot be moved or read.
static int walk_back_one(void)
{
    demo_playback_record *p = &demo_playback;
    if (p->read_position <= p->records_start)
        return 0;
    int64_t at = p->read_position - (int64_t)p->previous_length - 9;
    unsigned char head[8];
    if (at < p->records_start || !seek_to(at) || vfile_read(p->file, head, sizeof head) != sizeof head)
        return -1;
    p->previous_length ^= head[0] | (uint32_t)head[1] << 8 | (uint32_t)head[2] << 16 | (uint32_t)head[3] << 24;
    p->read_position = at;
    p->ended = 0;
    if (!seek_to(at))
        return -1;
    return (int)(head[4] | (uint32_t)head[5] << 8 | (uint32_t)head[6] << 16 | (uint32_t)head[7] << 24);
}

static int reposition(int target)
{
    demo_playback_record *p = &demo_playback;
    if (p->version == 6) {
        int earliest = target - 64 > 0 ? target - 64 : 0, t;
        do
            t = walk_back_one();
        while (t > earliest);
        return 1;
    }
    int size = p->version == 4 ? (int)packed_state_v4_bytes : (int)packed_state_bytes;
    if (!seek_to(p->records_start + (int64_t)target * p->rider_count * size))
        return 0;
    p->ended = 0;
    return 1;
}

// Crossings later than the target (or missed) are taken back, a lost finish with them.
static void undo_progress_after(int target)
{
    for (int slot = 0; slot < rider_slot_count; slot++) {
        bike_record *bike = rider_slots[slot];
        if (!bike)
            continue;
        for (int n = bike_gate_position(bike); n > 0; n--) {
            int tick = bike_gate_tick(bike, n - 1);
            if (tick >= 0 && tick <= target)
                break;
            bike_reset_gate_position(bike, n - 1);
            race_session.results_final = 0;
        }
    }
    update_standings();
}

void demo_seek(float seconds)
{
    if (!pure_playback())
        return;
    if (seconds > 0 && (demo_playback.version == 6 || accurate_skip)) {
        step_forward(seconds);
        return;
    }
    double wanted = trunc((double)race_session.current_tick + 128.0 * seconds - 1);
    int target = wanted > 0 ? (int)wanted : 0;
    if (!reposition(target))
        return;
    demo_playback.next_record_tick = target;
    if (target < race_session.current_tick)
        undo_progress_after(target);
    race_session.current_tick = target;
    clear_state_history();
    demo_play_tick();
    simulate_tick();
}
