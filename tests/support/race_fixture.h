// A race of robots on the default track as the race start lays one out, for the tests
// and the benchmarks: the track loaded, one skill's racing lines read, pruned and
// analysed with every line's tick last picked far in the past, each robot's bike made,
// set on the grid (row r of gate slot mod G, 10 ft a row behind it, raised 0.25 ft at a
// time until it touches no ground), kind 2, its personality given, the race clock at 0
// with the ready tick at 640. The caller owns the file roots (VK_HOME, XDG_DATA_HOME),
// the OpenGL window the track's textures need and the ODE world.
#pragma once

#include <stdint.h>

struct race_fixture_robot {
    int slot;
    const char *personality;
};

// Registers the libraries' hooks, points the simulation's and the scene's links at the
// race's own records and installs the race progress services, as start-up does; race_fixture_unlink puts the defaults back.
void race_fixture_link(void);
void race_fixture_unlink(void);
// 1 when the track loaded and every bike was made; 0 (nothing left loaded) otherwise.
int race_fixture_start(const race_fixture_robot *robots, int count, int skill, int laps, int drop_tick,
                       uint32_t seed);
// The race's teardown: the skill's lines written back (only with line learning on) and
// the database emptied, the bikes destroyed and the slots emptied, the track unloaded.
void race_fixture_stop(void);
// Sets a bike on the grid place of start index k.
struct bike_record;
void race_fixture_place_on_grid(bike_record *bike, int k);
