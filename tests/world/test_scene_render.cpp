// Drawing the world under a real (software) OpenGL context: a frame of the generated
// track from a fixed camera, the billboard order, the ghost fade, the projection, the
// statues' facing and culling, and the lens flares' visibility.
#include "assets/gl_caps.h"
#include "assets/model_cache.h"
#include "assets/model_draw.h"
#include "assets/png_io.h"
#include "assets/shaders.h"
#include "assets/texture_manager.h"
#include "core/console.h"
#include "core/vfile.h"
#include "platform/tova_gl_window.h"
#include "support/gl_test.h"
#include "support/test_support.h"
#include "world/lens_flare.h"
#include "world/lighting.h"
#include "world/scene_render.h"
#include "world/statue_draw.h"
#include "world/terrain_field.h"
#include "world/terrain_files.h"
#include "world/terrain_mesh.h"
#include "world/track.h"
#include "world/track_loader.h"
#include "world/track_objects.h"

#include <GL/gl.h>
#include <gtest/gtest.h>
#include <math.h>
#include <string>
#include <vector>

static const int view_width = 1024, view_height = 768;

class SceneRender : public ::testing::Test {
  protected:
    static tova_window *window;
    temp_folder user;
    scoped_env xdg{"XDG_DATA_HOME", user.path.c_str()};
    scoped_env home{"VK_HOME", generated_data_dir().c_str()};

    // What the front end would hand the scene; the tests change these.
    int frame_size[2] = {view_width, view_height};
    int lookahead = 8, lens_flare = 1;
    double model_detail = 50;
    struct {
        int current_tick, ready_tick, gate_drop_tick, time_limit, laps, half_time_lap, total_laps;
    } race = {0, 640, 0, 0, 0, 1000000, 0};
    static int leader_entries, order_rows;
    static int leader_row(int row, int *slot, int *entries_passed)
    {
        if (row >= order_rows)
            return 0;
        *slot = 0;
        *entries_passed = leader_entries;
        return 1;
    }

    static void SetUpTestSuite()
    {
        window = tova_open_gl_window("scene", view_width, view_height, 32, 8, 24, 0, 0);
        ASSERT_NE(nullptr, window);
        gl_probe();
    }
    static void TearDownTestSuite()
    {
        tova_close_gl_window(window);
        window = NULL;
    }
    void SetUp() override
    {
        file_system_shutdown();
        console_clear();
        lighting_reset();
        scene_links.frame_size = frame_size;
        scene_links.billboard_optimize_lookahead = &lookahead;
        scene_links.lens_flare = &lens_flare;
        scene_links.model_detail = &model_detail;
        scene_links.current_tick = &race.current_tick;
        scene_links.ready_tick = &race.ready_tick;
        scene_links.gate_drop_tick = &race.gate_drop_tick;
        scene_links.time_limit = &race.time_limit;
        scene_links.laps = &race.laps;
        scene_links.half_time_lap = &race.half_time_lap;
        scene_links.total_laps = &race.total_laps;
        scene_links.order_row = leader_row;
    }
    void TearDown() override
    {
        scene_links_default();
        order_rows = 0;
        lighting_reset();
        purge_models(1);
        purge_textures(1);
        file_system_shutdown();
    }

    static std::vector<uint8_t> read_frame() { return read_window_rgb(view_width, view_height); }
    static const uint8_t *pixel(const std::vector<uint8_t> &frame, int x, int y_from_top)
    {
        return window_rgb_at(frame, view_width, view_height, x, y_from_top);
    }
    static bool project(const float eye[3], const float M[9], const float p[3], int *x, int *y)
    {
        return project_to_window(eye, M, p, view_width, view_height, x, y);
    }
};

tova_window *SceneRender::window = NULL;
int SceneRender::leader_entries, SceneRender::order_rows;

