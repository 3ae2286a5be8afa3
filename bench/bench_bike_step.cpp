// One riding bike on the generated track: its contacts before the world step and its
// physics step after it, without the world step (the contact group is emptied each
// round, as the world step would), and beside it the world step of that one bike.
#include "core/vfile.h"
#include "game/startup.h"
#include "sim/bike_activity.h"
#include "sim/bike_build.h"
#include "sim/bike_contacts.h"
#include "sim/bike_control.h"
#include "sim/bike_step.h"
#include "world/physics_world.h"
#include "world/scene_render.h"
#include "world/terrain_field.h"
#include "world/track.h"
#include "world/track_loader.h"

#include <benchmark/benchmark.h>
#include <math.h>
#include <stdlib.h>

static int bench_tick, bench_drop;

// A bike on the loop's north side, ridden for two seconds so that it rolls at speed.
static bike_record *riding_bike(void)
{
    setenv("VK_HOME", VK_BENCH_DATA_DIR, 1);
    startup_register_hooks();
    file_system_shutdown();
    physics_world_create();
    scene_links.current_tick = &bench_tick;
    scene_links.gate_drop_tick = &bench_drop;
    track_set_folder("rabbithill");
    if (!load_track())
        return NULL;
    bike_record *bike = create_bike("vz250f(2017)", 0, "1", NULL, NULL, NULL, NULL);
    float x = 500, z = 752, h = (float)terrain_height_at(track_state.terrain, x, z);
    do {
        bike_reset_bodies(bike);
        rotate_bike_bodies(bike, 0, 1, 0, (float)M_PI / 2);
        bike_move(bike, x, h, z);
        h += 0.25f;
    } while (bike_ground_contact(bike) && h < track_state.terrain->max_height + 10);
    dJointGroupEmpty(contact_group);
    bike_set_auto_shift(bike, 1);
    for (int t = 0; t < 256; t++) {
        bike_set_throttle(bike, 0.6f);
        bike_set_clutch(bike, 1);
        bike_prestep_contacts(bike);
        physics_world_step();
        bike_step(bike);
        bench_tick++;
    }
    return bike;
}

static void finish(bike_record *bike)
{
    if (bike)
        destroy_bike(bike);
    unload_track();
    physics_world_destroy();
    scene_links_default();
    file_system_shutdown();
}

static void BM_BikeContactsAndStep(benchmark::State &state)
{
    bike_record *bike = riding_bike();
    if (!bike) {
        state.SkipWithError("no track");
        return;
    }
    for (auto _ : state) {
        bike_prestep_contacts(bike);
        bike_step(bike);
        dJointGroupEmpty(contact_group);
    }
    finish(bike);
}
BENCHMARK(BM_BikeContactsAndStep)->Unit(benchmark::kMicrosecond);

// The world step that integrates one bike's bodies, joints and contacts.
static void BM_WorldStepOneBike(benchmark::State &state)
{
    bike_record *bike = riding_bike();
    if (!bike) {
        state.SkipWithError("no track");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        bike_prestep_contacts(bike);
        bike_step(bike);
        state.ResumeTiming();
        physics_world_step();
    }
    finish(bike);
}
BENCHMARK(BM_WorldStepOneBike)->Unit(benchmark::kMicrosecond);
