// The grooming vehicle in an ODE world on a flat level-7 field of 4-foot cells (1024 ft a
// side) made the track's ground, with plain tiles 0 and 1 and every 0/1 transition; the
// ground starts as tile 1 everywhere. The vehicle starts at (512, ground, 600) facing -z,
// its blade 7 ft ahead and about 3 ft above the ground.
#include "core/alloc.h"
#include "editor/groomer.h"
#include "editor/tile_paint.h"
#include "support/test_support.h"
#include "world/physics_world.h"
#include "world/terrain_field.h"
#include "world/terrain_fixture.h"
#include "world/track.h"

#include <gtest/gtest.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

namespace {

const float start_x = 512, start_z = 600;

struct groomer_world : ::testing::Test {
    terrain_field *field = nullptr;
    groomer_vehicle *vehicle = nullptr;
    int n = 0, side = 0;

    void SetUp() override
    {
        ASSERT_EQ(1, physics_world_create());
        field = make_test_field(7, 4.0f, nullptr);
        n = field->n;
        side = 1 << field->level;
        field->tile_count = 16;
        field->tile_descriptors[0] = 0;
        field->tile_descriptors[1] = 1 * 65536 + 1 * 256;
        for (int pattern = 1; pattern < 15; pattern++)  // base 1, other 0
            field->tile_descriptors[1 + pattern] = (uint32_t)(1 * 65536 + pattern);
        memset(field->tile_map, 1, (size_t)side * side);
        track_state.terrain = field;
    }
    void TearDown() override
    {
        groomer_destroy(vehicle);
        track_state.terrain = nullptr;
        free_test_field(field);
        physics_world_destroy();
    }

    float &height(int x, int z) { return field->heights[z * n + x]; }
    void set_all(float h)
    {
        for (int i = 0; i < n * n; i++)
            field->heights[i] = h;
    }
    // A block of vertices columns x0..x1, rows z0..z1 raised to h.
    void raise_block(int x0, int x1, int z0, int z1, float h)
    {
        for (int z = z0; z <= z1; z++)
            for (int x = x0; x <= x1; x++)
                height(x, z) = h;
    }
    std::vector<float> heights() const { return std::vector<float>(field->heights, field->heights + n * n); }
    std::vector<uint8_t> tiles() const { return std::vector<uint8_t>(field->tile_map, field->tile_map + side * side); }
    static double sum(const std::vector<float> &h)
    {
        double total = 0;
        for (float v : h)
            total += v;
        return total;
    }

