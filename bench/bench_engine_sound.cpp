// The engine sound synthesiser's cost. A full field of 160 engines, each with its class
// default from the generated data, streams into the readback driver; one iteration is
// one second of sound in frames of 441 samples. The mixer's share is left out (its own
// benchmark has it): timing pauses while each block is mixed. The second benchmark is
// one call that makes the most a call may, 8820 samples.
#include "core/vfile.h"
#include "platform/tova_sound.h"
#include "sim/engine_description.h"
#include "sim/engine_sound.h"
#include "sim/engine_sound_table.h"
#include "world/scene_render.h"

#include <benchmark/benchmark.h>
#include <stdlib.h>

static const int frame_samples = 441;

static tova_sound_device *open_engines(int count)
{
    setenv("VK_HOME", VK_BENCH_DATA_DIR, 1);
    file_system_shutdown();
    tova_sound_device *device = tova_sound_open_readback(NULL, engine_sample_rate, frame_samples);
    engine_sound_set_device(device);
    const char *classes[] = {"450f", "250f", "250", "125", "50"};
    for (int i = 0; i < count; i++)
        engine_sound_create_for_class(&engine_sounds[i], classes[i % 5], NULL);
    view_camera = view_camera_record();
    view_camera.matrix[0] = view_camera.matrix[4] = view_camera.matrix[8] = 1.0f;
    return device;
}

static void close_engines(tova_sound_device *device)
{
    engine_sound_set_device(NULL);
    tova_sound_close(device);
    free_engine_sound_tables();
    free_engine_sample_cache();
}

static void engine_field_one_second(benchmark::State &state)
{
    tova_sound_device *device = open_engines(engine_slot_count);
    const float velocity[3] = {40, 0, 10};
    for (auto _ : state) {
        for (int frame = 0; frame < engine_sample_rate / frame_samples; frame++) {
            for (int i = 0; i < engine_slot_count; i++) {
                const float position[3] = {(float)(i % 13) * 20 - 120, 2, (float)(i / 13) * 25 - 150};
                engine_sound_render(&engine_sounds[i], 3000.0f + 60.0f * i + frame, (float)(i % 7), position, velocity,
                                    1.0f);
            }
            state.PauseTiming();
            benchmark::DoNotOptimize(tova_sound_readback(device));
            state.ResumeTiming();
        }
    }
    close_engines(device);
}
BENCHMARK(engine_field_one_second)->Unit(benchmark::kMillisecond);

static void engine_call_at_cap(benchmark::State &state)
{
    tova_sound_device *device = open_engines(1);
    engine_sound_state *engine = &engine_sounds[0];
    const float position[3] = {30, 2, -40}, velocity[3] = {60, 0, 0};
    int play = tova_sound_get_position(engine->stream);
    for (auto _ : state) {
        // 8820 samples due, whatever the last call left.
        engine->write_pos = (play + engine_sound_lead - engine_sound_most_due + engine_ring_length) % engine_ring_length;
        engine_sound_render(engine, 9000.0f, 10.0f, position, velocity, 1.0f);
    }
    close_engines(device);
}
BENCHMARK(engine_call_at_cap)->Unit(benchmark::kMicrosecond);
