// The least race-end rule until the race front end installs its own.
#include "sim/race_rules.h"
#include "sim/bike_record.h"

race_rules_record race_rules = {least_bike_check_race_end};

int least_bike_check_race_end(bike_record *bike)
{
    return bike->finished ? 1 : 0;
}
