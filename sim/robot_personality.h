// Robot personalities: which lines a robot rides by and how it reacts to the gate drop.
// A bike stores the index of its record; index 0 is no robot at all.
#pragma once

struct bike_record;

// The record named; an unknown name is logged and gives "otter".
void bike_set_personality(bike_record *bike, const char *name);
