// Least body until the setup pages are built: the bike keeps the setup it was made with.
#include "game/bike_setup.h"

void apply_bike_setup(bike_record *)
{
}
