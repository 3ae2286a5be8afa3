// Least body until the points series are built: no series is ever entered.
#include "game/points_series.h"

void series_record_race(void)
{
}
