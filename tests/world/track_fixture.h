// A fresh game-data root and per-user root for the track tests, with a track folder
// "tt" to put files in, and a look into the console for the messages a test expects.
#pragma once

#include "core/console.h"
#include "core/vfile.h"
#include "support/test_support.h"
#include "world/collision_shapes.h"
#include "world/track.h"
#include "world/track_loader.h"

#include <gtest/gtest.h>
#include <string.h>
#include <string>

class TrackFiles : public ::testing::Test {
protected:
    temp_folder folder;
    std::string user_root = folder.file("user/Varnak/");
    std::string data_root = folder.file("data/");
    scoped_env data_home{"XDG_DATA_HOME", folder.file("user").c_str()};
    scoped_env vk_home{"VK_HOME", folder.file("data").c_str()};

    void SetUp() override
    {
        file_system_shutdown();
        free_shape_cache();
        make_folders(user_root.c_str());
        make_folders((data_root + "tt").c_str());
        console_clear();
        track_set_folder("tt");
    }
    void TearDown() override
    {
        file_system_shutdown();
        free_shape_cache();
    }

    // Writes a file of the game data ("tt/statues", "shapes/box.shp").
    void put(const std::string &relative, const std::string &bytes)
    {
        std::string path = data_root + relative;
        make_folders(path.substr(0, path.rfind('/')).c_str());
        write_bytes(path, bytes);
    }
    // What the writers wrote (they write to the per-user root).
    std::string written(const std::string &relative) { return read_bytes(user_root + relative); }
};

// 1 when a console line holds the text.
static inline bool console_has(const char *text)
{
    for (int i = 0; i < console_ring_lines; i++)
        if (strstr(console_ring.lines[i], text))
            return true;
    return false;
}

// A shape of one sphere of radius r at the origin.
static inline std::string one_sphere_shape(float r)
{
    return "1\n0 0 0 " + std::to_string(r) + " 1 1000 10\n";
}