    void start(float ground, float speed, int mode, float turn = 0)
    {
        vehicle = groomer_create();
        ASSERT_NE(nullptr, vehicle);
        groomer_move(vehicle, start_x, ground, start_z);
        groomer_set_mode(vehicle, mode);
        groomer_set_turn(vehicle, turn);
        groomer_set_speed(vehicle, speed);
    }
    // Steps the vehicle and the world as the fixed-step loop would, 128 to a second.
    void drive(int steps)
    {
        for (int i = 0; i < steps; i++) {
            groomer_step(vehicle);
            physics_world_step();
        }
    }
    static void position(dBodyID body, double out[3])
    {
        const dReal *p = dBodyGetPosition(body);
        out[0] = p[0], out[1] = p[1], out[2] = p[2];
    }
};

// Bodies and joints the world holds, as its interchange dump lists them.
void world_census(int *bodies, int *joints)
{
    char *text = nullptr;
    size_t length = 0;
    FILE *out = open_memstream(&text, &length);
    dWorldExportDIF(physics_world, out, "w");
    fclose(out);
    *bodies = *joints = 0;
    for (const char *p = text; (p = strstr(p, "= dynamics.body {")); p++)
        ++*bodies;
    for (const char *p = text; (p = strstr(p, "_joint {")); p++)
        ++*joints;
    free(text);
}

TEST_F(groomer_world, CreatesTheDesignMassesPoseAndMotors)
{
    vehicle = groomer_create();
    ASSERT_NE(nullptr, vehicle);
    EXPECT_EQ(vehicle->chassis, groomer_body(vehicle));
    dMass mass;
    dBodyGetMass(vehicle->chassis, &mass);
    EXPECT_DOUBLE_EQ(7.8125, mass.mass);
    EXPECT_NEAR(7.8125 * (25 + 100) / 12, mass.I[0], 1e-9) << "a 10 x 5 x 10 box";
    double p[3];
    position(vehicle->chassis, p);
    EXPECT_EQ(0, p[0]);
    EXPECT_EQ(2, p[1]);
    EXPECT_EQ(0, p[2]);
    const double axle_z[4] = {-5, -5.0 / 3, 5.0 / 3, 5};
    for (int i = 0; i < groomer_wheel_count; i++) {
        dBodyGetMass(vehicle->wheels[i], &mass);
        EXPECT_DOUBLE_EQ(1.25, mass.mass) << i;
        EXPECT_NEAR(0.4 * 1.25 * 1.5 * 1.5, mass.I[0], 1e-9) << i;
        position(vehicle->wheels[i], p);
        EXPECT_EQ(i & 1 ? 5 : -5, p[0]) << i;
        EXPECT_EQ(1, p[1]) << i;
        EXPECT_NEAR(axle_z[i / 2], p[2], 1e-6) << i;
        dVector3 anchor, axis;
        dJointGetHingeAnchor(vehicle->hinges[i], anchor);
        dJointGetHingeAxis(vehicle->hinges[i], axis);
        for (int k = 0; k < 3; k++) {
            EXPECT_NEAR(p[k], anchor[k], 1e-9) << i;
            EXPECT_EQ(k == 0 ? 1 : 0, axis[k]) << i;
        }
        EXPECT_EQ(vehicle->chassis, dJointGetBody(vehicle->hinges[i], 0));
        EXPECT_EQ(vehicle->wheels[i], dJointGetBody(vehicle->hinges[i], 1));
        EXPECT_EQ(0, dJointGetHingeParam(vehicle->hinges[i], dParamVel)) << i;
        EXPECT_EQ(10000, dJointGetHingeParam(vehicle->hinges[i], dParamFMax)) << i;
    }
    EXPECT_EQ(0, vehicle->turn);
    EXPECT_EQ(0.5f, vehicle->blade_height);
    EXPECT_EQ(0.5f, vehicle->blade_rate);
    EXPECT_EQ(0, vehicle->blade_command);
    EXPECT_EQ(groomer_cut_aside, vehicle->mode);

    groomer_set_turn(vehicle, 1.5f);
    groomer_set_speed(vehicle, 3);
    for (int i = 0; i < groomer_wheel_count; i++)
        EXPECT_EQ(i & 1 ? 4.5 : 1.5, dJointGetHingeParam(vehicle->hinges[i], dParamVel)) << i;
}

TEST_F(groomer_world, CreateThenDestroyLeavesNothingBehind)
{
    scoped_env checking("VK_CHECK_ALLOC", "1");
    alloc_reset_checking();
    int bodies, joints;
    world_census(&bodies, &joints);
    ASSERT_EQ(0, bodies);
    groomer_vehicle *made = groomer_create();
    ASSERT_NE(nullptr, made);
    world_census(&bodies, &joints);
    EXPECT_EQ(9, bodies);
    EXPECT_EQ(8, joints);
    groomer_destroy(made);
    world_census(&bodies, &joints);
    EXPECT_EQ(0, bodies);
    EXPECT_EQ(0, joints);
    testing::internal::CaptureStderr();
    alloc_report_leaks();
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
    alloc_reset_checking();
}

TEST_F(groomer_world, NoWorldNoVehicle)
{
    physics_world_destroy();
    EXPECT_EQ(nullptr, groomer_create());
    ASSERT_EQ(1, physics_world_create());
}

// Two seconds on flat ground: the vehicle rests on all eight wheels, upright, and goes
// where the two sides' speeds take it (the right side faster turns it left, toward -x).
TEST_F(groomer_world, DrivesOnItsEightWheelsWhereTheyTakeIt)
{
    struct drive_case {
        float speed, turn;
        float min_dx, max_dx, min_dz, max_dz;
    };
    const drive_case cases[] = {
        {4, 0, -0.5f, 0.5f, -9, -6},
        {-4, 0, -0.5f, 0.5f, 6, 9},
        {4, 1, -8, -0.5f, -9, 0},
        {4, -1, 0.5f, 8, -9, 0},
        {0, 0, -0.01f, 0.01f, -0.01f, 0.01f},
    };
    for (const drive_case &c : cases) {
        SCOPED_TRACE(testing::Message() << "speed " << c.speed << " turn " << c.turn);
        groomer_destroy(vehicle);
        start(0, c.speed, groomer_cut_aside, c.turn);
        groomer_set_speed(vehicle, c.speed);
        vehicle->blade_height = 2;  // clear of the flat ground, so it carves nothing
        drive(256);
        double chassis[3];
        position(vehicle->chassis, chassis);
        EXPECT_GT(chassis[0] - start_x, c.min_dx);
        EXPECT_LT(chassis[0] - start_x, c.max_dx);
        EXPECT_GT(chassis[2] - start_z, c.min_dz);
        EXPECT_LT(chassis[2] - start_z, c.max_dz);
        EXPECT_NEAR(2, chassis[1], 0.2);
        EXPECT_GT(dBodyGetRotation(vehicle->chassis)[5], 0.99) << "upright";
        for (int i = 0; i < groomer_wheel_count; i++) {
            double p[3];
            position(vehicle->wheels[i], p);
            EXPECT_GT(p[1], 0.85) << "wheel " << i << " sinks";
            EXPECT_LT(p[1], 1.05) << "wheel " << i << " is off the ground";
        }
        for (int i = 0; i < n * n; i++)
            ASSERT_EQ(0, field->heights[i]) << i;
    }
}

// A mound 5 ft high across the vehicle's path, wider than the blade's reach, cut for 2 s.
TEST_F(groomer_world, CutsTheMoundAlongTheBladesPath)
{
    struct cut_case {
        int mode;
        bool keeps_volume;
    };
    const cut_case cases[] = {{groomer_cut, false}, {groomer_cut_aside, true}};
    const int x0 = 100, x1 = 156, z0 = 130, z1 = 148;  // 400..624 ft by 520..592 ft
    for (const cut_case &c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode);
        groomer_destroy(vehicle);
        set_all(0);
        memset(field->tile_map, 1, (size_t)side * side);
        raise_block(x0, x1, z0, z1, 5);
        std::vector<float> before = heights();
        int generation = field->height_generation;
        start(0, 4, c.mode);
        drive(256);
        double chassis[3];
        position(vehicle->chassis, chassis);
        ASSERT_TRUE(isfinite(chassis[0]) && isfinite(chassis[1]) && isfinite(chassis[2]));
        EXPECT_GT(field->height_generation, generation);

        // The blade reaches 6 ft to each side of the centre line and cuts within two cells
        // of itself; the vehicle keeps to its line within a foot.
        int cut = 0, raised = 0, deep = 0;
        for (int z = 0; z < n; z++)
            for (int x = 0; x < n; x++) {
                float was = before[z * n + x], now = height(x, z);
                bool near_path = fabsf(x * 4.0f - start_x) <= 6 + 8 + 1;
                if (now < was) {
                    cut++;
                    EXPECT_TRUE(near_path) << x << " " << z;
                    EXPECT_EQ(0, field->tile_map[(z / 2) * side + x / 2]) << x << " " << z;
                    deep += now < 4 && fabsf(x * 4.0f - start_x) <= 4;
                }
                if (now > was)
                    raised++;
                if (!c.keeps_volume && !near_path) {
                    ASSERT_EQ(was, now) << x << " " << z;
                }
            }
        EXPECT_GT(deep, 0) << "the middle of the path is cut toward the blade";
        double lost = sum(before) - sum(heights());
        if (c.keeps_volume) {
            EXPECT_GT(raised, 0) << "the cut goes aside";
            EXPECT_NEAR(0, lost, 1e-3);
        } else {
            EXPECT_EQ(0, raised);
            EXPECT_GT(lost, 2);
        }
        // The painted cells got transition borders toward the painted tile.
        int borders = 0;
        for (int i = 0; i < side * side; i++)
            borders += field->tile_map[i] > 1;
        EXPECT_GT(borders, 0);
        // Nothing behind the vehicle's start is touched.
        for (int z = 160; z < n; z++)
            for (int x = 0; x < n; x++)
                ASSERT_EQ(before[z * n + x], height(x, z)) << x << " " << z;
    }
}

