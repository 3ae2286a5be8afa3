// Least bodies until the robot riders are built: a robot rides no line and no crossing
// is found, so a bike's race progress moves only when something sets it.
#include "sim/robot_driver.h"

void robot_drive(bike_record *bike)
{
}

void bike_progress_tick(bike_record *bike)
{
}
