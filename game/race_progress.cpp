// Race progress. Counting the line-splitting gates is the track timing's own arithmetic
// (the robots' line steps below the game need it too); the race asks it here.
#include "game/race_progress.h"
#include "world/timing_gates.h"

int count_timing_gates_to(int position)
{
    return timing_line_splits_before(position);
}
