// Where the game data is looked for and how it is recognised.
#include "core/game_data.h"
#include "core/search_roots.h"
#include "core/vfile.h"
#include "platform/tova_log.h"
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>

namespace {

TEST(SearchRoots, FormedFromTheEnvironment)
{
    const struct {
        const char *xdg_data_home, *home, *vk_home;
        std::string root0, root1;
    } cases[] = {
        {"/x/y", "/home/h", "C:\\games\\data\\", "/x/y/Varnak/", "C:/games/data/"},
        {NULL, "/home/h", "/opt//data", "/home/h/.local/share/Varnak/", "/opt/data/"},
        {"relative", "/home/h", "/d", "/home/h/.local/share/Varnak/", "/d/"},
        // An empty VK_HOME is no root "/": the build's data folder serves.
        {"/x", "/home/h", "", "/x/Varnak/", generated_data_dir()},
        // Without a per-user folder the game-data root comes first.
        {NULL, NULL, "/d", "/d/", ""},
    };
    for (const auto &c : cases) {
        scoped_env xdg("XDG_DATA_HOME", c.xdg_data_home);
        scoped_env home("HOME", c.home);
        scoped_env vk("VK_HOME", c.vk_home);
        file_system_shutdown();
        ASSERT_NE(nullptr, get_search_root(0));
        EXPECT_EQ(c.root0, get_search_root(0));
        EXPECT_EQ(c.root1, get_search_root(1) ? get_search_root(1) : "");
        EXPECT_EQ(nullptr, get_search_root(2));
    }
    file_system_shutdown();
}

TEST(GameData, ExaminesEveryRootInOrder)
{
    std::string archive = read_bytes(generated_data_dir() + "zzzz.saf");
    ASSERT_FALSE(archive.empty());
    std::string other = archive;
    other[other.size() / 2] ^= 1;
    const struct {
        const char *what;
        std::string user_archive, data_archive;
        bool data_archive_is_folder;
        int found;
    } cases[] = {
        {"the game-data root holds it", "", archive, false, 1},
        {"the per-user root holds it", archive, "", false, 1},
        {"a mismatch in the per-user root does not stop the search", other, archive, false, 1},
        {"a mismatch everywhere", other, other, false, 0},
        {"a folder named zzzz.saf", "", "", true, 0},
        {"no archive at all", "", "", false, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        temp_folder folder;
        scoped_env xdg("XDG_DATA_HOME", folder.file("user").c_str());
        scoped_env vk("VK_HOME", folder.file("data").c_str());
        scoped_env log("TOVA_LOGFILE", NULL);
        file_system_shutdown();
        tova_log_reset();
        make_folders(folder.file("data").c_str());
        if (!c.user_archive.empty()) {
            make_folders(folder.file("user/Varnak").c_str());
            write_bytes(folder.file("user/Varnak/zzzz.saf"), c.user_archive);
        }
        if (!c.data_archive.empty())
            write_bytes(folder.file("data/zzzz.saf"), c.data_archive);
        if (c.data_archive_is_folder)
            make_folders(folder.file("data/zzzz.saf").c_str());
        EXPECT_EQ(c.found, find_game_data());
        // The per-user folder is made first and the log points into it.
        tova_log("%s\n", "after the search");
        tova_log_reset();
        EXPECT_NE(std::string::npos, read_bytes(folder.file("user/Varnak/lastlog.txt")).find("after the search"));
        file_system_shutdown();
    }
}

// A per-user folder whose path is long, but within the limit, still gets its log there
// and not in a file named after a cut-off path.
TEST(GameData, LongPerUserFolderKeepsItsLog)
{
    temp_folder folder;
    std::string home = folder.file("");
    while (home.size() + strlen("/Varnak/") < 1010)
        home += "/" + std::string(std::min<size_t>(200, 1010 - home.size() - strlen("/Varnak/") - 1), 'd');
    scoped_env xdg("XDG_DATA_HOME", home.c_str());
    scoped_env vk("VK_HOME", generated_data_dir().c_str());
    scoped_env log("TOVA_LOGFILE", NULL);
    file_system_shutdown();
    tova_log_reset();
    ASSERT_GT(strlen(get_search_root(0)), 1000u);
    EXPECT_EQ(1, find_game_data());
    tova_log("%s\n", "after the search");
    tova_log_reset();
    EXPECT_NE(std::string::npos, read_bytes(std::string(get_search_root(0)) + "lastlog.txt").find("after the search"));
    file_system_shutdown();
}

// A "%" in the per-user folder's path is a character like any other: the folder, its log
// and the files in it are found where the path says, never read as a format.
TEST(GameData, PercentInThePerUserFolderPath)
{
    temp_folder folder;
    std::string home = folder.file("100%s%n%x%%");
    scoped_env xdg("XDG_DATA_HOME", home.c_str());
    scoped_env vk("VK_HOME", generated_data_dir().c_str());
    scoped_env log("TOVA_LOGFILE", NULL);
    file_system_shutdown();
    tova_log_reset();
    ASSERT_EQ(home + "/Varnak/", get_search_root(0));
    EXPECT_EQ(1, find_game_data());
    tova_log("%s\n", "after the search");
    tova_log_reset();
    EXPECT_NE(std::string::npos, read_bytes(home + "/Varnak/lastlog.txt").find("after the search"));
    write_bytes(home + "/Varnak/note.txt", "noted");
    file_system_shutdown();
    vfile *note = vfile_open("@note.txt", "rb");
    ASSERT_NE(nullptr, note);
    char text[16] = {};
    EXPECT_EQ(5u, vfile_read(note, text, sizeof text));
    EXPECT_STREQ("noted", text);
    vfile_close(note);
    file_system_shutdown();
}

TEST(GameData, WorkingSetRange)
{
    const unsigned long long mib = 1ull << 20;
    const struct {
        unsigned long long total;
        int set;
        unsigned minimum, maximum;
    } cases[] = {{63 * mib, 0, 0, 0},
                 {64 * mib, 1, 32 * mib, 32 * mib},
                 {512 * mib, 1, 503316480u, 503316480u},
                 {4096 * mib, 1, 1024 * mib, 2016 * mib}};
    for (const auto &c : cases) {
        unsigned minimum = 0, maximum = 0;
        EXPECT_EQ(c.set, working_set_range(c.total, &minimum, &maximum)) << c.total;
        EXPECT_EQ(c.minimum, minimum) << c.total;
        EXPECT_EQ(c.maximum, maximum) << c.total;
    }
}

}  // namespace
