// The views drawn on the generated track with one bike on the grid, read back from the
// window: the chase view with ground below the bike and sky above it, the TV view from
// the first track camera with the black ticker strip along the top, and the on-bike view
// with the ground in its lower half.
#include "assets/fonts.h"
#include "assets/png_io.h"
#include "game/cameras.h"
#include "game/frame_loop.h"
#include "game/race_session.h"
#include "game/standings.h"
#include "sim/bike_control.h"
#include "support/gl_test.h"
#include "tests/sim/bike_fixture.h"
#include "tests/sim/grid_fixture.h"
#include "world/scene_render.h"
#include "world/track.h"
#include "world/track_loader.h"
#include "world/views.h"

#include <gtest/gtest.h>

namespace {

const int width = 320, height = 240;

class CameraDrawing : public bike_world<gl_window_test<width, height>> {
  protected:
    int size[2] = {width, height};
    bike_record *bike = NULL;

    void SetUp() override
    {
        bike_world::SetUp();
        track_set_folder("rabbithill");
        ASSERT_EQ(1, load_track());
        load_fonts();
        cameras_reset();
        cameras_install();
        loop_hooks_default();
        scene_links.frame_size = size;
        scene_links.rider_slots = rider_slots;
        scene_links.rider_slot_kind = rider_slot_kind;
        bike = make();
        ASSERT_EQ(1, place_on_start_grid(bike, 0));
        rider_slots[0] = bike;
        rider_slot_kind[0] = 0;
        followed_slot = 0;
        running_order[0] = standing_row{0, 0, 0};
        running_order_rows = 1;
    }
    void TearDown() override
    {
        rider_slots[0] = NULL;
        running_order_rows = 0;
        cameras_reset();
        views_links_default();
        view_ui_default();
        scene_links_default();
        free_fonts();
        unload_track();
        bike_world::TearDown();
    }
    // A few frames of the view (the ground ring fills one tile a frame), read back.
    std::vector<uint8_t> draw(int mode)
    {
        view_mode = mode;
        for (int frame = 0; frame < 8; frame++) {
            tova_begin_frame(window);
            setup_projection(width, height, 110);
            draw_view();
            tova_end_frame(window);
        }
        tova_begin_frame(window);
        setup_projection(width, height, 110);
        draw_view();
        std::vector<uint8_t> rgb = read_window_rgb(width, height);
        tova_end_frame(window);
        std::string path = std::string(VK_TEST_BINARY_DIR) + "/camera_view_" + std::to_string(mode) + ".png";
        png_write_rgb8(path.c_str(), rgb.data(), width, height);
        return rgb;
    }
    static bool sky(const uint8_t *p) { return p[2] > p[0] + 40 && p[2] > 150; }
    static bool ground(const uint8_t *p) { return p[0] > p[2] + 20 || p[1] > p[2] + 20; }
    static const uint8_t *at(const std::vector<uint8_t> &rgb, int x, int y) { return window_rgb_at(rgb, width, height, x, y); }
    // The share of pixels in rows y0..y1 (from the top) that pass the test.
    static float share(const std::vector<uint8_t> &rgb, int y0, int y1, bool (*test)(const uint8_t *))
    {
        int yes = 0, all = 0;
        for (int y = y0; y < y1; y += 2)
            for (int x = 0; x < width; x += 2, all++)
                yes += test(at(rgb, x, y));
        return (float)yes / all;
    }
};

TEST_F(CameraDrawing, ChaseViewHasGroundBelowTheBikeAndSkyAboveIt)
{
    dBodySetLinearVel(bike_main_body(bike), 3, 0, -4);
    std::vector<uint8_t> rgb = draw(view_chase);
    float eye[3], centre[3];
    ASSERT_EQ(1, chase_eye(bike, 1, eye, centre));
    int x, y;
    ASSERT_TRUE(project_to_window(eye, view_camera.matrix, centre, width, height, &x, &y));
    EXPECT_NEAR(width / 2, x, 2) << "the chase centre in the middle";
    EXPECT_GT(share(rgb, 0, height / 6, sky), 0.9f) << "sky above";
    EXPECT_GT(share(rgb, height * 5 / 6, height, ground), 0.9f) << "ground below";
    // The camera moves with the bike for the engine sounds.
    EXPECT_FLOAT_EQ(3, view_camera.velocity[0]);
    EXPECT_FLOAT_EQ(-4, view_camera.velocity[2]);
}

TEST_F(CameraDrawing, TvViewFromTheFirstCameraDrawsTheTickerAlongTheTop)
{
    ASSERT_GT(track_state.cameras.count, 0);
    track_camera_index = 0;
    track_camera *camera = track_camera_at(0);
    camera->pitch = 0.3f;  // looking up a little: sky at the top but for the strip
    std::vector<uint8_t> strip = draw(view_tv);
    int black = 0;
    for (int x = 0; x < width; x++) {
        const uint8_t *p = at(strip, x, 1);
        black += p[0] + p[1] + p[2] < 30;
    }
    EXPECT_EQ(width, black) << "a black strip across the top";
    EXPECT_GT(share(strip, height / 8, height / 4, sky), 0.5f) << "the sky below it";
    // The free camera has no ticker.
    track_camera_index = -1;
    free_camera = *camera;
    std::vector<uint8_t> free_view = draw(view_tv);
    EXPECT_GT(share(free_view, 0, 2, sky), 0.9f);
}

TEST_F(CameraDrawing, OnBikeViewShowsTheGroundInItsLowerHalf)
{
    std::vector<uint8_t> rgb = draw(view_rider);
    EXPECT_GT(share(rgb, height / 2 + 10, height * 2 / 3, ground), 0.9f);
    EXPECT_LT(share(rgb, height / 2 + 10, height, sky), 0.05f);
    EXPECT_GT(share(rgb, 0, height / 8, sky), 0.5f) << "and sky at the top";
}

}  // namespace
