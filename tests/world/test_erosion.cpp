/*
 * Drives the erosion queue by hand and checks what applying it does to the terrain heights. A test
 * builds an erosion_ground, which makes its field the global terrain and empties the global queue,
 * then pushes points and calls erode_apply_queue with a rider position or null, an amount and a
 * tick. Points leave from the head of the queue, within a budget for each call, and may wait while
 * a rider is near. With an amount of 0 the queue can be watched alone, since the ground stays as
 * it is.
 */
#include "core/console.h"
#include "core/vfile.h"
#include "support/test_support.h"
#include "terrain_fixture.h"
#include "world/ground_materials.h"
#include "world/erosion.h"
#include "world/erosion_messages.h"
#include "world/track.h"

#include <functional>
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>
#include <vector>

static void default_material(ground_material *m)
{
    memset(m, 0, sizeof *m);
    m->erode_depth = 1, m->erode_lower = 50, m->erode_upper = 150, m->erode_displacement = 2;
    m->erode_radius = 4, m->erode_inner_depth = 0.125f, m->erode_inner_radius = 2;
    // The slope cases lie on either side of these bounds: 0.6 is refused and 0.3 is allowed.
    m->erode_min_slope = -0.5f, m->erode_max_slope = 0.5f;
    m->erode_off_speed = 10, m->erode_on_speed = 15, m->erode_slip_lower = 0, m->erode_slip_upper = 5;
    m->erode_slip_base_scale = 1, m->erode_slip_scale = 1.5f, m->erode_downhill_scale = 0;
    // Two limit entries: full strength at the loaded height and none a foot below it. Between them
    // the strength falls in a straight line, so half a foot gives 0.5.
    m->limit_depth[0] = 0, m->limit_outer[0] = 1, m->limit_inner[0] = 1;
    m->limit_depth[1] = 1, m->limit_outer[1] = 0, m->limit_inner[1] = 0;
    m->limit_count = 2;
}

// A loaded 256-foot field of default material whose heights (and loaded heights) come
// from a function of the vertex; the current heights may be offset below them.
struct erosion_ground {
    terrain_field *field;
    explicit erosion_ground(const std::function<float(int, int)> &height = nullptr, float dug = 0.0f)
    {
        field = make_test_field(7, 1.0f, [&](int x, int z) { return height ? height(x, z) : 10.0f; });
        int n = field->n;
        // Only the current heights are lowered. The loaded ones stay, and the difference is the
        // depth that the limits measure.
        for (int i = 0; i < n * n; i++)
            field->heights[i] -= dug;
        // Every tile gets the same material, so the tile under a point makes no difference unless
        // a test changes one.
        for (int t = 0; t < 256; t++)
            default_material(&field->materials[t]);
        // erode_apply_queue takes no field argument and works on this global one. When two grounds
        // exist, the one built last is in use.
        track_state.terrain = field;
        erode_queue_reset();
    }
    ~erosion_ground()
    {
        // Unhooked before the field is freed, so the global pointer never refers to freed memory.
        // This also happens when a second ground goes while an earlier one is still alive.
        track_state.terrain = nullptr;
        erode_queue_reset();
        free_test_field(field);
    }
    std::vector<float> heights() const { return std::vector<float>(field->heights, field->heights + field->n * field->n); }
};

static void push_point(float x, float z, float s1, float s2, int samples)
{
    // The queue is a ring: the free slot is count places after the head, wrapped at the end. There
    // is no check for a full queue, so a caller must push fewer points than it has room for.
    erode_queue.points[(erode_queue.head + erode_queue.count) % erode_queue_size] = {x, z, s1, s2, samples};
    erode_queue.count++;
}

static double total_change(const std::vector<float> &before, const std::vector<float> &after)
{
    // Absolute changes are summed, because dug and deposited soil would otherwise cancel to about
    // 0.
    double sum = 0;
    for (size_t i = 0; i < before.size(); i++)
        sum += fabs((double)after[i] - before[i]);
    return sum;
}

