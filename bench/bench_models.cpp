// Model work on the processor: reading the rider's QB file, posing it (the skinning
// done every frame for every rider without GLSL) and laying out a screen of text.
#include "assets/fonts.h"
#include "assets/model_draw.h"
#include "assets/qb_model.h"
#include "assets/text_draw.h"

#include <benchmark/benchmark.h>
#include <math.h>
#include <stdlib.h>
#include <string>

// The rider in the build's data folder, read by plain path.
static model_mesh *read_rider(void)
{
    return qb_read_model(VK_BENCH_DATA_DIR "/rider_body.qb");
}

// Frees a whole linked list of meshes; a null model is accepted and does nothing.
static void free_model(model_mesh *model)
{
    while (model) {
        // The link is read first because the node is gone after mesh_free.
        model_mesh *next = model->next;
        mesh_free(model);
        model = next;
    }
}

static void BM_QbReadRider(benchmark::State &state)
{
    for (auto _ : state) {
        model_mesh *rider = read_rider();
        benchmark::DoNotOptimize(rider);
        // Freeing is inside the timed loop, so the figure covers reading and releasing the model.
        free_model(rider);
    }
}
BENCHMARK(BM_QbReadRider);

static void BM_SkinRider(benchmark::State &state)
{
    model_mesh *rider = read_rider();
    if (!rider) {
        state.SkipWithError("no rider model");
        return;
    }
    // Nine bones, with three floats each for centre and translation and nine for the rotation
    // matrix.
    float centres[27], translations[27], rotations[81];
    for (int b = 0; b < 9; b++) {
        float a = 0.1f * b;
        // A turn of 0.1 * b radians about the third axis, so bone 0 gets the identity and the
        // others differ.
        const float r[9] = {cosf(a), sinf(a), 0, -sinf(a), cosf(a), 0, 0, 0, 1};
        for (int k = 0; k < 9; k++)
            rotations[b * 9 + k] = r[k];
        for (int k = 0; k < 3; k++)
            centres[b * 3 + k] = 0.1f * (b + k), translations[b * 3 + k] = 0.2f * (b - k);
    }
    int vertices = 0;
    // The model is a list of meshes; items processed are the vertices of all of them.
    for (model_mesh *m = rider; m; m = m->next)
        vertices += m->vertex_count;
    for (auto _ : state) {
        for (model_mesh *m = rider; m; m = m->next)
            mesh_skin_always(m, centres, translations, rotations);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * vertices);
    free_model(rider);
}
BENCHMARK(BM_SkinRider);

static void count_quad(const text_quad *quad, void *context)
{
    // The context is the caller's int counter.
    ++*(int *)context;
}

static void BM_TextLayoutScreen(benchmark::State &state)
{
    font_clear(&font_main);
    // Advances are made up, so no font file is needed: 'A' is 65, 65 % 7 is 2, and its advance is
    // 0.5.
    for (int c = 33; c < 127; c++)
        font_main.advances[c] = 0.4f + (c % 7) * 0.05f;
    std::string text;
    for (int line = 0; line < 40; line++)
        text += "\033[1;32mRider " + std::to_string(line) + "\033[0m\t1:02.345\tlap 3 of 10\n";
    // Keeps growing over all iterations, so it is already the total and is not multiplied by the
    // iteration count below.
    int quads = 0;
    for (auto _ : state)
        text_layout(1, 1, 1, 1, text.c_str(), text_flag_caller_colour, count_quad, &quads);
    state.SetItemsProcessed(quads);
}
BENCHMARK(BM_TextLayoutScreen);