// One step with the blade's centre 2 ft behind a lone 5-ft peak, the blade 7 ft ahead of
// the chassis and 7 x 0.5 / sqrt(1.25) ft above its base: the peak is cut onto a ball of
// 8 ft radius whose bottom is the blade, and cutting aside puts the cut on the next
// vertex away from the blade.
TEST_F(groomer_world, OneCutLowersThePeakOntoTheBladesBall)
{
    const double blade_y = 3.5 / sqrt(1.25);
    const double k = sqrt(64.0 - 4.0) - (blade_y - (5 - 8));
    struct one_cut {
        int mode;
        double aside;
    };
    const one_cut cases[] = {{groomer_cut, 0}, {groomer_cut_aside, k}};
    for (const one_cut &c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode);
        groomer_destroy(vehicle);
        set_all(0);
        memset(field->tile_map, 1, (size_t)side * side);
        height(128, 147) = 5;  // (512, 588)
        vehicle = groomer_create();
        ASSERT_NE(nullptr, vehicle);
        groomer_move(vehicle, start_x, 0, 590 + 7 / sqrtf(1.25f));
        groomer_set_mode(vehicle, c.mode);
        groomer_step(vehicle);
        dJointGroupEmpty(contact_group);
        EXPECT_NEAR(5 - k, height(128, 147), 1e-4);
        EXPECT_NEAR(c.aside, height(128, 146), 1e-4);
        EXPECT_EQ(0, field->tile_map[73 * side + 64]);
        int others = 0;
        for (int i = 0; i < n * n; i++)
            others += field->heights[i] != 0 && i != 147 * n + 128 && i != 146 * n + 128;
        EXPECT_EQ(0, others);
    }
}

