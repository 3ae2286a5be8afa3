// The program as a player runs it: the configuration written at an orderly end, options
// that beat it for one run only, the audio recording, and "--open-home" among others.
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Text the program logs shortly before its frame loop starts; seeing it in the log counts as being
// up and running.
const char *const running_marker = "] GL_EXTENSIONS: ";

// Starts the program with its own path put in front of the arguments, waits for the marker in the
// log and returns the exit status. The arguments are taken by value, so the caller's list is not
// changed. LIBGL_ALWAYS_SOFTWARE makes Mesa render without a graphics card.
int run_until_running(const std::string &data_home, std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), varnak_program());
    remove((data_home + "/Varnak/lastlog.txt").c_str());  // the marker must be this run's
    return run_program_until_shown(arguments,
                                   {"XDG_DATA_HOME=" + data_home, "VK_HOME=" + generated_data_dir(), "TOVA_LOGFILE=",
                                    "LIBGL_ALWAYS_SOFTWARE=1"},
                                   data_home + "/Varnak/lastlog.txt", running_marker);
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
    EXPECT_GE(std::count(defaults.begin(), defaults.end(), '\n'), 155);

    std::string windowed = defaults;
    // 29 is the length of "video_mode=Default Fullscreen", so exactly that text is replaced.
    windowed.replace(windowed.find("video_mode=Default Fullscreen"), 29, "video_mode=Windowed");
    write_bytes(config, windowed);
    ASSERT_EQ(0, run_until_running(data_home,
                                   {"--nosound", "--width", "800", "--height", "600", "--detail", "0.5",
                                    "--password", "hunter2"}));
    std::string saved = read_bytes(config);
    std::string expected = windowed;
    // Only the first two lines, 18 characters, may differ: the window size is saved, while
    // --detail 0.5 holds for this run and leaves ground_detail as it was.
    expected.replace(0, 18, "xres=800\nyres=600\n");
    EXPECT_EQ(expected, saved);
    std::string log = read_bytes(data_home + "/Varnak/lastlog.txt");
    // A password given as an option must not reach the log.
    EXPECT_EQ(std::string::npos, log.find("hunter2"));
}

TEST(ConfigRuns, RecordAudioWritesOneBlockPerWorldStep)
{
    temp_folder home;
    std::string data_home = home.file("share"), audio = home.file("sound.raw");
    ASSERT_EQ(0, run_until_running(data_home, {"--nosound", "--record-audio", audio}));
    ASSERT_TRUE(file_exists(audio));
    // A length that is not a multiple of 1380 would mean a block was cut short.
    EXPECT_EQ(0u, read_bytes(audio).size() % 1380);
}

TEST(ConfigRuns, OpenHomeAmongOtherArgumentsReturnsZero)
{
    temp_folder home;
    std::string data_home = home.file("share");
    // PATH names only the temporary folder, so no file manager can be found and started by name.
    // The program has to end by itself, without writing a configuration.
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
    // Compares the whole error output, so any extra line fails too.
    EXPECT_EQ("Bad arg for --lock-fps\n", read_bytes(err));
    EXPECT_FALSE(file_exists(data_home + "/Varnak/config"));
}

}  // namespace
