// The race session. start_session runs in a fixed order: the points series records the
// race left; the roster order is shuffled from the current tick; the racing lines the
// robots learnt are written back and the database emptied; demos stop; every bike and
// its engine stream is freed and the running order emptied; the tick, limits and gate
// drop (13 to 15 s after the start) are set; the track is loaded when it changed (or a
// reload was forced) and, when that fails, the session stays without bikes; then the
// lineup is worked, the lines of the robot skill read and thinned, every slot filled
// and its bike placed on the grid, and the standings made once.
//
// A session is online when its lineup is the network client's own table: the server's
// track, gate drop and starting grid are used, erosion follows the server, the ground is
// locked against edits and reloaded once it has been deformed; offline starts clear the
// client's rider tables instead.
//
// Each slot's start index is its slot number offline. Online the own rider stands at the
// server's grid index (160, not in the race: index 0) and the network riders follow the
// start gates in the order they are placed, skipping the own index. With G start gates, index k
// stands in row k div G behind gate k mod G, row 0 0.625 ft from the gate and each
// further row 10 ft behind; with none, bikes stand 5 ft apart across the middle of the
// field, heading 0. A bike is placed by raising it a quarter foot at a time until it
// no longer touches the ground, never above 10 ft over the field's highest point.
//
// Lineup codes: 0 empty, 1 the player (the first only), 2 the next roster robot, 3 and
// 4 a robot on a two- or four-stroke bike, 5 a network rider, 1000 + n a robot with
// rider number n. Anything else leaves its slot empty. Robots are handed roster rows in
// slot order through roster_order.
#include "game/race_session.h"
#include "assets/model_cache.h"
#include "assets/texture_manager.h"
#include "core/console.h"
#include "core/random.h"
#include "core/vfile.h"
#include "core/string_pool.h"
#include "game/bike_setup.h"
#include "game/demo_files.h"
#include "game/loading_status.h"
#include "game/points_series.h"
#include "game/race_progress.h"
#include "game/settings.h"
#include "game/standings.h"
#include "game/startup.h"
#include "game/state_history.h"
#include "game/track_list.h"
#include "net/net_client.h"
#include "platform/tova_log.h"
#include "platform/tova_sound.h"
#include "sim/bike_activity.h"
#include "sim/bike_build.h"
#include "sim/bike_contacts.h"
#include "sim/engine_description.h"
#include "sim/line_analysis.h"
#include "sim/racing_lines.h"
#include "sim/robot_personality.h"
#include "sim/roost_particles.h"
#include "sim/simulate_tick.h"
#include "world/loading_status.h"
#include "world/physics_world.h"
#include "world/terrain_field.h"
#include "world/timing_gates.h"
#include "world/track.h"
#include "world/track_loader.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

race_session_record race_session = {0, 640, 0, 0, 0, 1000000, 0, 0, 0};
bike_record *rider_slots[rider_slot_count];
int rider_slot_kind[rider_slot_count];
int lineup_code[rider_slot_count];
const char *rider_names[rider_slot_count];
int followed_slot;
robot_roster_entry robot_roster[robot_roster_rows];
int roster_order[robot_roster_rows];
int erode_option;
int force_reload;
int practice_robots;
int robot_skill = -1;
int sessions_started;

enum { laps_unknown = 1000000, time_trial_start_tick = 38400, no_slot = rider_slot_count };

// ---- The roster ----

