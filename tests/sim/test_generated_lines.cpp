// The default track's racing lines as the generator writes them: they read cleanly,
// chain lane by lane round the lap, start from the grid the race lays out, and a race
// that learns never writes over the data folder.
#include "core/alloc.h"
#include "core/console.h"
#include "core/vfile.h"
#include "sim/line_analysis.h"
#include "sim/racing_lines.h"
#include "support/test_support.h"
#include "world/collision_shapes.h"
#include "world/timing_gates.h"
#include "world/track.h"
#include "world/track_loader.h"
#include "world/track_objects.h"

#include <gtest/gtest.h>
#include <math.h>
#include <vector>

namespace {

class GeneratedLines : public ::testing::Test {
protected:
    temp_folder folder;
    scoped_env data_home{"XDG_DATA_HOME", folder.file("user").c_str()};
    scoped_env vk_home{"VK_HOME", generated_data_dir().c_str()};
    std::vector<uint8_t> choice = std::vector<uint8_t>(12 * 45 * 45);
    int cost[45 * 45];

    void SetUp() override
    {
        register_library_hooks();
        file_system_shutdown();
        console_clear();
        track_objects_create_tables();
        track_set_folder("rabbithill");
        read_timing_gates("@rabbithill/timing_gates");
        ASSERT_EQ(12, lines_segment_count());
    }
    void TearDown() override
    {
        line_learning = 0;
        timing_gates_free();
        track_objects_free_tables();
        file_system_shutdown();
        free_shape_cache();
    }
    int used(int segment)
    {
        int n = 0;
        for (int k = 0; k < line_slots_per_segment; k++)
            n += lines_segment_slots(segment)[k].sample_count > 0;
        return n;
    }
    // The cost of line i of segment g followed by line j of the next one (mode 3: every
    // untried line costs 0, so only the transition matters).
    int link_cost(int g, int i, int j)
    {
        compute_line_transitions(choice.data(), cost, g, 1, 3);
        return cost[i * 45 + j];
    }
};

TEST_F(GeneratedLines, EverySkillReadsWholeAndQuietly)
{
    for (int skill = 0; skill < 3; skill++) {
        SCOPED_TRACE(skill);
        reset_lines_database();
        read_racing_lines(skill);
        EXPECT_EQ(40, used(0));
        for (int g = 1; g < 12; g++)
            EXPECT_EQ(4, used(g)) << g;
        EXPECT_EQ("", last_console_line());
        const line_slot *first = lines_segment_slots(0);
        EXPECT_EQ(0.0f, first[0].samples[0].speed);  // from rest at the drop
        EXPECT_EQ(0, first[0].times_tested);
        EXPECT_EQ(line_slot_empty_ticks, first[0].best_tested_segment_ticks);
        EXPECT_LT(first[0].ticks_to_middle, first[0].segment_ticks);
    }
}

TEST_F(GeneratedLines, LanesChainRoundTheLap)
{
    read_racing_lines(2);
    // A start line from gate g runs into lane g / 2; rows 0-4 of each gate.
    for (int k = 0; k < 40; k++)
        EXPECT_LT(link_cost(0, k, (k % 8) / 2), line_cost_impossible) << "start line " << k;
    for (int lane = 0; lane < 4; lane++) {
        for (int g = 1; g < 11; g++)
            EXPECT_LT(link_cost(g, lane, lane), line_cost_impossible) << "lane " << lane << " segment " << g;
        EXPECT_LT(link_cost(11, lane, lane), line_cost_impossible) << "lane " << lane << " round the lap";
        EXPECT_EQ(line_cost_impossible, link_cost(3, lane, lane ^ 3));  // across the track: no
    }
    // Round the whole normal lap, and through the first lap into it.
    compute_line_transitions(choice.data(), cost, 6, 6, 0);
    for (int lane = 0; lane < 4; lane++)
        EXPECT_LT(cost[lane * 45 + lane], line_cost_impossible) << lane;
    compute_line_transitions(choice.data(), cost, 0, 6, 0);
    for (int k = 0; k < 40; k++)
        EXPECT_LT(cost[k * 45 + (k % 8) / 2], line_cost_impossible) << k;
}

// The grid rule of the race: row r of gate g stands 10 (r + 0.0625) ft along the gate's
// heading h and faces -(sin h, cos h).
TEST_F(GeneratedLines, GridFacesAlongTheLoopBehindItsGate)
{
    ASSERT_EQ(8, track_state.start_gate_count);
    const checkpoint *finish = &track_state.checkpoints[5];
    for (int g = 0; g < track_state.start_gate_count; g++) {
        float h = track_state.start_gate_headings[g];
        const float *gate = track_state.start_gate_positions[g];
        float x = gate[0] + 10 * 0.0625f * sinf(h), z = gate[2] + 10 * 0.0625f * cosf(h);
        float fx = -sinf(h), fz = -cosf(h);
        EXPECT_GT(fx * finish->direction[0] + fz * finish->direction[2], 0.99f) << g;
        const statue *s = track_statue(track_state.start_gate_statues[g]);
        ASSERT_TRUE(s);
        EXPECT_GT((s->x - x) * fx + (s->z - z) * fz, 0.0f) << g;
        // The start lines of row 0 leave from where the bike stands.
        read_racing_lines(2);
        const line_sample *first = &lines_segment_slots(0)[g].samples[0];
        EXPECT_NEAR(x, first->x, 0.01f);
        EXPECT_NEAR(z, first->z, 0.01f);
    }
}

TEST_F(GeneratedLines, LearningNeverWritesTheDataFolder)
{
    std::string data_file = generated_data_dir() + "/rabbithill/lines_amateur";
    std::string before = read_bytes(data_file);
    line_learning = 1;
    read_racing_lines(1);
    lines_segment_slots(4)[0].times_tested = 9;  // what a race taught
    lines_segment_slots(4)[0].sum_tested_segment_ticks = 9 * 1500;
    ASSERT_EQ(1, write_racing_lines("lines_amateur"));
    reset_lines_database();
    EXPECT_EQ(before, read_bytes(data_file));
    std::string learnt = read_bytes(folder.file("user/Varnak/rabbithill/lines_amateur"));
    EXPECT_NE(std::string::npos, learnt.find(" 9 1000000 1000000 0 13500 0\n"));
    // The per-user copy is what the next race reads.
    read_racing_lines(1);
    EXPECT_EQ(9, lines_segment_slots(4)[0].times_tested);
}

}  // namespace
