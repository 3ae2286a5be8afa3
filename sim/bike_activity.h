// How much of the physics runs for a bike: its activity factor in [0, 1]. Above 0.25
// the seven bodies are enabled and simulated; at or below it they are disabled and the
// bike is posed from recorded states. Also the turn of a bike in its design pose.
#pragma once

struct bike_record;

// The step shared by the others: forces cleared when the bodies were disabled, the
// factor stored, the bodies enabled above 0.25, else disabled.
void bike_set_activity(bike_record *bike, float value);
void bike_bodies_wake(bike_record *bike);
void bike_bodies_sleep(bike_record *bike);
// A hit by the own bike: 0 wakes fully, (0, 0.25] holds at 0.25 asleep, above is kept.
void bike_bodies_nudge(bike_record *bike);
// One tick (1/128) off a positive factor.
void bike_activity_decay(bike_record *bike);
int bike_is_active(const bike_record *bike);
// Every body's rotation set to the turn about the axis by the angle and its position
// turned about the world origin; for a bike in its design pose.
void rotate_bike_bodies(bike_record *bike, float axis_x, float axis_y, float axis_z, float angle);
