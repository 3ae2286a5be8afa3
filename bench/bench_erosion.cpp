// Erosion and ground contacts at race scale: one tick of erosion for a dense pack of
// riders (every wheel's messages decoded into the queue and the queue applied), and the
// ground contacts of 160 wheels beside a plain world step of 160 jointed bikes, the
// budget the contacts share a tick with. The erosion benchmarks also report how full
// the queue got, which is what its size is chosen from.
#include "world/erosion.h"
#include "world/erosion_messages.h"
#include "world/ground_contacts.h"
#include "world/physics_world.h"
#include "world/terrain_field.h"
#include "world/track.h"

#include <benchmark/benchmark.h>
#include <math.h>
#include <string.h>
#include <vector>

static void material_defaults(ground_material *m)
{
    memset(m, 0, sizeof *m);
    m->erode_depth = 1, m->erode_lower = 50, m->erode_upper = 150, m->erode_displacement = 2;
    m->erode_radius = 4, m->erode_inner_depth = 0.125f, m->erode_inner_radius = 2;
    m->erode_min_slope = -0.5f, m->erode_max_slope = 0.5f;
    m->erode_off_speed = 10, m->erode_on_speed = 15, m->erode_slip_upper = 5;
    m->erode_slip_base_scale = 1, m->erode_slip_scale = 1.5f;
    m->limit_depth[1] = 1, m->limit_outer[0] = 1, m->limit_inner[0] = 1;
    m->limit_count = 2;
}

// A 1024-foot field of gentle hills, as the loaded ground.
static terrain_field *bench_ground(void)
{
    terrain_field *field = terrain_field_create();
    terrain_allocate(field, 8, 2.0f);
    int n = field->n;
    for (int z = 0; z < n; z++)
        for (int x = 0; x < n; x++)
            field->heights[z * n + x] = field->base_heights[z * n + x] =
                10.0f + 4.0f * sinf(x * 0.03f) * cosf(z * 0.025f);
    field->min_height = 6, field->max_height = 14;
    for (int t = 0; t < tile_type_max; t++) {
        material_defaults(&field->materials[t]);
        for (int i = 0; i < tile_points_max; i++) {
            field->friction_value[t][i] = 1.0f - 0.05f * i;
            field->friction_key[t][i] = i < 4 ? 10.0f * (i + 1) : 0.0f;
            field->roll_resist[t][i][0] = 5, field->roll_resist[t][i][1] = 15;
            field->roll_key[t][i] = 0;
        }
    }
    track_state.terrain = field;
    return field;
}

static void free_bench_ground(terrain_field *field)
{
    track_state.terrain = nullptr;
    terrain_free_buffers(field);
    terrain_field_destroy(field);
}

// 160 riders in a pack of 20 rows by 8 abreast, 4 feet apart, circling a 300-foot loop
// at 50 ft/s; each wheel closes one point per tick (the most a recorder makes at race
// speed) and sends a message every 64 points. Slot 0, in the middle of the pack, is the
// local rider whose own ruts are held back while it is near them.
struct pack_race {
    std::vector<erode_recorder> recorders;
    int tick = 0;
    int peak = 0;
    float local[3] = {0, 0, 0};

    int riders;
    explicit pack_race(int count) : recorders(2 * count), riders(count)
    {
        memset(recorders.data(), 0, recorders.size() * sizeof(erode_recorder));
    }

    void rider_position(int rider, float *x, float *z) const
    {
        int row = rider / 8, column = rider % 8;
        float radius = 150.0f + 4.0f * column;
        float angle = (tick * 50.0f / 128.0f - row * 4.0f) / radius;
        *x = 512.0f + radius * cosf(angle);
        *z = 512.0f + radius * sinf(angle);
    }

    void step(bool with_local_rider)
    {
        for (int rider = 0; rider < riders; rider++) {
            float x, z;
            rider_position(rider, &x, &z);
            if (rider == riders / 2 + 4) {
                local[0] = x, local[2] = z;
            }
            for (int wheel = 0; wheel < 2; wheel++) {
                erode_recorder *r = &recorders[rider * 2 + wheel];
                // The rear wheel 4.9 feet behind the front one, pushing along the path.
                float back = wheel ? 4.9f : 0.0f;
                float dx = -(z - 512.0f), dz = x - 512.0f;
                float length = sqrtf(dx * dx + dz * dz);
                r->sum_x = x - dx / length * back;
                r->sum_z = z - dz / length * back;
                r->sum_s1 = 0.8f * dx / length;
                r->sum_s2 = 0.8f * dz / length;
                r->sample_count = 1;
                erode_recorder_flush(r, tick);
            }
        }
        erode_apply_queue(with_local_rider ? local : nullptr, 1.0f, tick);
        if (erode_queue.count > peak)
            peak = erode_queue.count;
        tick++;
    }
};