TEST_F(SceneRender, RabbithillFromAFixedCamera)
{
    track_set_folder("rabbithill");
    ASSERT_EQ(1, load_track());
    terrain_field *field = track_state.terrain;
    ASSERT_NE(nullptr, field);
    // The jump ramp on the loop's far straight, seen from the track behind it.
    int index = -1;
    for (int k = track_state.first_editable_statue; k < track_state.statues.count; k++) {
        const statue *s = track_statue(k);
        if (s->model && fabsf(s->x - 512) < 1 && fabsf(s->z - 272) < 1)
            index = k;
    }
    ASSERT_GE(index, 0) << "the generated track's ramp";
    const statue *ramp = track_statue(index);
    float post[3] = {ramp->x, ramp->y + 1.0f, ramp->z};

    float eye[3] = {512, 0, 330};
    eye[1] = (float)terrain_height_at(field, eye[0], eye[2]) + 12;
    float target[3] = {512, ramp->y + 4, 150};
    float M[9];
    ASSERT_EQ(1, scene_look_at(eye, target, M));

    // The ring fills one tile a frame: a few frames as a game would draw them.
    for (int frame = 0; frame < 30; frame++)
        render_scene(eye, M, 90, -1);
    std::vector<uint8_t> with_statue = read_frame();
    std::string path = std::string(VK_TEST_BINARY_DIR) + "/scene_rabbithill.png";
    EXPECT_EQ(1, png_write_rgb8(path.c_str(), with_statue.data(), view_width, view_height)) << path;

    // Sky above the horizon: the sky box's blue, brighter in blue than in red.
    for (int x : {10, view_width / 2, view_width - 10}) {
        const uint8_t *p = pixel(with_statue, x, 5);
        EXPECT_GT(p[2], p[0] + 40) << "x " << x;
        EXPECT_GT(p[2], 150) << "x " << x;
    }
    // Textured ground below: the tile images painted into the ring (grass, and the dirt of
    // the loop toward the horizon), never the grey checkerboard of an unpainted tile.
    int earthy = 0, grey = 0, dirt = 0;
    for (int y = view_height / 2 + 20; y < view_height; y += 8)
        for (int x = 0; x < view_width; x += 8) {
            const uint8_t *p = pixel(with_statue, x, y);
            earthy += p[0] > p[2] + 20 || p[1] > p[2] + 20;
            grey += abs(p[0] - p[1]) < 8 && abs(p[1] - p[2]) < 8;
        }
    for (int y = view_height / 2 - 30; y < view_height / 2 + 60; y++)
        for (int x = 0; x < view_width; x += 2) {
            const uint8_t *p = pixel(with_statue, x, y);
            dirt += p[0] > p[1] + 20 && p[1] > p[2];
        }
    EXPECT_GT(earthy, (view_height / 2 - 20) / 8 * (view_width / 8) * 9 / 10);
    EXPECT_LT(grey, 20);
    EXPECT_GT(dirt, 200);

    // The statue stands where it was put: the frame without it differs right there.
    int sx, sy;
    ASSERT_TRUE(project(eye, M, post, &sx, &sy));
    uint32_t texture = track_statue(index)->texture;
    track_statue(index)->texture = 0;  // not drawn
    render_scene(eye, M, 90, -1);
    std::vector<uint8_t> without = read_frame();
    track_statue(index)->texture = texture;
    int changed_here = 0, changed_far = 0;
    for (int dy = -3; dy <= 3; dy++)
        for (int dx = -3; dx <= 3; dx++) {
            const uint8_t *a = pixel(with_statue, sx + dx, sy + dy), *b = pixel(without, sx + dx, sy + dy);
            changed_here += abs(a[0] - b[0]) + abs(a[1] - b[1]) + abs(a[2] - b[2]) > 30;
            const uint8_t *c = pixel(with_statue, 40 + dx, sy + dy), *d = pixel(without, 40 + dx, sy + dy);
            changed_far += abs(c[0] - d[0]) + abs(c[1] - d[1]) + abs(c[2] - d[2]) > 30;
        }
    EXPECT_GT(changed_here, 40) << "statue at pixel " << sx << ", " << sy;
    EXPECT_EQ(0, changed_far);
    unload_track();
}

TEST_F(SceneRender, ProjectionKeepsTheHeightOfAFourByThreeView)
{
    struct {
        float w, h, fov, hw, hh;
    } cases[] = {
        {1024, 768, 90, 1.0f, 0.75f},          // 4:3: both rules agree
        {800, 800, 90, 1.0f, 1.0f},            // narrower: horizontal field kept
        {1280, 720, 90, 0.75f * 16 / 9, 0.75f}, // wider: the 4:3 height kept
    };
    for (auto &tc : cases) {
        setup_projection(tc.w, tc.h, tc.fov);
        EXPECT_NEAR(tc.hw, view_half_extents[0], 1e-5) << tc.w << "x" << tc.h;
        EXPECT_NEAR(tc.hh, view_half_extents[1], 1e-5) << tc.w << "x" << tc.h;
    }
}

