// The track and demo lists over small fake file lists whose "desc" files live in a
// per-user folder made for the test, and over the generated game data.
#include "core/console.h"
#include "core/vfile.h"
#include "game/settings.h"
#include "game/track_list.h"
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

class TrackList : public ::testing::Test, protected game_data_roots {
protected:

    void SetUp() override
    {
        file_system_shutdown();
        console_clear();
    }
    void TearDown() override
    {
        free_track_and_demo_lists();
        file_system_shutdown();
    }
    void desc(const std::string &folder, const std::string &bytes)
    {
        make_folders((user_root + folder + "/").c_str());
        write_bytes(user_root + folder + "/desc", bytes);
    }
    static std::vector<std::string> listed()
    {
        std::vector<std::string> out;
        for (int i = 0; i < track_list.count; i++)
            out.push_back(std::string(track_list.folders[i]) + "=" + track_list.names[i]);
        return out;
    }
};

TEST_F(TrackList, DescriptiveNamesSortedWithoutRegardToCaseAndStably)
{
    desc("cr", "Zed\r\nmore");
    desc("lf", "Alpha\nBeta");
    desc("nul", std::string("Nul\0after", 9));
    desc("end", "End");
    desc("empty", "\nsecond line");
    desc("b2", "Beta");
    desc("b1", "beta");
    desc("pre", "Be");
    desc("twice", "Twice\n");
    const char *files[] = {"b2/terrain.hf",          "b1/terrain.hf.scram",  "cr/terrain.hf.gz",
                           "lf/terrain.hf",          "nul/terrain.hf.gz.scram", "end/terrain.hf",
                           "empty/terrain.hf",       "nodesc/terrain.hf",    "pre/terrain.hf",
                           "twice/terrain.hf",       "twice/terrain.hf.gz",  "twice/terrain.hf.bak",
                           "tilemap",                "deep/er/terrain.hf",   NULL};
    ASSERT_EQ(12, build_track_list(files));
    // "Beta" and "beta" compare equal and keep the file list's order, which an exchange
    // sort would not: its swap of "Beta" with "Alpha" carries "Beta" behind "beta".
    std::vector<std::string> expected = {"empty=",     "lf=Alpha",    "pre=Be",       "b2=Beta",
                                         "b1=beta",    "deep/er=deep/er", "end=End",  "nodesc=nodesc",
                                         "nul=Nul",    "twice=Twice", "twice=Twice",  "cr=Zed"};
    EXPECT_EQ(expected, listed());
    EXPECT_EQ(track_list.count, track_choice.option_count);
    EXPECT_EQ((const char *const *)track_list.names, track_choice.options);

    // Chosen by exact folder; another case leaves the choice where it was.
    select_track("end");
    EXPECT_STREQ("end", chosen_track_folder());
    select_track("END");
    EXPECT_STREQ("end", chosen_track_folder());
    EXPECT_STREQ("Zed", track_display_name("cr"));
    EXPECT_EQ(nullptr, track_display_name("CR"));
}

TEST_F(TrackList, NoTrackLeavesTheListEmpty)
{
    const char *files[] = {"rabbithill/tilemap", "terrain.hf", "demos/x.vkdemo", NULL};
    EXPECT_EQ(0, build_track_list(files));
    EXPECT_EQ(0, track_list.count);
}

TEST_F(TrackList, DemosListedByTheirLastComponentUpToTheLastDot)
{
    const char *files[] = {"demos/a.vkdemo",       "demos/sub/x.y.vkdemo", "demos/.vkdemo", "other/demos/z.vkdemo",
                           "demos/notes.txt",      "demos/b.vkdemo.bak",   NULL};
    build_demo_list(files);
    ASSERT_EQ(3, demo_list.count);
    const char *names[] = {"a", "x.y", ""};
    for (int i = 0; i < 3; i++)
        EXPECT_STREQ(names[i], demo_list.display_names[i]);
    EXPECT_STREQ("demos/sub/x.y.vkdemo", demo_list.file_names[1]);
    EXPECT_STREQ("x.y", playback_row_names[1]);
    EXPECT_EQ(nullptr, playback_row_names[3]);
}

TEST_F(TrackList, GeneratedDataListsBothTracksAndChoosesRabbithill)
{
    ASSERT_EQ(2, build_track_list(file_list()));
    EXPECT_EQ((std::vector<std::string>{"pebble=Pebble Oval", "rabbithill=Rabbit Hill"}), listed());
    select_track(config_track_name);
    EXPECT_STREQ("Rabbit Hill", track_choice.options[track_choice.current]);
}

// A folder name from outside is taken only when safe and, once tracks are listed, listed.
TEST_F(TrackList, FolderNamesFromOutsideAreChecked)
{
    EXPECT_EQ(1, track_folder_acceptable("anything"));
    build_track_list(file_list());
    EXPECT_EQ(1, track_folder_acceptable("rabbithill"));
    EXPECT_EQ(0, track_folder_acceptable("RabbitHill"));
    EXPECT_TRUE(console_has("Unknown track 'RabbitHill'"));
    EXPECT_EQ(0, track_folder_acceptable("/etc"));
    EXPECT_TRUE(console_has("Refused track folder name '/etc'"));
    EXPECT_EQ(0, track_folder_acceptable("../rabbithill"));
}

}  // namespace
