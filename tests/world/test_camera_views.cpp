// The camera views' geometry and overlays: the yaw-pitch and quaternion matrices, the
// keyframe path, the running-order ticker and the lap box seen through a recording
// stand-in of the panel calls, and, under a real window, the chase view's upright
// camera straight above its target and the on-bike view's orientation line.
#include "core/growable_array.h"
#include "platform/tova_log.h"
#include "support/gl_test.h"
#include "support/test_support.h"
#include "world/physics_world.h"
#include "world/scene_render.h"
#include "world/track.h"
#include "world/views.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <math.h>
#include <ode/ode.h>
#include <stdio.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const float pi = (float)M_PI;

// Column c of a row-major matrix.
std::vector<float> column(const float m[9], int c)
{
    return {m[c], m[3 + c], m[6 + c]};
}
std::vector<float> times(const float m[9], const std::vector<float> &v)
{
    return {m[0] * v[0] + m[1] * v[1] + m[2] * v[2], m[3] * v[0] + m[4] * v[1] + m[5] * v[2],
            m[6] * v[0] + m[7] * v[1] + m[8] * v[2]};
}
void expect_near(const std::vector<float> &want, const std::vector<float> &got, float tolerance = 1e-5f)
{
    ASSERT_EQ(want.size(), got.size());
    for (size_t i = 0; i < want.size(); i++)
        EXPECT_NEAR(want[i], got[i], tolerance) << "component " << i;
}
// The camera looks along minus its back column.
std::vector<float> look(const float m[9])
{
    std::vector<float> b = column(m, 2);
    return {-b[0], -b[1], -b[2]};
}

TEST(CameraMatrices, YawPitchLooksWhereTheAnglesSay)
{
    const float h = sqrtf(0.5f);
    struct {
        float yaw, pitch;
        std::vector<float> look;
    } cases[] = {
        {0, 0, {0, 0, 1}},          // yaw 0 looks along +z
        {pi / 2, 0, {1, 0, 0}},     // positive yaw turns toward +x
        {-pi / 2, 0, {-1, 0, 0}},
        {0, pi / 4, {0, h, h}},     // positive pitch looks up
        {pi, -pi / 4, {0, -h, -h}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "yaw " << c.yaw << " pitch " << c.pitch);
        float m[9];
        camera_matrix_yaw_pitch(m, c.pitch, c.yaw);
        expect_near(c.look, look(m));
        EXPECT_NEAR(0, column(m, 0)[1], 1e-6f) << "the right axis stays level";
        EXPECT_GT(column(m, 1)[1], 0) << "up points up";
        // Right, up, back: a rotation (orthonormal, right-handed).
        std::vector<float> r = column(m, 0), u = column(m, 1), b = column(m, 2);
        expect_near({b[0], b[1], b[2]}, {r[1] * u[2] - r[2] * u[1], r[2] * u[0] - r[0] * u[2], r[0] * u[1] - r[1] * u[0]});
    }
}

TEST(CameraMatrices, QuaternionsRotateKnownVectors)
{
    const float h = sqrtf(0.5f);
    struct {
        float w, x, y, z;
        std::vector<float> in, out;
    } cases[] = {
        {1, 0, 0, 0, {1, 2, 3}, {1, 2, 3}},   // identity
        {h, 0, h, 0, {1, 0, 0}, {0, 0, -1}},  // a quarter turn about y
        {h, 0, 0, h, {1, 0, 0}, {0, 1, 0}},   // about z
        {h, h, 0, 0, {0, 1, 0}, {0, 0, 1}},   // about x
        {0, 1, 0, 0, {0, 1, 1}, {0, -1, -1}}, // half a turn about x
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " " << c.x << " " << c.y << " " << c.z);
        float m[9];
        quat_to_matrix(m, c.w, c.x, c.y, c.z);
        expect_near(c.out, times(m, c.in));
    }
}

// ---- the keyframe path ----

