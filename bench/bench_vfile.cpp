// The file layer's hot paths: single-byte reads through the gzip window and the
// scrambled stream, and number conversions of the formatted input.
#include "core/vfile.h"

#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>
#include <string>
#include <unistd.h>

static void read_bytewise(benchmark::State &state, const char *name)
{
    size_t bytes = 0;
    for (auto _ : state) {
        vfile *handle = vfile_open(name, "rb");
        if (!handle) {
            state.SkipWithError("the generated data is not found");
            return;
        }
        int c;
        while ((c = vfile_getc(handle)) >= 0)
            bytes++;
        vfile_close(handle);
    }
    state.SetBytesProcessed((int64_t)bytes);
}

static void BM_GzipMemberBytewise(benchmark::State &state)
{
    read_bytewise(state, "@checks/deflated.txt");
}
BENCHMARK(BM_GzipMemberBytewise);

static void BM_ScrambledFileBytewise(benchmark::State &state)
{
    read_bytewise(state, "@checks/scrambled.txt");
}
BENCHMARK(BM_ScrambledFileBytewise);

// Reads every "%f" number of the text from a plain file, once per iteration.
static void scan_floats(benchmark::State &state, const std::string &text, int numbers)
{
    char path[] = "/tmp/varnak-bench-XXXXXX";
    int descriptor = mkstemp(path);
    if (descriptor < 0) {
        state.SkipWithError("no temporary file");
        return;
    }
    if (write(descriptor, text.data(), text.size()) != (ssize_t)text.size())
        state.SkipWithError("short write");
    close(descriptor);
    for (auto _ : state) {
        vfile *handle = vfile_open(path, "rb");
        float value, sum = 0;
        while (vfile_scanf(handle, "%f", &value) == 1)
            sum += value;
        benchmark::DoNotOptimize(sum);
        vfile_close(handle);
    }
    state.SetItemsProcessed(state.iterations() * numbers);
    unlink(path);
}

static void BM_ScanfFloats(benchmark::State &state)
{
    std::string text;
    for (int i = 0; i < 10000; i++)
        text += std::to_string(i * 0.37 - 1000.0) + (i % 3 == 2 ? "\n" : " ");
    scan_floats(state, text, 10000);
}
BENCHMARK(BM_ScanfFloats);

// Exponents far beyond any finite value, as a broken or hostile file may hold.
static void BM_ScanfHugeExponents(benchmark::State &state)
{
    std::string text;
    for (int i = 0; i < 10000; i++)
        text += i % 2 ? "1e999999999 " : "5e-999999999\n";
    scan_floats(state, text, 10000);
}
BENCHMARK(BM_ScanfHugeExponents);
