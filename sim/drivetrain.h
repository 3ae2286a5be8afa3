// The engine and the drive line: automatic shifting, the torque curves, the clutch, the
// elastic drive line to the rear wheel and the brakes.
#pragma once

struct bike_record;

// One tick: shift, engine torque, clutch and drive line, engine speed, brake motors.
void bike_drivetrain_step(bike_record *bike);
// The engine's torque at its speed and throttle, with the wheelie cut.
float engine_torque(const bike_record *bike);
// Engine speed in revolutions per minute.
float bike_engine_rpm(const bike_record *bike);