TEST(SceneMath, GhostFade)
{
    struct {
        float distance, fade, opacity;
    } cases[] = {
        {0, 10, 0}, {4, 10, 0}, {5, 10, 0}, {7.5f, 10, 0.5f}, {10, 10, 1}, {40, 10, 1},
        {0, 0, 1}, {3, 0, 1},  // no fade distance: no fade (not 0/0)
        {1, -2, 1},
    };
    for (auto &tc : cases)
        EXPECT_FLOAT_EQ(tc.opacity, scene_ghost_opacity(tc.distance, tc.fade)) << tc.distance << " " << tc.fade;
}

struct billboard_case_table {
    growable_array saved;
    billboard_case_table()
    {
        saved = track_state.billboards;
        EXPECT_EQ(1, growable_array_init(&track_state.billboards, sizeof(billboard)));
    }
    ~billboard_case_table()
    {
        growable_array_free(&track_state.billboards);
        growable_array_free(&track_state.billboard_sort_list);
        track_state.billboards = saved;
    }
    void add(float x, float z, float size, float aspect, uint32_t texture)
    {
        billboard b = {};
        b.x = x, b.z = z, b.size = size, b.aspect = aspect, b.texture = texture;
        b.colour[0] = b.colour[1] = b.colour[2] = b.colour[3] = 255;
        growable_array_append(&track_state.billboards, &b);
    }
    std::vector<int> order()
    {
        std::vector<int> out;
        for (const int *p = scene_billboard_order(); *p != -1; p++)
            out.push_back(*p);
        return out;
    }
};

TEST_F(SceneRender, BillboardsFarthestFirstBatchedWhereTheyDoNotOverlap)
{
    static const float eye[3] = {0, 5, 0};
    float M[9];
    static const float north[3] = {0, 5, -100};  // looking along -z
    ASSERT_EQ(1, scene_look_at(eye, north, M));
    setup_projection(view_width, view_height, 90);
    {
        billboard_case_table t;
        for (int k = 0; k < track_particle_sprites; k++)
            t.add(0, 0, 1, 1, 0);  // the particle pool, idle
        // A particle 0.5 ft in front of the eye plane but 1 ft wide counts as behind it.
        track_billboard(0)->texture = 9;
        track_billboard(0)->z = -0.5f;
        int first = track_state.billboards.count;
        t.add(0, -0.5f, 1, 1, 9);    // ordinary at the same place: drawn
        t.add(3, -40, 2, 1, 1);      // far, texture 1
        t.add(-3, -20, 2, 1, 2);     // middle, texture 2, off to the left
        t.add(3, -10, 2, 1, 1);      // near, texture 1, on the right: may join the far one
        t.add(0, 10, 2, 1, 1);       // behind the camera
        t.add(0, 0, 2, 1, 1);        // in the eye's plane: key equals the eye's
        t.add(0, 1e30f, 2, 1, 1);    // far behind, its key beyond 32 bits
        lookahead = 1;
        scene_draw_billboards(eye, M);
        EXPECT_EQ((std::vector<int>{first + 1, first + 2, first + 3, first}), t.order());
        lookahead = 8;
        scene_draw_billboards(eye, M);
        EXPECT_EQ((std::vector<int>{first + 1, first + 3, first + 2, first}), t.order());
        // Moved in front of the middle one, the near sprite would now overlap it: no reorder.
        track_billboard(first + 3)->x = -2.5f;
        scene_draw_billboards(eye, M);
        EXPECT_EQ((std::vector<int>{first + 1, first + 2, first + 3, first}), t.order());
        EXPECT_GT(render_stats.billboards_drawn, 0);

        // Looking straight up (or down): nothing is drawn that frame.
        static const float down[9] = {1, 0, 0, 0, 0, -1, 0, 1, 0};
        render_stats.billboards_drawn = 0;
        scene_draw_billboards(eye, down);
        EXPECT_EQ(0, render_stats.billboards_drawn);
    }
}

