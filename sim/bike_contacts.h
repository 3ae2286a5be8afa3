// What a bike touches each tick.
#pragma once

struct bike_record;

// 1 when a wheel or a shaped body touches the ground.
int bike_ground_contact(bike_record *bike);