// Per row: the model, then four characters for gear, helmet, graphics and wheels, a
// digit n choosing the "-alt" n texture and "-" the bike's own.
static const char *const roster_models[robot_roster_rows] = {
    "gx125",  "gx125",  "gx125",  "gx125",  "gx125",  "vz125",  "vz125",  "vz125",  "vz125",  "vz125",
    "tr125",  "tr125",  "tr125",  "tr125",  "tr125",  "sq125",  "sq125",  "sq125",  "sq125",  "sq125",
    "trf250", "trf250", "trf250", "trf250", "trf250", "gx250f", "gx250f", "gx250f", "gx250f", "gx250f",
    "sqz250", "sqz250", "sqz250", "sqz250", "vz250f", "vz250f", "vz250f", "vz250f", "vz250f", "vz250f_se(2006)",
    "trf250", "trf250", "trf250", "trf250", "trf250", "gx250f", "gx250f", "gx250f", "gx250f", "gx250f",
    "sqz250", "sqz250", "sqz250", "sqz250", "sqz250", "vz250f", "vz250f", "vz250f", "vz250f", "vz250f_se(2006)",
    "trf250", "trf250", "trf250", "trf250", "trf250", "gx250f", "gx250f", "gx250f", "gx250f", "gx250f",
    "vz250f", "vz250f", "vz250f", "vz250f", "vz250f", "sqz250", "sqz250", "sqz250", "sqz250", "sqz250",
};
static const char roster_textures[robot_roster_rows / 10][10][5] = {
    {"11--", "22--", "33--", "1-11", "1---", "21--", "32--", "1211", "13--", "21--"},
    {"3---", "1111", "12--", "23--", "31--", "1-11", "11--", "22--", "33--", "-1--"},
    {"11--", "22--", "33--", "----", "12--", "23--", "31--", "-1--", "13--", "21--"},
    {"32--", "----", "11--", "22--", "33--", "-1--", "12--", "23--", "31--", "----"},
    {"13--", "21--", "32--", "-1--", "11--", "22--", "33--", "----", "12--", "23--"},
    {"31--", "-1--", "13--", "21--", "32--", "----", "11--", "22--", "33--", "----"},
    {"1111", "2222", "1111", "2222", "1111", "1111", "2222", "1111", "2222", "1111"},
    {"1111", "2222", "1111", "2222", "1111", "1111", "2222", "1111", "2222", "1111"},
};
static char roster_numbers[robot_roster_rows][4];
static char roster_texture_names[robot_roster_rows][4][48];

void robot_roster_build(void)
{
    if (robot_roster[0].number)
        return;
    for (int i = 0; i < robot_roster_rows; i++) {
        robot_roster_entry *row = &robot_roster[i];
        snprintf(roster_numbers[i], sizeof roster_numbers[i], "%d", 20 + i);
        row->number = roster_numbers[i];
        row->personality = i < 20 || (i >= 40 && i < 60) ? "falcon" : i < 40 ? "otter" : "badger";
        row->model = roster_models[i];
        const char *code = roster_textures[i / 10][i % 10];
        const char **targets[4] = {&row->gear_texture, &row->helmet_texture, &row->graphics_texture,
                                   &row->wheels_texture};
        for (int t = 0; t < 4; t++) {
            *targets[t] = NULL;
            if (code[t] == '-')
                continue;
            char *name = roster_texture_names[i][t];
            if (t == 0)
                snprintf(name, sizeof roster_texture_names[i][t], "@rider_body-alt%c.png", code[t]);
            else if (t == 1)
                snprintf(name, sizeof roster_texture_names[i][t], "@rider_head-alt%c.png", code[t]);
            else if (t == 2)
                snprintf(name, sizeof roster_texture_names[i][t], "@%s-alt%c.png", row->model, code[t]);
            else
                snprintf(name, sizeof roster_texture_names[i][t], "@wheels-alt%c.png", code[t]);
            *targets[t] = name;
        }
    }
}

void shuffle_roster_order(unsigned seed)
{
    for (int i = 0; i < robot_roster_rows; i++)
        roster_order[i] = i;
    random_seed(seed);
    for (int i = robot_roster_rows - 1; i >= 1; i--) {
        int j = (int)((random_next() >> 16) % (unsigned)i);
        int kept = roster_order[i];
        roster_order[i] = roster_order[j];
        roster_order[j] = kept;
    }
}

const char *renamed_model(const char *model)
{
    static const char *const renames[][2] = {{"trf250", "trf250(2008)"},
                                             {"gx250f", "gx250f(2008)"},
                                             {"sqz250", "sqz250(2008)"},
                                             {"vz250f", "vz250f(2008)"}};
    for (const auto &rename : renames)
        if (model && strcmp(model, rename[0]) == 0)
            return rename[1];
    return model;
}

// Moves the first entry after r (searching from the end) whose row fits to entry r.
static void pull_roster_entry(int r, int (*fits)(const robot_roster_entry *, const char *), const char *key)
{
    for (int e = robot_roster_rows - 1; e > r; e--)
        if (fits(&robot_roster[roster_order[e]], key)) {
            int kept = roster_order[r];
            roster_order[r] = roster_order[e];
            roster_order[e] = kept;
            return;
        }
}

