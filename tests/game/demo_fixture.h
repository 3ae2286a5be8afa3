// Demos on the generated game data: a fresh per-user root where recordings go, the track
// list the header's track is checked against, bikes in a world of their own, and a small
// builder for demo files byte by byte.
#pragma once

#include "game/demo_files.h"
#include "game/settings.h"
#include "game/race_progress.h"
#include "game/race_session.h"
#include "game/state_history.h"
#include "game/track_list.h"
#include "core/console.h"
#include "core/vfile.h"
#include "sim/engine_description.h"
#include "world/track.h"
#include "../sim/state_fixture.h"

#include <gtest/gtest.h>
#include <stdint.h>
#include <string>

// A version-6 file: the header, then records chained by their lengths.
struct demo_builder {
    std::string bytes;
    uint32_t previous = 0;

    explicit demo_builder(const std::string &header) : bytes(header) {}
    static std::string le32(uint32_t v)
    {
        std::string out(4, 0);
        for (int i = 0; i < 4; i++)
            out[i] = (char)(v >> (8 * i));
        return out;
    }
    demo_builder &record(int tick, int type, const std::string &payload)
    {
        raw((uint32_t)payload.size() ^ previous, tick, type, payload);
        previous = (uint32_t)payload.size();
        return *this;
    }
    demo_builder &raw(uint32_t word, int tick, int type, const std::string &payload)
    {
        bytes += le32(word) + le32((uint32_t)tick) + std::string(1, (char)type) + payload;
        return *this;
    }
    // One 44-byte entry: rider index, tick, a state whose bytes are all fill.
    static std::string entry(int index, int tick, int fill)
    {
        return std::string(1, (char)index) + le32((uint32_t)tick) + std::string(39, (char)fill);
    }
};

// A header of riders in the version-6 layout.
static inline std::string demo_header(int riders, const std::string &track = "rabbithill", int version = 6)
{
    std::string h = "VK0" + std::to_string(version) + " " + std::to_string(riders) + " 0 2 1792\n" + track + "\n";
    for (int i = 0; i < riders; i++)
        h += version == 6 ? "vz250f(2017)||||\n" + std::to_string(10 + i) + "\nRider\n\n"
                          : "vz250f(2017)\n" + std::to_string(10 + i) + "\n";
    return h;
}

class DemoWorld : public StateWorld {
  protected:
    std::string demos = user.file("Varnak/demos/");
    char folder[16] = "rabbithill";
    char *old_folder = NULL;

    void SetUp() override
    {
        StateWorld::SetUp();
        make_folders(demos.c_str());
        ASSERT_GT(build_track_list(file_list()), 0);
        register_library_hooks();
        race_progress_install();
        race_session = race_session_record{0, 640, 0, 0, 2, 1000000, 2, 0, 0};
        old_folder = track_state.track_folder;
        track_state.track_folder = folder;
        demo_file_name = NULL;
        demo_backups = 0;
        clear_state_history();
        history_rearm_slot_message();
        for (int slot = 0; slot < rider_slot_count; slot++)
            rider_slot_kind[slot] = 1;  // empty slots are history-driven
    }
    void TearDown() override
    {
        demo_play_close();
        demo_record_stop();
        for (int slot = 0; slot < rider_slot_count; slot++) {
            rider_slots[slot] = NULL;
            rider_slot_kind[slot] = 1;
        }
        demo_file_name = NULL;
        track_state.track_folder = old_folder;
        free_track_and_demo_lists();
        StateWorld::TearDown();
    }
    // Writes the demo into the per-user demos folder and opens it for playback.
    int open_demo(const std::string &bytes, const char *name = "test.vkdemo")
    {
        write_bytes(demos + name, bytes);
        static std::string game_name;
        game_name = std::string("@demos/") + name;
        demo_file_name = game_name.c_str();
        return demo_play_open();
    }
    // The race clock moved tick by tick to the last, playing at each.
    void play_until(int last)
    {
        while (race_session.current_tick < last) {
            race_session.current_tick++;
            demo_play_tick();
        }
    }
};
