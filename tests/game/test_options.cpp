// The command line: match_option's forms, the parse's values, clamps and messages, and
// the server history "--connect" feeds.
#include "assets/model_draw.h"
#include "assets/texture_manager.h"
#include "game/frame_loop.h"
#include "game/options.h"
#include "game/race_session.h"
#include "game/settings.h"
#include "game/startup.h"
#include "net/net_client.h"
#include "world/terrain_field.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

namespace {

// Runs the option parser over made-up command lines and checks the outcome it returns and the
// globals it sets. Constructing a parsed object builds an argv with a program name in front, runs
// options_parse once and leaves the result in outcome for the test to compare. The settings
// themselves are globals, so what one command line sets is still there for the next. Several
// tables rely on that from row to row, which makes their order matter, and some tests put values
// back at their end.
struct parsed {
    options_outcome outcome;
    explicit parsed(std::vector<std::string> arguments)
    {
        arguments.insert(arguments.begin(), "varnak");
        std::vector<char *> argv;
        for (std::string &a : arguments)
            argv.push_back(strdup(a.c_str()));
        // argv ends in a NULL like main's, but the count passed below leaves it out: one option
        // gives a count of 2 and three entries.
        argv.push_back(nullptr);
        options_parse((int)arguments.size(), argv.data(), &outcome);
        // The parse keeps pointers into argv, as main's would live for the run.
        kept.insert(kept.end(), argv.begin(), argv.end() - 1);
    }
    // Static, so that the copied strings outlive each parsed object and a global such as
    // requested_server can still be read through afterwards.
    static std::vector<char *> kept;
};
std::vector<char *> parsed::kept;

TEST(Options, MatchOptionForms)
{
    char a0[] = "--erode", a1[] = "3", a2[] = "--erode=4", a3[] = "--", a4[] = "--erode";
    char *argv[] = {a0, a1, a2, a3, a4};
    option_cursor cursor = {5, argv, 0};
    const char *value = NULL;
    // A prefix of the option's name is no match and uses nothing up: the next call still finds
    // "--erode".
    EXPECT_EQ(0, match_option(&cursor, "--ero", &value));
    EXPECT_EQ(1, match_option(&cursor, "--erode", &value));
    EXPECT_STREQ("3", value);
    EXPECT_EQ(0, match_option(&cursor, "--erode", NULL));  // a flag never takes "name="
    EXPECT_EQ(1, match_option(&cursor, "--erode", &value));
    EXPECT_STREQ("4", value);
    // Of five arguments the two matches took three and "--" is taken here, which leaves one.
    EXPECT_EQ(0, match_option(&cursor, "--erode", &value));  // "--" ends the options
    EXPECT_EQ(1, cursor.ended);
    EXPECT_EQ(1, cursor.remaining);
    EXPECT_EQ(0, match_option(&cursor, "--erode", &value));

    char b0[] = "--track";
    char *last[] = {b0};
    option_cursor end = {1, last, 0};
    // Preset to something other than NULL, so the check shows that match_option clears it. A
    // missing value still returns 1, and only the NULL tells the caller.
    value = "x";
    EXPECT_EQ(1, match_option(&end, "--track", &value));
    EXPECT_EQ(nullptr, value);
}

TEST(Options, ValuesClampsAndLaterOptionsWin)
{
    // Rows build on each other: the last two name no texture option and still expect the 3 and 1
    // of the third. Erode is stored in 1024ths, so 0.5 gives 512, and 500 is cut to 100, giving
    // 102400. Fake loss is held to 0 through 100.
    struct {
        std::vector<std::string> arguments;
        int texture, ground, fake_loss, erode;
    } cases[] = {
        {{"--texture-detail", "9"}, 4, 4, 0, 0},
        {{"--texture-detail=9"}, 4, 4, 0, 0},
        {{"--texture-detail", "3", "--ground-texture-detail", "1"}, 3, 1, 0, 0},
        {{"--fake-loss", "-5", "--erode", "0.5"}, 3, 1, 0, 512},
        {{"--fake-loss=150", "--erode=500"}, 3, 1, 100, 102400},
    };
    for (const auto &c : cases) {
        parsed p(c.arguments);
        // An exit_status of -1 means that the run goes on; 0 or more is the status to end it with.
        EXPECT_EQ(-1, p.outcome.exit_status) << c.arguments[0];
        EXPECT_EQ(c.texture, texture_detail) << c.arguments[0];
        EXPECT_EQ(c.ground, terrain_front_end.ground_texture_detail) << c.arguments[0];
        EXPECT_EQ(c.fake_loss, net_fake_loss) << c.arguments[0];
        EXPECT_EQ(c.erode, erode_option) << c.arguments[0];
    }
    // A scale of 0 is raised to 1e-6 and a lag of 5000 comes out as 1.
    parsed detail({"--detail", "0.5", "--lod-scale", "0", "--lock-fps=30", "--fake-lag", "5000"});
    EXPECT_FLOAT_EQ(0.5f, terrain_front_end.ground_detail);
    EXPECT_FLOAT_EQ(1e-6f, lod_scale);
    EXPECT_EQ(30, lock_fps);
    EXPECT_EQ(1, net_fake_lag);
    lock_fps = 0;
}

// Every failure names the option and ends the run with 1; nothing is half applied.
TEST(Options, BadArgumentsGiveTheirMessages)
{
    // The rows cover text that is no number, a missing value, nan and inf, a value too small, and
    // too few numbers in a list. A flag given "=1" is reported whole, as typed.
    struct {
        std::vector<std::string> arguments;
        const char *message;
    } cases[] = {
        {{"--erode", "abc"}, "Bad arg for --erode\n"},
        {{"--erode"}, "Bad arg for --erode\n"},
        {{"--detail", "nan"}, "Bad arg for --detail\n"},
        {{"--lod-bias=inf"}, "Bad arg for --lod-bias\n"},
        {{"--lock-fps", "0.001"}, "Bad arg for --lock-fps\n"},
        {{"--texture-detail", "x"}, "Bad arg for --texture-detail\n"},
        {{"--chase-center", "1,2"}, "Bad arg for --chase-center\n"},
        {{"--track"}, "Bad arg for --track\n"},
        {{"--width"}, "Bad arg for --width\n"},
        {{"--depth"}, "Bad arg for --depth\n"},
        {{"-"}, "bad option '-'\n"},
        {{"--fugly=1"}, "bad option '--fugly=1'\n"},
        {{"--no-such"}, "bad option '--no-such'\n"},
        {{"demo1", "demo2"}, "Too many files!\n"},
    };
    for (const auto &c : cases) {
        parsed p(c.arguments);
        EXPECT_EQ(1, p.outcome.exit_status) << c.message;
        EXPECT_STREQ(c.message, p.outcome.messages);
    }
}

TEST(Options, FileArgumentsFlagsAndWindowValues)
{
    parsed ended({"--", "-x"});
    EXPECT_EQ(-1, ended.outcome.exit_status);
    EXPECT_STREQ("-x", ended.outcome.file);
    // "--" alone is used up without becoming the file.
    parsed only_end({"--"});
    EXPECT_EQ(-1, only_end.outcome.exit_status);
    EXPECT_EQ(nullptr, only_end.outcome.file);

    parsed bikes({"--bikes", "3", "--fugly", "--nosound", "--warp"});
    EXPECT_STREQ("--bikes doesn't do anything anymore\n", bikes.outcome.messages);
    EXPECT_EQ(-1, bikes.outcome.exit_status);
    EXPECT_EQ(1, flat_shading);
    EXPECT_EQ(1, no_sound);
    EXPECT_EQ(1, warp);
    flat_shading = no_sound = warp = 0;

    xres = 640;
    yres = 480;
    // Rows carry over here too. An unusable value leaves the old one: -5 and 16385 keep the 640
    // and 600 of the first row, and 512 and 0 keep the 24 and 32 of the third.
    struct {
        std::vector<std::string> arguments;
        int xres, yres, colour, depth;
    } windows[] = {
        {{"--width", "abc", "--height=600"}, 640, 600, 16, 16},
        {{"--width", "-5", "--height=16385"}, 640, 600, 16, 16},
        {{"--width=800", "--depth", "24", "--zdepth=32"}, 800, 600, 24, 32},
        {{"--depth", "512", "--zdepth=0"}, 800, 600, 24, 32},
    };
    for (const auto &w : windows) {
        parsed p(w.arguments);
        EXPECT_EQ(w.xres, xres) << w.arguments[0];
        EXPECT_EQ(w.yres, yres) << w.arguments[0];
        EXPECT_EQ(w.colour, colour_bits) << w.arguments[0];
        EXPECT_EQ(w.depth, depth_bits) << w.arguments[0];
    }
    xres = 640;
    yres = 480;
    colour_bits = depth_bits = 16;

    // "--open-home" settles the status at 0, so the unknown option after it doesn't turn it into
    // 1.
    parsed home({"--nosound", "--open-home", "--no-such"});
    EXPECT_EQ(0, home.outcome.exit_status);
    EXPECT_EQ(1, home.outcome.open_home);
    no_sound = 0;
}

TEST(Options, ConnectStripsTheLinkPrefixAndFeedsTheHistoryOnce)
{
    memset(server_name_history, 0, sizeof server_name_history);
    strcpy(server_name_history[0], "older.host");
    parsed first({"--track", "rabbithill", "--connect", "varnakmotor:race.example", "--password", "secret"});
    EXPECT_STREQ("race.example", requested_server);
    EXPECT_EQ(nullptr, requested_track);  // a server drops the requested track
    EXPECT_STREQ("race.example", server_entry.buffer);
    EXPECT_STREQ("secret", net_password);
    // The same server in the "=" form stays a single entry; the empty third slot shows that no
    // second copy pushed the older host down.
    parsed again({"--connect=race.example"});
    EXPECT_STREQ("race.example", server_name_history[0]);
    EXPECT_STREQ("older.host", server_name_history[1]);
    EXPECT_STREQ("", server_name_history[2]);

    std::string longest(127, 'n');
    parsed full({"--connect", longest});
    EXPECT_EQ(longest, server_name_history[0]);
    // Cleared so that later tests don't start with a server or password requested.
    requested_server = NULL;
    net_password = NULL;
}

}  // namespace