static int model_contains(const robot_roster_entry *row, const char *key)
{
    return strstr(row->model, key) != NULL;
}

static int number_is(const robot_roster_entry *row, const char *key)
{
    return strcmp(row->number, key) == 0;
}

// ---- Positions and placing ----

void start_position(int k, float *x, float *z, float *heading)
{
    int gates = track_state.start_gate_count;
    if (gates <= 0) {
        float field = track_state.terrain ? track_state.terrain->field_size : 0;
        *x = 5.0f * k + field / 2;
        *z = field / 2;
        *heading = 0;
        return;
    }
    int g = k % gates, row = k / gates;
    float h = track_state.start_gate_headings[g];
    *heading = h;
    *x = track_state.start_gate_positions[g][0] + 10.0f * (row + 0.0625f) * sinf(h);
    *z = track_state.start_gate_positions[g][2] + 10.0f * (row + 0.0625f) * cosf(h);
}

// The terrain sample of the cell under (x, z), each index clamped to the field.
static float ground_sample(float x, float z)
{
    const terrain_field *terrain = track_state.terrain;
    if (!terrain || !terrain->heights || terrain->n <= 0 || !(terrain->cell > 0))
        return 0;
    int n = terrain->n;
    float fx = x / terrain->cell, fz = z / terrain->cell;
    int ix = fx >= 0 && fx < n ? (int)fx : (fx >= n ? n - 1 : 0);
    int iz = fz >= 0 && fz < n ? (int)fz : (fz >= n ? n - 1 : 0);
    return terrain->heights[iz * n + ix];
}

// Puts the bike at (x, z) facing heading, as low as it stands clear of the ground.
static void place_bike(bike_record *bike, float x, float z, float heading)
{
    const terrain_field *terrain = track_state.terrain;
    float highest = terrain && terrain->heights ? terrain->max_height : 0;
    float h = ground_sample(x, z);
    if (!isfinite(h))
        h = isfinite(highest) ? highest : 0;
    for (;;) {
        bike_reset_bodies(bike);
        rotate_bike_bodies(bike, 0, 1, 0, heading);
        bike_move(bike, x, h, z);
        if (!bike_ground_contact(bike))
            return;
        // A broken pose or height would touch forever: give up well above the field.
        if (!(h < highest + 10.0f)) {
            console_printf("Can't place bike in slot %d\n", bike->slot);
            return;
        }
        h += 0.25f;
    }
}

// ---- Tearing down ----

static void free_engine_stream(int slot)
{
    if (engine_sounds[slot].stream) {
        tova_sound_free(engine_sounds[slot].stream);
        engine_sounds[slot].stream = NULL;
    }
}

static void free_slot(int slot)
{
    free_engine_stream(slot);
    if (rider_slots[slot])
        destroy_bike(rider_slots[slot]);
    rider_slots[slot] = NULL;
    rider_names[slot] = NULL;
}

static void deallocate_bikes(void)
{
    tova_log("Deallocating bikes\n");
    for (int slot = 0; slot < rider_slot_count; slot++)
        free_slot(slot);
    standings_clear();
    tova_log("Finished deallocating bikes\n");
}

// The lines the robots learnt go back to the skill's file; the database is emptied.
static void remember_lines(void)
{
    if (robot_skill >= 0 && robot_skill <= 2 && lines_segment_count() > 0)
        write_racing_lines(racing_lines_file_names[robot_skill]);
    reset_lines_database();
}

static void stop_demos(void)
{
    demo_play_close();
    demo_record_stop();
}

// ---- The track ----

static int track_is_loaded(void)
{
    return track_state.long_name != NULL;
}

static int ensure_track(const char *wanted, int online)
{
    if (!wanted)
        return track_is_loaded();
    int changed = !track_is_loaded() || !track_state.track_folder || strcmp(track_state.track_folder, wanted) != 0;
    if (online && track_state.terrain && track_state.terrain->modified_flags)
        changed = 1;
    if (!changed && !force_reload)
        return 1;
    force_reload = 0;
    if (track_is_loaded())
        unload_track();
    texture_generation++;
    model_generation++;
    texture_memory_bytes = 0;
    track_set_folder(wanted);
    return load_track();
}

// ---- Filling the slots ----

// What a slot's code makes of it: its kind, and for a bike its number, model and textures.
struct slot_rider {
    int kind;
    const char *number;
    const char *model;
    const char *textures[4];
    const char *personality;
    const char *name;
};