class KeyframePath : public ::testing::Test {
  protected:
    growable_array keys = {};
    void SetUp() override { ASSERT_EQ(1, growable_array_init(&keys, (int)sizeof(camera_keyframe))); }
    void TearDown() override { growable_array_free(&keys); }
    void add(float x, float y, float z, const float q[4], float fov, int tick)
    {
        camera_keyframe k = {{x, y, z}, {q[0], q[1], q[2], q[3]}, fov, tick};
        ASSERT_EQ(1, growable_array_append(&keys, &k));
    }
    struct pose {
        float eye[3], m[9], fov;
    };
    pose at(int tick)
    {
        pose p = {};
        EXPECT_EQ(1, keyframe_camera_at(&keys, tick, p.eye, p.m, &p.fov));
        return p;
    }
    // The matrix the path gives for a quaternion standing still.
    static void still(const float q[4], float m[9])
    {
        quat_to_matrix(m, q[3], q[0], q[1], q[2]);
        for (int c = 0; c < 3; c++)
            m[c] = -m[c], m[6 + c] = -m[6 + c];
    }
};

const float identity_q[4] = {0, 0, 0, 1};

TEST_F(KeyframePath, StandsStillOutsideAndPassesEveryKeyframe)
{
    float none[3], m[9], fov;
    EXPECT_EQ(0, keyframe_camera_at(&keys, 0, none, m, &fov)) << "no keyframes, no path";
    const float h = sqrtf(0.5f);
    const float turned[4] = {0, h, 0, h};
    add(0, 10, 0, identity_q, 60, 100);
    add(50, 10, 0, turned, 90, 200);
    add(50, 20, 80, identity_q, 120, 400);
    struct {
        int tick;
        float eye[3];
        const float *q;
        float fov;
    } cases[] = {
        {0, {0, 10, 0}, identity_q, 60},     // before the first
        {99, {0, 10, 0}, identity_q, 60},
        {100, {0, 10, 0}, identity_q, 60},   // each keyframe passed on its tick
        {200, {50, 10, 0}, turned, 90},
        {400, {50, 20, 80}, identity_q, 120},
        {5000, {50, 20, 80}, identity_q, 120},  // after the last
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.tick);
        pose p = at(c.tick);
        expect_near({c.eye[0], c.eye[1], c.eye[2]}, {p.eye[0], p.eye[1], p.eye[2]}, 1e-4f);
        float m[9];
        still(c.q, m);
        expect_near(std::vector<float>(m, m + 9), std::vector<float>(p.m, p.m + 9), 1e-5f);
        EXPECT_FLOAT_EQ(c.fov, p.fov);
    }
    // Between keyframes the field of view goes linearly, the eye moves on a smooth curve.
    EXPECT_FLOAT_EQ(75, at(150).fov);
    EXPECT_FLOAT_EQ(97.5f, at(250).fov);
    pose mid = at(150);
    EXPECT_GT(mid.eye[0], 0);
    EXPECT_LT(mid.eye[0], 50);
}

TEST_F(KeyframePath, TurnsTheShortWayBetweenOppositeQuaternions)
{
    // A quarter turn about y written on the far hemisphere: the same rotation as
    // (0, h, 0, h), which the path must reach through an eighth of a turn at half way.
    const float h = sqrtf(0.5f);
    const float far_side[4] = {0, -h, 0, -h};
    add(0, 0, 0, identity_q, 90, 0);
    add(0, 0, 0, far_side, 90, 128);
    pose p = at(64);
    float q[4] = {0, sinf(pi / 8), 0, cosf(pi / 8)}, m[9];
    still(q, m);
    expect_near(std::vector<float>(m, m + 9), std::vector<float>(p.m, p.m + 9), 1e-4f);
}

// ---- the ticker and the lap box ----

// A recording stand-in for the panel calls: boxes and texts in panel coordinates.
struct drawn {
    std::string what;  // "box" or the text
    float x0, y0, x1, y1;
    float r, g, b;
};
std::vector<drawn> record;
float origin[2];

