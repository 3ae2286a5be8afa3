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
#include <vector>

// The lag of the strongest autocorrelation peak of the sound between 0.5 and 1.5
// periods: the period heard.
static inline int strongest_lag(std::vector<double> x, double period)
{
    double mean = 0;
    for (double v : x)
        mean += v;
    mean /= x.size();
    for (double &v : x)
        v -= mean;
    int best = 0;
    double best_value = -1e300;
    for (int lag = (int)(0.5 * period); lag <= (int)(1.5 * period); lag++) {
        double sum = 0;
        for (size_t i = 0; i + lag < x.size(); i++)
            sum += x[i] * x[i + lag];
        sum /= (double)(x.size() - lag);
        if (sum > best_value)
            best_value = sum, best = lag;
    }
    return best;
}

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
