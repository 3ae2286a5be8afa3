// A race on a made-up lap layout, without a track or physics: five checkpoints, a first
// lap of N0 = 3 entries and a normal lap of N = 5, and bikes that are bare records with
// a crossing list, put into rider slots by the test. Everything the race reads is set
// back after each test.
#pragma once

#include "game/race_progress.h"
#include "game/race_session.h"
#include "game/standings.h"
#include "game/state_history.h"
#include "net/net_client.h"
#include "sim/bike_record.h"
#include "world/track.h"

#include <gtest/gtest.h>
#include <string.h>
#include <vector>

class FakeRace : public ::testing::Test {
  protected:
    checkpoint checkpoints[5] = {};
    int sequence[8] = {0, 1, 2, 3, 4, 0, 1, 2};
    std::vector<bike_record *> bikes;

    void SetUp() override
    {
        memset(&track_state, 0, sizeof track_state);
        track_state.checkpoints = checkpoints;
        track_state.checkpoint_count = 5;
        track_state.lap_sequence = sequence;
        track_state.first_lap_count = 3;
        track_state.normal_lap_count = 5;
        track_state.first_lap_splits = 3;
        track_state.normal_lap_splits = 5;
        race_session = race_session_record{0, 640, 0, 0, 2, 1, 2, 0, 0};
        clear_race();
    }
    void TearDown() override
    {
        clear_race();
        for (bike_record *bike : bikes) {
            growable_array_free(&bike->gate_ticks);
            delete bike;
        }
        memset(&track_state, 0, sizeof track_state);
    }
    static void clear_race()
    {
        for (int s = 0; s < rider_slot_count; s++) {
            rider_slots[s] = NULL;
            rider_slot_kind[s] = 1;
        }
        followed_slot = 0;
        standings_clear();
        clear_state_history();
        net_client_reset();
    }
    // A bike of the given kind in the slot, having crossed positions 0 .. n - 1 at the
    // given ticks (-1: skipped).
    bike_record *rider(int slot, int kind, const std::vector<int> &ticks, const char *number = "1",
                       const char *model = "gx125")
    {
        bike_record *bike = new bike_record();
        growable_array_init(&bike->gate_ticks, (int)sizeof(int32_t));
        bike->slot = slot;
        snprintf(bike->number, sizeof bike->number, "%s", number);
        bike->definition.model = model;
        cross(bike, ticks);
        bikes.push_back(bike);
        rider_slots[slot] = bike;
        rider_slot_kind[slot] = kind;
        return bike;
    }
    // The bike crosses further positions at these ticks.
    static void cross(bike_record *bike, const std::vector<int> &ticks)
    {
        for (int t : ticks)
            bike_store_gate_tick(bike, bike->gate_position++, t);
    }
    // Ticks of positions 0 .. n - 1 crossed every step ticks after start.
    static std::vector<int> every(int n, int step, int start = 0)
    {
        std::vector<int> ticks;
        for (int p = 0; p < n; p++)
            ticks.push_back(start + step * (p + 1));
        return ticks;
    }
};
