// A demo named on the command line. Run in-process with warp, the program learns the
// demo's track from its header, loads it, plays the demo behind the main menu and poses
// each demo rider where the file's states put it. Run as a child, a demo that cannot be
// played says so and the program goes on to the main menu without a race.
#include "demo_reader.h"
#include "game/demo_files.h"
#include "game/frame_loop.h"
#include "game/menu.h"
#include "game/race_session.h"
#include "game/settings.h"
#include "game/startup.h"
#include "core/console.h"
#include "core/vfile.h"
#include "sim/bike_record.h"
#include "sim/packed_state.h"
#include "support/test_support.h"
#include "world/track.h"

#include <gtest/gtest.h>
#include <ode/ode.h>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// Rider index -> tick -> frame position, from the state records of a version-6 file.
typedef std::map<int, std::map<int, std::vector<double>>> demo_positions;

demo_positions positions_in_demo(const std::string &file, int riders)
{
    demo_positions out;
    for (const demo_state_entry &entry : demo_state_entries(file, riders)) {
        packed_rider_state state;
        memcpy(state.bytes, entry.state.data(), sizeof state.bytes);
        double position[3], quaternion[4];
        packed_state_frame(&state, position, quaternion);
        out[entry.rider][entry.tick] = {position[0], position[1], position[2]};
    }
    return out;
}

struct playback_check {
    demo_positions file;
    int checks = 0;
    double worst = 0;  // feet between a bike and the file's states at its tick
    bool menu_shown = true, riders_from_history = true, demo_open = true;
    int last_tick = -1;
};
playback_check check;

// The bikes were posed at the start of the last world step, one tick before the race's.
void follow_the_file(int frame, tova_frame *)
{
    if (frame < 2)
        return;
    // States decode against the loaded ground.
    if (check.file.empty())
        check.file = positions_in_demo(read_bytes(generated_data_dir() + "/demos/rabbithill.vkdemo"), 2);
    int tick = race_session.current_tick - 1;
    check.last_tick = race_session.current_tick;
    check.menu_shown = check.menu_shown && menu_page_id == menu_main;
    check.demo_open = check.demo_open && demo_playback.file != NULL;
    for (int rider = 0; rider < 2; rider++) {
        bike_record *bike = rider_slots[rider];
        check.riders_from_history = check.riders_from_history && bike && rider_slot_kind[rider] == 1;
        if (!bike)
            continue;
        const std::map<int, std::vector<double>> &states = check.file[rider];
        auto newer = states.lower_bound(tick);
        if (newer == states.end() || newer == states.begin())
            continue;
        auto older = std::prev(newer);
        double t = newer->first == older->first ? 0 : (double)(tick - older->first) / (newer->first - older->first);
        const dReal *p = dBodyGetPosition(bike->bodies[bike_frame]);
        double dx = p[0] - (older->second[0] + t * (newer->second[0] - older->second[0]));
        double dz = p[2] - (older->second[2] + t * (newer->second[2] - older->second[2]));
        check.worst = std::max(check.worst, std::hypot(dx, dz));
        check.checks++;
    }
    if (race_session.current_tick > 3000 || frame > 400)
        quit_requested = 1;
}

TEST(DemoCommandLine, TheProgramPlaysTheNamedDemoOnItsTrackBehindTheMenu)
{
    temp_folder home;
    int status = run_varnak_in_process(home.file("share"), {"--warp", "--nosound", "@demos/rabbithill.vkdemo"}, 320,
                                       240, follow_the_file);
    EXPECT_EQ(0, status);
    EXPECT_TRUE(check.demo_open) << "the session reopened the demo and kept it open";
    EXPECT_TRUE(check.riders_from_history) << "both demo riders in slots 0 and 1, driven from history";
    EXPECT_TRUE(check.menu_shown) << "the main menu over the playback";
    EXPECT_GT(check.last_tick, 3000) << "the race ran on from the demo's first record";
    EXPECT_EQ(2u, check.file.size());
    EXPECT_GT(check.checks, 40);
    EXPECT_LT(check.worst, 0.5) << "every bike where the file's states put it";
    EXPECT_TRUE(console_has("Generated race: two laps of rabbithill")) << "the demo's text record";
}

// The program runs until its log shows the frame loop is about to start; then SIGTERM.
TEST(DemoCommandLine, ADemoThatCannotBePlayedIsNamedAndTheProgramGoesOn)
{
    struct {
        const char *name;
        const char *bytes;  // null: no such file
        const char *message;
    } cases[] = {
        {"@demos/none.vkdemo", NULL, "Can't play demo '@demos/none.vkdemo'"},
        {"@demos/outside.vkdemo", "VK06 0 0 2 1792\n../x\n", "Refused track folder name '../x'"},
        {"@demos/elsewhere.vkdemo", "VK06 0 0 2 1792\nnosuchtrack\n", "Unknown track 'nosuchtrack'"},
    };
    for (const auto &c : cases) {
        temp_folder home;
        std::string data_home = home.file("share");
        std::string demos = data_home + "/Varnak/demos/";
        if (c.bytes) {
            make_folders(demos.c_str());
            write_bytes(data_home + "/Varnak/" + std::string(c.name + 1), c.bytes);
        }
        bool was_running = false;
        int status = run_program_until_shown(
            {varnak_program(), "--nosound", c.name},
            {"XDG_DATA_HOME=" + data_home, "VK_HOME=" + generated_data_dir(), "TOVA_LOGFILE=",
             "TOVA_OPTIONS=[message-box:no]"},
            data_home + "/Varnak/lastlog.txt", "] GL_EXTENSIONS: ", "", &was_running);
        EXPECT_TRUE(was_running) << c.name;
        EXPECT_EQ(0, status) << c.name;
        std::string log = read_bytes(data_home + "/Varnak/lastlog.txt");
        EXPECT_NE(std::string::npos, log.find(c.message)) << c.name << "\n" << log;
        EXPECT_NE(std::string::npos, log.find(std::string("Can't play demo '") + c.name + "'")) << c.name;
        EXPECT_EQ(std::string::npos, log.find("Loading bikes")) << c.name << ": no race started";
    }
}

}  // namespace
