// The editor fixture with the track's object tables on its ground: empty billboard and
// statue lists, gates and a lap sequence when a test sets them. At Zoom 1 the symbol size
// is 5.12 feet and the pick radius 2.56.
#pragma once

#include "editor_fixture.h"

#include "editor/object_strokes.h"
#include "world/track.h"
#include "world/track_objects.h"

#include <vector>

struct object_fixture : editor_fixture {
    std::vector<checkpoint> gates;
    std::vector<int> laps;

    void SetUp() override
    {
        editor_fixture::SetUp();
        track_state.terrain = field;
        track_objects_create_tables();
        editor_state.selected_billboard = -1, editor_state.selected_statue = -1;
    }
    void TearDown() override
    {
        track_objects_free_tables();
        track_state.terrain = NULL;
        track_state.checkpoints = NULL, track_state.checkpoint_count = 0;
        track_state.lap_sequence = NULL, track_state.first_lap_count = 0, track_state.normal_lap_count = 0;
        editor_fixture::TearDown();
    }
    static float pick_radius() { return editor_symbol_size() * 0.5f; }
    static void key_at(int mode, int key, float x, float z)
    {
        editor_state.mode = mode;
        aim(x, z);
        editor_key((unsigned)key, 1);
    }
    void set_gates(const std::vector<checkpoint> &list)
    {
        gates = list;
        track_state.checkpoints = gates.data();
        track_state.checkpoint_count = (int)gates.size();
    }
    void set_laps(const std::vector<int> &first, const std::vector<int> &normal)
    {
        laps = first;
        laps.insert(laps.end(), normal.begin(), normal.end());
        track_state.lap_sequence = laps.data();
        track_state.first_lap_count = (int)first.size();
        track_state.normal_lap_count = (int)normal.size();
    }
    static int statue_count() { return track_state.statues.count; }
    static int billboard_count() { return track_state.billboards.count; }
};
