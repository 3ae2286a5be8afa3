// The ground's hot paths on the generated track: the height lookup every wheel and body
// makes each tick, and one whole level-of-detail error pass as terrain_update spreads it
// over frames.
#include "core/vfile.h"
#include "world/terrain_field.h"
#include "world/terrain_files.h"
#include "world/terrain_upkeep.h"

#include <benchmark/benchmark.h>
#include <stdlib.h>

// The data folder the build made is the game-data root when VK_HOME is not set.

static terrain_field *load_default_track()
{
    static terrain_field *field = NULL;
    if (!field) {
        field = terrain_field_create();
        if (!terrain_load(field, "@rabbithill", 1))
            abort();
    }
    return field;
}

static void BM_terrain_height_at(benchmark::State &state)
{
    terrain_field *field = load_default_track();
    // Points scattered over the whole field, as wheels all over the track would ask.
    float points[1024][2];
    unsigned seed = 12345;
    for (auto &p : points) {
        seed = seed * 1103515245u + 12345u;
        p[0] = (float)(seed >> 8 & 0xffff) / 65535.0f * field->field_size;
        seed = seed * 1103515245u + 12345u;
        p[1] = (float)(seed >> 8 & 0xffff) / 65535.0f * field->field_size;
    }
    size_t k = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(terrain_height_at(field, points[k][0], points[k][1]));
        k = (k + 1) & 1023;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_terrain_height_at);

// One full pass after a change, at the per-frame budget: the frames it takes are
// reported as a counter.
static void BM_terrain_update_full_pass(benchmark::State &state)
{
    terrain_field *field = load_default_track();
    int frames = 0;
    for (auto _ : state) {
        field->height_generation++;
        frames = 0;
        do {
            terrain_update(field);
            frames++;
        } while (field->error_pass.state < 0);
    }
    state.counters["frames"] = frames;
}
BENCHMARK(BM_terrain_update_full_pass)->Unit(benchmark::kMillisecond);

// The same pass without a budget, as the loader runs it.
static void BM_terrain_update_all(benchmark::State &state)
{
    terrain_field *field = load_default_track();
    for (auto _ : state) {
        field->height_generation++;
        terrain_update_all(field);
    }
}
BENCHMARK(BM_terrain_update_all)->Unit(benchmark::kMillisecond);
