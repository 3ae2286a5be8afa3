// The program as a player runs it: the configuration written at an orderly end, options
// that beat it for one run only, the audio recording, and "--open-home" among others.
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <sys/stat.h>
#include <cstdio>
#include <string>
#include <vector>

namespace {

const char *const running_marker = "] GL_EXTENSIONS: ";

int run_until_running(const std::string &data_home, std::vector<std::string> arguments, int signal_number = SIGTERM)
{
    arguments.insert(arguments.begin(), varnak_program());
    remove((data_home + "/Varnak/lastlog.txt").c_str());  // the marker must be this run's
    return run_program_until_shown(arguments,
                                   {"XDG_DATA_HOME=" + data_home, "VK_HOME=" + generated_data_dir(), "TOVA_LOGFILE=",
                                    "LIBGL_ALWAYS_SOFTWARE=1"},
                                   data_home + "/Varnak/lastlog.txt", running_marker, "", nullptr, signal_number);
}

TEST(ConfigRuns, AFirstRunWritesEveryDefaultAndOptionsChangeOnlyWhatTheySet)
{
    temp_folder home;
    std::string data_home = home.file("share"), config = data_home + "/Varnak/config";
    ASSERT_EQ(0, run_until_running(data_home, {"--nosound"}));
    std::string defaults = read_bytes(config);
    EXPECT_EQ(0u, defaults.find("xres=640\nyres=480\n"));
    EXPECT_NE(std::string::npos, defaults.find("\nground_detail=70.000000\n"));
    EXPECT_NE(std::string::npos, defaults.find("\nmap_scale=1.000000\n"));
    EXPECT_EQ(175, std::count(defaults.begin(), defaults.end(), '\n'));  // all twenty bindings are set

    std::string windowed = defaults;
    windowed.replace(windowed.find("video_mode=Default Fullscreen"), 29, "video_mode=Windowed");
    write_bytes(config, windowed);
    ASSERT_EQ(0, run_until_running(data_home,
                                   {"--nosound", "--width", "800", "--height", "600", "--detail", "0.5",
                                    "--password", "hunter2"}));
    std::string saved = read_bytes(config);
    std::string expected = windowed;
    expected.replace(0, 18, "xres=800\nyres=600\n");
    EXPECT_EQ(expected, saved);
    std::string log = read_bytes(data_home + "/Varnak/lastlog.txt");
    EXPECT_EQ(std::string::npos, log.find("hunter2"));
}

// A run that does not end in order leaves the file as it was, and so does a per-user
// folder that refuses the new file (a folder in the temporary file's place), which the
// log reports; nothing is written to the game data instead.
TEST(ConfigRuns, OnlyAnOrderlyEndThatCanWriteReplacesTheFile)
{
    temp_folder home;
    std::string data_home = home.file("share"), config = data_home + "/Varnak/config";
    std::string old = "xres=800\nyres=600\nvideo_mode=Windowed\nnot a setting\n";
    mkdir(data_home.c_str(), 0755);
    mkdir((data_home + "/Varnak").c_str(), 0755);
    write_bytes(config, old);
    EXPECT_EQ(-1, run_until_running(data_home, {"--nosound", "--width", "1024"}, SIGKILL));
    EXPECT_EQ(old, read_bytes(config));

    mkdir((config + ".part").c_str(), 0755);
    EXPECT_EQ(0, run_until_running(data_home, {"--nosound", "--width", "1024"}));
    EXPECT_EQ(old, read_bytes(config));
    EXPECT_NE(std::string::npos, read_bytes(data_home + "/Varnak/lastlog.txt").find("Can't write 'config'"));
    EXPECT_FALSE(file_exists(generated_data_dir() + "config"));
    EXPECT_FALSE(file_exists(generated_data_dir() + "config.part"));
}

TEST(ConfigRuns, RecordAudioWritesOneBlockPerWorldStep)
{
    temp_folder home;
    std::string data_home = home.file("share"), audio = home.file("sound.raw");
    ASSERT_EQ(0, run_until_running(data_home, {"--nosound", "--record-audio", audio}));
    ASSERT_TRUE(file_exists(audio));
    EXPECT_EQ(0u, read_bytes(audio).size() % 1380);
}

TEST(ConfigRuns, OpenHomeAmongOtherArgumentsReturnsZero)
{
    temp_folder home;
    std::string data_home = home.file("share");
    int status = run_program({varnak_program(), "--nosound", "--open-home"},
                             {"XDG_DATA_HOME=" + data_home, "VK_HOME=" + generated_data_dir(), "TOVA_LOGFILE=",
                              "PATH=" + home.path});
    EXPECT_EQ(0, status);
    EXPECT_FALSE(file_exists(data_home + "/Varnak/config"));
}

TEST(ConfigRuns, ABadOptionEndsTheRunWithItsMessage)
{
    temp_folder home;
    std::string data_home = home.file("share"), err = home.file("err");
    int status = run_program({varnak_program(), "--lock-fps", "0.5"},
                             {"XDG_DATA_HOME=" + data_home, "VK_HOME=" + generated_data_dir(), "TOVA_LOGFILE="}, err);
    EXPECT_EQ(1, status);
    EXPECT_EQ("Bad arg for --lock-fps\n", read_bytes(err));
    EXPECT_FALSE(file_exists(data_home + "/Varnak/config"));
}

}  // namespace
