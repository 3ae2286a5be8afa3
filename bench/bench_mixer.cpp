// The software mixer's cost for a full field: 160 engine rings of 32,768 bytes, all
// looping, of which only the 16 loudest channel nodes are heard. One iteration mixes
// one second of output at the given rate in the drivers' block size.
#include "platform/tova_mixer.h"

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <vector>

static void mix_one_second(benchmark::State &state)
{
    int rate = (int)state.range(0);
    int frames = (int)state.range(1);
    int blocks_per_second = rate / frames;
    std::vector<int32_t> left((size_t)frames), right((size_t)frames);
    std::vector<unsigned char> output((size_t)frames * 2);
    tova_mixer mixer{};
    mixer.output = output.data();
    mixer.left = left.data();
    mixer.right = right.data();
    mixer.channel_limit = 16;
    mixer.stereo = 1;
    mixer.rate = rate;
    mixer.frames = frames;

    std::vector<unsigned char> ring(32768);
    srand(7);
    for (unsigned char &b : ring)
        b = (unsigned char)(rand() & 0xFF);
    std::vector<tova_voice *> voices;
    for (int i = 0; i < 160; i++) {
        tova_voice *voice = tova_mixer_create(&mixer, (int)ring.size(), ring.data(), 0);
        tova_mixer_set_loop(voice, 1);
        tova_mixer_set_frequency(voice, 30000 + i * 97);
        tova_mixer_set_volume(voice, 2000 + i * 190);
        tova_mixer_set_pan(voice, (i * 409) % 65536 - 32768);
        tova_mixer_play(voice);
        voices.push_back(voice);
    }
    for (auto _ : state) {
        for (int b = 0; b < blocks_per_second; b++) {
            tova_mixer_mix_block(&mixer);
            benchmark::DoNotOptimize(output.data());
        }
    }
    for (tova_voice *voice : voices)
        tova_mixer_free(voice);
}
// The default output (22,050 Hz, fragments of 1/64 s) and the sound recording (88,320 Hz,
// 690 frames a simulation step).
BENCHMARK(mix_one_second)->Args({22050, 344})->Args({88320, 690})->Unit(benchmark::kMillisecond);
