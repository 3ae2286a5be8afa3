// The robot driver and the race progress of every bike: each tick a robot keeps a path
// of samples ahead of it, chooses its next racing line when the path runs short, runs
// the start sequence at the gate and drives through the controllers; after the physics
// step each bike's checkpoint crossings move it through the gate sequence, finish it and
// feed the racing lines.
#pragma once

struct bike_record;

// One tick of a robot rider (personality above 0), before the bike's physics step.
void robot_drive(bike_record *bike);
// One tick of race progress, after the bike's physics step. Nothing on a track without
// lap timing or for a finished bike.
void bike_progress_tick(bike_record *bike);
