// Whole bikes ridden headless on the generated default track, stepped as the tick steps
// one local bike: standing, accelerating, steering, jumping and crashing, each with the
// construction's setup, the configured setup and the configured setup without arcade.
#include "core/alloc.h"
#include "sim/assists.h"
#include "sim/drivetrain.h"
#include "sim/racing_lines.h"
#include "sim/ride_fixture.h"
#include "sim/rider_pose.h"
#include "world/timing_gates.h"
#include "world/track_objects.h"

#include <functional>
#include <math.h>
#include <random>
#include <string>
#include <vector>

namespace {

const float pi_f = 3.14159265358979f;

enum setup_kind { construction_setup, configured_setup, configured_without_arcade };
const char *const setup_names[] = {"construction", "configured", "configured_no_arcade"};

// The generated track loaded, the start gates' shapes set aside: the race has started
// and they are down.
template <class Base> class rabbit_hill_world : public bike_world<Base> {
  protected:
    std::vector<shape_instance *> gate_shapes;

    void SetUp() override
    {
        bike_world<Base>::SetUp();
        register_library_hooks();
        track_set_folder("rabbithill");
        ASSERT_EQ(1, load_track());
        reset_race_clock();
        for (int32_t &ticks : crash_penalty_ticks)
            ticks = 0;
        for (int k = 0; k < track_state.start_gate_count; k++) {
            statue *s = track_statue(track_state.start_gate_statues[k]);
            gate_shapes.push_back(s ? s->shape : NULL);
            if (s)
                s->shape = NULL;
        }
    }
    void TearDown() override
    {
        for (int k = 0; k < (int)gate_shapes.size(); k++)
            if (statue *s = track_statue(track_state.start_gate_statues[k]))
                s->shape = gate_shapes[k];
        unload_track();
        bike_world<Base>::TearDown();
        scene_links_default();
    }
    void ride(bike_record *bike, int ticks, const std::function<void(int)> &each_tick = nullptr)
    {
        for (int t = 0; t < ticks; t++) {
            if (each_tick)
                each_tick(t);
            tick_bike(bike);
        }
    }
};
typedef rabbit_hill_world<::testing::Test> RabbitHillRandom;

class RabbitHill : public rabbit_hill_world<::testing::TestWithParam<setup_kind>> {
  protected:
    // The bike of the test's setup at start gate 0 of the first row, facing along the
    // loop (the generated gate headings point backwards).
    bike_record *at_start_gate()
    {
        bike_record *bike = make("vz250f(2017)");
        if (GetParam() != construction_setup)
            apply_configured_setup(bike, GetParam() == configured_setup);
        float heading = heading_toward(-1, 0);  // the loop runs toward -x at its start
        const float *gate = track_state.start_gate_positions[0];
        place_bike(bike, gate[0] + 0.625f * sinf(heading), gate[2] + 0.625f * cosf(heading), heading);
        return bike;
    }
    // A second to settle, then full throttle until the bike rolls forward at speed
    // (within 20 s): 1 when it got there.
    int speed_up_to(bike_record *bike, float speed)
    {
        ride(bike, 128);
        for (int t = 0; t < 20 * 128; t++) {
            bike_set_throttle(bike, 1);
            bike_set_clutch(bike, 1);
            tick_bike(bike);
            if (forward_speed(bike) >= speed)
                return 1;
        }
        return 0;
    }
    // A bike on the loop's far straight, 60 ft before the ramp and heading for it.
    bike_record *before_ramp(float *ramp_x)
    {
        bike_record *bike = make("vz250f(2017)");
        if (GetParam() != construction_setup)
            apply_configured_setup(bike, GetParam() == configured_setup);
        *ramp_x = 512;
        place_bike(bike, 512 - 60, 272, heading_toward(1, 0));
        return bike;
    }
};

float lean_of(const bike_record *bike) { return bike_lean_angle(bike->bodies[bike_frame]); }

float heading_of(const bike_record *bike)
{
    float z[3];
    body_axis(bike->bodies[bike_frame], 2, z);
    return atan2f(-z[0], -z[2]);
}

float wrap(float a)
{
    while (a > pi_f)
        a -= 2 * pi_f;
    while (a < -pi_f)
        a += 2 * pi_f;
    return a;
}

int both_wheels_down(const bike_record *bike) { return bike->front_contact.depth > 0 && bike->rear_contact.depth > 0; }

// Neither suspension on a stop.
void expect_inside_travel(const bike_record *bike)
{
    float fork = (float)dJointGetSliderPosition(bike->joints[bike_fork_slider]);
    float swing = (float)dJointGetHingeAngle(bike->joints[bike_swingarm_pivot]);
    EXPECT_LT(fork, -0.01f);
    EXPECT_GT(fork, -bike->definition.fork_travel + 0.01f);
    EXPECT_LT(swing, -0.005f);
    EXPECT_GT(swing, -bike->definition.swingarm_travel + 0.005f);
}

}  // namespace