// A blade reaching past the field's edge into a bank along it: of what it cuts aside
// none is lost over the edge and none is made for the vertices beyond it.
TEST_F(groomer_world, CuttingAsideAtTheFieldsEdgeKeepsTheVolume)
{
    raise_block(100, 156, 0, 6, 5);
    std::vector<float> before = heights();
    vehicle = groomer_create();
    ASSERT_NE(nullptr, vehicle);
    groomer_move(vehicle, start_x, 0, 8);  // the blade's centre about 2 ft inside the edge
    vehicle->blade_height = -0.5f;
    for (int i = 0; i < 16; i++) {
        groomer_step(vehicle);
        dJointGroupEmpty(contact_group);
        groomer_move(vehicle, 0, 0, -0.25f);
    }
    std::vector<float> after = heights();
    EXPECT_FALSE(before == after);
    EXPECT_NEAR(sum(before), sum(after), 1e-3);
    for (float h : after)
        ASSERT_TRUE(isfinite(h));
}

// The fill mode on flat ground raises it right under the blade, never above the blade.
TEST_F(groomer_world, FillRaisesFlatGroundUnderTheBlade)
{
    start(0, 4, groomer_fill);
    drive(256);
    int raised = 0;
    for (int z = 0; z < n; z++)
        for (int x = 0; x < n; x++) {
            float h = height(x, z);
            ASSERT_GE(h, 0) << x << " " << z;
            if (h > 0) {
                raised++;
                EXPECT_LE(fabsf(x * 4.0f - start_x), 6 + 4 + 1) << x << " " << z;
                EXPECT_GT(z * 4.0f, start_z - 20) << x << " " << z;
                EXPECT_LE(z * 4.0f, start_z + 4) << x << " " << z;
            }
        }
    EXPECT_GT(raised, 3);
    int painted = 0;
    for (int i = 0; i < side * side; i++)
        painted += field->tile_map[i] == 0;
    EXPECT_GT(painted, 0);
}

