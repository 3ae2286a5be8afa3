// A fresh game-data root for the engine sound tests, with the loaded tables and the
// sample cache emptied around each test, and small makers of the files they read.
#pragma once

#include "core/console.h"
#include "core/vfile.h"
#include "sim/engine_description.h"
#include "sim/engine_sound_table.h"
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <stdint.h>
#include <string>

// How many messages the console holds.
static inline int console_messages()
{
    int count = 0;
    for (int i = 0; i < console_ring_lines; i++)
        count += console_ring.lines[i][0] != 0;
    return count;
}

class EngineFiles : public ::testing::Test {
protected:
    temp_folder folder;
    std::string data_root = folder.file("data/");
    scoped_env data_home{"XDG_DATA_HOME", folder.file("user").c_str()};
    scoped_env vk_home{"VK_HOME", folder.file("data").c_str()};

    void SetUp() override
    {
        reset();
        make_folders(folder.file("user/Varnak").c_str());
        make_folders(data_root.c_str());
    }
    void TearDown() override { reset(); }

public:
    static void reset()
    {
        file_system_shutdown();
        free_engine_sound_tables();
        free_engine_sample_cache();
        console_clear();
    }

protected:
    // Writes a file of the game data ("bikes/vz.braap" is "@bikes/vz.braap").
    void put(const std::string &relative, const std::string &bytes)
    {
        std::string path = data_root + relative;
        make_folders(path.substr(0, path.rfind('/')).c_str());
        write_bytes(path, bytes);
    }
    // A raw sample file of count samples of one value.
    void put_samples(const std::string &relative, int count, int16_t value = 1000)
    {
        std::string bytes;
        for (int i = 0; i < count; i++) {
            bytes += (char)(value & 0xFF);
            bytes += (char)((value >> 8) & 0xFF);
        }
        put(relative, bytes);
    }
};