TEST_P(RabbitHill, StandsWhileDabbing)
{
    bike_record *bike = at_start_gate();
    // The configured setup dabs and brakes by itself when stopped; on the construction's
    // the rider holds the dab and the brakes (the gate stands on a slope).
    int held = GetParam() == construction_setup;
    int settled = -1;
    float worst_lean = 0;
    ride(bike, 384 + 1280, [&](int t) {
        if (held) {
            bike_set_dab(bike, 1);
            bike_set_front_brake(bike, 1);
            bike_set_rear_brake(bike, 1);
        }
        if (settled < 0 && both_wheels_down(bike) && frame_speed_of(bike) < 0.2f)
            settled = t;
        if (settled >= 0)
            worst_lean = fmaxf(worst_lean, fabsf(lean_of(bike)));
    });
    ASSERT_GE(settled, 0);
    EXPECT_LE(settled, 384);
    EXPECT_LT(worst_lean, 10 * pi_f / 180);
    EXPECT_LT(frame_speed_of(bike), 0.2f);
    expect_inside_travel(bike);
    EXPECT_EQ(0, bike->crash_count);
}

TEST_P(RabbitHill, ToplesWithoutADab)
{
    bike_record *bike = at_start_gate();
    bike_set_auto_dab(bike, 0);
    ride(bike, 1280, [&](int) {
        bike_set_front_brake(bike, 1);
        bike_set_rear_brake(bike, 1);
    });
    // The arcade lean servo holds a bike upright at any speed; without it the bike falls.
    if (GetParam() == configured_setup) {
        EXPECT_LT(fabsf(lean_of(bike)), 10 * pi_f / 180);
    } else {
        EXPECT_GT(fabsf(lean_of(bike)), 60 * pi_f / 180) << "on its side";
    }
    EXPECT_EQ(0, bike->crash_count);
}

TEST_P(RabbitHill, AcceleratesInFirstGearToTheCurvesEnd)
{
    bike_record *bike = at_start_gate();
    bike_set_auto_shift(bike, 0);
    bike_set_stop_wheelies_mode(bike, 3);
    ride(bike, 128);
    ride(bike, 6 * 128, [&](int) {
        bike_set_throttle(bike, 1);
        bike_set_clutch(bike, 1);
    });
    const bike_catalogue_entry *def = &bike->definition;
    float rpm = bike_engine_rpm(bike);
    EXPECT_NEAR(14000, rpm, 500);
    float n = def->primary_ratio * def->gear_ratio[0] * bike->final_ratio;
    float expected = rpm * 2 * pi_f / 60 / n * 1.0833f;
    EXPECT_NEAR(expected, forward_speed(bike), 0.1f * expected);
    EXPECT_EQ(0, bike->gear);
    EXPECT_EQ(0, bike->crash_count);
}

TEST_P(RabbitHill, AutoShiftReachesThirdGear)
{
    bike_record *bike = at_start_gate();
    bike_set_auto_shift(bike, 1);
    int highest = 0;
    ride(bike, 128 + 10 * 128, [&](int t) {
        if (t >= 128) {
            bike_set_throttle(bike, 1);
            bike_set_clutch(bike, 1);
        }
        highest = bike->gear > highest ? bike->gear : highest;
    });
    EXPECT_GE(highest, 2);
    EXPECT_EQ(0, bike->crash_count);
}

// The construction's setup steers all directly and holds the bike up only through its
// leveling (20 per radian of lean) and roll damping. A held full steer keeps 1.5 x 75
// lbf ft on the bars, more than the leveling gives at any lean (at most 1.5 x 20 x pi/2),
// so it lays the bike down in the turn. Released from a small steer it stays in the turn:
// the front wheel's steering damping (45 per rad/s of the wheel's own turning) pushes the
// bars out of a turn harder than the leveling pushes them in below about 43 ft/s. Braking
// hard from 40 ft/s the frame yaws under the bars while that damping holds the wheel's
// heading, so the bars reach their stop, the bike falls onto its side, and without a dab
// of its own it could not stand once stopped. These two rides use the configured setups.
class ConfiguredRabbitHill : public RabbitHill {};