// The level mode levels a one-vertex bump the blade passes over and keeps flat ground flat.
TEST_F(groomer_world, LevelFlattensABumpAndKeepsFlatGroundFlat)
{
    const float base = 1.25f;
    const float bumps[] = {2, 0};
    for (float bump : bumps) {
        SCOPED_TRACE(testing::Message() << "bump " << bump);
        groomer_destroy(vehicle);
        set_all(base);
        height(128, 147) = base + bump;  // (512, 588), under the blade's path
        start(base, 4, groomer_level);
        drive(256);
        for (int z = 0; z < n; z++)
            for (int x = 0; x < n; x++) {
                float h = height(x, z);
                if (bump == 0 || abs(x - 128) > 1 || abs(z - 147) > 1) {
                    ASSERT_EQ(base, h) << x << " " << z;
                } else {
                    EXPECT_LT(h, base + bump / 2) << x << " " << z;
                }
            }
    }
}

// One step with the blade right over the bump's row: the three vertices under it each take
// the mean of the ground as it was before the step, not as the step has left it so far.
TEST_F(groomer_world, LevelTakesItsMeansFromTheGroundBeforeTheStep)
{
    const float base = 1.25f, bump = 2;
    set_all(base);
    height(128, 147) = base + bump;
    vehicle = groomer_create();
    ASSERT_NE(nullptr, vehicle);
    // The blade stands 7 u.z = 7 / sqrt(1.25) ft ahead of the chassis at blade height 0.5.
    groomer_move(vehicle, start_x, base, 147 * 4.0f + 7 / sqrtf(1.25f));
    groomer_set_mode(vehicle, groomer_level);
    groomer_step(vehicle);
    dJointGroupEmpty(contact_group);
    const float mean = (float)((9.0 * base + bump) / 9.0);
    for (int x = 127; x <= 129; x++)
        EXPECT_FLOAT_EQ(mean, height(x, 147)) << x;
    for (int z = 0; z < n; z++)
        for (int x = 0; x < n; x++)
            if (z != 147 || x < 127 || x > 129) {
                ASSERT_EQ(base, height(x, z)) << x << " " << z;
            }
}

TEST_F(groomer_world, LockedGroundTakesNoHeightsAndNoTiles)
{
    raise_block(100, 156, 130, 148, 5);
    field->locked = 1;
    std::vector<float> before = heights();
    std::vector<uint8_t> tiles_before = tiles();
    int generation = field->height_generation;
    for (int mode = 0; mode < 4; mode++) {
        groomer_destroy(vehicle);
        start(0, 4, mode);
        drive(128);
    }
    EXPECT_TRUE(before == heights());
    EXPECT_TRUE(tiles_before == tiles());
    EXPECT_EQ(generation, field->height_generation);
    EXPECT_EQ(0, field->modified_flags);

    // Each ground operation on its own refuses too.
    const float right[3] = {1, 0, 0};
    EXPECT_EQ(0, groomer_set_height(field, 10, 10, 3));
    EXPECT_EQ(0, groomer_spread_material(field, 10, 10, right, 3, 0));
    EXPECT_EQ(0, groomer_repair_corners(field, 10, 10, 0, 15));
    groomer_paint_tile(field, 10, 10, 0);
    EXPECT_TRUE(before == heights());
    EXPECT_TRUE(tiles_before == tiles());
}

// A chassis thrown to a position or pose the blade cannot be worked from carves nothing.
TEST_F(groomer_world, BladeThatIsNotFiniteCarvesNothing)
{
    struct pose_case {
        const char *name;
        double x, y, z;
        bool upright;
    };
    const pose_case cases[] = {
        {"not a number", NAN, 2, start_z, true},
        {"infinitely low", start_x, -INFINITY, start_z, true},
        {"infinitely high", start_x, INFINITY, start_z, true},
        {"far away", 1e30, 2, -1e30, true},
        {"standing on its tail", start_x, 2, start_z, false},
    };
    raise_block(100, 156, 130, 148, 5);
    std::vector<float> before = heights();
    int generation = field->height_generation;
    for (int mode = 0; mode < 4; mode++)
        for (const pose_case &c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << ", mode " << mode);
            groomer_destroy(vehicle);
            start(0, 0, mode);
            dBodySetPosition(vehicle->chassis, c.x, c.y, c.z);
            if (!c.upright) {
                // Its -z axis points straight down: no heading to put the blade ahead by.
                const dMatrix3 r = {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0};
                dBodySetRotation(vehicle->chassis, r);
            }
            groomer_step(vehicle);
            dJointGroupEmpty(contact_group);
            EXPECT_TRUE(before == heights());
            EXPECT_EQ(generation, field->height_generation);
        }
}

