// The race's shared state: the session record, the 160 rider slots with their kinds and
// lineup codes, the followed slot, and the operations that start, reset and end a
// session. The session operations are placeholders until the race session is built:
// they record what they were asked and load nothing.
#pragma once

struct bike_record;

enum { rider_slot_count = 160 };

struct race_session_record {
    int current_tick;
    int ready_tick;      // 640: the starter counts from it
    int gate_drop_tick;
    int time_limit;      // ticks, 0: none
    int laps;
    int half_time_lap;
    int total_laps;
    int single_rider;    // a session of one rider (time trial)
};
extern race_session_record race_session;
extern bike_record *rider_slots[rider_slot_count];
extern int rider_slot_kind[rider_slot_count];  // 0 local player, 1 history-driven, 2 robot
extern int lineup_code[rider_slot_count];
// The slot the camera, the HUD, the engine-sound mix and the bindings follow.
extern int followed_slot;

void start_session(const int *lineup, int play_demo, int record, int time_limit_ticks, int laps, int robot_skill);
void reset_race(void);
void end_session(void);
// How often start_session ran, and its last lineup (for the frame loop's warp rotation).
extern int sessions_started;
// The erosion level of offline races ("--erode", x 1024) and "--practice": every robot
// rides as "tester".
extern int erode_option;
extern int practice_robots;