TEST_P(ConfiguredRabbitHill, BothBrakesStopItFrom40)
{
    bike_record *bike = at_start_gate();
    bike_set_auto_shift(bike, 1);
    ASSERT_TRUE(speed_up_to(bike, 40));
    ride(bike, 4 * 128, [&](int) {
        bike_set_throttle(bike, 0);
        bike_set_clutch(bike, 0);
        bike_set_front_brake(bike, 1);
        bike_set_rear_brake(bike, 1);
    });
    EXPECT_LT(frame_speed_of(bike), 1.0f);
    EXPECT_LT(fabsf(lean_of(bike)), 10 * pi_f / 180) << "stopped upright";
    EXPECT_EQ(0, bike->crash_count);
}

TEST_P(ConfiguredRabbitHill, HeldSteerTurnsAndLeansThatWay)
{
    for (float steer : {-1.0f, 1.0f}) {
        bike_record *bike = at_start_gate();
        bike_set_auto_shift(bike, 1);
        // Up to 25 ft/s, then held there with the throttle.
        ASSERT_TRUE(speed_up_to(bike, 25));
        // Steering right (+1) turns clockwise seen from above: the heading decreases. The
        // turn to the left runs to the fence along the loop's outer edge in about 2.3 s.
        float start = heading_of(bike), leaned = 0, turned = 0;
        ride(bike, 3 * 128, [&](int) {
            bike_set_throttle(bike, forward_speed(bike) < 25 ? 0.5f : 0.1f);
            bike_set_steer(bike, steer);
            leaned = steer > 0 ? fminf(leaned, lean_of(bike)) : fmaxf(leaned, lean_of(bike));
            turned = fmaxf(turned, wrap(heading_of(bike) - start) * -steer);
        });
        EXPECT_GE(turned, 30 * pi_f / 180) << "steer " << steer;
        EXPECT_GT(-leaned * steer, 5 * pi_f / 180) << "leans that way, steer " << steer;
        ride(bike, 3 * 128, [&](int) {
            bike_set_steer(bike, 0);
            bike_set_throttle(bike, forward_speed(bike) < 25 ? 0.5f : 0.1f);
        });
        EXPECT_LT(fabsf(lean_of(bike)), 10 * pi_f / 180) << "steer " << steer;
        EXPECT_EQ(0, bike->crash_count) << "steer " << steer;
    }
}

TEST_P(RabbitHill, JumpsTheRampAndLandsOnItsWheels)
{
    float ramp_x;
    bike_record *bike = before_ramp(&ramp_x);
    ride(bike, 64);
    const float v[3] = {40, 0, 0};
    launch_bike(bike, v);
    bike_set_clutch(bike, 0);
    int longest_air = 0, air = 0;
    ride(bike, 5 * 128, [&](int) {
        int off = bike->front_contact.depth <= 0 && bike->rear_contact.depth <= 0;
        air = off ? air + 1 : 0;
        longest_air = air > longest_air ? air : longest_air;
    });
    EXPECT_GE(longest_air, (int)(0.3f * 128));
    // The ramp is found through the statue grid and marks the touch.
    int ramp_hit = 0;
    for (int k = 0; k < track_state.statues.count; k++) {
        const statue *st = track_statue(k);
        if (st->shape && fabsf(st->x - ramp_x) < 1 && fabsf(st->z - 272) < 1)
            ramp_hit = st->hit_tick > 0;
    }
    EXPECT_TRUE(ramp_hit);
    EXPECT_LT(bike->fall_tick, bike->landing_tick);
    EXPECT_TRUE(both_wheels_down(bike));
    EXPECT_LT(fabsf(lean_of(bike)), 30 * pi_f / 180);
    EXPECT_EQ(0, bike->crash_count);
}

