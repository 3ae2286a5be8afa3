// The track information file of the generated track: its six lines from the track's own
// timing gates and digest, the long name from the track list, and a failed write.
#include "core/console.h"
#include "core/vfile.h"
#include "game/track_info.h"
#include "game/track_list.h"
#include "platform/tova_gl_window.h"
#include "support/test_support.h"
#include "world/track.h"
#include "world/track_loader.h"

#include <gtest/gtest.h>
#include <sstream>

class TrackInfo : public ::testing::Test {
  protected:
    static tova_window *window;
    temp_folder user;
    std::string user_root = user.file("Varnak/");
    scoped_env xdg{"XDG_DATA_HOME", user.path.c_str()};
    scoped_env home{"VK_HOME", generated_data_dir().c_str()};

    static void SetUpTestSuite()
    {
        window = tova_open_gl_window("track info", 64, 64, 32, 8, 16, 0, 0);
        ASSERT_NE(nullptr, window);
    }
    static void TearDownTestSuite() { tova_close_gl_window(window); }
    void SetUp() override
    {
        register_library_hooks();
        file_system_shutdown();
        make_folders(user_root.c_str());
        console_clear();
    }
    void TearDown() override { file_system_shutdown(); }

    // Counts of the generated timing gates: start gates, first-lap and normal-lap entries.
    static void gate_file_counts(int *gates, int *first, int *normal)
    {
        std::istringstream in(read_bytes(generated_data_dir() + "/rabbithill/timing_gates"));
        std::string line, section;
        *gates = *first = *normal = 0;
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == ':') {
                section = line;
                continue;
            }
            std::istringstream words(line);
            std::string word;
            int n = 0;
            while (words >> word)
                n++;
            if (section == "startinggate:" && !line.empty() && line[0] == '[')
                ++*gates;
            else if (section == "firstlap:")
                *first += n;
            else if (section == "normallap:")
                *normal += n;
        }
    }
};
tova_window *TrackInfo::window;

TEST_F(TrackInfo, SixLinesOfTheGeneratedTrack)
{
    const char *none[] = {NULL};
    build_track_list(file_list());
    std::string long_name = track_display_name("rabbithill") ? track_display_name("rabbithill") : "";
    ASSERT_FALSE(long_name.empty());
    track_set_folder("rabbithill");
    ASSERT_EQ(1, load_track());
    int gates, first, normal;
    gate_file_counts(&gates, &first, &normal);
    char digest[41];
    track_identity_hex(digest);
    ASSERT_EQ(40u, strspn(digest, "0123456789abcdef"));

    save_track_info();
    std::string expected = "dir=rabbithill\nlongname=" + long_name + "\nfirstlap=" + std::to_string(first) +
                           "\nnormallap=" + std::to_string(normal) + "\ngatecount=" + std::to_string(gates) +
                           "\nhash=" + digest + "\n";
    EXPECT_EQ(expected, read_bytes(user_root + "rabbithill.trackinfo"));
    EXPECT_EQ("Track info saved to rabbithill.trackinfo", last_console_line());

    // Outside the track list the folder is the long name too.
    build_track_list(none);
    save_track_info();
    EXPECT_NE(std::string::npos, read_bytes(user_root + "rabbithill.trackinfo").find("longname=rabbithill\n"));

    // A write that cannot finish keeps the old file and says so.
    std::string before = read_bytes(user_root + "rabbithill.trackinfo");
    make_folders((user_root + "rabbithill.trackinfo.part").c_str());
    console_clear();
    save_track_info();
    EXPECT_EQ(before, read_bytes(user_root + "rabbithill.trackinfo"));
    EXPECT_EQ("Can't write 'rabbithill.trackinfo'", last_console_line());
    EXPECT_EQ(0, console_count("Track info saved"));
    unload_track();

    // Without a track nothing is written or said.
    console_clear();
    save_track_info();
    EXPECT_EQ(0, console_count("Track info"));
}
