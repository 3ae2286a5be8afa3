// Robot personalities: which line cost mode a robot rides by, when it changes to its
// leading mode, and how quickly it reacts to the gate drop. A bike stores the index of
// its record; index 0 is no robot at all.
#pragma once

struct bike_record;

enum { robot_personality_count = 5 };

struct robot_personality {
    const char *name;
    int close_mode;       // line mode while not leading by more than the threshold
    int leading_mode;     // line mode while leading by more than it
    float threshold;      // s
    float reaction_min;   // s after the gate drop, the launch starts in [min, max)
    float reaction_max;
};

extern const robot_personality robot_personalities[robot_personality_count];

// The record named (records 1 to 4, exact names); an unknown name, "empty" included, is
// logged and gives "otter".
void bike_set_personality(bike_record *bike, const char *name);
