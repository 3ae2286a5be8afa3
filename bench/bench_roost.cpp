// Roost at race scale on the generated track's dirt (its tileinfo read into a flat
// field): one tick of the particles with the pool full, one tick's emission of 40 bikes
// whose rear wheels spin, and the two together as the tick runs them, tick after tick,
// for 40 and 160 bikes at density 1000 (the pool stays full, so most emission fails,
// as it does in a big race). Together they should stay under 0.2 ms a tick. Beside
// them, the whole simulation tick on the generated track with 40 and 160 bikes riding
// the loop at density 1000 and at 0: the difference is what roost adds to a tick.
#include "core/random.h"
#include "core/vfile.h"
#include "game/startup.h"
#include "sim/bike_activity.h"
#include "sim/bike_build.h"
#include "sim/bike_contacts.h"
#include "sim/bike_control.h"
#include "sim/bike_record.h"
#include "sim/bike_roost.h"
#include "sim/body_math.h"
#include "sim/roost_particles.h"
#include "sim/simulate_tick.h"
#include "sim/tick_links.h"
#include "world/scene_render.h"
#include "world/track_loader.h"
#include "world/ground_contacts.h"
#include "world/ground_materials.h"
#include "world/physics_world.h"
#include "world/terrain_field.h"
#include "world/track.h"
#include "world/track_objects.h"

#include <benchmark/benchmark.h>
#include <math.h>
#include <memory>
#include <stdlib.h>
#include <vector>

namespace {

struct roost_race {
    terrain_field *field;
    std::vector<std::unique_ptr<bike_record>> bikes;

    explicit roost_race(int count)
    {
        setenv("VK_HOME", VK_BENCH_DATA_DIR, 1);
        physics_world_create();
        field = terrain_field_create();
        terrain_allocate(field, 8, 2.0f);
        field->texture_method = 1;  // images, no OpenGL
        vfile *file = vfile_open(VK_BENCH_DATA_DIR "/rabbithill/tileinfo", "rb");
        if (file) {
            tileinfo_read(field, file);
            vfile_close(file);
        }
        track_state.terrain = field;  // every tile dirt, the ground flat at 0
        track_objects_create_tables();
        for (int i = 0; i < track_particle_sprites; i++)
            create_billboard(0, 0, 0, 1, 1, NULL);
        roost_particles_reset();
        random_seed(3);
        // A grid of bikes 8 feet apart, rolling at 30 ft/s with their rear wheels spun
        // to three times that.
        for (int b = 0; b < count; b++) {
            bikes.emplace_back(new bike_record());
            bike_record *bike = bikes.back().get();
            float x = 100.3f + 8.0f * (b % 20), z = 100.7f + 8.0f * (b / 20);
            int w = 0;
            for (wheel_contact *wheel : {&bike->front_contact, &bike->rear_contact}) {
                wheel->body = dBodyCreate(physics_world);
                wheel->axle[0] = 1;
                wheel->wheel_radius = 0.95f;
                wheel->tyre_radius = 0.3f;
                dBodySetPosition(wheel->body, x, 1.2f, z + 4.8f * w);
                dBodySetLinearVel(wheel->body, 0, 0, -30);
                dBodySetAngularVel(wheel->body, (w ? -90.0f : -30.0f) / 1.25f, 0, 0);
                wheel_terrain_contact_point(field, wheel, wheel->contact_point, wheel->normal, &wheel->depth);
                body_point_velocity_at(wheel->body, wheel->contact_point, wheel->point_velocity);
                w++;
            }
        }
        roost_frequency = 1000;
    }
    ~roost_race()
    {
        roost_particles_reset();
        track_objects_free_tables();
        track_state.terrain = NULL;
        terrain_free_buffers(field);
        terrain_field_destroy(field);
        physics_world_destroy();
    }
    // The tick's roost stage: every bike, from one that rotates with the tick.
    void emit(int tick)
    {
        int n = (int)bikes.size();
        for (int i = 0; i < n; i++)
            emit_bike_roost(bikes[(tick + i) % n].get(), 1);
    }
    // A full pool of particles climbing from the ground.
    void fill_pool()
    {
        roost_particles_reset();
        const roost_type *type = &field->roost_types[0][0];
        for (int i = 0; i < roost_particle_count; i++) {
            float p[3] = {100.0f + (float)(i % 50), 0.5f, 100.0f + (float)(i / 50)};
            float v[3] = {(float)(i % 7) - 3, 20.0f + (float)(i % 11), (float)(i % 5) - 2};
            roost_particle_emit(p, v, type);
        }
    }
};

void BM_RoostParticlesStepFullPool(benchmark::State &state)
{
    roost_race race(0);
    for (auto _ : state) {
        state.PauseTiming();
        race.fill_pool();
        state.ResumeTiming();
        roost_particles_step();
    }
    state.counters["live"] = roost_particles_live();
}
BENCHMARK(BM_RoostParticlesStepFullPool)->Unit(benchmark::kMicrosecond);

void BM_RoostEmission40Bikes(benchmark::State &state)
{
    roost_race race(40);
    int tick = 0, thrown = 0;
    for (auto _ : state) {
        state.PauseTiming();
        roost_particles_reset();
        state.ResumeTiming();
        race.emit(tick++);
        thrown = roost_particles_live();
    }
    state.counters["thrown"] = thrown;
}
BENCHMARK(BM_RoostEmission40Bikes)->Unit(benchmark::kMicrosecond);

void BM_RoostTick(benchmark::State &state)
{
    roost_race race((int)state.range(0));
    int tick = 0;
    // A few seconds first, so the pool is in its working state.
    for (; tick < 512; tick++) {
        race.emit(tick);
        roost_particles_step();
    }
    for (auto _ : state) {
        race.emit(tick++);
        roost_particles_step();
    }
    state.counters["live"] = roost_particles_live();
}
BENCHMARK(BM_RoostTick)->Arg(40)->Arg(160)->ArgName("bikes")->Unit(benchmark::kMicrosecond);

// Bikes spread round the generated track's loop (centre (512, 512), half axes 330 and
// 240 ft) two abreast, each put down facing along it as a race start puts a bike down,
// in slots of the tick's own table as local riders on full throttle.
struct tick_race {
    std::vector<bike_record *> bikes;
    int loaded;

