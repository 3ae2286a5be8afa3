// The bike setup the player chose on the setup pages, applied to the player's bike.
#pragma once

struct bike_record;

void apply_bike_setup(bike_record *bike);
