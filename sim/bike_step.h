// The physics step of one bike for one tick, run after the world step: riding
// bookkeeping, the rider's ejection and the crashed rider's return to the seat, the stop,
// dab and back-up assists, and every force law in its fixed order.
#pragma once

struct bike_record;

void bike_step(bike_record *bike);
// Throws the rider when he moves too fast against the frame or is shaken too hard; the
// tolerance is lower just after a long jump. Part of bike_step.
void bike_check_ejection(bike_record *bike);
