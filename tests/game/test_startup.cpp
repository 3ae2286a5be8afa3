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
