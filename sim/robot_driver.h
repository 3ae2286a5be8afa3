// The robot riders' driving and every bike's race progress: each tick robot_drive steers
// a robot along its path before the bike steps, and bike_progress_tick finds a bike's
// checkpoint crossings after it.
#pragma once

struct bike_record;

void robot_drive(bike_record *bike);
void bike_progress_tick(bike_record *bike);
