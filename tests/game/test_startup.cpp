#include "support/test_support.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

// The program runs until it is told to stop: a run is ended with SIGTERM once it has
// described the OpenGL driver, which it does just before the frame loop starts.
static const char *const running_marker = "] GL_EXTENSIONS: ";

static std::string user_log(const std::string &data_home)
{
    return data_home + "/Varnak/lastlog.txt";
}

// Every text is found in the log after the one before it.
static void expect_in_order(const std::string &log, std::initializer_list<const char *> texts)
{
    size_t at = 0;
    for (const char *text : texts) {
        size_t found = log.find(text, at);
        ASSERT_NE(std::string::npos, found) << text << " after " << at << " in\n" << log;
        at = found;
    }
}

// The program run as a player would run it: it finds the generated data, makes the
// per-user folder and logs its banner to lastlog.txt there.
TEST(Startup, LogsTheBannerToThePerUserLog)
{
    temp_folder home;
    std::string data_home = home.file("share");
    int status = run_program_until_shown({varnak_program()},
                                         {"XDG_DATA_HOME=" + data_home, "VK_HOME=" + generated_data_dir(),
                                          "TOVA_LOGFILE="},
                                         user_log(data_home), running_marker);
    EXPECT_EQ(0, status);
    std::string log = read_bytes(data_home + "/Varnak/lastlog.txt");
    EXPECT_NE(std::string::npos, log.find("] Varnak version 2026-12-18-1 snapshot\n")) << log;
    EXPECT_EQ(0u, log.find("[")) << log;
}

// The window and its OpenGL context open after the banner, the driver is described in
// four lines, and the window closes at shut-down before the log does.
TEST(Startup, OpensTheWindowLogsTheDriverAndClosesInOrder)
{
    temp_folder home;
    std::string data_home = home.file("share");
    int status = run_program_until_shown({varnak_program()},
                                         {"XDG_DATA_HOME=" + data_home, "VK_HOME=" + generated_data_dir(),
                                          "TOVA_LOGFILE=", "LIBGL_ALWAYS_SOFTWARE=1"},
                                         user_log(data_home), running_marker);
    EXPECT_EQ(0, status);
    std::string log = read_bytes(data_home + "/Varnak/lastlog.txt");
    expect_in_order(log, {"] Varnak version ", "] Creating window\n", "] Creating OpenGL context\n",
                          "] GL_VENDOR: ", "] GL_RENDERER: ", "] GL_VERSION: ", "] GL_EXTENSIONS: ",
                          "] Freeing file list\n", "] Deleting OpenGL context\n", "] Destroying window\n",
                          "] Window shutdown complete\n"});
    size_t extensions = log.find("] GL_EXTENSIONS: ");
    std::string line = log.substr(extensions, log.find('\n', extensions) - extensions);
    EXPECT_NE(std::string::npos, line.find(" GL_ARB_multitexture ")) << line.substr(0, 200);
}

// The threaded option is read when the window opens and logged with the options; the
// game still pumps its events on its own thread.
TEST(Startup, LogsTheThreadedOption)
{
    temp_folder home;
    std::string data_home = home.file("share");
    int status = run_program_until_shown({varnak_program()},
                                         {"XDG_DATA_HOME=" + data_home, "VK_HOME=" + generated_data_dir(),
                                          "TOVA_LOGFILE=",
                                          "TOVA_OPTIONS=[message-box:no][threaded:yes][dsnd:no][waveout:no]"},
                                         user_log(data_home), running_marker);
    EXPECT_EQ(0, status);
    std::string log = read_bytes(data_home + "/Varnak/lastlog.txt");
    size_t options = log.find("] Options:\n");
    ASSERT_NE(std::string::npos, options) << log;
    size_t next = log.find('\n', options) + 1;
    std::string line = log.substr(next, log.find('\n', next) + 1 - next);
    EXPECT_NE(std::string::npos, line.find("]  threaded: [on]\n")) << log;
    EXPECT_LT(options, log.find("] Creating window\n")) << log;
}

TEST(Startup, MissingGameDataShowsTheMessageAndFails)
{
    temp_folder home;
    std::string err = home.file("stderr.txt");
    int status = run_program({varnak_program()},
                             {"XDG_DATA_HOME=" + home.file("share"), "VK_HOME=" + home.file("nothing"),
                              "TOVA_OPTIONS=[message-box:no]"},
                             err);
    EXPECT_EQ(1, status);
    EXPECT_NE(std::string::npos, read_bytes(err).find("Problem starting Varnak: Can't find game data")) << read_bytes(err);
}

// Sound opens after the banner and closes in the "Closing audio" step, its thread ended
// before the game goes on shutting down.
TEST(Startup, OpensSoundAndClosesItAtShutDown)
{
    temp_folder home;
    std::string data_home = home.file("share");
    scoped_env audio("SDL_AUDIODRIVER", "dummy");
    scoped_env options("TOVA_OPTIONS", "[dsnd:no][message-box:no]");
    scoped_env log_file("TOVA_LOGFILE", NULL);
    int status = run_program_until_shown({varnak_program()},
                                         {"XDG_DATA_HOME=" + data_home, "VK_HOME=" + generated_data_dir()},
                                         user_log(data_home), running_marker);
    EXPECT_EQ(0, status);
    std::string log = read_bytes(data_home + "/Varnak/lastlog.txt");
    size_t banner = log.find("] Varnak version ");
    size_t opened = log.find("] Audio opened!\n");
    size_t closing = log.find("] Closing audio\n", opened);
    size_t thread_end = log.find("] Audio thread end\n", closing);
    size_t freeing = log.find("] Freeing memory (2)\n");
    ASSERT_NE(std::string::npos, opened) << log;
    EXPECT_LT(banner, opened) << log;
    ASSERT_NE(std::string::npos, thread_end) << log;
    EXPECT_LT(thread_end, freeing) << log;
}

