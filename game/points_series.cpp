// Least body until the points series are built: no series is ever entered.
#include "game/points_series.h"

#include <stddef.h>

int series_entered = -1;

const char *series_event_name(void)
{
    return NULL;
}

void series_record_race(void)
{
}