TEST_P(RabbitHill, ThrownUpsideDownAndSeatedAgain)
{
    bike_record *bike = make("vz250f(2017)");
    if (GetParam() != construction_setup)
        apply_configured_setup(bike, GetParam() == configured_setup);
    // Upside down, 3 ft above the dirt on the loop's north side, at 10 ft/s.
    float x = 512, z = 752;
    double ground = terrain_height_at(track_state.terrain, x, z);
    bike_reset_bodies(bike);
    rotate_bike_bodies(bike, 0, 0, 1, pi_f);
    bike_move(bike, x, (float)ground + 3 + 4.5f + 1, z);
    const float v[3] = {-10, 0, 0};
    launch_bike(bike, v);
    int thrown_at = -1, rest_at = -1, seated_at = -1;
    for (int t = 0; t < 25 * 128 && seated_at < 0; t++) {
        tick_bike(bike);
        if (thrown_at < 0 && bike->crash_count > 0) {
            thrown_at = t;
            EXPECT_GE(bike->crash_timer, 511);
            EXPECT_EQ(nullptr, dJointGetBody(bike->joints[bike_rider_joint], 0));
        }
        if (thrown_at >= 0 && rest_at < 0 && t - thrown_at <= 128) {
            double gl = terrain_height_at(track_state.terrain, bike->left_foot[0], bike->left_foot[2]);
            double gr = terrain_height_at(track_state.terrain, bike->right_foot[0], bike->right_foot[2]);
            if (fabs(bike->left_foot[1] - gl - 0.25) < 0.01 && fabs(bike->right_foot[1] - gr - 0.25) < 0.01)
                rest_at = t;
        }
        if (thrown_at >= 0 && bike->crash_timer == 0)
            seated_at = t;
    }
    ASSERT_GE(thrown_at, 0);
    EXPECT_EQ(1, bike->crash_count);
    EXPECT_GE(rest_at, 0) << "free feet at rest on the ground within 1 s";
    ASSERT_GE(seated_at, 0);
    EXPECT_NE(nullptr, dJointGetBody(bike->joints[bike_rider_joint], 0));
    float worst = 0;
    ride(bike, 256, [&](int) { worst = fmaxf(worst, rider_seat_distance(bike)); });
    EXPECT_LT(worst, 0.75f);
}

// Twenty bikes with their setups at the ends of the ranges and random controls ride 20 s
// from the start; every body stays finite.
TEST_F(RabbitHillRandom, RandomSetupsAndControlsStayFinite)
{
    std::mt19937 random(1234);
    auto pick = [&](float low, float high) { return random() & 1 ? high : low; };
    for (int n = 0; n < 20; n++) {
        bike_record *bike = make(n % 2 ? "vz250f(2017)" : "trf450(2018)");
        const float *gate = track_state.start_gate_positions[n % track_state.start_gate_count];
        place_bike(bike, gate[0] + 0.625f, gate[2], heading_toward(-1, 0));
        bike_set_arcade(bike, random() & 1);
        bike_set_stop_wheelies_mode(bike, random() & 3);
        bike_set_front_brake_flag(bike, random() & 1);
        bike_set_rear_brake_flag(bike, random() & 1);
        bike_set_auto_shift(bike, random() & 1);
        bike_set_auto_dab(bike, random() & 1);
        bike_set_auto_align(bike, random() & 1);
        bike_set_air_steering(bike, random() & 1);
        bike_set_max_dab_speed(bike, pick(7, 100));
        bike_set_full_lock_speed(bike, pick(1, 100));
        bike_set_restricted_lock_speed(bike, pick(1, 100));
        bike_set_restricted_lock(bike, pick(0, 0.7853982f));
        bike_set_direct_steering(bike, pick(0, 1));
        bike_set_slow_damping_speed(bike, pick(0, 100));
        bike_set_slow_damping_factor(bike, pick(1, 10));
        bike_set_land_damping_falloff(bike, pick(0, 0.5f));
        bike_set_land_damping_factor(bike, pick(1, 3));
        bike_set_auto_clutch_rpms(bike, pick(0, 5000));
        bike_set_brake_torque(bike, pick(0, 500));
        bike_set_rear_brake_torque(bike, pick(0, 500));
        bike_set_leveling(bike, pick(0, 100));
        bike_set_max_steering_force(bike, pick(0, 1000));
        bike_set_roll_damping(bike, pick(0, 100));
        bike_set_roll_limit_angle(bike, pick(0, 3.14159265f));
        bike_set_roll_limit_factor(bike, pick(0, 64));
        bike_set_steering_damping(bike, pick(0, 100));
        bike_set_steering_strength(bike, pick(0, 100));
        bike_set_sprocket_adjustment(bike, pick(-2, 2), pick(-2, 2));
        bike_set_fork(bike, pick(0.25f, 4), pick(-1, 1), pick(0.25f, 4), pick(-1, 1), pick(0, 1), pick(0, 1), pick(0, 1));
        bike_set_shock(bike, pick(0.25f, 4), pick(-1, 1), pick(0.25f, 4), pick(-1, 1), pick(0, 1), pick(0, 1));
        bike_set_rider_springs(bike, pick(0, 1), pick(0, 1));
        bike_set_rider_damping(bike, pick(0, 1), pick(0, 1));
        bike_set_rider_mass_distribution(bike, pick(0.33f, 0.5f));
        int finite = 1;
        for (int t = 0; t < 20 * 128 && finite; t++) {
            if (t % 32 == 0) {
                std::uniform_real_distribution<float> unit(0, 1), both(-1, 1);
                bike_set_steer(bike, both(random));
                bike_set_throttle(bike, unit(random));
                bike_set_front_brake(bike, unit(random) < 0.2f);
                bike_set_rear_brake(bike, unit(random) < 0.2f);
                bike_set_clutch(bike, unit(random) < 0.9f);
                bike_set_dab(bike, unit(random) < 0.3f);
                bike_set_back_up(bike, unit(random) < 0.1f);
                bike_set_lean(bike, both(random));
                bike_shift(bike, (int)(random() % 3) - 1);
            }
            tick_bike(bike);
            for (dBodyID body : bike->bodies) {
                const dReal *p = dBodyGetPosition(body), *v = dBodyGetLinearVel(body);
                for (int i = 0; i < 3; i++)
                    finite &= std::isfinite(p[i]) && std::isfinite(v[i]);
            }
        }
        EXPECT_TRUE(finite) << "bike " << n;
        EXPECT_TRUE(std::isfinite(bike->engine_speed)) << "bike " << n;
        destroy_bike(bike);
        bikes.pop_back();
    }
}