// The game data is found through every kind of root: the per-user folder, VK_HOME, the
// build's data folder, and ../share/varnak beside an installed program. Each run makes
// the per-user folder before its first log line there.
TEST(Startup, FindsTheDataThroughEachKindOfRoot)
{
    scoped_env no_vk_home("VK_HOME", NULL);
    std::string archive = read_bytes(generated_data_dir() + "zzzz.saf");
    ASSERT_FALSE(archive.empty());
    enum kind { per_user, vk_home, build_folder, beside_program, nowhere };
    const struct {
        const char *what;
        kind where;
        int status;
    } cases[] = {{"per-user folder", per_user, 0},
                 {"VK_HOME", vk_home, 0},
                 {"the build's data folder", build_folder, 0},
                 {"../share/varnak beside the program", beside_program, 0},
                 {"no root holds the data", nowhere, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        temp_folder home;
        std::string data_home = home.file("userdata");
        std::vector<std::string> environment = {"XDG_DATA_HOME=" + data_home, "TOVA_LOGFILE=",
                                                "TOVA_OPTIONS=[message-box:no]"};
        std::string program = varnak_program();
        if (c.where == per_user) {
            ASSERT_EQ(0, mkdir(data_home.c_str(), 0777));
            ASSERT_EQ(0, mkdir((data_home + "/Varnak").c_str(), 0777));
            write_bytes(data_home + "/Varnak/zzzz.saf", archive);
            // And one track, since the program starts only with a track to race.
            ASSERT_EQ(0, mkdir((data_home + "/Varnak/pebble").c_str(), 0777));
            for (const char *file : {"terrain.hf", "timing_gates", "texturelist", "tilemap", "desc"})
                write_bytes(data_home + "/Varnak/pebble/" + file, read_bytes(generated_data_dir() + "pebble/" + file));
            environment.push_back("VK_HOME=" + home.file("empty"));
        } else if (c.where == vk_home) {
            environment.push_back("VK_HOME=" + generated_data_dir());
        } else if (c.where == beside_program || c.where == nowhere) {
            // An installed copy of the program, outside the build's folder.
            ASSERT_EQ(0, mkdir(home.file("bin").c_str(), 0777));
            program = home.file("bin/varnak");
            write_bytes(program, read_bytes(varnak_program()));
            ASSERT_EQ(0, chmod(program.c_str(), 0755));
            if (c.where == beside_program) {
                ASSERT_EQ(0, mkdir(home.file("share").c_str(), 0777));
                ASSERT_EQ(0, symlink(generated_data_dir().c_str(), home.file("share/varnak").c_str()));
            }
        }
        std::string err = home.file("stderr.txt");
        EXPECT_EQ(c.status, run_program_until_shown({program}, environment, user_log(data_home), running_marker, err))
            << read_bytes(err);
        std::string log = read_bytes(data_home + "/Varnak/lastlog.txt");
        EXPECT_EQ(0u, log.find("[")) << log;
        if (c.status == 0) {
            EXPECT_NE(std::string::npos, log.find("] Varnak version ")) << log;
        } else {
            EXPECT_NE(std::string::npos, read_bytes(err).find("Problem starting Varnak: Can't find game data"));
        }
    }
}

// On the title screen the program waits for the player; SIGTERM then shuts it down in
// order, each step shown on the loading screen and logged, and the run ends with 0.
TEST(Startup, StaysOnTheTitleScreenUntilTerminatedThenShutsDownInOrder)
{
    temp_folder home;
    std::string data_home = home.file("share");
    bool was_running = false;
    int status = run_program_until_shown({varnak_program()},
                                         {"XDG_DATA_HOME=" + data_home, "VK_HOME=" + generated_data_dir(),
                                          "TOVA_LOGFILE=", "TOVA_OPTIONS=[message-box:no][dsnd:no][waveout:no]"},
                                         user_log(data_home), running_marker, "", &was_running);
    EXPECT_TRUE(was_running);
    EXPECT_EQ(0, status);
    std::string log = read_bytes(user_log(data_home));
    expect_in_order(log, {running_marker, "] Freeing memory (1)\n", "] Closing input devices\n",
                          "] Closing audio\n", "] Freeing memory (2)\n", "] Freeing memory (3)\n",
                          "] Freeing file list\n", "] Freeing memory (4)\n", "] Deleting textures\n",
                          "] Deleting models\n", "] Destroying window\n"});
}

// Without a single track in the game data the program says so on standard error and
// ends with 1 before any window is made.
TEST(Startup, NoTrackEndsBeforeTheWindow)
{
    temp_folder home;
    std::string data_home = home.file("share");
    std::string data = home.file("data");
    ASSERT_EQ(0, mkdir(data.c_str(), 0777));
    write_bytes(data + "/zzzz.saf", read_bytes(generated_data_dir() + "zzzz.saf"));
    std::string err = home.file("stderr.txt");
    int status = run_program({varnak_program()},
                             {"XDG_DATA_HOME=" + data_home, "VK_HOME=" + data, "TOVA_LOGFILE=",
                              "TOVA_OPTIONS=[message-box:no]"},
                             err);
    EXPECT_EQ(1, status);
    EXPECT_EQ("No tracks found\n", read_bytes(err));
    EXPECT_EQ(std::string::npos, read_bytes(user_log(data_home)).find("] Creating window\n"));
}
