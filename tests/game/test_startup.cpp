#include "support/test_support.h"

#include <gtest/gtest.h>

// The program run as a player would run it: it finds the generated data, makes the
// per-user folder and logs its banner to lastlog.txt there.
TEST(Startup, LogsTheBannerToThePerUserLog)
{
    temp_folder home;
    std::string data_home = home.file("share");
    int status = run_program({varnak_program()},
                             {"XDG_DATA_HOME=" + data_home, "VK_HOME=" + generated_data_dir(), "TOVA_LOGFILE="});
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
    int status = run_program({varnak_program()},
                             {"XDG_DATA_HOME=" + data_home, "VK_HOME=" + generated_data_dir(), "TOVA_LOGFILE=",
                              "LIBGL_ALWAYS_SOFTWARE=1"});
    EXPECT_EQ(0, status);
    std::string log = read_bytes(data_home + "/Varnak/lastlog.txt");
    const char *in_order[] = {"] Varnak version ", "] Creating window\n", "] Creating OpenGL context\n",
                              "] GL_VENDOR: ", "] GL_RENDERER: ", "] GL_VERSION: ",
                              "] GL_EXTENSIONS: ", "] Freeing file list\n", "] Deleting OpenGL context\n",
                              "] Destroying window\n", "] Window shutdown complete\n"};
    size_t at = 0;
    for (const char *text : in_order) {
        size_t found = log.find(text, at);
        ASSERT_NE(std::string::npos, found) << text << " after " << at << " in\n" << log;
        at = found;
    }
    size_t extensions = log.find("] GL_EXTENSIONS: ");
    std::string line = log.substr(extensions, log.find('\n', extensions) - extensions);
    EXPECT_NE(std::string::npos, line.find(" GL_ARB_multitexture ")) << line.substr(0, 200);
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
