// Roost emission and wheel ruts: what each wheel throws from the ground it touches, and
// the ground contacts each wheel feeds to its rut recorder.
#pragma once

struct bike_record;
struct wheel_contact;

// The roost density, 0..1000: the "Roost Density" setting or "--roostfrequency", 0
// while a demo seeks. 100 allows one particle per roost type, wheel and tick.
extern int roost_frequency;

// Both wheels of one bike, once per tick before the world step. contact_known: 1 when
// the bike's own contacts filled the wheel records this tick (local and robot bikes), 0
// for a bike driven from the state history, whose wheels get a simple contact here.
void emit_bike_roost(bike_record *bike, int contact_known);
// One wheel: at most cap particles per roost type of the ground under it; the spray
// reaches round the tyre no farther than max_angle.
void emit_wheel_roost(wheel_contact *wheel, int contact_known, int cap, float max_angle);
// Once per tick after the world step while erosion is on: the front wheel's contact to
// its rut recorder, then the rear's.
void record_bike_ruts(bike_record *bike);