TEST_F(SceneRender, StatuesFaceTheFarCameraAndCullWithLowDetail)
{
    track_objects_create_tables();
    int index = add_statue(0, 0, 0, 0, "@statues/haybale.qb", "@colors/white.png", NULL);
    ASSERT_GE(index, 0);
    statue *s = track_statue(index);
    ASSERT_NE(nullptr, s->model);
    s->y = 0;
    s->facing_distance = 16;
    const float original[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    memcpy(s->orientation, original, sizeof original);
    setup_projection(view_width, view_height, 90);

    static const float near_eye[3] = {3, 1, 4};  // 5 ft away: not turned
    draw_statue(s, near_eye, 0);
    for (int k = 0; k < 9; k++)
        EXPECT_FLOAT_EQ(original[k], s->orientation[k]);
    static const float far_eye[3] = {30, 2, 40};  // 50 ft away: turns to face it, heading only
    draw_statue(s, far_eye, 0);
    EXPECT_NEAR(0.8f, s->orientation[0], 1e-5);   // x axis (0.8, 0, -0.6)
    EXPECT_NEAR(-0.6f, s->orientation[6], 1e-5);
    EXPECT_NEAR(0.6f, s->orientation[2], 1e-5);   // z axis toward the eye (0.6, 0, 0.8)
    EXPECT_NEAR(0.8f, s->orientation[8], 1e-5);
    EXPECT_FLOAT_EQ(1, s->orientation[4]);

    // With model detail 5 statues beyond 500 ft are skipped: nothing reaches the picture.
    // The setting is fractional: 7.5 reaches 1125 ft, not the 980 ft of 7.
    struct {
        double detail;
        float distance;
        bool drawn;
    } cases[] = {{5, 450, true},     {5, 550, false},     {10, 1900, true}, {10, 2100, false},
                 {7.5, 1100, true},  {7.5, 1150, false},  {50, 4000, true}};
    s->facing_distance = 0;
    for (auto &tc : cases) {
        model_detail = tc.detail;
        drawn_triangle_count = 0;
        float eye[3] = {0, 0, tc.distance};
        draw_statue(s, eye, 0);
        EXPECT_EQ(tc.drawn, drawn_triangle_count > 0) << tc.detail << " at " << tc.distance;
    }
    track_objects_free_tables();
}

TEST_F(SceneRender, FlareVisibilityFromOnePixel)
{
    growable_array saved = track_state.flares;
    ASSERT_EQ(1, growable_array_init(&track_state.flares, sizeof(flare)));
    flare f = {};
    f.kind = 1;
    f.element_count = 1;
    f.element_offsets[0][1] = 1;
    f.element_sizes[0] = 0.01f;
    f.element_colors[0][0] = f.element_colors[0][1] = f.element_colors[0][2] = 1;
    ASSERT_EQ(1, growable_array_append(&track_state.flares, &f));
    flare *sun = (flare *)growable_array_at(&track_state.flares, 0);
    static const float eye[3] = {0, 0, 0};
    static const float M[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};  // looking along -z
    setup_projection(view_width, view_height, 90);
    float hw = view_half_extents[0], hh = view_half_extents[1];
    float m = (hw < hh ? hw : hh) / 32;

    auto white_frame = [] {
        glClearColor(1, 1, 1, 1);
        glClearDepth(1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glClearColor(0, 0, 0, 0);
    };
    auto sun_at = [&](float sx, float sy) {
        sun->anchor[0] = sx, sun->anchor[1] = sy, sun->anchor[2] = -1;
        glDepthFunc(GL_ALWAYS);
        glLoadIdentity();
        draw_flares(eye, M);
        return sun->visibility;
    };
    struct {
        float sx, sy, visibility;
    } cases[] = {
        {0, 0, 1},
        {-hw + m / 2, 0, 0.5f},          // left edge band: half faded
        {hw - m / 4, 0.1f, 0.25f},       // right edge band
        {0.2f, hh - m * 0.75f, 0.75f},   // top edge band
        {hw * 1.1f, 0, 0},               // outside the view
    };
    for (auto &tc : cases) {
        white_frame();
        EXPECT_NEAR(tc.visibility, sun_at(tc.sx, tc.sy), 0.02f) << tc.sx << ", " << tc.sy;
    }

    // A grey pixel under the source hides it; so does anything nearer, even when white.
    white_frame();
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glColor3ub(223, 255, 255);
    glBegin(GL_QUADS);
    glVertex3f(-0.1f, -0.1f, -100), glVertex3f(0.1f, -0.1f, -100), glVertex3f(0.1f, 0.1f, -100), glVertex3f(-0.1f, 0.1f, -100);
    glEnd();
    EXPECT_EQ(0, sun_at(0, 0)) << "a component of 223";

    white_frame();
    track_objects_create_tables();
    int index = add_statue(0, 0, -10, 0, "@statues/haybale.qb", "@colors/white.png", NULL);
    ASSERT_GE(index, 0);
    track_statue(index)->y = -1;
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glLoadIdentity();
    draw_statues(eye);
    EXPECT_EQ(0, sun_at(0, 0)) << "the nearer statue covers it";
    track_objects_free_tables();

    // Off, nothing is decided.
    white_frame();
    lens_flare = 0;
    sun->visibility = 0.3f;
    sun_at(0, 0);
    EXPECT_FLOAT_EQ(0.3f, sun->visibility);
    lens_flare = 1;

    growable_array_free(&track_state.flares);
    track_state.flares = saved;
}

TEST_F(SceneRender, StarterPhasesAndLapBoard)
{
    track_objects_create_tables();
    billboard sprite = {};
    sprite.size = 2, sprite.aspect = 1, sprite.texture = 500;
    ASSERT_EQ(1, growable_array_append(&track_state.billboards, &sprite));
    ASSERT_EQ(1, growable_array_append(&track_state.billboards, &sprite));
    starter_record saved_starter = starter;
    lap_board_record saved_board = lap_board;
    starter.billboard_index = 0;
    starter.start_point[0] = 10, starter.end_point[0] = 20;
    starter.duration = 1;
    for (int k = 0; k < 5; k++)
        starter.textures[k] = 500 + k;
    lap_board.billboard_index = 1;
    for (int k = 0; k < 4; k++)
        lap_board.textures[k] = 600 + k;
    track_state.first_lap_count = 2;
    track_state.normal_lap_count = 3;
    race.ready_tick = 640;
    static const float eye[3] = {0, 5, 50}, M[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

    struct {
        int tick;
        uint32_t texture;
        float x;
    } starter_cases[] = {
        {0, 500, 10}, {652, 500, 10}, {653, 501, 10}, {700, 502, 10}, {768, 503, 10}, {832, 503, 15}, {900, 504, 20},
    };
    for (auto &tc : starter_cases) {
        race.current_tick = tc.tick;
        render_scene(eye, M, 90, -1);
        EXPECT_EQ(tc.texture, track_billboard(0)->texture) << "tick " << tc.tick;
        EXPECT_FLOAT_EQ(tc.x, track_billboard(0)->x) << "tick " << tc.tick;
    }

    struct {
        int entries_passed, time_limit, laps;
        uint32_t texture;
    } board_cases[] = {
        {0, 0, 0, 600},   // lap 0 of 3
        {1, 0, 0, 601},   // lap 1: the half-time lap
        {4, 0, 0, 602},   // lap 2: the last
        {7, 0, 0, 603},   // lap 3: finished
        {1, 100, 1, 602}, // time up as the leader ends lap 1: one lap more, the last
    };
    order_rows = 1;
    race.total_laps = 3;
    race.half_time_lap = 1;
    for (auto &tc : board_cases) {
        leader_entries = tc.entries_passed;
        race.time_limit = tc.time_limit;
        race.laps = tc.laps;
        race.gate_drop_tick = 0;
        race.current_tick = 1000;
        if (tc.time_limit)
            race.total_laps = 1000000;
        render_scene(eye, M, 90, -1);
        EXPECT_EQ(tc.texture, track_billboard(1)->texture) << "entries " << tc.entries_passed;
    }
    order_rows = 0;
    track_state.first_lap_count = track_state.normal_lap_count = 0;
    starter = saved_starter;
    lap_board = saved_board;
    track_objects_free_tables();
}

TEST_F(SceneRender, StatueMapsAreBoundOnlyWhenTheyChangeAndLeftClean)
{
    ASSERT_EQ(1, shaders_init());
    use_shaders = 1;
    track_objects_create_tables();
    uint32_t white = load_texture("@colors/white.png");
    uint32_t specular = load_texture("@tiles/rock-repeat.png");
    for (int k = 0; k < 4; k++) {
        int index = add_statue((float)k * 3, 0, -10, 0, "@statues/haybale.qb", "@colors/white.png", NULL);
        ASSERT_GE(index, 0);
        track_statue(index)->specular_texture = k < 3 ? specular : 0;  // a specular map, no normal map
        track_statue(index)->normal_texture = 0;
    }
    ASSERT_NE(0u, white);
    static const float eye[3] = {0, 3, 10};
    setup_projection(view_width, view_height, 90);
    render_stats.texture_changes = 0;
    shader_bind_count = 0;
    draw_statues(eye);
    // One bind of the shared texture, the specular map on for three and off for the last,
    // the environment texture: four binds; programs lit, norm_spec_lit, lit, env, fixed.
    EXPECT_EQ(4, render_stats.texture_changes);
    EXPECT_EQ(shader_fixed, shader_programs.bound_index);
    for (int unit = 1; unit <= 2; unit++) {
        glActiveTextureARB(GL_TEXTURE0_ARB + unit);
        EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D)) << "unit " << unit;
        GLint bound = -1;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        EXPECT_EQ(0, bound) << "unit " << unit;
    }
    glActiveTextureARB(GL_TEXTURE0_ARB);
    track_objects_free_tables();
    use_shaders = 0;
    shaders_free();
}

TEST_F(SceneRender, ImmediateAndArrayFansDrawTheSameGround)
{
    track_set_folder("rabbithill");
    ASSERT_EQ(1, load_track());
    terrain_front_end.ground_texture_detail = 6;  // blocks only: the same picture every frame
    float eye[3] = {300, 0, 600};
    eye[1] = (float)terrain_height_at(track_state.terrain, eye[0], eye[2]) + 8;
    float target[3] = {600, eye[1] - 10, 500}, M[9];
    ASSERT_EQ(1, scene_look_at(eye, target, M));
    render_scene(eye, M, 75, -1);
    render_scene(eye, M, 75, -1);
    std::vector<uint8_t> arrays = read_frame();
    terrain_no_vertex_arrays = 1;
    render_scene(eye, M, 75, -1);
    std::vector<uint8_t> immediate = read_frame();
    terrain_no_vertex_arrays = 0;
    terrain_front_end.ground_texture_detail = 0;
    int differing = 0, first = -1;
    for (size_t k = 0; k < arrays.size(); k++)
        if (arrays[k] != immediate[k]) {
            differing++;
            if (first < 0)
                first = (int)k;
        }
    // The software rasteriser splits the two kinds of fan into triangles a little
    // differently: a stray edge pixel may differ, a missing or misplaced fan may not.
    EXPECT_LT(differing, 30) << "first at pixel " << first / 3 % view_width << ", " << first / 3 / view_width;
    unload_track();
}

TEST_F(SceneRender, ShaderLayersLightTheGroundPerPixel)
{
    ASSERT_EQ(1, shaders_init());
    use_shaders = 1;
    read_lighting("@rabbithill/lighting");
    lighting_state.dynamic_lighting = 1;
    terrain_front_end.shader_layers = 1;
    terrain_field *field = terrain_field_create();
    ASSERT_EQ(1, terrain_load(field, "@rabbithill", 3));
    terrain_front_end.shader_layers = 0;
    ASSERT_EQ(1, field->shader_layers);
    terrain_field *saved = track_state.terrain;
    track_state.terrain = field;
    float eye[3] = {512, 0, 1000};
    eye[1] = (float)terrain_height_at(field, eye[0], eye[2]) + 25;
    float target[3] = {512, eye[1] - 18, 700}, M[9];
    ASSERT_EQ(1, scene_look_at(eye, target, M));
    while (glGetError() != GL_NO_ERROR) {
    }
    for (int frame = 0; frame < 20; frame++)
        render_scene(eye, M, 90, -1);
    EXPECT_EQ((GLenum)GL_NO_ERROR, glGetError());
    std::vector<uint8_t> frame = read_frame();
    std::string path = std::string(VK_TEST_BINARY_DIR) + "/scene_rabbithill_shaders.png";
    EXPECT_EQ(1, png_write_rgb8(path.c_str(), frame.data(), view_width, view_height)) << path;
    int lit = 0;
    for (int x = 0; x < view_width; x += 8) {
        const uint8_t *p = pixel(frame, x, view_height - 30);
        lit += p[1] > 60 && p[1] > p[2];
    }
    EXPECT_GT(lit, view_width / 8 * 9 / 10) << "lit green ground";
    track_state.terrain = saved;
    terrain_unload(field);
    terrain_field_destroy(field);
    use_shaders = 0;
    shaders_free();
}
