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
    int status = run_program({varnak_program()}, {"XDG_DATA_HOME=" + data_home, "VK_HOME=" + generated_data_dir()});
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