static void BM_ErosionTickDensePack(benchmark::State &state)
{
    terrain_field *field = bench_ground();
    erode_queue_reset();
    bool with_local_rider = state.range(0) != 0;
    pack_race race((int)state.range(1));
    long long dropped_before = erode_queue.dropped;
    // Two and a half minutes of racing first, so the queue holds its working backlog.
    for (int t = 0; t < 20000; t++)
        race.step(with_local_rider);
    for (auto _ : state)
        race.step(with_local_rider);
    state.counters["queue_peak"] = race.peak;
    state.counters["queue_size"] = erode_queue_size;
    state.counters["points_dropped"] = (double)(erode_queue.dropped - dropped_before);
    erode_queue_reset();
    free_bench_ground(field);
}
BENCHMARK(BM_ErosionTickDensePack)
    ->ArgsProduct({{0, 1}, {20, 160}})
    ->ArgNames({"local_rider", "riders"})
    ->Unit(benchmark::kMicrosecond);

// The backlog a demo seek or a late join leaves: a full queue drained tick by tick.
static void BM_ErosionBacklogTick(benchmark::State &state)
{
    terrain_field *field = bench_ground();
    erode_queue_reset();
    int tick = 0;
    for (auto _ : state) {
        state.PauseTiming();
        while (erode_queue.count < erode_queue_size / 2) {
            erode_point *p = &erode_queue.points[(erode_queue.head + erode_queue.count) % erode_queue_size];
            float a = (float)(erode_queue.count % 5000) * 0.01f;
            *p = {512.0f + 200.0f * cosf(a), 512.0f + 200.0f * sinf(a), 0.6f, -0.6f, 4};
            erode_queue.count++;
        }
        state.ResumeTiming();
        erode_apply_queue(nullptr, 1.0f, tick++);
    }
    erode_queue_reset();
    free_bench_ground(field);
}
BENCHMARK(BM_ErosionBacklogTick)->Unit(benchmark::kMicrosecond);

static void BM_GroundContacts160Wheels(benchmark::State &state)
{
    terrain_field *field = bench_ground();
    physics_world_create();
    std::vector<wheel_contact> wheels(160);
    for (int i = 0; i < 160; i++) {
        wheel_contact *w = &wheels[i];
        memset(w, 0, sizeof *w);
        w->body = dBodyCreate(physics_world);
        dMass m;
        dMassSetSphereTotal(&m, 0.5, 1.1);
        dBodySetMass(w->body, &m);
        float x = 300.0f + (i % 16) * 20.0f, z = 300.0f + (i / 16) * 20.0f;
        float ground = (float)terrain_height_at(field, x, z);
        dBodySetPosition(w->body, x, ground + 0.9 + 0.33 - 0.05, z);
        dBodySetLinearVel(w->body, 0, 0, -40);
        dBodySetAngularVel(w->body, 40 / 1.2, 0, 0);
        w->axle[0] = 1;
        w->wheel_radius = 0.8333333f;
        w->tyre_radius = 0.3333333f;
    }
    int contacts = 0;
    for (auto _ : state) {
        for (wheel_contact &w : wheels)
            contacts += wheel_terrain_contact(field, &w, 1.0f);
        dJointGroupEmpty(contact_group);
    }
    benchmark::DoNotOptimize(contacts);
    state.SetItemsProcessed(state.iterations() * 160);
    physics_world_destroy();
    free_bench_ground(field);
}
BENCHMARK(BM_GroundContacts160Wheels)->Unit(benchmark::kMicrosecond);

// The reference for the contacts: one world step of 160 bikes of seven bodies each (the
// frame, two wheels on hinges, four rider parts on ball joints), with no contacts.
static void BM_PlainWorldStep160Bikes(benchmark::State &state)
{
    physics_world_create();
    for (int bike = 0; bike < 160; bike++) {
        double x = 300.0 + (bike % 16) * 20.0, z = 300.0 + (bike / 16) * 20.0;
        dBodyID bodies[7];
        const double offsets[7][3] = {{0, 2, 0},      {0, 1.2, 2.4},  {0, 1.2, -2.4}, {0, 3.5, -0.5},
                                      {0, 4.5, -0.3}, {0.6, 3.8, 0.2}, {-0.6, 3.8, 0.2}};
        for (int k = 0; k < 7; k++) {
            bodies[k] = dBodyCreate(physics_world);
            dMass m;
            dMassSetSphereTotal(&m, k == 0 ? 6.0 : 1.0, k == 0 ? 1.5 : 0.5);
            dBodySetMass(bodies[k], &m);
            dBodySetPosition(bodies[k], x + offsets[k][0], offsets[k][1], z + offsets[k][2]);
            dBodySetLinearVel(bodies[k], 0, 0, -40);
        }
        for (int k = 1; k < 7; k++) {
            dJointID joint = k < 3 ? dJointCreateHinge(physics_world, 0) : dJointCreateBall(physics_world, 0);
            dJointAttach(joint, bodies[0], bodies[k]);
            if (k < 3) {
                dJointSetHingeAnchor(joint, x, offsets[k][1], z + offsets[k][2]);
                dJointSetHingeAxis(joint, 1, 0, 0);
            } else {
                dJointSetBallAnchor(joint, x + offsets[k][0], offsets[k][1], z + offsets[k][2]);
            }
        }
    }
    for (auto _ : state)
        physics_world_step();
    state.SetItemsProcessed(state.iterations() * 160);
    physics_world_destroy();
}
BENCHMARK(BM_PlainWorldStep160Bikes)->Unit(benchmark::kMicrosecond);