void rec_begin(float)
{
    origin[0] = origin[1] = 0;
}
void rec_end(void) {}
void rec_translate(float x, float y)
{
    origin[0] += x, origin[1] += y;
}
void rec_fill(float r, float g, float b, float, float x0, float y0, float x1, float y1)
{
    record.push_back({"box", origin[0] + x0, origin[1] + y0, origin[0] + x1, origin[1] + y1, r, g, b});
}
void rec_text(float r, float g, float b, float, const char *text)
{
    record.push_back({text, origin[0], origin[1], origin[0], origin[1], r, g, b});
}
void rec_centred(float r, float g, float b, float, float left, float right, const char *text)
{
    record.push_back({text, origin[0] + left, origin[1], origin[0] + right, origin[1], r, g, b});
}

struct fake_row {
    int slot, entries, last_tick;
};
std::vector<fake_row> rows;
int warm_up_flag;
int gate_ticks[4][8];  // per slot, per position

int fake_order_row(int row, views_order_row *out)
{
    if (row < 0 || row >= (int)rows.size())
        return 0;
    *out = views_order_row{rows[row].slot, rows[row].entries, rows[row].last_tick};
    return 1;
}
const char *fake_number(int slot)
{
    static const char *numbers[] = {"7", "12", "101", "5"};
    return numbers[slot];
}
const char *fake_name(int slot)
{
    return slot == 1 ? "Rowan" : NULL;
}

class Ticker : public ::testing::Test {
  protected:
    double clock = 0;
    int index = 0, total_laps = 3;
    int kinds[scene_rider_slots] = {};

    void SetUp() override
    {
        record.clear();
        rows.clear();
        warm_up_flag = 0;
        view_ui = view_ui_calls{rec_begin, rec_end, rec_translate, rec_fill, rec_text, rec_centred};
        views_links.frame_clock = &clock;
        views_links.track_camera_index = &index;
        views_links.order_row = fake_order_row;
        views_links.warm_up = [] { return warm_up_flag; };
        views_links.rider_number = fake_number;
        views_links.rider_name = fake_name;
        views_links.gate_tick = [](int slot, int position) { return gate_ticks[slot][position]; };
        scene_links.total_laps = &total_laps;
        scene_links.rider_slot_kind = kinds;
        for (int &k : kinds)
            k = 2;
        view_half_extents[0] = 4.0f / 3, view_half_extents[1] = 1;  // 4:3, 53.3 rows wide
        track_state.first_lap_count = 4;
        track_state.normal_lap_count = 3;
    }
    void TearDown() override
    {
        view_ui_default();
        views_links_default();
        scene_links_default();
        track_state.first_lap_count = track_state.normal_lap_count = 0;
    }
    // The cells along the strip, left to right: -1 an empty cell, else the kept row's
    // position text.
    static std::vector<std::string> cells()
    {
        std::vector<std::string> out;
        for (size_t i = 0; i < record.size(); i++) {
            const drawn &d = record[i];
            if (d.what != "box" || d.y0 != -1.25f || d.y1 != 1.75f)
                continue;
            EXPECT_EQ(0, d.r + d.g + d.b) << "cells are black";
            bool row = i + 1 < record.size() && record[i + 1].what != "box";
            out.push_back(row ? record[i + 1].what : "-");
        }
        return out;
    }
    static std::vector<drawn> texts_at(float y)
    {
        std::vector<drawn> out;
        for (const drawn &d : record)
            if (d.what != "box" && d.y0 == y)
                out.push_back(d);
        return out;
    }
};

TEST_F(Ticker, OneRowAlternatesWithAnEmptyCell)
{
    rows = {{1, 5, 900}};
    draw_running_order_ticker();
    std::vector<std::string> want = {"1", "-", "1"};
    EXPECT_EQ(want, cells()) << "cells at 0, 21.5 and 43 of a 53.3-row strip";
    for (const drawn &d : texts_at(-1.25f))
        EXPECT_EQ(0, d.r) << "no gap for the first row, only the lap box's black text: " << d.what;
    // Two seconds on, the strip has moved on one cell: the empty one leads.
    record.clear();
    clock = 2;
    draw_running_order_ticker();
    want = {"-", "1", "-"};
    EXPECT_EQ(want, cells());
    // Half way the cells stand half a cell to the left.
    record.clear();
    clock = 1;
    draw_running_order_ticker();
    want = {"1", "-", "1"};
    EXPECT_EQ(want, cells());
    EXPECT_FLOAT_EQ(-10.75f, record[0].x0);
}