TEST(ErodeApply, ChangesOnlyTheGroundItCoversAndTheSameEveryRun)
{
    std::vector<float> runs[2];
    for (int run = 0; run < 2; run++) {
        erosion_ground ground;
        std::vector<float> before = ground.heights();
        // One bit for each vertex, rounded up to whole bytes. Cleared here so that any bit set
        // later comes from this run.
        memset(ground.field->shading_dirty, 0, (ground.field->n * ground.field->n + 7) / 8);
        int generation = ground.field->height_generation;
        // A rut along +z pushed towards +z: the soil lands 2 feet behind, at lower z.
        for (int i = 0; i < 4; i++)
            push_point(100.25f, 100.0f + i * 0.5f, 0.0f, 0.96875f, 3);
        erode_apply_queue(nullptr, 2048.0f, 1);
        EXPECT_EQ(erode_queue.count, 0);
        runs[run] = ground.heights();
        int n = ground.field->n;
        double volume = 0;
        for (int z = 0; z < n; z++)
            for (int x = 0; x < n; x++) {
                float change = runs[run][z * n + x] - before[z * n + x];
                volume += change;
                // Dig radius 4 around the points, deposit radius 4 around 2 feet behind them.
                bool covered = x >= 100 - 4 && x <= 101 + 4 && z >= 98 - 4 && z <= 102 + 4;
                // The points span z = 100 to 101.5, so digging reaches from 96 to 105.5 and the
                // deposit from 94 to 103.5, all within the box. Outside it a height must stay
                // exactly equal and its shading bit clear.
                if (!covered) {
                    EXPECT_EQ(change, 0.0f) << x << "," << z;
                    EXPECT_FALSE(terrain_bit_get(ground.field->shading_dirty, z * n + x)) << x << "," << z;
                }
            }
        EXPECT_LT(runs[run][101 * n + 100], before[101 * n + 100]) << "dug under the rut";
        // Vertex (100, 96) is 4.01 feet from the nearest point, just out of reach of the digging,
        // but only 2.02 from the nearest deposit centre at (100.25, 98), so it can only rise.
        EXPECT_GT(runs[run][96 * n + 100], before[96 * n + 100]) << "deposited behind it";
        EXPECT_NEAR(volume, 0.0, 1e-3) << "what is dug is laid down again";
        EXPECT_GT(ground.field->height_generation, generation);
    }
    // Compared byte by byte: a difference in the last bit of one height fails.
    EXPECT_EQ(0, memcmp(runs[0].data(), runs[1].data(), runs[0].size() * sizeof(float)));
}

TEST(ErodeApply, MaterialLimitsSlopesAndStrength)
{
    struct apply_case {
        const char *what;
        std::function<float(int, int)> height;
        float dug;     // how far the ground already lies below its loaded shape
        float amount;
        float s1, s2;
        double change; // total height change, relative to reference (-1: must be 0)
    };
    // Reference: flat ground, nothing dug yet.
    erosion_ground reference;
    // The reference has to be measured before the loop, since the grounds built there take over
    // the global terrain and leave it null.
    std::vector<float> before = reference.heights();
    push_point(128, 128, 0.96875f, 0.0f, 4);
    erode_apply_queue(nullptr, 2048.0f, 1);
    double full = total_change(before, reference.heights());
    // If the reference dug nothing, the scaled comparisons below would prove nothing.
    ASSERT_GT(full, 0.0);

    // A positive s1 throws the soil towards lower x. On the sloped grounds that is uphill, by 0.6
    // or 0.3 feet a foot, to be held against the material's limit of 0.5.
    const apply_case cases[] = {
        {"amount 0 digs nothing", nullptr, 0, 0.0f, 0.96875f, 0, 0},
        {"ground a foot below its loaded height digs nothing", nullptr, 1.0f, 2048.0f, 0.96875f, 0, 0},
        {"half a foot below digs half", nullptr, 0.5f, 2048.0f, 0.96875f, 0, 0.5},
        {"a deposit too far uphill changes nothing", [](int x, int) { return 200.0f - 0.6f * x; }, 0, 2048.0f,
         0.96875f, 0, 0},
        {"a gentle uphill deposit still digs", [](int x, int) { return 200.0f - 0.3f * x; }, 0, 2048.0f, 0.96875f, 0,
         -1},
        {"no strength: no direction to throw the soil", nullptr, 0, 2048.0f, 0.0f, 0.0f, 0},
    };
    for (const apply_case &k : cases) {
        erosion_ground ground(k.height, k.dug);
        std::vector<float> start = ground.heights();
        push_point(128, 128, k.s1, k.s2, 4);
        erode_apply_queue(nullptr, k.amount, 1);
        EXPECT_EQ(erode_queue.count, 0) << k.what << ": the point is consumed";
        std::vector<float> end = ground.heights();
        for (float h : end)
            ASSERT_TRUE(std::isfinite(h)) << k.what;
        double change = total_change(start, end);
        // A negative figure asks only for some change, as the amount dug on a slope has no simple
        // ratio to the flat reference.
        if (k.change < 0)
            EXPECT_GT(change, 0.0) << k.what;
        else
            EXPECT_NEAR(change, k.change * full, 1e-3 * full) << k.what;
    }
}