    explicit tick_race(int count)
    {
        setenv("VK_HOME", VK_BENCH_DATA_DIR, 1);
        startup_register_hooks();
        file_system_shutdown();
        physics_world_create();
        tick_links_default();
        scene_links.current_tick = tick_links.current_tick;
        track_set_folder("rabbithill");
        loaded = load_track();
        for (int i = 0; loaded && i < count; i++) {
            bikes.push_back(create_bike("vz250f(2017)", i, "1", NULL, NULL, NULL, NULL));
            tick_links.rider_slots[i] = bikes.back();
            tick_links.rider_slot_kind[i] = 0;
        }
        place();
        roost_particles_reset();
        random_seed(3);
    }
    ~tick_race()
    {
        for (size_t i = 0; i < bikes.size(); i++) {
            tick_links.rider_slots[i] = NULL;
            destroy_bike(bikes[i]);
        }
        tick_links_default();
        scene_links_default();
        if (loaded)
            unload_track();
        physics_world_destroy();
        roost_frequency = 1000;
    }
    void place()
    {
        int n = (int)bikes.size();
        for (int i = 0; i < n; i++) {
            bike_record *bike = bikes[i];
            double t = M_PI / 2 + 2 * M_PI * (i / 2) / ((n + 1) / 2);
            double dx = -330 * sin(t), dz = 240 * cos(t), length = hypot(dx, dz);
            dx /= length, dz /= length;
            double side = i % 2 ? 5 : -5;
            float x = (float)(512 + 330 * cos(t) + dz * side), z = (float)(512 + 240 * sin(t) - dx * side);
            float h = (float)terrain_height_at(track_state.terrain, x, z);
            do {
                bike_reset_bodies(bike);
                rotate_bike_bodies(bike, 0, 1, 0, (float)atan2(-dx, -dz));
                bike_move(bike, x, h, z);
                h += 0.25f;
            } while (bike_ground_contact(bike) && h < track_state.terrain->max_height + 10);
            bike_set_auto_shift(bike, 1);
            bike_set_auto_clutch_rpms(bike, 5000);
            bike_set_throttle(bike, 1);
            bike_set_clutch(bike, 1);
        }
        dJointGroupEmpty(contact_group);
        *tick_links.current_tick = 0;
    }
};

void BM_TickWithRoost(benchmark::State &state)
{
    tick_race race((int)state.range(0));
    if (!race.loaded) {
        state.SkipWithError("rabbithill did not load");
        return;
    }
    roost_frequency = (int)state.range(1);
    int ticks = 0;
    double live = 0;
    for (auto _ : state) {
        // Two seconds from a standing start, then the bikes are put back.
        if (++ticks % 256 == 0) {
            state.PauseTiming();
            race.place();
            state.ResumeTiming();
        }
        simulate_tick();
        live += roost_particles_live();
    }
    state.counters["mean_live"] = ticks ? live / ticks : 0;
}
BENCHMARK(BM_TickWithRoost)
    ->ArgsProduct({{40, 160}, {1000, 0}})
    ->ArgNames({"bikes", "density"})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