TEST_F(Ticker, RowsShowNumberNameAndTheGapToTheFirst)
{
    // Slot 1 leads; slot 2 crossed the same entries 1.5 s later; slot 3 is a gate
    // behind, 0.25 s behind at the last gate both passed (position 3).
    rows = {{1, 5, 1000}, {2, 5, 1192}, {3, 4, 1500}};
    gate_ticks[1][3] = 800;
    gate_ticks[3][3] = 832;
    draw_running_order_ticker();
    std::vector<std::string> want = {"1", "2", "3"};
    EXPECT_EQ(want, cells());
    // Each cell's number in black in the white box 3 to 6, the name from 6.5.
    std::vector<std::string> numbers, names;
    for (const drawn &d : texts_at(-0.25f))
        if (d.r == 0 && d.x1 - d.x0 == 3)
            numbers.push_back(d.what);
        else if (d.r == 0)
            names.push_back(d.what);
    EXPECT_EQ((std::vector<std::string>{" 12", "101", "  5"}), numbers);
    EXPECT_EQ((std::vector<std::string>{"Rowan"}), names);
    std::vector<drawn> gaps;
    for (const drawn &d : texts_at(-1.25f))
        if (d.r == 1)
            gaps.push_back(d);
    ASSERT_EQ(2u, gaps.size());
    EXPECT_EQ("  1.500", gaps[0].what);
    EXPECT_FLOAT_EQ(21.5f + 6.5f, gaps[0].x0);
    EXPECT_EQ("  0.250", gaps[1].what);
    EXPECT_EQ(1, gaps[0].r) << "white";
}

TEST_F(Ticker, OnlineWarmUpLeavesOutTheOwnRowsOfKindZero)
{
    rows = {{0, 6, 700}, {1, 5, 900}};
    kinds[0] = 0;
    warm_up_flag = 1;
    draw_running_order_ticker();
    std::vector<std::string> want = {"1", "-", "1"};
    EXPECT_EQ(want, cells()) << "one row kept";
    warm_up_flag = 0;
    record.clear();
    draw_running_order_ticker();
    want = {"1", "2", "-"};
    EXPECT_EQ(want, cells());
}

TEST_F(Ticker, LapBoxChequeredAtTheEndWhiteOnTheLastLapGreenBefore)
{
    // First lap 4 entries, then 3 a lap; three laps: the race ends at 10 entries.
    struct {
        int entries;
        const char *text;  // null: chequered
        float r, g, b;
    } cases[] = {
        {0, "Lap 1", 0, 1, 0}, {3, "Lap 1", 0, 1, 0}, {4, "Lap 2", 0, 1, 0},
        {7, "Lap 3", 1, 1, 1}, {9, "Lap 3", 1, 1, 1}, {10, NULL, 1, 1, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.entries);
        record.clear();
        rows = {{1, c.entries, 900}};
        draw_running_order_ticker();
        // The lap box comes last: its panel stands at (W - 5, -1.25).
        size_t first = record.size();
        for (size_t i = 0; i < record.size(); i++)
            if (record[i].what == "box" && record[i].y0 == -1.25f && record[i].y1 == -0.25f &&
                fabsf(record[i].x0 - (160.0f / 3 - 5)) < 1e-4f)
                first = i;
        ASSERT_LT(first, record.size());
        const drawn &box = record[first];
        EXPECT_EQ(c.r, box.r);
        EXPECT_EQ(c.g, box.g);
        EXPECT_EQ(c.b, box.b);
        if (c.text) {
            ASSERT_EQ(first + 2, record.size());
            EXPECT_EQ(c.text, record[first + 1].what);
            EXPECT_EQ(0, record[first + 1].r) << "black text";
        } else {
            ASSERT_EQ(first + 5, record.size()) << "four black squares, no text";
            for (size_t i = first + 1; i < record.size(); i++)
                EXPECT_EQ(0, record[i].r + record[i].g + record[i].b);
        }
    }
}

