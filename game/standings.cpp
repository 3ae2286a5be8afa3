// The running order's storage; the standings updates that fill it come with the race.
#include "game/standings.h"

standing_row running_order[rider_slot_count];
int running_order_rows;

void standings_clear(void)
{
    running_order_rows = 0;
}

int standings_row(int row, int *slot, int *entries_passed)
{
    if (row < 0 || row >= running_order_rows || row >= rider_slot_count)
        return 0;
    *slot = running_order[row].slot;
    *entries_passed = running_order[row].entries_passed;
    return 1;
}