// Without recorded lines a rider at the start aims at the first checkpoint's end; with
// a line in the first segment, 4 samples (128 ticks) past the sample nearest the bike;
// a robot with no path left aims at the checkpoint again.
TEST_F(RabbitHillRandom, AimPointsAlongTheLineOrAtTheNextCheckpoint)
{
    bike_record *bike = make("vz250f(2017)");
    const float *gate = track_state.start_gate_positions[0];
    place_bike(bike, gate[0] + 0.625f, gate[2], heading_toward(-1, 0));
    int entry = timing_gate_sequence_entry(0);
    ASSERT_GE(entry, 0);
    const checkpoint *c = &track_state.checkpoints[entry % track_lap_entry_tag];
    float aim[3];
    ASSERT_EQ(1, steering_aim_point(bike, aim, 0));
    EXPECT_NEAR(c->radius, hypotf(aim[0] - c->centre[0], aim[2] - c->centre[2]), 1e-3f);

    float p[3];
    body_position(bike->bodies[bike_frame], p);
    line_slot *slot = &track_state.lines_database[line_slots_per_segment - 1];  // segment 0, last slot
    slot->samples = (line_sample *)tracked_malloc(10 * sizeof(line_sample));
    slot->sample_count = 10;
    slot->ticks_to_middle = 500;
    for (int k = 0; k < 10; k++)
        slot->samples[k] = {p[0] + 2 - 10.0f * k, p[1], p[2], 25, 0};
    ASSERT_EQ(1, steering_aim_point(bike, aim, 0));
    EXPECT_NEAR(p[0] + 2 - 40, aim[0], 1e-3f);

    bike->robot_personality = 1;
    ASSERT_EQ(1, steering_aim_point(bike, aim, 0));
    EXPECT_NEAR(c->radius, hypotf(aim[0] - c->centre[0], aim[2] - c->centre[2]), 1e-3f);
}

static std::string setup_name(const ::testing::TestParamInfo<setup_kind> &info)
{
    return setup_names[info.param];
}
INSTANTIATE_TEST_SUITE_P(Setups, RabbitHill,
                         ::testing::Values(construction_setup, configured_setup, configured_without_arcade),
                         setup_name);
INSTANTIATE_TEST_SUITE_P(Setups, ConfiguredRabbitHill, ::testing::Values(configured_setup, configured_without_arcade),
                         setup_name);
