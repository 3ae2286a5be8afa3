// Least body until the world step is built: the robots drive and every bike's race
// progress runs (online only the own bike's); no bike is stepped yet.
#include "sim/simulate_tick.h"
#include "sim/race_hooks.h"
#include "sim/robot_driver.h"
#include "world/scene_render.h"

void simulate_tick(void)
{
    for (int slot = 0; slot < race_rider_slots; slot++)
        if (race_rider(slot) && race_rider_kind(slot) == 2)
            robot_drive(race_rider(slot));
    for (int slot = 0; slot < race_rider_slots; slot++) {
        bike_record *bike = race_rider(slot);
        if (bike && (!scene_network.online || slot == scene_network.own_slot))
            bike_progress_tick(bike);
    }
}