static int lineup_code_is_valid(int code)
{
    return (code >= 0 && code <= 5) || (code >= 1000 && code - 1000 <= 9999999);
}

static int session_online;

// Another rider's texture reaches the bike only as a game-data name; anything else
// gives the bike's own.
static const char *net_texture(const char *name)
{
    return name && game_data_name_acceptable(name) ? name : NULL;
}

// A rider the network client describes (the own rider online, or a code 5 rider).
static void net_rider(int slot, slot_rider *rider, char *number_text)
{
    snprintf(number_text, bike_number_max + 1, "%.*s", (int)sizeof net_rider_tables.number[slot],
             net_rider_tables.number[slot]);
    rider->number = number_text;
    rider->model = net_rider_tables.model[slot];
    rider->textures[0] = net_texture(net_rider_tables.gear_texture[slot]);
    rider->textures[1] = net_texture(net_rider_tables.helmet_texture[slot]);
    rider->textures[2] = net_texture(net_rider_tables.graphics_texture[slot]);
    rider->textures[3] = net_texture(net_rider_tables.wheels_texture[slot]);
    rider->name = net_rider_tables.name[slot];
}

// The player's rider as the settings describe it.
static void player_rider(slot_rider *rider)
{
    rider->number = number_entry.buffer ? number_entry.buffer : "";
    rider->model =
        bike_choice.option_count > 0 && bike_choice.current >= 0 && bike_choice.current < bike_choice.option_count
            ? bike_choice.options[bike_choice.current]
            : NULL;
    // Copied: a change of bike frees the graphics list the path lives in.
    for (int t = 0; t < 4; t++) {
        const char *path = rider_texture_choice_path(t);
        rider->textures[t] = path ? intern_string(path) : NULL;
    }
    rider->name = name_entry.buffer;
}

// The same rider for the client's rider text, which the server hands back to start the
// own bike online: an empty text for every value the settings leave unset.
static void own_rider_for_client(net_own_rider *out)
{
    slot_rider rider;
    memset(&rider, 0, sizeof rider);
    player_rider(&rider);
    // The texture lists run gear, helmet, graphics, wheels; the rider text puts the helmet last.
    const char *texts[7] = {rider.model,       rider.textures[0], rider.textures[2], rider.textures[3],
                            rider.textures[1], rider.number,      rider.name};
    for (const char *&text : texts)
        text = text ? text : "";
    *out = {texts[0], texts[1], texts[2], texts[3], texts[4], texts[5], texts[6]};
}

void race_session_install(void)
{
    net_services.own_rider = own_rider_for_client;
    net_services.erode_level = &erosion_level;
    net_services.force_reload = &force_reload;
}

// 1 when the slot gets a bike, with its rider filled in; r is the robot counter.
static int rider_for_code(int slot, int code, int r, slot_rider *rider, char *number_text)
{
    memset(rider, 0, sizeof *rider);
    rider->kind = 1;
    if (!lineup_code_is_valid(code)) {
        console_printf("Lineup code %d in slot %d is not a rider\n", code, slot);
        return 0;
    }
    if (code == 0 && demo_place_next_rider(slot, &rider->model, &rider->number, &rider->name, rider->textures))
        return 1;
    if (code == 0)
        return 0;
    if (code == 5) {
        net_rider(slot, rider, number_text);
        return 1;
    }
    if (code == 1 && session_online) {
        rider->kind = 0;
        net_rider(slot, rider, number_text);
        return 1;
    }
    if (code == 1) {
        rider->kind = 0;
        player_rider(rider);
        return 1;
    }
    if (r >= robot_roster_rows) {
        console_printf("No robot left for slot %d\n", slot);
        return 0;
    }
    if (code == 3 || code == 4)
        pull_roster_entry(r, model_contains, code == 3 ? "125" : "250");
    if (code >= 1000) {
        snprintf(number_text, bike_number_max + 1, "%d", code - 1000);
        pull_roster_entry(r, number_is, number_text);
    }
    const robot_roster_entry *row = &robot_roster[roster_order[r]];
    rider->kind = 2;
    rider->number = code >= 1000 ? number_text : row->number;
    rider->model = row->model;
    rider->textures[0] = row->gear_texture;
    rider->textures[1] = row->helmet_texture;
    rider->textures[2] = row->graphics_texture;
    rider->textures[3] = row->wheels_texture;
    rider->personality = practice_robots ? "tester" : row->personality;
    rider->name = "Roborider";
    return 1;
}