TEST(ErodeApply, HoldsPointsNearTheRiderForAtMost256Ticks)
{
    erosion_ground ground;
    // The first point is about 7.1 feet from the rider in x and z, inside the 10-foot hold. The
    // second is far away, but has to wait behind it.
    push_point(50, 50, 0.96875f, 0, 2);
    push_point(200, 200, 0.96875f, 0, 2);
    float rider[3] = {55, 10, 55};
    erode_apply_queue(rider, 2048.0f, 1000);
    EXPECT_EQ(erode_queue.count, 2) << "the head point holds the whole call";
    // The first held call sets the deadline to its own tick plus 256. Tick 1256 still waits; 1257
    // is the first past it.
    EXPECT_EQ(erode_queue.deadline, 1256);
    erode_apply_queue(rider, 2048.0f, 1256);
    EXPECT_EQ(erode_queue.count, 2);
    erode_apply_queue(rider, 2048.0f, 1257);
    EXPECT_EQ(erode_queue.count, 0) << "after the deadline the rider is ignored";
    EXPECT_EQ(erode_queue.deadline, (int)erode_no_deadline);
    // Points further than 10 feet pass at once.
    push_point(70, 50, 0.96875f, 0, 2);
    // This point is about 15.8 feet from the rider.
    erode_apply_queue(rider, 2048.0f, 1258);
    EXPECT_EQ(erode_queue.count, 0);
}

TEST(ErodeApply, ALongBacklogNoLongerWaitsForTheRider)
{
    // Held behind a rider in a dense pack, the queue would grow until points were lost;
    // past half full the hold is skipped and the backlog drains in order.
    erosion_ground ground;
    float rider[3] = {55, 10, 55};
    for (int i = 0; i <= erode_hold_limit; i++)
        push_point(50, 50, 0.5f, 0.5f, 1);
    erode_apply_queue(rider, 0.0f, 1);
    // One call takes count / 64 + 32 points in whole numbers. The count is back at the limit after
    // the first of them, yet the full budget must go, so the hold does not return midway through a
    // call.
    EXPECT_EQ(erode_queue.count, erode_hold_limit + 1 - ((erode_hold_limit + 1) / 64 + 32));
    erode_apply_queue(rider, 0.0f, 2);
    EXPECT_LE(erode_queue.count, erode_hold_limit);
    int left = erode_queue.count;
    erode_apply_queue(rider, 0.0f, 3);
    EXPECT_EQ(erode_queue.count, left) << "a short backlog waits for the rider again";
}

TEST(ErodeApply, BudgetGrowsWithTheBacklog)
{
    erosion_ground ground;
    for (int i = 0; i < 6400; i++)
        push_point(20.0f + (i % 200), 20.0f + (i / 200), 0.5f, 0.5f, 1);
    erode_apply_queue(nullptr, 0.0f, 1);
    // 6400 / 64 + 32 = 132 points in one call. A single point still gets a budget of 32, so a
    // short queue empties at once.
    EXPECT_EQ(erode_queue.count, 6400 - 132);
    erode_queue_reset();
    push_point(20, 20, 0.5f, 0.5f, 1);
    erode_apply_queue(nullptr, 0.0f, 2);
    EXPECT_EQ(erode_queue.count, 0);
}

// 1 when a console line holds the text.
static bool console_says(const char *text)
{
    for (int i = 0; i < console_ring_lines; i++)
        if (strstr(console_ring.lines[i], text))
            return true;
    return false;
}

