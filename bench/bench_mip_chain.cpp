// Texture loading on the CPU: building a chain, decoding Z7 and the lossless test.
#include "assets/mip_chain.h"
#include "assets/texture_reduce.h"

#include <benchmark/benchmark.h>
#include <random>
#include <vector>

// Synthetic square textures, 256 and 1,024 pixels a side, feed the three benchmarks. Two use
// repeatable noise from this helper, which sizes the buffer for the whole chain but fills just its
// largest level; the third uses one constant value throughout. Buffers are allocated before the
// timed loops.
static std::vector<uint8_t> noise_chain(int side, int depth)
{
    std::vector<uint8_t> chain(mip_chain_size(side, side, depth));
    std::mt19937 generator(3);
    // The smaller levels stay zero until mip_build writes them.
    for (size_t i = 0; i < (size_t)side * side * depth; i++)
        chain[i] = (uint8_t)generator();
    return chain;
}

static void BM_MipBuildRgba(benchmark::State &state)
{
    int side = (int)state.range(0);
    std::vector<uint8_t> chain = noise_chain(side, 4);
    for (auto _ : state) {
        mip_build(chain.data(), side, side, 4, 0);
        benchmark::ClobberMemory();
    }
    // Throughput counts the largest level alone: side 256 gives 262,144 bytes an iteration.
    state.SetBytesProcessed(state.iterations() * (int64_t)side * side * 4);
}
BENCHMARK(BM_MipBuildRgba)->Arg(256)->Arg(1024);

static void BM_PredictiveDecodeZ7(benchmark::State &state)
{
    int side = (int)state.range(0);
    std::vector<uint8_t> residuals = noise_chain(side, 4);
    std::vector<uint8_t> out((size_t)side * side * 4);
    for (auto _ : state) {
        // The length passed covers one level, so the rest of the chain buffer is not part of the
        // input.
        predictive_image_decode(residuals.data(), (size_t)side * side * 4, 4, side, side, out.data(), 4);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)side * side * 4);
}
BENCHMARK(BM_PredictiveDecodeZ7)->Arg(256)->Arg(1024);

static void BM_LosslessReductionOfAFlatTexture(benchmark::State &state)
{
    int side = (int)state.range(0);
    std::vector<uint8_t> chain(mip_chain_size(side, side, 3), 100);
    for (auto _ : state) {
        // Passed by pointer, so they are set afresh each time; a reduced size must not carry over
        // into the next iteration.
        int w = side, h = side, drops = 0;
        benchmark::DoNotOptimize(texture_reduce_levels(chain.data(), &w, &h, 3, 0, &drops));
    }
}
BENCHMARK(BM_LosslessReductionOfAFlatTexture)->Arg(256)->Arg(1024);
