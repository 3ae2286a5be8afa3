// One frame of the generated track at 1280 x 720 and its main parts: the ground mesh, the
// ring's one tile a frame (each painting method), the billboards, the software
// compositor on its own, and 40 bikes on the start grid (the frame, and draw_bike per
// bike, with and without the GLSL programs). Run under Xvfb; on Mesa's llvmpipe the numbers are the software
// renderer's.
#include "assets/gl_caps.h"
#include "assets/model_cache.h"
#include "assets/model_draw.h"
#include "assets/shaders.h"
#include "assets/texture_manager.h"
#include "assets/fonts.h"
#include "game/cameras.h"
#include "game/frame_loop.h"
#include "game/race_session.h"
#include "game/standings.h"
#include "game/startup.h"
#include "platform/tova_gl_window.h"
#include "sim/bike_build.h"
#include "sim/bike_draw.h"
#include "tests/sim/grid_fixture.h"
#include "world/physics_world.h"
#include "world/ground_compose.h"
#include "world/scene_render.h"
#include "world/terrain_field.h"
#include "world/terrain_mesh.h"
#include "world/texture_ring.h"
#include "world/track.h"
#include "world/track_loader.h"
#include "world/track_objects.h"
#include "world/views.h"

#include <GL/gl.h>
#include <benchmark/benchmark.h>
#include <stdlib.h>

static const int width = 1280, height = 720;
static float eye[3], camera[9];
static const char *loaded_method, *wanted_method;
static const int view_size[2] = {width, height};

static const char *chosen_method(void)
{
    return wanted_method;
}

// The window and the track, loaded once per painting method.
static bool ready(const char *method)
{
    static tova_window *window;
    if (!window) {
        setenv("VK_HOME", VK_BENCH_DATA_DIR, 0);
        startup_register_hooks();
        window = tova_open_gl_window("bench", width, height, 32, 8, 24, 0, 0);
        if (!window)
            return false;
        gl_probe();
        scene_links.frame_size = view_size;
        track_front_end.terrain_method = chosen_method;
    }
    if (loaded_method != method) {
        if (loaded_method)
            unload_track();
        wanted_method = method;
        track_set_folder("rabbithill");
        if (!load_track())
            return false;
        loaded_method = method;
        terrain_field *field = track_state.terrain;
        eye[0] = 512, eye[2] = 1000;
        eye[1] = (float)terrain_height_at(field, eye[0], eye[2]) + 25;
        float target[3] = {512, eye[1] - 18, 700};
        scene_look_at(eye, target, camera);
        // Spectators and trees among the particle sprites, across the view.
        for (int k = 0; k < 600; k++) {
            billboard *b = track_billboard(k);
            if (!b)
                break;
            b->x = 200 + (float)((k * 37) % 620);
            b->z = 300 + (float)((k * 53) % 600);
            b->y = (float)terrain_height_at(field, b->x, b->z);
            b->size = 6;
            b->aspect = 0.6f;
            b->texture = track_state.sky_textures[k % 3];
            b->colour[0] = b->colour[1] = b->colour[2] = b->colour[3] = 255;
        }
        for (int frame = 0; frame < 120; frame++)  // the ring fills up
            render_scene(eye, camera, 90, -1);
    }
    return true;
}

static void BM_RabbithillFrame(benchmark::State &state)
{
    if (!ready("Hardware/Direct")) {
        state.SkipWithError("no window or no track");
        return;
    }
    for (auto _ : state) {
        render_scene(eye, camera, 90, -1);
        glFinish();
    }
    state.counters["ground_vertices"] = track_state.terrain->ground_vertices_drawn;
    state.counters["billboards"] = render_stats.billboards_drawn;
}
BENCHMARK(BM_RabbithillFrame)->Unit(benchmark::kMillisecond);

static void view_transform(void)
{
    setup_projection(width, height, 90);
    float m[16] = {camera[0], camera[1], camera[2], 0, camera[3], camera[4], camera[5], 0,
                   camera[6], camera[7], camera[8], 0, 0, 0, 0, 1};
    glLoadMatrixf(m);
    glTranslatef(-eye[0], -eye[1], -eye[2]);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_ALWAYS);
}

static void BM_TerrainMesh(benchmark::State &state)
{
    if (!ready("Hardware/Direct")) {
        state.SkipWithError("no window or no track");
        return;
    }
    view_transform();
    for (auto _ : state) {
        terrain_draw(track_state.terrain);
        glFinish();
    }
    state.counters["ground_vertices"] = track_state.terrain->ground_vertices_drawn;
}
BENCHMARK(BM_TerrainMesh)->Unit(benchmark::kMillisecond);

