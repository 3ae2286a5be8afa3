// The race fixture: the race start's order for robots, without the front end.
#include "race_fixture.h"
#include "game/race_progress.h"
#include "game/startup.h"
#include "sim/bike_activity.h"
#include "sim/bike_build.h"
#include "sim/bike_contacts.h"
#include "sim/line_analysis.h"
#include "sim/racing_lines.h"
#include "sim/robot_personality.h"
#include "sim/tick_links.h"
#include "world/scene_render.h"
#include "core/random.h"
#include "world/physics_world.h"
#include "game/race_session.h"
#include "game/standings.h"
#include "world/terrain_field.h"
#include "world/track.h"
#include "world/track_loader.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

// Sets up a race of robots on the generated track and takes it down again. Starting seeds the
// random generator, links the hooks, loads the track and the racing lines, then resets the session
// and puts one bike per robot on the grid. Stopping saves the lines, frees the bikes and unloads
// the track before unlinking. The skill kept here carries from start to stop which lines file to
// write; -1 means no lines were read.
static int fixture_skill = -1;

void race_fixture_link(void)
{
    startup_register_hooks();
    tick_services_default();
    race_progress_install();
}

void race_fixture_unlink(void)
{
    scene_links_default();
    tick_links_default();
    tick_services_default();
}

void race_fixture_place_on_grid(bike_record *bike, int k)
{
    int gates = track_state.start_gate_count;
    float x = 0, z = 0, heading = 0;
    if (gates > 0) {
        // Grid places fill gate by gate, then row by row: with 3 gates, k = 7 gives gate 1, row 2,
        // set 10 * 2.0625 = 20.625 from the gate along its heading.
        int g = k % gates, r = k / gates;
        heading = track_state.start_gate_headings[g];
        x = track_state.start_gate_positions[g][0] + 10 * (r + 0.0625f) * sinf(heading);
        z = track_state.start_gate_positions[g][2] + 10 * (r + 0.0625f) * cosf(heading);
    }
    const terrain_field *field = track_state.terrain;
    int n = field->n;
    int i = (int)(x / field->cell), j = (int)(z / field->cell);
    // Clamped, since a place beyond the field's edge would index outside the heights.
    i = i < 0 ? 0 : i >= n ? n - 1 : i;
    j = j < 0 ? 0 : j >= n ? n - 1 : j;
    float h = field->heights[j * n + i];
    // Raises the bike in steps of 0.25 until nothing touches the ground, at most 400 tries. The
    // bodies are reset each time because the move is relative to their pose.
    for (int tries = 0; tries < 400; tries++, h += 0.25f) {
        bike_reset_bodies(bike);
        rotate_bike_bodies(bike, 0, 1, 0, heading);
        bike_move(bike, x, h, z);
        if (!bike_ground_contact(bike))
            break;
    }
    dJointGroupEmpty(contact_group);
}

int race_fixture_start(const race_fixture_robot *robots, int count, int skill, int laps, int drop_tick,
                       uint32_t seed)
{
    random_seed(seed);
    race_fixture_link();
    track_set_folder("rabbithill");
    if (!load_track())
        return 0;
    fixture_skill = skill;
    read_racing_lines(skill);
    prune_crowded_segments();
    analyze_lines();
    // A pick tick far in the past keeps any slot from looking recently used at the start.
    for (int g = 0; g < lines_segment_count(); g++)
        for (int k = 0; k < line_slots_per_segment; k++)
            lines_segment_slots(g)[k].tick_last_picked = -1000000;

    race_session = race_session_record();
    race_session.ready_tick = 640;
    race_session.gate_drop_tick = drop_tick;
    race_session.laps = race_session.total_laps = laps;
    // Rounds up: 5 laps give 3, 4 give 2.
    race_session.half_time_lap = (laps + 1) / 2;
    memset(rider_slots, 0, sizeof rider_slots);
    running_order_rows = 0;
    for (int i = 0; i < count; i++) {
        char number[16];
        snprintf(number, sizeof number, "%d", 20 + i);
        bike_record *bike = create_bike("vz250f(2017)", robots[i].slot, number, NULL, NULL, NULL, NULL);
        rider_slots[robots[i].slot] = bike;
        rider_slot_kind[robots[i].slot] = 2;
        race_fixture_place_on_grid(bike, robots[i].slot);
        bike_bodies_wake(bike);
        bike_set_personality(bike, robots[i].personality);
    }
    return 1;
}

void race_fixture_stop(void)
{
    // Must precede the reset, which clears the lines being saved.
    if (fixture_skill >= 0)
        write_racing_lines(racing_lines_file_names[fixture_skill]);
    reset_lines_database();
    fixture_skill = -1;
    for (int s = 0; s < rider_slot_count; s++) {
        if (rider_slots[s])
            destroy_bike(rider_slots[s]);
        rider_slots[s] = NULL;
        rider_slot_kind[s] = 0;
    }
    running_order_rows = 0;
    unload_track();
    race_fixture_unlink();
}
