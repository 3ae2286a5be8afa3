// The race's shared records. start_session, reset_race and end_session have their
// least bodies: no track is loaded and no bike is made, so the title screen stays.
#include "game/race_session.h"

#include <string.h>

race_session_record race_session = {0, 640, 0, 0, 0, 1000000, 0, 0};
bike_record *rider_slots[rider_slot_count];
int rider_slot_kind[rider_slot_count];
int lineup_code[rider_slot_count];
int followed_slot;
int sessions_started;
int erode_option;
int practice_robots;

void start_session(const int *lineup, int play_demo, int record, int time_limit_ticks, int laps, int robot_skill)
{
    if (lineup && lineup != lineup_code)
        memcpy(lineup_code, lineup, sizeof lineup_code);
    race_session.time_limit = time_limit_ticks;
    race_session.laps = laps;
    race_session.total_laps = laps;
    sessions_started++;
}

void reset_race(void)
{
}

void end_session(void)
{
}