// One ring tile repainted each iteration (a level-2 tile made stale), by method.
static void ring_refresh(benchmark::State &state, const char *method)
{
    if (!ready(method)) {
        state.SkipWithError("no window or no track");
        return;
    }
    terrain_field *field = track_state.terrain;
    for (auto _ : state) {
        field->ring_tile_stamps[2][1][1] = 1;
        terrain_update_texture_ring(field);
        glFinish();
    }
    state.counters["method"] = field->texture_method;
    state.counters["tile_size"] = field->tile_size;
}
static void BM_RingRefreshSoftware(benchmark::State &state) { ring_refresh(state, "Software"); }
static void BM_RingRefreshCopy(benchmark::State &state) { ring_refresh(state, "Hardware/Copy"); }
static void BM_RingRefreshFramebuffer(benchmark::State &state) { ring_refresh(state, "Hardware/Direct"); }
BENCHMARK(BM_RingRefreshSoftware)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RingRefreshCopy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RingRefreshFramebuffer)->Unit(benchmark::kMillisecond);

static void BM_Billboards(benchmark::State &state)
{
    if (!ready("Hardware/Direct")) {
        state.SkipWithError("no window or no track");
        return;
    }
    view_transform();
    glDepthFunc(GL_LEQUAL);
    for (auto _ : state) {
        render_stats.billboards_drawn = 0;
        scene_draw_billboards(eye, camera);
        glFinish();
    }
    state.counters["billboards"] = render_stats.billboards_drawn;
}
BENCHMARK(BM_Billboards)->Unit(benchmark::kMillisecond);

// The software compositor without the upload, portable and packed.
static void BM_ComposeTile(benchmark::State &state)
{
    if (!ready("Software")) {
        state.SkipWithError("no window or no track");
        return;
    }
    simd_available = (int)state.range(0);
    for (auto _ : state) {
        compose_tile_picture(track_state.terrain, 96, 96, 16);
        benchmark::ClobberMemory();
    }
    simd_available = 0;
    state.SetItemsProcessed(state.iterations() * (int64_t)track_state.terrain->tile_size * track_state.terrain->tile_size);
}
BENCHMARK(BM_ComposeTile)->Arg(0)->Arg(1);

// 40 bikes on the grid, made for the programs on or off (models keep the display lists
// of the mode they were loaded in), seen from behind the grid's middle gate.
enum { grid_bikes = 40 };
static bike_record *grid[grid_bikes];
// The rider slots the scene is shown, as the race would hand them down.
static bike_record *grid_slots[scene_rider_slots];
static int grid_kinds[scene_rider_slots];
static float grid_eye[3], grid_camera[9];

static bool grid_ready(int programs)
{
    static int made_for = -1;
    if (!ready("Hardware/Direct"))
        return false;
    if (programs && !use_shaders && !(gl_caps.has_vertex_shader && gl_caps.has_fragment_shader && shaders_init()))
        return false;
    if (made_for == programs)
        return true;
    for (bike_record *&bike : grid)
        if (bike) {
            destroy_bike(bike);
            bike = NULL;
        }
    if (made_for < 0 && !physics_world_create())
        return false;
    use_shaders = programs;
    scene_links.rider_slots = grid_slots;
    scene_links.rider_slot_kind = grid_kinds;
    for (int k = 0; k < grid_bikes; k++) {
        grid[k] = create_bike("vz250f(2017)", k, "7", NULL, NULL, NULL, NULL);
        place_on_start_grid(grid[k], k);
        grid_slots[k] = grid[k];
        grid_kinds[k] = 2;
    }
    made_for = programs;
    int gates = track_state.start_gate_count;
    const float *gate = track_state.start_gate_positions[gates / 2];
    float h = track_state.start_gate_headings[gates / 2];
    grid_eye[0] = gate[0] + 60 * sinf(h), grid_eye[2] = gate[2] + 60 * cosf(h);
    grid_eye[1] = (float)terrain_height_at(track_state.terrain, grid_eye[0], grid_eye[2]) + 12;
    float target[3] = {gate[0], grid_eye[1] - 10, gate[2]};
    scene_look_at(grid_eye, target, grid_camera);
    return true;
}

