// One step of the grooming vehicle on the generated track: its eight wheel contacts and
// the blade's work. The vehicle stands with its blade's centre right over a vertex; for
// the cut modes the blade is set a little below the vehicle's base so that every step
// cuts (and, in mode 0, spreads). The ground around the vehicle is put back between
// rounds outside the timing, so each round works the same ground. Arg: the blade mode.
// Target: mode 0 within 0.5 ms.
#include "editor_track.h"

#include "editor/groomer.h"
#include "world/physics_world.h"
#include "world/terrain_field.h"
#include "world/track.h"

#include <benchmark/benchmark.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

static const int window = 48;  // vertices put back on each side of the vehicle

struct groomer_bench {
    terrain_field *field;
    groomer_vehicle *vehicle;
    int x0, x1, z0, z1;
    std::vector<float> saved;
};

static groomer_bench *groomer_on_track()
{
    static groomer_bench bench;
    if (!bench.field) {
        bench.field = editor_track_loaded();
        if (!physics_world_create())
            abort();
        track_state.terrain = bench.field;
        bench.vehicle = groomer_create();
        const terrain_field *f = bench.field;
        float x = 500, z = 752;
        int cx = (int)(x / f->cell), cz = (int)(z / f->cell);
        bench.x0 = cx - window > 0 ? cx - window : 0, bench.x1 = cx + window < f->n ? cx + window : f->n - 1;
        bench.z0 = cz - window > 0 ? cz - window : 0, bench.z1 = cz + window < f->n ? cz + window : f->n - 1;
        for (int row = bench.z0; row <= bench.z1; row++)
            bench.saved.insert(bench.saved.end(), f->heights + row * f->n + bench.x0,
                               f->heights + row * f->n + bench.x1 + 1);
    }
    return &bench;
}

static void put_back(groomer_bench *bench)
{
    terrain_field *f = bench->field;
    int width = bench->x1 - bench->x0 + 1;
    for (int row = bench->z0; row <= bench->z1; row++)
        memcpy(f->heights + row * f->n + bench->x0, &bench->saved[(size_t)(row - bench->z0) * width],
               sizeof(float) * width);
}

// The vehicle at rest with the blade's centre over the vertex nearest (500, 752).
static void place(groomer_bench *bench, int mode)
{
    groomer_vehicle *v = bench->vehicle;
    groomer_reset(v);
    groomer_set_mode(v, mode);
    v->blade_height = mode == groomer_cut_aside || mode == groomer_cut ? -0.1f : 0.5f;
    float cell = bench->field->cell;
    float x = floorf(500 / cell + 0.5f) * cell;
    float z = floorf(752 / cell + 0.5f) * cell + 7 / sqrtf(1 + v->blade_height * v->blade_height);
    groomer_move(v, x, (float)terrain_height_at(bench->field, x, z), z);
}

static void BM_groomer_step(benchmark::State &state)
{
    groomer_bench *bench = groomer_on_track();
    place(bench, (int)state.range(0));
    int changed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        put_back(bench);
        int generation = bench->field->height_generation;
        dJointGroupEmpty(contact_group);
        state.ResumeTiming();
        groomer_step(bench->vehicle);
        changed += bench->field->height_generation != generation;
    }
    dJointGroupEmpty(contact_group);
    put_back(bench);
    state.counters["carving steps"] = benchmark::Counter(changed, benchmark::Counter::kAvgIterations);
    static const char *labels[] = {"cut aside", "cut", "fill", "level"};
    state.SetLabel(labels[state.range(0) & 3]);
}
BENCHMARK(BM_groomer_step)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMicrosecond);