TEST_F(groomer_world, ResetRestoresTheCreationPoseAndControls)
{
    vehicle = groomer_create();
    ASSERT_NE(nullptr, vehicle);
    std::vector<double> design;
    for (int i = 0; i <= groomer_wheel_count; i++) {
        double p[3];
        position(i < groomer_wheel_count ? vehicle->wheels[i] : vehicle->chassis, p);
        design.insert(design.end(), p, p + 3);
    }
    groomer_move(vehicle, start_x, 0, start_z);
    groomer_set_mode(vehicle, groomer_fill);
    groomer_set_turn(vehicle, 2);
    groomer_set_blade_rate(vehicle, 3);
    groomer_set_blade_command(vehicle, -1);
    vehicle->blade_height = 1;
    groomer_set_speed(vehicle, 5);
    drive(200);

    groomer_reset(vehicle);
    for (int i = 0; i <= groomer_wheel_count; i++) {
        dBodyID body = i < groomer_wheel_count ? vehicle->wheels[i] : vehicle->chassis;
        const dReal *p = dBodyGetPosition(body), *r = dBodyGetRotation(body);
        const dReal *v = dBodyGetLinearVel(body), *w = dBodyGetAngularVel(body);
        for (int k = 0; k < 3; k++) {
            EXPECT_EQ(design[3 * i + k], p[k]) << i;
            EXPECT_EQ(0, v[k]) << i;
            EXPECT_EQ(0, w[k]) << i;
            for (int j = 0; j < 3; j++)
                EXPECT_EQ(j == k ? 1 : 0, r[4 * k + j]) << i;
        }
    }
    EXPECT_EQ(0, vehicle->turn);
    EXPECT_EQ(0.5f, vehicle->blade_height);
    EXPECT_EQ(0.5f, vehicle->blade_rate);
    EXPECT_EQ(0, vehicle->blade_command);
    EXPECT_EQ(groomer_cut_aside, vehicle->mode);
    for (int i = 0; i < groomer_wheel_count; i++)
        EXPECT_EQ(0, dJointGetHingeParam(vehicle->hinges[i], dParamVel)) << i;
}

