// The wheels' ruts, and a least body for the roost until the particles are built: no
// wheel throws anything yet.
#include "sim/bike_roost.h"
#include "sim/bike_record.h"
#include "sim/tick_links.h"

void emit_bike_roost(bike_record *bike, int simulated)
{
}

void record_bike_ruts(bike_record *bike)
{
    erode_recorder_sample(&bike->front_ruts, &bike->front_contact, *tick_links.current_tick);
    erode_recorder_sample(&bike->rear_ruts, &bike->rear_contact, *tick_links.current_tick);
}
