// A track "tt" with lap timing and so a racing-lines database, and small hand-made
// lines to put in its slots.
#pragma once

#include "core/alloc.h"
#include "sim/racing_lines.h"
#include "world/timing_gates.h"
#include "world/track_fixture.h"
#include "world/track_objects.h"

#include <string>
#include <vector>

// Checkpoints 0..2; the laps as given ("0 1 100002" gives F = 2), three segments unless
// a test asks for others.
class LinesTrack : public TrackFiles {
protected:
    void SetUp() override
    {
        register_library_hooks();
        TrackFiles::SetUp();
        track_objects_create_tables();
        use_laps("0 1", "2");  // F = 2, N = 1
        line_learning = 0;
    }
    void TearDown() override
    {
        line_learning = 0;
        timing_gates_free();
        track_objects_free_tables();
        TrackFiles::TearDown();
    }
    void use_laps(const std::string &first, const std::string &normal)
    {
        put("tt/timing_gates", "checkpoints:\n10 [0 0 0] [1 0 0]\n10 [50 0 0] [1 0 0]\n10 [100 0 0] [1 0 0]\n"
                               "firstlap:\n" + first + "\nnormallap:\n" + normal + "\n");
        read_timing_gates("@tt/timing_gates");
    }
    line_slot *slot(int segment, int index) { return lines_segment_slots(segment) + index; }
    // Samples along the polyline of (x, z) points, at y 1, speed 30, lean 0.
    static void set_line(line_slot *s, const std::vector<std::pair<float, float>> &points, float speed = 30)
    {
        line_slot_make_empty(s);
        s->samples = (line_sample *)xmalloc(points.size() * sizeof(line_sample));
        for (size_t i = 0; i < points.size(); i++)
            s->samples[i] = {points[i].first, 1.0f, points[i].second, speed, 0.0f};
        s->sample_count = (int)points.size();
    }
    // A straight line from (x0, z0) to (x1, z1) in n samples.
    static void set_straight(line_slot *s, float x0, float z0, float x1, float z1, int n = 5, float speed = 30)
    {
        std::vector<std::pair<float, float>> points;
        for (int i = 0; i < n; i++)
            points.push_back({x0 + (x1 - x0) * i / (n - 1), z0 + (z1 - z0) * i / (n - 1)});
        set_line(s, points, speed);
    }
};
