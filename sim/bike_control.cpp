// What the rest of the game asks of one bike's state. Until the bike record exists no
// bike has an incident or a body.
#include "sim/bike_control.h"

#include <stddef.h>

int bike_incident_pending(const bike_record *) { return 0; }
dxBody *bike_main_body(const bike_record *) { return NULL; }