TEST(ErodeApply, OverflowingTileinfoNumbersKeepTheirDefaultsAndTheGroundFinite)
{
    // The member pointer names the material value to compare with kept; it is null where a case
    // has no single value to look at.
    struct number_case {
        const char *tileinfo;  // the lines of tile 0
        const char *warning;   // null: none expected
        float ground_material::*field;
        float kept;
    };
    // 1e39 is too large for a float and 1e999 even for a double, while -1e7, 2e6, 65000 and 300
    // are ordinary floats that are refused for their size. The limit at 1e-45 is accepted without
    // a warning: it is so close to 0 that one divided by the gap overflows a float, and the
    // heights must stay finite all the same.
    const number_case cases[] = {
        {"friction 1e39 1\n", "tileinfo warning: bad friction", nullptr, 0},
        {"roll_resist 5 1e39 1\n", "tileinfo warning: bad roll_resist", nullptr, 0},
        {"roll_resist 5 15 -1e7\n", "tileinfo warning: bad roll_resist", nullptr, 0},
        {"erode_depth 1e999\n", "tileinfo warning: bad erode_depth", &ground_material::erode_depth, 1},
        {"erode_inner_depth -1e39\n", "tileinfo warning: bad erode_inner_depth", &ground_material::erode_inner_depth,
         0.125f},
        {"erode_lower 2e6\n", "tileinfo warning: bad erode_lower", &ground_material::erode_lower, 50},
        {"erode_radius 65000\n", "tileinfo warning: bad erode_radius", &ground_material::erode_radius, 4},
        {"erode_inner_radius 300\n", "tileinfo warning: bad erode_inner_radius", &ground_material::erode_inner_radius,
         2},
        {"erode_limit -1e999 1 1\nerode_limit 1 0 0\n", "tileinfo warning: bad erode_limit", nullptr, 0},
        {"erode_limit 0 1 1\nerode_limit 1e-45 0 0\n", nullptr, nullptr, 0},
        {"erode_limit 0 1e39 1\nerode_limit 1 0 0\n", "tileinfo warning: bad erode_limit", nullptr, 0},
    };
    temp_folder folder;
    for (const number_case &k : cases) {
        erosion_ground ground;
        terrain_field *field = ground.field;
        write_bytes(folder.file("tileinfo"), std::string(k.tileinfo) + "addtile\n");
        field->texture_method = 1;
        vfile *file = vfile_open(folder.file("tileinfo").c_str(), "rb");
        ASSERT_NE(file, nullptr);
        // Cleared for each case, so a warning left by an earlier one cannot be found again.
        console_clear();
        tileinfo_read(field, file);
        vfile_close(file);
        ASSERT_EQ(field->tile_count, 1) << k.tileinfo;
        if (k.warning)
            EXPECT_TRUE(console_says(k.warning)) << k.tileinfo;
        else
            EXPECT_FALSE(console_says("warning")) << k.tileinfo;
        if (k.field) {
            EXPECT_EQ(field->materials[0].*k.field, k.kept) << k.tileinfo;
        }
        // A refused line leaves the tile's earlier values standing: friction 1 and a second
        // roll_resist value of 15.
        EXPECT_EQ(field->friction_value[0][0], 1.0f) << k.tileinfo;
        EXPECT_EQ(field->roll_resist[0][0][1], 15.0f) << k.tileinfo;
        // Points on the flat ground and in the rut they dig.
        for (int i = 0; i < 40; i++)
            push_point(100.0f + 0.25f * (i % 8), 120.0f, 0.8f, 0.3f, 1 + i % 16);
        // 40 points need two calls, 32 and then 8; the other two ticks find an empty queue.
        for (int tick = 0; tick < 4; tick++)
            erode_apply_queue(nullptr, 4.0f, tick);
        EXPECT_EQ(erode_queue.count, 0);
        // Counted first and checked once, so a spoilt field gives one failure and not one for each
        // vertex.
        int bad = 0;
        for (int v = 0; v < field->n * field->n; v++)
            bad += !isfinite(field->heights[v]);
        EXPECT_EQ(bad, 0) << k.tileinfo;
    }
}

TEST(ErodeApply, ARadiusBeyondTheFieldChangesNothing)
{
    // The loop over its window would run over millions of vertices for one point.
    erosion_ground ground;
    // Written straight into the material, past the checks that tileinfo_read makes, so
    // erode_apply_queue has to deal with the radius itself.
    ground.field->materials[0].erode_radius = 1000.0f;
    ground.field->materials[0].erode_inner_radius = 300.0f;
    std::vector<float> before = ground.heights();
    push_point(128.0f, 128.0f, 0.8f, 0.3f, 8);
    erode_apply_queue(nullptr, 1.0f, 0);
    // The point is used up even though it digs nothing, so it cannot block the queue.
    EXPECT_EQ(erode_queue.count, 0);
    EXPECT_EQ(total_change(before, ground.heights()), 0.0);
}
