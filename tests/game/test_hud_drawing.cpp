// The instrument layer drawn on the generated track with one bike, read back from the
// window: the tachometer with its dark red needle and a shifter digit bottom right, the
// pit board bottom left, the map with the rider's dot top right and the opening title;
// without a bike only the map and the title; the results table once the leader is in; the suspension graphs.
#include "assets/fonts.h"
#include "core/console.h"
#include "game/hud.h"
#include "game/race_session.h"
#include "game/settings.h"
#include "game/standings.h"
#include "game/race_progress.h"
#include "core/vfile.h"
#include "support/test_support.h"
#include "game/frame_loop.h"
#include "net/net_client.h"
#include "net/net_socket.h"
#include "sim/simulate_tick.h"
#include "support/gl_test.h"
#include "tests/sim/bike_fixture.h"
#include "tests/sim/grid_fixture.h"
#include "world/scene_render.h"
#include "world/track.h"
#include "world/track_loader.h"

#include <gtest/gtest.h>

namespace {
const int width = 1280, height = 720;

class HudDrawing : public bike_world<gl_window_test<width, height>> {
  protected:
    bike_record *bike = NULL;
    void SetUp() override
    {
        bike_world::SetUp();
        track_set_folder("rabbithill");
        ASSERT_EQ(1, load_track());
        load_fonts();
        bike = make();
        ASSERT_EQ(1, place_on_start_grid(bike, 0));
        rider_slots[0] = bike;
        rider_slot_kind[0] = 0;
        running_order[0] = standing_row{0, 0, 0};
        running_order_rows = 1;
        race_session = race_session_record();
        race_session.laps = 3;
        map_scale = 1;
    }
    void TearDown() override
    {
        rider_slots[0] = NULL;
        running_order_rows = 0;
        free_fonts();
        unload_track();
        bike_world::TearDown();
    }
    std::vector<uint8_t> draw(void (*layer)(int) = hud_draw)
    {
        tova_begin_frame(window);
        glClearColor(0, 0, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        setup_projection(width, height, 110);
        layer(0);
        std::vector<uint8_t> rgb = read_window_rgb(width, height);
        if (getenv("HUD_DUMP")) {
            FILE *f = fopen(getenv("HUD_DUMP"), "wb");
            fprintf(f, "P6 %d %d 255\n", width, height);
            for (int y = 0; y < height; y++)
                fwrite(window_rgb_at(rgb, width, height, 0, y), 3, width, f);
            fclose(f);
        }
        tova_end_frame(window);
        return rgb;
    }
    // Pixels in the box (y from the top) that pass the test.
    static int count(const std::vector<uint8_t> &rgb, int x0, int y0, int x1, int y1, bool (*test)(const uint8_t *))
    {
        int n = 0;
        for (int y = y0; y < y1; y++)
            for (int x = x0; x < x1; x++)
                n += test(window_rgb_at(rgb, width, height, x, y));
        return n;
    }
    static bool background(const uint8_t *p) { return p[0] < 10 && p[1] < 10 && p[2] > 245; }
    static bool drawn(const uint8_t *p) { return !background(p); }
    static bool dark_red(const uint8_t *p) { return p[0] > 150 && p[0] < 220 && p[1] < 40 && p[2] < 40; }
    static bool bright(const uint8_t *p) { return p[0] > 200 && p[1] > 200 && p[2] > 200; }
    static bool red(const uint8_t *p) { return p[0] > 200 && p[1] < 60 && p[2] < 60; }
    static bool black(const uint8_t *p) { return p[0] < 60 && p[1] < 60 && p[2] < 60; }
};

TEST_F(HudDrawing, InstrumentsPitBoardMapAndTitle)
{
    ASSERT_NE(0u, track_state.map_texture);
    std::vector<uint8_t> rgb = draw();
    int tach = (int)(0.2334 * height / 2);  // the dial's radius in pixels
    int cx = width - tach, cy = height - tach;
    EXPECT_GT(count(rgb, cx - tach + 4, cy - tach + 4, cx + tach - 4, cy + tach - 4, drawn), tach * tach * 2)
        << "the dial";
    EXPECT_GT(count(rgb, cx - tach, cy - tach, width, height, dark_red), 5) << "the needle";
    EXPECT_GT(count(rgb, cx - tach / 3, cy - tach / 3, cx + tach / 3, cy + tach / 3, bright), 3) << "a digit";
    int board = (int)(0.6227 * height / 2);
    EXPECT_GT(count(rgb, 2, height - board * 3 / 4, board - 2, height - board / 5, drawn), board * board / 3)
        << "the pit board";
    int map = (int)(2 * 0.2334 * height / 2);
    EXPECT_GT(count(rgb, width - map, 0, width, map, drawn), map * map * 3 / 4) << "the map";
    EXPECT_GT(count(rgb, width - map, 0, width, map, red), 3) << "the followed rider's arrow";
    EXPECT_GT(count(rgb, 2, height - board * 3 / 4, board - 2, height - board / 5, black), 20) << "its lines";
    EXPECT_GT(count(rgb, width / 4, height / 3, width * 3 / 4, height * 2 / 3, bright), 20) << "the title";
}

TEST_F(HudDrawing, WithoutABikeOnlyTheMapAndTitle)
{
    rider_slots[0] = NULL;
    std::vector<uint8_t> rgb = draw();
    int tach = (int)(0.2334 * height / 2), board = (int)(0.6227 * height / 2), map = (int)(2 * 0.2334 * height / 2);
    EXPECT_EQ(0, count(rgb, width - 2 * tach, height - 2 * tach, width, height, drawn));
    EXPECT_EQ(0, count(rgb, 0, height - board, board, height, drawn));
    EXPECT_GT(count(rgb, width - map, 0, width, map, drawn), map * map * 3 / 4);
    EXPECT_GT(count(rgb, width / 4, height / 3, width * 3 / 4, height * 2 / 3, bright), 20);
    rider_slots[0] = bike;
    // After three seconds the title is gone.
    race_session.current_tick = 3 * 128;
    rgb = draw();
    EXPECT_EQ(0, count(rgb, width / 4, height / 3, width * 3 / 4, height * 2 / 3, bright));
}
}  // namespace

namespace {
TEST_F(HudDrawing, ResultsTableOnceTheLeaderHasFinished)
{
    console_clear();
    std::vector<uint8_t> racing = draw(hud_text_overlay);
    EXPECT_EQ(0, count(racing, 0, 0, 300, 60, bright));
    bike->finished = 1;
    std::vector<uint8_t> finished = draw(hud_text_overlay);
    EXPECT_GT(count(finished, 0, 0, 300, 60, bright), 10) << "the title and the headers";
    EXPECT_EQ(0, count(finished, 0, 0, width / 2, height / 4, red)) << "no penalty while unofficial";
    bike->finished = 0;
}

// A lone rider who skipped a checkpoint and arrived at once is penalized by the minute a
// section counts when no one measured it: the final table gets one red line for it.
TEST_F(HudDrawing, FinalResultsShowThePenaltyLine)
{
    temp_folder user;
    scoped_env xdg("XDG_DATA_HOME", user.path.c_str());
    file_system_shutdown();
    console_clear();
    for (int tick : {128, -1, 256})
        bike_store_gate_tick(bike, bike->gate_position++, tick);
    bike->finished = 1;
    update_standings();
    ASSERT_EQ(1, race_session.results_final);
    int laps, ticks;
    ASSERT_EQ(1, standings_penalty(0, &laps, &ticks));
    EXPECT_EQ(7680, ticks);
    std::vector<uint8_t> rgb = draw(hud_text_overlay);
    int row = height / 50;
    // Small red letters over the blue backdrop.
    auto reddish = [](const uint8_t *p) { return p[0] > 60 && p[1] < 30; };
    EXPECT_GT(count(rgb, 0, 5 * row, width / 4, 7 * row, reddish), 30) << "the red line below the total time";
    EXPECT_EQ(0, count(rgb, 0, 0, width / 2, 4 * row, reddish)) << "nothing red in the title and the rows";
    race_session.results_final = 0;
    bike->finished = 0;
    file_system_shutdown();
}
}  // namespace

namespace {
TEST_F(HudDrawing, SuspensionGraphsBeforeTheFirstSample)
{
    int tach = (int)(0.2334 * height / 2);
    std::vector<uint8_t> off = draw();
    EXPECT_EQ(0, count(off, width - 8 * tach, height - 2 * tach, width - 3 * tach, height, drawn));
    // The rings' write index starts at their length: the drawing wraps it.
    telemetry_on = 1;
    telemetry_index = telemetry_samples;
    std::vector<uint8_t> on = draw();
    telemetry_on = 0;
    EXPECT_GT(count(on, width - 8 * tach, height - 2 * tach, width - 3 * tach, height, bright), 4 * tach)
        << "the two boxes' white frames";
}
}  // namespace

namespace {
// The read-outs take a row each from the top while their switch is on; the FPS line
// clears the frame time it showed, and the ping line needs a socket with an own slot.
TEST_F(HudDrawing, ReadOutsFollowTheirSwitches)
{
    console_clear();
    int saved_ping = draw_ping;
    int row = height / 50;
    struct {
        int fps, ping, socket, own_slot;
        int rows;  // lines drawn
    } cases[] = {
        {0, 0, 0, 0, 0}, {1, 0, 0, 0, 1}, {0, 1, 0, 0, 0}, {0, 1, 1, net_no_slot, 0}, {0, 1, 1, 4, 1}, {1, 1, 1, 4, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.fps << c.ping << c.socket << c.own_slot);
        draw_fps = c.fps;
        draw_ping = c.ping;
        net_client.socket = c.socket ? net_open() : -1;
        net_client.own_slot = c.own_slot;
        frame_time_max = 0.02;
        std::vector<uint8_t> rgb = draw(hud_text_overlay);
        for (int r = 0; r < 3; r++)
            EXPECT_EQ(r < c.rows, count(rgb, 0, r * row + 2, width / 4, (r + 1) * row - 2, drawn) > 10) << r;
        EXPECT_EQ(c.fps ? 0.0 : 0.02, frame_time_max);
        net_client_reset();
    }
    draw_fps = 0;
    draw_ping = saved_ping;
}
}  // namespace
