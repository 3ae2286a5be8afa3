// Making and freeing a bike of the default model with the model, shape and texture
// caches warm: what a race start or a ghost restart pays per rider. The number plate is
// painted when an OpenGL window can be opened (run under a display for the full cost).
#include "assets/gl_caps.h"
#include "core/vfile.h"
#include "platform/tova_gl_window.h"
#include "sim/bike_build.h"
#include "world/physics_world.h"

#include <benchmark/benchmark.h>
#include <stdlib.h>

static void BM_CreateDestroyBike(benchmark::State &state)
{
    setenv("VK_HOME", VK_BENCH_DATA_DIR, 1);
    file_system_shutdown();
    tova_window *window = tova_open_gl_window("bench", 64, 64, 32, 8, 16, 0, 0);
    if (window)
        gl_probe();
    state.SetLabel(window ? "with plate" : "no OpenGL: no plate");
    physics_world_create();
    destroy_bike(create_bike("vz250f(2017)", 0, "42", NULL, NULL, NULL, NULL));  // warms the caches
    for (auto _ : state) {
        bike_record *bike = create_bike("vz250f(2017)", 0, "42", NULL, NULL, NULL, NULL);
        benchmark::DoNotOptimize(bike);
        destroy_bike(bike);
    }
    physics_world_destroy();
    if (window)
        tova_close_gl_window(window);
}
BENCHMARK(BM_CreateDestroyBike)->Unit(benchmark::kMicrosecond);