static void settle_bike(bike_record *bike, int kind)
{
    if (kind == 0) {
        const dReal *p = dBodyGetPosition(bike->bodies[bike_frame]);
        for (int i = 0; i < 3; i++)
            start_point[i] = (float)p[i];
        false_start_penalty = 0;
    }
    if (kind == 1) {
        bike_bodies_sleep(bike);
        bike->roll_damping = 100;
        bike->full_lock_speed = 5;
        bike->restricted_lock_speed = 50;
        bike->restricted_lock = 0.0436332f;
    } else {
        bike_bodies_wake(bike);
    }
}

// The start index of a slot: its number offline; online the own grid index for the
// player and the next free index behind the gates for a network rider.
static int start_index(int slot, int kind, int *net_riders_placed)
{
    if (!session_online)
        return slot;
    int grid = net_client.grid_index;
    if (kind == 0)
        return grid >= 0 && grid < rider_slot_count ? grid : 0;
    int G = track_state.start_gate_count, n = (*net_riders_placed)++;
    return G + n + (G <= grid && grid <= G + n);
}

static void fill_slots(const int *lineup)
{
    int r = 0, net_riders_placed = 0;
    for (int slot = 0; slot < rider_slot_count; slot++) {
        show_status_progress("Loading bikes");
        slot_rider rider;
        char number_text[bike_number_max + 1];
        lineup_code[slot] = lineup[slot];
        int made = rider_for_code(slot, lineup[slot], r, &rider, number_text);
        rider_slot_kind[slot] = rider.kind;
        if (!made)
            continue;
        bike_record *bike = create_bike(renamed_model(rider.model), slot, rider.number, rider.textures[0],
                                        rider.textures[1], rider.textures[2], rider.textures[3]);
        rider_slots[slot] = bike;
        rider_names[slot] = rider.name;
        engine_sound_create(&engine_sounds[slot], bike, NULL);
        float x, z, heading;
        start_position(start_index(slot, rider.kind, &net_riders_placed), &x, &z, &heading);
        place_bike(bike, x, z, heading);
        settle_bike(bike, rider.kind);
        if (rider.kind == 2) {
            bike_set_personality(bike, rider.personality);
            r++;
        }
    }
}

// The first nonzero code is followed (a robot rides behind the menus when there is
// none); the first player code wins and any later one is cleared.
static void choose_followed_slot(int *lineup)
{
    int first = no_slot;
    for (int slot = 0; slot < rider_slot_count && first == no_slot; slot++)
        if (lineup[slot] != 0)
            first = slot;
    if (first == no_slot)
        lineup[0] = 2;
    else
        followed_slot = first;
    int human = no_slot;
    for (int slot = 0; slot < rider_slot_count; slot++)
        if (lineup[slot] == 1) {
            if (human == no_slot)
                human = slot;
            else
                lineup[slot] = 0;
        }
    if (human != no_slot)
        followed_slot = human;
}

static void forget_network_riders(void)
{
    memset(&net_rider_tables, 0, sizeof net_rider_tables);
    net_client.server_tick = 0;
    net_client.last_server_tick = 0;
    net_client.grid_index = no_slot;
    net_client.last_rider_index = no_slot;
    net_client.gate_position_sent = 0;
}

static void mark_lines_unpicked(void)
{
    for (int g = 0; g < lines_segment_count(); g++) {
        line_slot *slots = lines_segment_slots(g);
        for (int s = 0; slots && s < 45; s++)
            slots[s].tick_last_picked = -1000000;
    }
}