// Every walk ends and puts the whole amount down, inside the field.
TEST_F(groomer_world, SpreadWalksEndAndPutEverythingDown)
{
    struct change {
        int x, z;
        float by;
    };
    struct spread_case {
        const char *name;
        std::function<void(groomer_world *)> ground;
        int x, z;
        float dx, dz, amount;
        int skip_first;
        std::vector<change> expected;  // vertices not listed may change only where noted
        bool only_listed;
    };
    const int last = 256;
    const spread_case cases[] = {
        {"no direction", nullptr, 100, 100, 0, 0, 3, 0, {{100, 100, 3}}, true},
        {"no direction, skipping", nullptr, 100, 100, 0, 0, 3, 1, {{100, 100, 3}}, true},
        {"not a number", nullptr, 100, 100, NAN, NAN, 3, 0, {{100, 100, 3}}, true},
        {"fits at once", nullptr, 100, 100, 1, 0, 1.5f, 0, {{100, 100, 1.5f}}, true},
        {"skips the start", nullptr, 100, 100, 1, 0, 1.5f, 1, {{101, 100, 1.5f}}, true},
        {"two cells' worth", nullptr, 100, 100, 0, -1, 3, 0, {{100, 100, 2}, {100, 99, 1}}, true},
        {"the lower way", [](groomer_world *w) { w->height(101, 100) = 0.5f; }, 100, 100, 1, 1, 3, 0,
         {{100, 100, 2}, {100, 101, 1}}, true},
        {"steep wall ahead", [](groomer_world *w) { w->height(101, 100) = 50; }, 100, 100, 1, 0, 7, 0,
         {{100, 100, 7}}, true},
        {"cliff ahead", [](groomer_world *w) { w->raise_block(0, 100, 0, last, 30); }, 100, 100, 1, 0, 7, 0,
         {{100, 100, 0}, {101, 100, 2}, {102, 100, 2}, {103, 100, 2}, {104, 100, 1}}, true},
        // A flat field takes 2 ft a vertex, so 1000 ft reach the edge and the rest stays on
        // the last vertex inside.
        {"edge +x", nullptr, 128, 128, 1, 0, 1000, 0, {{127, 128, 0}, {200, 128, 2}, {last, 128, 1000 - 2 * 128}},
         false},
        {"edge -x", nullptr, 128, 128, -1, 0, 1000, 0, {{129, 128, 0}, {50, 128, 2}, {0, 128, 1000 - 2 * 128}},
         false},
        {"edge +z", nullptr, 128, 128, 0, 1, 1000, 0, {{128, 127, 0}, {128, 200, 2}, {128, last, 1000 - 2 * 128}},
         false},
        {"edge -z", nullptr, 128, 128, 0, -1, 1000, 1, {{128, 128, 0}, {128, 50, 2}, {128, 0, 1000 - 2 * 127}},
         false},
        {"outward on the edge", nullptr, last, 40, 1, 0, 5, 1, {{last, 40, 5}}, true},
        {"into the corner", nullptr, 250, 250, 1, 1, 1e6f, 0, {{last, last, 1e6f - 2 * 12}}, false},
    };
    for (const spread_case &c : cases) {
        SCOPED_TRACE(c.name);
        set_all(0);
        if (c.ground)
            c.ground(this);
        std::vector<float> before = heights();
        const float direction[3] = {c.dx, 0, c.dz};
        EXPECT_EQ(1, groomer_spread_material(field, c.x, c.z, direction, c.amount, c.skip_first));
        std::vector<float> after = heights();
        EXPECT_NEAR(c.amount, sum(after) - sum(before), c.amount * 1e-6);
        for (const change &e : c.expected)
            EXPECT_NEAR(e.by, after[e.z * n + e.x] - before[e.z * n + e.x], 1e-6 * c.amount) << e.x << " " << e.z;
        if (c.only_listed)
            for (int i = 0; i < n * n; i++) {
                bool listed = false;
                for (const change &e : c.expected)
                    listed |= e.z * n + e.x == i;
                if (!listed) {
                    EXPECT_EQ(before[i], after[i]) << i % n << " " << i / n;
                }
            }
    }
    const float right[3] = {1, 0, 0};
    EXPECT_EQ(0, groomer_spread_material(field, -1, 5, right, 1, 0)) << "a start outside the field";
    EXPECT_EQ(0, groomer_spread_material(field, 5, n, right, 1, 0));
}

// The vehicle's painting: the cell and the corners of its neighbours, no random variant,
// no change flags, and a cell that already holds the type leaves its neighbours alone.
TEST_F(groomer_world, PaintsTheCellAndRepairsItsNeighbours)
{
    field->tile_descriptors[17] = 0;  // a variant of tile 0
    field->tile_count = 18;
    groomer_paint_tile(field, 10, 10, 0);
    auto at = [&](int tx, int tz) { return (int)field->tile_map[tz * side + tx]; };
    EXPECT_EQ(0, at(10, 10));
    for (const tile_neighbour &nb : tile_repair_order)
        EXPECT_EQ(1 + nb.mask, at(10 + nb.dx, 10 + nb.dz)) << nb.dx << " " << nb.dz;
    EXPECT_EQ(1, at(12, 10));
    EXPECT_EQ(0, field->modified_flags);

    // Already 0: the neighbours are not repaired again.
    field->tile_map[10 * side + 11] = 1;
    groomer_paint_tile(field, 10, 10, 0);
    EXPECT_EQ(1, at(11, 10));

    // Off the map nothing is written, inside it the neighbours still are.
    memset(field->tile_map, 1, (size_t)side * side);
    groomer_paint_tile(field, side, 5, 0);
    EXPECT_EQ(1 + 5, at(side - 1, 5)) << "the cell left of it, on its +x corners";
    EXPECT_EQ(1, groomer_repair_corners(field, 3, 3, 0, 1));
    EXPECT_EQ(2, at(3, 3));
    EXPECT_EQ(0, groomer_repair_corners(field, -1, 3, 0, 1)) << "outside the map";
    EXPECT_EQ(0, field->modified_flags);
}

}  // namespace
