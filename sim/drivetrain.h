// The engine and drivetrain of one bike: the engine's torque and speed as the rest of
// the game reads them.
#pragma once

struct bike_record;

// Engine torque (lbf ft) at the current engine speed and throttle.
float engine_torque(const bike_record *bike);
// Engine speed in revolutions per minute.
float bike_engine_rpm(const bike_record *bike);