void start_session(const int *lineup, int play_demo, int record, int time_limit_ticks, int laps, int skill)
{
    sessions_started++;
    series_record_race();
    robot_roster_build();
    show_status_log("Resetting");
    loading_status.longest_gap = 0;
    shuffle_roster_order((unsigned)race_session.current_tick);

    show_status_log("Remembering lines");
    if (track_is_loaded())
        remember_lines();
    demo_play_close();
    show_status_done("Remembering lines");
    demo_record_stop();

    show_status_log("Cleaning up");
    deallocate_bikes();
    show_status_done("Cleaning up");

    race_session.current_tick = 0;
    race_session.time_limit = time_limit_ticks;
    race_session.laps = laps;
    race_session.ready_tick = 640;
    session_online = lineup != NULL && lineup == net_rider_tables.lineup;
    if (session_online) {
        race_session.gate_drop_tick = (int)net_client.gate_drop_tick;
        erosion_level = -1;
    } else {
        erosion_level = erode_option;
        double u = (random_next() & 0x7fffffffu) * (1.0 / 2147483648.0);
        race_session.gate_drop_tick = (int)((13 + 2 * u) * 128);
    }
    race_session.single_rider = lineup == NULL;
    if (!session_online)
        forget_network_riders();
    clear_state_history();

    int demo_open = play_demo && demo_play_open();
    if (!ensure_track(demo_open ? demo_playback.track : session_online ? net_client.track_name : chosen_track_folder(),
                      session_online))
        return;
    if (track_state.terrain)
        track_state.terrain->locked = session_online;

    int working[rider_slot_count];
    if (race_session.single_rider) {
        time_trial_best_lap = time_trial_last_lap = 0;
        memset(working, 0, sizeof working);
        working[0] = 1;
        race_session.current_tick = time_trial_start_tick;
    } else {
        memcpy(working, lineup, sizeof working);
    }
    if (demo_open) {
        int first = no_slot;
        for (int slot = 0; slot < rider_slot_count && first == no_slot; slot++)
            if (working[slot] != 0)
                first = slot;
        followed_slot = first == no_slot ? 0 : first;
    } else {
        choose_followed_slot(working);
    }

    robot_skill = skill;
    if (skill >= 0 && skill <= 2)
        read_racing_lines(skill);
    show_status_log("Analyzing lines");
    prune_crowded_segments();
    analyze_lines();
    show_status_done("Analyzing lines");

    show_status_log("Loading bikes");
    fill_slots(working);
    show_status_done("Loading bikes");
    clear_state_history();
    if (record)
        demo_record_start();
    roost_particles_reset();
    mark_lines_unpicked();
    console_printf("%d MB texture memory used\n", (int)(texture_memory_bytes >> 20));
    purge_textures(0);
    purge_models(0);
    if (time_limit_ticks == 0) {
        race_session.total_laps = laps;
        race_session.half_time_lap = (laps + 1) / 2;
    } else {
        race_session.total_laps = race_session.half_time_lap = laps_unknown;
    }
    start_gates_raise();
    if (race_session.single_rider)
        reset_race();
    tova_log("Max loading delay was %f (%s)\n", loading_status.longest_gap, loading_status.longest_gap_text);
    demo_record_tick(1);
    demo_play_tick();
    race_session.results_final = 0;
    update_standings();
    if (followed_slot < 0 || followed_slot >= rider_slot_count || !rider_slots[followed_slot])
        followed_slot = running_order_rows > 0 ? running_order[0].slot : followed_slot;
    if (contact_group)
        dJointGroupEmpty(contact_group);
    if (followed_slot >= 0 && followed_slot < rider_slot_count && rider_slots[followed_slot] &&
        rider_slot_kind[followed_slot] == 0)
        apply_bike_setup(rider_slots[followed_slot]);
}

void reset_race(void)
{
    demo_play_close();
    demo_record_tick(1);
    demo_record_stop();
    for (int slot = 1; slot < rider_slot_count; slot++) {
        free_slot(slot);
        rider_slot_kind[slot] = 1;
    }
    bike_record *bike = rider_slots[0];
    if (!bike || !track_has_lap_timing())
        return;
    int p = track_state.first_lap_count - 3 > 0 ? track_state.first_lap_count - 3 : 0;
    int entry = timing_gate_sequence_entry(p);
    if (entry >= track_lap_entry_tag)
        entry -= track_lap_entry_tag;
    if (entry < 0 || entry >= track_state.checkpoint_count)
        return;
    const checkpoint *c = &track_state.checkpoints[entry];
    place_bike(bike, c->centre[0], c->centre[2], atan2f(-c->direction[0], -c->direction[2]));
    if (contact_group)
        dJointGroupEmpty(contact_group);
    bike_reset_gate_position(bike, p);
    time_trial_last_lap = 0;
    update_standings();
}

void end_session(void)
{
    series_record_race();
    remember_lines();
    deallocate_bikes();
    stop_demos();
    if (track_is_loaded())
        unload_track();
}
