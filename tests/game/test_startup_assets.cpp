#include "support/test_support.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

// The fonts and the HUD and title images load in the first frame and, with the models,
// are freed before the window closes; a run with allocation checking leaves none of
// their blocks behind. The input devices close before sound does.
TEST(StartupAssets, FontsLoadAndAreFreedBeforeTheWindowCloses)
{
    temp_folder home;
    std::string data_home = home.file("share");
    std::string err = home.file("stderr.txt");
    // A runtime folder of its own: without one, the display library's probe for a Wayland
    // session now and then writes to standard error that the variable is not set.
    std::string runtime = home.file("run");
    mkdir(runtime.c_str(), 0700);
    // The run is ended with SIGTERM once the driver is described, as the loop begins.
    int status = run_program_until_shown({varnak_program()},
                                         {"XDG_DATA_HOME=" + data_home, "VK_HOME=" + generated_data_dir(),
                                          "TOVA_LOGFILE=", "LIBGL_ALWAYS_SOFTWARE=1", "VK_CHECK_ALLOC=1",
                                          "XDG_RUNTIME_DIR=" + runtime},
                                         data_home + "/Varnak/lastlog.txt", "] GL_EXTENSIONS: ", err);
    EXPECT_EQ(0, status);
    std::string log = read_bytes(data_home + "/Varnak/lastlog.txt");
    EXPECT_EQ(std::string::npos, log.find("Can't open font")) << log;
    EXPECT_EQ(std::string::npos, log.find("Can't open texture")) << log;
    EXPECT_EQ(std::string::npos, log.find("Can't find input")) << log;
    size_t inputs = log.find("] Closing input devices\n");
    ASSERT_NE(std::string::npos, inputs) << log;
    EXPECT_LT(inputs, log.find("] Closing audio\n")) << log;
    size_t models = log.find("] Deleting models\n");
    ASSERT_NE(std::string::npos, models) << log;
    EXPECT_LT(models, log.find("] Deleting OpenGL context\n")) << log;
    EXPECT_EQ("", read_bytes(err));
}
