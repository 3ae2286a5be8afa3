// The "cameras" script: settings for the cameras that follow, gate lines naming the
// next camera, lines that are not camera lines, heights over the ground.
#include "terrain_fixture.h"
#include "track_fixture.h"
#include "world/track_cameras.h"

namespace {

// Fixture for camera scripts. A test that needs ground installs its own field, which is freed
// here, and the pointer is nulled before the base class tears down.
class TrackCameras : public TrackFiles {
protected:
    void TearDown() override
    {
        track_cameras_free();
        if (track_state.terrain)
            free_test_field(track_state.terrain);
        track_state.terrain = NULL;
        TrackFiles::TearDown();
    }
    void read(const std::string &text)
    {
        put("tt/cameras", text);
        read_track_cameras("@tt/cameras");
    }
};

TEST_F(TrackCameras, ScriptSettingsApplyToTheCamerasAfterThem)
{
    // The ground rises by half of x, and a camera's y is its script height plus the ground: 5 + 5
    // = 10 at x = 10, 0 + 6 = 6 at x = 12.
    track_state.terrain = make_test_field(7, 1.0f, [](int x, int) { return 0.5f * x; });
    // Signs of fov and autofovsize are dropped. An indented addcamera, one with too few numbers
    // and the word gate2 are ignored, while an indented gate line counts. A gate points to the
    // next camera to be added, and its list stops at the first number outside the table: 3 and 7
    // get camera 1, but 9 after 300 gets none.
    read("fov -60\n"
         "addcamera 10 5 20\n"
         "gate 3 7 300 9\n"
         "addcamera 12 0 20\n"
         "  addcamera 1 1 1\n"
         "addcamera 1 2\n"
         "fov 45\n"
         "autofovsize -12\n"
         "   gate 0\n"
         "gate2 5\n"
         "addcamera 14 1 20\n"
         "gate 11 -4 12\n");
    ASSERT_EQ(3, track_state.cameras.count);
    struct camera_case {
        float x, y, fov, auto_size;
    } cameras[] = {{10, 10, 60, 0}, {12, 6, 60, 0}, {14, 8, 45, 12}};
    for (int i = 0; i < 3; i++) {
        const track_camera *c = track_camera_at(i);
        EXPECT_FLOAT_EQ(cameras[i].x, c->x) << i;
        EXPECT_FLOAT_EQ(cameras[i].y, c->y) << i;
        EXPECT_FLOAT_EQ(cameras[i].fov, c->field_of_view) << i;
        EXPECT_FLOAT_EQ(cameras[i].auto_size, c->auto_fov_size) << i;
        EXPECT_EQ(0, c->yaw);
    }
    struct gate_case {
        int gate, camera;
    } gates[] = {{3, 1}, {7, 1}, {9, -1}, {0, 2}, {5, -1}, {11, 3}, {12, -1}, {255, -1}};
    for (const auto &g : gates)
        EXPECT_EQ(g.camera, track_state.camera_gate_table[g.gate]) << g.gate;
}

TEST_F(TrackCameras, AMissingFileLeavesNone)
{
    read("addcamera 1 2 3\ngate 4\naddcamera 1 2 3\n");
    EXPECT_EQ(2, track_state.cameras.count);
    // A failed read must still clear the earlier result, including gate 4, which pointed to camera
    // 1.
    read_track_cameras("@tt/no_such_file");
    EXPECT_EQ(0, track_state.cameras.count);
    for (int i = 0; i < track_camera_gates; i++)
        ASSERT_EQ(-1, track_state.camera_gate_table[i]) << i;
}

TEST_F(TrackCameras, NumbersThatAreNotFiniteLeaveTheirLinesOut)
{
    // These magnitudes overflow a float. A bad setting leaves the previous one in force, so fov
    // stays 50, and a bad coordinate drops its camera, so only the last one remains.
    read("fov 50\n"
         "fov -1e40\n"
         "autofovsize 1e39\n"
         "addcamera 1e39 5 20\n"
         "addcamera 10 -1e39 20\n"
         "addcamera 10 5 -1e40\n"
         "fov -1e39\n"
         "addcamera 10 5 20\n");
    ASSERT_EQ(1, track_state.cameras.count);
    EXPECT_FLOAT_EQ(10, track_camera_at(0)->x);
    EXPECT_FLOAT_EQ(50, track_camera_at(0)->field_of_view);
    EXPECT_FLOAT_EQ(0, track_camera_at(0)->auto_fov_size);
}

}  // namespace
