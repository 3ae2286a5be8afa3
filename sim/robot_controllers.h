// The robot riders' controllers: where a robot is along its path, and the controls that
// take it along.
#pragma once

struct bike_record;

// The bike's place on its robot path as a fractional sample index: the integer part is
// the first sample ahead of the frame, searched back from the target sample.
float robot_path_progress(const bike_record *bike);
