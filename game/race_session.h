// The race's shared state and the three operations that change a session as a whole.
// start_session tears the old race down, loads the track when it changed, chooses the
// gate drop, fills the 160 rider slots from a lineup and places every bike on the grid;
// reset_race restarts the single rider of a time trial; end_session is the teardown at
// shut-down. Slot 160 means no slot wherever a slot number is stored.
#pragma once

struct bike_record;

enum { rider_slot_count = 160, robot_roster_rows = 80 };

struct race_session_record {
    int current_tick;    // 1/128 s, 0 at the session start (38400 in a time trial)
    int ready_tick;      // 640: the starter counts from it
    int gate_drop_tick;
    int time_limit;      // ticks, 0: none
    int laps;            // timed race: laps run after the time is up
    int half_time_lap;   // 1000000: not yet known
    int total_laps;      // 1000000 while a time limit runs
    int single_rider;    // a session of one rider (time trial)
    int results_final;   // the final order is built and the results written
};
extern race_session_record race_session;
extern bike_record *rider_slots[rider_slot_count];
extern int rider_slot_kind[rider_slot_count];  // 0 local player, 1 history-driven, 2 robot
extern int lineup_code[rider_slot_count];
extern const char *rider_names[rider_slot_count];  // null: no name known
// The slot the camera, the HUD, the engine-sound mix and the bindings follow.
extern int followed_slot;

// One robot of the roster: number text, personality, model and four texture names
// (null: the bike's own).
struct robot_roster_entry {
    const char *number;
    const char *personality;
    const char *model;
    const char *gear_texture;
    const char *helmet_texture;
    const char *graphics_texture;
    const char *wheels_texture;
};
extern robot_roster_entry robot_roster[robot_roster_rows];
extern int roster_order[robot_roster_rows];

extern int erode_option;     // wheel erosion offline (the erode option)
extern int force_reload;     // the next start loads the track even when it is loaded
extern int practice_robots;  // every robot rides as "tester"
extern int robot_skill;      // 0 novice, 1 amateur, 2 expert, -1 none
// How often start_session ran.
extern int sessions_started;

// Fills robot_roster from its packed table (once; later calls do nothing).
void robot_roster_build(void);
// roster_order afresh: 0..79 shuffled by the random generator seeded with seed.
void shuffle_roster_order(unsigned seed);
// The model name a bike is made with: the newer year of a renamed model, else itself.
const char *renamed_model(const char *model);
// The start position of start index k: x, z and heading.
void start_position(int k, float *x, float *z, float *heading);

// Hands the network client the player's rider, the erosion level and the reload flag.
void race_session_install(void);

void start_session(const int *lineup, int play_demo, int record, int time_limit_ticks, int laps, int robot_skill);
void reset_race(void);
void end_session(void);