// ---- under a window ----

class ViewsDrawn : public gl_window_test<64, 48> {
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(physics_world_create());
        tova_begin_frame(window);
    }
    void TearDown() override
    {
        tova_end_frame(window);
        physics_world_destroy();
        views_links_default();
    }
};

TEST_F(ViewsDrawn, ChaseCameraStaysUprightAndKeepsItsRightAxisStraightAbove)
{
    const float target[3] = {0, 0, 0};
    const float behind[3] = {0, 10, 10};
    render_chase_view(behind, target);
    expect_near({1, 0, 0}, column(view_camera.matrix, 0));
    EXPECT_GT(view_camera.matrix[4], 0) << "up has a rising y";
    const float h = sqrtf(0.5f);
    expect_near({0, -h, -h}, look(view_camera.matrix));
    expect_near({0, 0, 0}, {view_camera.velocity[0], view_camera.velocity[1], view_camera.velocity[2]});

    // From the side, then straight above: the right axis of the last frame stays.
    const float side[3] = {10, 0, 0}, above[3] = {0, 10, 0}, below[3] = {0, -10, 0};
    render_chase_view(side, target);
    expect_near({0, 0, -1}, column(view_camera.matrix, 0));
    for (const float *eye : {above, below}) {
        render_chase_view(eye, target);
        for (float v : view_camera.matrix)
            EXPECT_TRUE(isfinite(v));
        expect_near({0, 0, -1}, column(view_camera.matrix, 0));
        std::vector<float> l = look(view_camera.matrix);
        EXPECT_NEAR(eye[1] > 0 ? -1 : 1, l[1], 1e-5f) << "looks at the target";
    }
}

// Standard output of the calls made inside, read back.
template <class F> std::string standard_output_of(F calls)
{
    temp_folder folder;
    std::string path = folder.file("stdout");
    fflush(stdout);
    int saved = dup(1);
    int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(file, 1);
    close(file);
    calls();
    fflush(stdout);
    dup2(saved, 1);
    close(saved);
    return read_bytes(path);
}

TEST_F(ViewsDrawn, OrientationLineGoesToTheLogWhileTheVideoStreamRuns)
{
    dBodyID body = dBodyCreate(physics_world);
    dBodySetPosition(body, 1, 2, 3);
    dBodySetLinearVel(body, 4, 0, -2);
    int print = 1, video = 0, tick = 256;
    views_links.print_orientation = &print;
    views_links.record_video = &video;
    scene_links.current_tick = &tick;
    std::string printed = standard_output_of([&] { render_onbike_view(body, -1); });
    EXPECT_EQ("t=2.000000 p0=1.000000 p1=2.500000 p2=2.600000 x0=1.000000 x1=0.000000 x2=0.000000 z0=0.000000 "
              "z1=0.000000 z2=1.000000\n",
              printed);
    expect_near({4, 0, -2}, {view_camera.velocity[0], view_camera.velocity[1], view_camera.velocity[2]});
    expect_near({1, 2.5f, 2.6f}, {view_camera.position[0], view_camera.position[1], view_camera.position[2]});

    temp_folder folder;
    std::string log_path = folder.file("log.txt");
    scoped_env log_file("TOVA_LOGFILE", log_path.c_str());
    tova_log_reset();
    video = 1;
    printed = standard_output_of([&] { render_onbike_view(body, -1); });
    tova_log(NULL);
    tova_log_reset();
    EXPECT_EQ("", printed) << "standard output keeps only the video stream";
    EXPECT_NE(std::string::npos, read_bytes(log_path).find("t=2.000000 p0=1.000000 p1=2.500000")) << read_bytes(log_path);
    scene_links_default();
    dBodyDestroy(body);
}

}  // namespace