static void BM_GridFrame(benchmark::State &state)
{
    if (!grid_ready((int)state.range(0))) {
        state.SkipWithError("no window, track or programs");
        return;
    }
    for (auto _ : state) {
        render_scene(grid_eye, grid_camera, 90, -1);
        glFinish();
    }
    state.counters["triangles"] = drawn_triangle_count;
}
BENCHMARK(BM_GridFrame)->ArgName("programs")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// draw_bike alone for each of the 40 bikes; "per_bike" is the time of one call.
static void BM_DrawBike(benchmark::State &state)
{
    if (!grid_ready((int)state.range(0))) {
        state.SkipWithError("no window, track or programs");
        return;
    }
    render_scene(grid_eye, grid_camera, 90, -1);
    setup_projection(width, height, 90);
    const float *c = grid_camera;
    float m[16] = {c[0], c[1], c[2], 0, c[3], c[4], c[5], 0, c[6], c[7], c[8], 0, 0, 0, 0, 1};
    glLoadMatrixf(m);
    glTranslatef(-grid_eye[0], -grid_eye[1], -grid_eye[2]);
    for (auto _ : state) {
        for (bike_record *bike : grid)
            draw_bike(bike, 0, grid_eye);
        glFinish();
    }
    state.counters["per_bike"] = benchmark::Counter((double)state.iterations() * grid_bikes,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_DrawBike)->ArgName("programs")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The three views of the 40-bike grid as the frame loop draws them, following slot 0:
// 0 the rider view, 3 the chase view, 4 the TV view from the first track camera with the
// ticker of 40 rows and the lap box. Beside BM_GridFrame they show what the cameras add.
static bool views_ready(void)
{
    static bool installed;
    if (!grid_ready(0))
        return false;
    if (!installed) {
        load_fonts();
        cameras_reset();
        cameras_install();
        scene_links.rider_slots = rider_slots;
        scene_links.rider_slot_kind = rider_slot_kind;
        for (int k = 0; k < grid_bikes; k++) {
            rider_slots[k] = grid[k];
            rider_slot_kind[k] = k == 0 ? 0 : 2;
            running_order[k] = standing_row{k, 0, 0};
        }
        running_order_rows = grid_bikes;
        followed_slot = 0;
        track_camera_index = 0;
        installed = true;
    }
    return true;
}

static void BM_GridView(benchmark::State &state)
{
    if (!views_ready()) {
        state.SkipWithError("no window or track");
        return;
    }
    view_mode = (int)state.range(0);
    for (auto _ : state) {
        setup_projection(width, height, 90);
        draw_view();
        glFinish();
    }
}
BENCHMARK(BM_GridView)->ArgName("view")->Arg(view_rider)->Arg(view_chase)->Arg(view_tv)->Unit(benchmark::kMillisecond);

// What the views add to a frame on their own: the ticker and lap box drawn over the last
// frame, and the per-frame and per-step camera work (the chase eye, one TV aim step).
static void BM_TickerAndLapBox(benchmark::State &state)
{
    if (!views_ready()) {
        state.SkipWithError("no window or track");
        return;
    }
    // texts 0: the boxes alone, to tell the fill from the glyphs.
    view_ui_calls installed = view_ui;
    if (!state.range(0)) {
        view_ui.text = [](float, float, float, float, const char *) {};
        view_ui.text_centred = [](float, float, float, float, float, float, const char *) {};
    }
    setup_projection(width, height, 90);
    for (auto _ : state) {
        draw_running_order_ticker();
        glFinish();
    }
    view_ui = installed;
}
BENCHMARK(BM_TickerAndLapBox)->ArgName("texts")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

// The wait for the renderer alone, which BM_TickerAndLapBox includes once per iteration.
static void BM_FinishAlone(benchmark::State &state)
{
    if (!views_ready()) {
        state.SkipWithError("no window or track");
        return;
    }
    for (auto _ : state)
        glFinish();
}
BENCHMARK(BM_FinishAlone)->Unit(benchmark::kMicrosecond);

static void BM_CameraWork(benchmark::State &state)
{
    if (!views_ready()) {
        state.SkipWithError("no window or track");
        return;
    }
    auto_camera = 1;
    float controls[9] = {}, eye[3], centre[3], velocity[3] = {20, 0, 0};
    for (auto _ : state) {
        chase_eye(grid[0], 1, eye, centre);
        aim_spectator_camera(track_camera_at(0), controls, centre, velocity, 0);
        benchmark::DoNotOptimize(eye);
    }
    auto_camera = 0;
}
BENCHMARK(BM_CameraWork)->Unit(benchmark::kMicrosecond);
