// What the rest of the game asks of one bike's state.
#pragma once

struct bike_record;
struct dxBody;

// 1 while the bike's rider is down or stuck and the marshals should wave.
int bike_incident_pending(const bike_record *bike);
// The frame body (first of the seven), or null.
dxBody *bike_main_body(const bike_record *bike);
