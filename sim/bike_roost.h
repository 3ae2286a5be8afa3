// What a bike's wheels do to the ground each tick: the roost they throw and the ruts
// they record.
#pragma once

struct bike_record;

// simulated: 1 for a bike this machine simulates (the local rider and the robots).
void emit_bike_roost(bike_record *bike, int simulated);
// The front wheel's contact into the front recorder, then the rear's.
void record_bike_ruts(bike_record *bike);
