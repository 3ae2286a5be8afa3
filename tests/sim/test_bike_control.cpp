// The control and setup setters read back through the record, the crash gate, shifting,
// sprockets, the suspension and mass setters, and the player's controls.
#include "bike_fixture.h"
#include "sim/bike_control.h"

#include <math.h>

class BikeControl : public BikeWorld {};

static const float inf = INFINITY;

TEST_F(BikeControl, EverySetterClampsAndKeepsNonFiniteOut)
{
    bike_record *bike = make();
    // Each row pairs a setter with the record field it writes and the range it accepts, so a new
    // setter of this form needs only one more row.
    const struct {
        void (*set)(bike_record *, float);
        float bike_record::*field;
        float low, high;
    } setters[] = {
        {bike_set_steer, &bike_record::steer, -1, 1},
        {bike_set_throttle, &bike_record::throttle, 0, 1},
        {bike_set_front_brake, &bike_record::front_brake, 0, 1},
        {bike_set_rear_brake, &bike_record::rear_brake, 0, 1},
        {bike_set_clutch, &bike_record::clutch, 0, 1},
        {bike_set_dab, &bike_record::dab_request, 0, 1},
        {bike_set_back_up, &bike_record::back_up, 0, 1},
        {bike_set_lean, &bike_record::lean, -1, 1},
        {bike_set_max_dab_speed, &bike_record::max_dab_speed, 7, 100},
        {bike_set_full_lock_speed, &bike_record::full_lock_speed, 1, 100},
        {bike_set_restricted_lock_speed, &bike_record::restricted_lock_speed, 1, 100},
        {bike_set_restricted_lock, &bike_record::restricted_lock, 0, 0.78539816f},
        {bike_set_direct_steering, &bike_record::direct_steering, 0, 1},
        {bike_set_slow_damping_speed, &bike_record::slow_damping_speed, 0, 100},
        {bike_set_slow_damping_factor, &bike_record::slow_damping_factor, 1, 10},
        {bike_set_land_damping_falloff, &bike_record::land_damping_falloff, 0, 0.5f},
        {bike_set_land_damping_factor, &bike_record::land_damping_factor, 1, 3},
        {bike_set_auto_clutch_rpms, &bike_record::auto_clutch_rpms, 0, 5000},
        {bike_set_brake_torque, &bike_record::brake_torque, 0, 500},
        {bike_set_rear_brake_torque, &bike_record::rear_brake_torque, 0, 500},
        {bike_set_leveling, &bike_record::leveling, 0, 100},
        {bike_set_max_steering_force, &bike_record::max_steering_force, 0, 1000},
        {bike_set_roll_damping, &bike_record::roll_damping, 0, 100},
        {bike_set_roll_limit_angle, &bike_record::roll_limit_angle, 0, 3.14159265f},
        {bike_set_roll_limit_factor, &bike_record::roll_limit_factor, 0, 64},
        {bike_set_steering_damping, &bike_record::steering_damping, 0, 100},
        {bike_set_steering_strength, &bike_record::steering_strength, 0, 100},
    };
    for (size_t i = 0; i < sizeof setters / sizeof setters[0]; i++) {
        const auto &s = setters[i];
        SCOPED_TRACE(i);
        // The probe values are derived from the range. For full_lock_speed, 1 to 100, the span is
        // 99: -98 must give 1, 25.75 must pass unchanged and 101 must give 100.
        float span = s.high - s.low;
        // The order of these rows matters. The finite rows end at the high limit, so a non-finite
        // input that is dropped leaves that value. Negative infinity shows the difference best:
        // clamping it would give the low limit instead.
        const struct {
            float in, out;
        } cases[] = {
            {s.low - span, s.low}, {s.low, s.low},   {s.low + span / 4, s.low + span / 4},
            {s.high, s.high},      {s.high + 1, s.high}, {inf, s.high}, {-inf, s.high}, {NAN, s.high},
        };
        // Non-finite values leave what the row before stored (the high end).
        for (const auto &c : cases) {
            s.set(bike, c.in);
            // The field is reached through a pointer to member, which lets one loop read a
            // different field for each setter.
            EXPECT_FLOAT_EQ(c.out, bike->*s.field) << c.in;
        }
    }
}

TEST_F(BikeControl, CrashGatesThrottleDabBackUpAndLean)
{
    bike_record *bike = make();
    // While the timer runs, the first four setters store 0 whatever they are given. Steering, both
    // brakes and the clutch still work, and the mixed values below tell the two groups apart.
    bike->crash_timer = 50;
    bike_set_throttle(bike, 1);
    bike_set_dab(bike, 1);
    bike_set_back_up(bike, 1);
    bike_set_lean(bike, -1);
    bike_set_steer(bike, 0.5f);
    bike_set_front_brake(bike, 0.25f);
    bike_set_rear_brake(bike, 0.75f);
    bike_set_clutch(bike, 0.5f);
    EXPECT_EQ(0, bike->throttle);
    EXPECT_EQ(0, bike->dab_request);
    EXPECT_EQ(0, bike->back_up);
    EXPECT_EQ(0, bike->lean);
    EXPECT_EQ(0.5f, bike->steer);
    EXPECT_EQ(0.25f, bike->front_brake);
    EXPECT_EQ(0.75f, bike->rear_brake);
    EXPECT_EQ(0.5f, bike->clutch);
    // A value stored before the crash is zeroed by the next call, not kept.
    bike->crash_timer = 0;
    bike_set_throttle(bike, 0.8f);
    bike->crash_timer = 1;
    // The same 0.8 is requested again, so a setter that skipped unchanged values would leave the
    // throttle open and fail here.
    bike_set_throttle(bike, 0.8f);
    EXPECT_EQ(0, bike->throttle);
}

TEST_F(BikeControl, ShiftingStaysWithinTheGearsTheBikeHas)
{
    bike_record *bike = make();  // sixth ratio -1
    // Gears count from 0, so 4 is fifth gear and the shift up must be refused.
    bike_set_gear(bike, 4);
    bike_shift(bike, 1);
    EXPECT_EQ(4, bike_gear(bike));
    bike_set_gear(bike, 0);
    // A shift request stays latched until a 0 arrives. Without this release the shift down could
    // be ignored as a held one, and the test would pass without reaching the lower limit.
    bike_shift(bike, 0);
    bike_shift(bike, -1);
    EXPECT_EQ(0, bike_gear(bike));

    // Holding a shift moves one gear; a request outside -1..1 or while crashed is ignored.
    bike_shift(bike, 0);
    // Five requests without a release between them count as a single press.
    for (int tick = 0; tick < 5; tick++)
        bike_shift(bike, 1);
    EXPECT_EQ(1, bike_gear(bike));
    bike_shift(bike, 0);
    bike_shift(bike, 2);
    EXPECT_EQ(1, bike_gear(bike));
    // The latch was released above and the request is a valid one, so the crash timer is the
    // reason why the gear stays.
    bike->crash_timer = 3;
    bike_shift(bike, 1);
    EXPECT_EQ(1, bike_gear(bike));
    bike->crash_timer = 0;

    // A bike with three ratios never passes third, whatever is asked.
    bike->definition.gear_ratio[3] = 0;
    // Both 0 and -1 must count as a missing gear, so the two are mixed here.
    bike->definition.gear_ratio[4] = -1;
    bike->definition.gear_ratio[5] = 0;
    // bike_set_gear jumps straight to a gear but is limited to those present: 3, 5 and 9 all
    // become 2, and -4 becomes 0.
    const struct {
        int set, expected;
    } gears[] = {{5, 2}, {9, 2}, {3, 2}, {2, 2}, {1, 1}, {-4, 0}};
    for (const auto &g : gears) {
        bike_set_gear(bike, g.set);
        EXPECT_EQ(g.expected, bike_gear(bike)) << g.set;
    }
    // The last row above left the bike in gear 0. Six full presses with releases would reach 6,
    // but the third ratio is the last usable one and holds it at 2.
    for (int i = 0; i < 6; i++) {
        bike_shift(bike, 0);
        bike_shift(bike, 1);
    }
    EXPECT_EQ(2, bike_gear(bike));
}

TEST_F(BikeControl, SprocketsAndSuspension)
{
    bike_record *bike = make();  // 13 / 50
    // The ratio is rear teeth over front teeth, with the change limited to two teeth here: -5 on
    // the front counts as -2, giving 11, and 9 on the rear counts as 2, giving 52. Fractions go
    // down, so 13.5 teeth become 13 and 49.5 become 49.
    const struct {
        float front, rear, ratio;
    } sprockets[] = {
        {0, 0, 50.0f / 13}, {-2, 0, 50.0f / 11}, {-5, 9, 52.0f / 11}, {0.5f, -0.5f, 49.0f / 13},
    };
    for (const auto &s : sprockets) {
        bike_set_sprocket_adjustment(bike, s.front, s.rear);
        EXPECT_FLOAT_EQ(s.ratio, bike->final_ratio) << s.front << " " << s.rear;
    }
    // The front sprocket never gets fewer than 3 teeth here: 4 - 2 would be 2, but the ratio comes
    // out as 50 / 3.
    bike->definition.front_sprocket_teeth = 4;
    bike_set_sprocket_adjustment(bike, -2, 0);
    EXPECT_FLOAT_EQ(50.0f / 3, bike->final_ratio);
    // A NaN adjustment leaves the previous ratio in place.
    bike_set_sprocket_adjustment(bike, NAN, 0);
    EXPECT_FLOAT_EQ(50.0f / 3, bike->final_ratio);

    const bike_catalogue_entry *def = &bike->definition;
    // The damping settings are factors on the model's own values, each held within limits: 10
    // becomes 4, -3 becomes -1 and 0.1 becomes 0.25. The last three are positions from 0 to 1
    // between minimum and maximum, so 2 selects the stiffest spring and -1 the lowest preload.
    bike_set_fork(bike, 10, -3, 0.1f, 0.5f, 2, -1, 0.5f);
    EXPECT_FLOAT_EQ(4 * def->fork_high_compression, bike->fork_compression);
    EXPECT_FLOAT_EQ(-1 * def->fork_low_compression, bike->fork_slow_compression);
    EXPECT_FLOAT_EQ(0.25f * def->fork_high_rebound, bike->fork_rebound);
    EXPECT_FLOAT_EQ(0.5f * def->fork_low_rebound, bike->fork_slow_rebound);
    EXPECT_FLOAT_EQ(def->fork_spring_max, bike->fork_spring_rate);
    EXPECT_FLOAT_EQ(def->fork_preload_min, bike->fork_preload);
    EXPECT_FLOAT_EQ(0.5f * (def->fork_oil_level_min + def->fork_oil_level_max), bike->fork_oil_level);
    // One bad value does not spoil the call: the NaN is skipped and the five others are still
    // applied.
    bike_set_shock(bike, 2, 1, NAN, -1, 0.25f, 1);
    EXPECT_FLOAT_EQ(2 * def->shock_high_compression, bike->shock_compression);
    EXPECT_FLOAT_EQ(def->shock_low_compression, bike->shock_slow_compression);
    EXPECT_FLOAT_EQ(2 * def->shock_high_rebound, bike->shock_rebound);  // the default kept
    EXPECT_FLOAT_EQ(-def->shock_low_rebound, bike->shock_slow_rebound);
    EXPECT_FLOAT_EQ(def->shock_spring_min + 0.25f * (def->shock_spring_max - def->shock_spring_min),
                    bike->shock_spring_rate);
    EXPECT_FLOAT_EQ(def->shock_preload_max, bike->shock_preload);
    // Both springs are clamped to 0 to 1. In the damping call below only the first value is
    // finite, so the second keeps the 0.75 it already had.
    bike_set_rider_springs(bike, 2, -1);
    bike_set_rider_damping(bike, 0.25f, inf);
    EXPECT_EQ(1, bike->rider_yspring);
    EXPECT_EQ(0, bike->rider_zspring);
    EXPECT_EQ(0.25f, bike->rider_ydamping);
    EXPECT_EQ(0.75f, bike->rider_zdamping);
}

TEST_F(BikeControl, MassDistributionKeepsTheTotal)
{
    bike_record *bike = make("trf450(2018)");
    const float distributions[] = {0, 0.33f, 0.4f, 0.5f, 0.9f};
    for (float d : distributions) {
        // Only the given share of the rider's mass goes on the rider body, and the frame carries
        // the rest. At 0.4 the rider body weighs 0.4 * 5.46875 = 2.1875 and the frame 10.20375 -
        // 2.1875 = 8.01625.
        bike_set_rider_mass_distribution(bike, d);
        dMass frame, rider;
        dBodyGetMass(bike->bodies[bike_frame], &frame);
        dBodyGetMass(bike->bodies[bike_rider], &rider);
        // Repeats the limits the setter must apply: 0 acts as 0.33 and 0.9 as 0.5.
        float clamped = d < 0.33f ? 0.33f : d > 0.5f ? 0.5f : d;
        EXPECT_NEAR(clamped * 5.46875, rider.mass, 1e-5) << d;
        EXPECT_NEAR(4.735 + 5.46875, frame.mass + rider.mass, 1e-5) << d;
    }
}

TEST_F(BikeControl, FlagsSitInTheirBits)
{
    bike_record *bike = make();
    EXPECT_EQ(2, bike_stop_wheelies_mode(bike));
    EXPECT_TRUE(bike_front_brake_flag(bike));
    EXPECT_FALSE(bike_rear_brake_flag(bike));
    // The whole byte is compared, so a new bike must not have any other flag set. Mode 2 is stored
    // from bit 1 upwards and adds 2 << 1 = 4.
    EXPECT_EQ(bike_flag_front_brake_antilock | bike_flag_auto_align | (2 << 1), bike->flags);
    const struct {
        void (*set)(bike_record *, int);
        int (*get)(const bike_record *);
        int byte, bit;
    } flags[] = {
        {bike_set_air_steering, bike_air_steering, 0, 0}, {bike_set_front_brake_flag, bike_front_brake_flag, 0, 3},
        {bike_set_rear_brake_flag, bike_rear_brake_flag, 0, 4}, {bike_set_auto_shift, bike_auto_shift, 0, 5},
        {bike_set_auto_dab, bike_auto_dab, 0, 6},          {bike_set_arcade, bike_arcade, 1, 0},
    };
    // Checking the getter and the raw bit separately catches a setter and getter that agree with
    // each other on the wrong bit.
    for (const auto &f : flags) {
        uint8_t *byte = f.byte ? &bike->flags2 : &bike->flags;
        f.set(bike, 1);
        EXPECT_TRUE(f.get(bike));
        EXPECT_TRUE(*byte & (1 << f.bit)) << f.bit;
        f.set(bike, 0);
        EXPECT_FALSE(f.get(bike));
        EXPECT_FALSE(*byte & (1 << f.bit)) << f.bit;
    }
    // Auto align has no row in the table above, so it is cleared here. With the other flags
    // already off, only the mode bits remain for the last check.
    bike_set_auto_align(bike, 0);
    EXPECT_FALSE(bike->flags & 0x80);
    // The mode is limited to 0 to 3. Stored unclamped, 7 << 1 = 14 would spill into bit 3, the
    // front brake flag.
    const int modes[][2] = {{3, 3}, {0, 0}, {7, 3}, {-1, 0}, {1, 1}};
    for (const auto &m : modes) {
        bike_set_stop_wheelies_mode(bike, m[0]);
        EXPECT_EQ(m[1], bike_stop_wheelies_mode(bike)) << m[0];
    }
    EXPECT_EQ(1 << 1, bike->flags);  // the mode touches only bits 1-2
}

TEST_F(BikeControl, AccessorsAndDemoStateSizes)
{
    bike_record *bike = make("vz450f(2018)", "123");
    EXPECT_STREQ("vz450f(2018)", bike_name(bike));
    EXPECT_STREQ("450f", bike_class_name(bike));
    EXPECT_STREQ("123", bike_number(bike));
    EXPECT_EQ(12000, bike_redline_rpm(bike));
    EXPECT_EQ(bike->bodies[bike_frame], bike_main_body(bike));
    EXPECT_EQ(bike->bodies[bike_rider], bike_rider_body(bike));
    // Forward is -z, so a negative velocity reads as a positive speed. Lengths are in feet: 15 mph
    // is 15 * 5280 / 3600 = 22 feet per second.
    dBodySetLinearVel(bike->bodies[bike_frame], 0, 0, -22);
    EXPECT_FLOAT_EQ(15, bike_forward_speed_mph(bike));
    EXPECT_FALSE(bike_incident_pending(bike));
    // Any nonzero value counts as rider down, not just 1. Once the bike has finished, the same
    // state is no longer pending.
    bike->rider_down = 2;
    EXPECT_TRUE(bike_incident_pending(bike));
    bike->finished = 1;
    EXPECT_FALSE(bike_incident_pending(bike));
    // Only versions 4 and 5 have a size; versions to either side of them give 0, which a caller
    // must treat as unsupported.
    const int sizes[][2] = {{4, 26}, {5, 39}, {3, 0}, {6, 0}, {-1, 0}};
    for (const auto &s : sizes)
        EXPECT_EQ(s[1], bike_state_size_for_demo_version(s[0])) << s[0];
}

// The player's controls keep state between calls, such as the sticky dab and the held shift, and
// the two option flags are global. The state is therefore reset before and after each test, and
// the flags are put back to 0, so no test depends on the one before it.
class PlayerControls : public BikeControl {
  protected:
    float controls[rider_control_count] = {};
    void SetUp() override
    {
        BikeControl::SetUp();
        apply_player_controls_reset();
    }
    void TearDown() override
    {
        player_reverse_steering = 0;
        player_sticky_dab = 0;
        apply_player_controls_reset();
        BikeControl::TearDown();
    }
};

TEST_F(PlayerControls, ChannelsReachTheBike)
{
    bike_record *bike = make();
    controls[rider_control_steer] = 0.5f;
    controls[rider_control_throttle] = 0.75f;
    controls[rider_control_front_brake] = 0.25f;
    controls[rider_control_rear_brake] = 1;
    controls[rider_control_back_up] = 1;
    controls[rider_control_lean] = -0.5f;
    controls[rider_control_dab] = 0.3f;
    apply_player_controls(bike, controls);
    EXPECT_EQ(0.5f, bike->steer);
    EXPECT_EQ(0.75f, bike->throttle);
    EXPECT_EQ(0.25f, bike->front_brake);
    EXPECT_EQ(1, bike->rear_brake);
    EXPECT_EQ(1, bike->back_up);
    EXPECT_EQ(-0.5f, bike->lean);
    EXPECT_EQ(0.3f, bike->dab_request);
    // Reversing flips the sign when the control is applied; the channel itself still holds 0.5.
    player_reverse_steering = 1;
    apply_player_controls(bike, controls);
    EXPECT_EQ(-0.5f, bike->steer);
}

TEST_F(PlayerControls, ClutchComesOutAtFourPerSecond)
{
    bike_record *bike = make();
    // A fully pulled lever gives clutch 0, so the record's value runs opposite to the lever's: 1
    // means engaged.
    controls[rider_control_clutch_lever] = 1;
    apply_player_controls(bike, controls);
    EXPECT_EQ(0, bike->clutch);
    // The expected targets fit 1 - lever / 0.875: 0.4375 gives 0.5, and 0.875 or more gives 0.
    controls[rider_control_clutch_lever] = 0.4375f;  // target 0.5
    float expected = 0;
    for (int tick = 0; tick < 16; tick++) {
        apply_player_controls(bike, controls);
        // At 128 ticks per second, 4 per second is 0.03125 for each tick, so the 16 ticks take the
        // clutch from 0 exactly to 0.5. The limit applies only to letting the clutch out, as the
        // pull at the end shows.
        expected += 4.0f / 128;
        EXPECT_FLOAT_EQ(expected, bike->clutch) << tick;
    }
    apply_player_controls(bike, controls);  // at the target: taken at once
    EXPECT_FLOAT_EQ(0.5f, bike->clutch);
    controls[rider_control_clutch_lever] = 0.875f;  // pulled: disengaged at once
    apply_player_controls(bike, controls);
    EXPECT_FLOAT_EQ(0, bike->clutch);
}

TEST_F(PlayerControls, StickyDabFlipsOncePerPress)
{
    bike_record *bike = make();
    player_sticky_dab = 1;
    // Each row holds one input for some ticks and gives the dab expected throughout. The first
    // press turns it on, the release keeps it, 0.6 turns it off and 0.5 turns it on again. So 0.5
    // already counts as pressed and 0.2 as released, and an engaged dab is a full 1 whatever the
    // input was.
    const struct {
        float input;
        int ticks;
        float dab;
    } presses[] = {{1, 50, 1}, {0, 3, 1}, {0.6f, 10, 0}, {0.2f, 1, 0}, {0.5f, 1, 1}};
    for (const auto &p : presses)
        for (int tick = 0; tick < p.ticks; tick++) {
            controls[rider_control_dab] = p.input;
            apply_player_controls(bike, controls);
            EXPECT_EQ(p.dab, bike->dab_request) << p.input << " tick " << tick;
            // The getter must follow the toggle on each tick, including those where the button is
            // up.
            EXPECT_EQ(p.dab == 1, sticky_dab_engaged() != 0);
        }
}

TEST_F(PlayerControls, ShiftChannelChangesOneGearPerPress)
{
    bike_record *bike = make();
    // Held for 20 ticks, the channel may move the bike only from gear 0 to 1.
    controls[rider_control_shift] = 1;
    for (int tick = 0; tick < 20; tick++)
        apply_player_controls(bike, controls);
    EXPECT_EQ(1, bike_gear(bike));
    controls[rider_control_shift] = 0;
    // The bike has to see the 0 for one tick; without that call the next press would count as the
    // old one still held.
    apply_player_controls(bike, controls);
    controls[rider_control_shift] = 0.9f;
    apply_player_controls(bike, controls);
    EXPECT_EQ(2, bike_gear(bike));
    // Going straight from 0.9 to -0.9 without a release still shifts, so the latch holds back only
    // repeats in the same direction.
    controls[rider_control_shift] = -0.9f;
    apply_player_controls(bike, controls);
    EXPECT_EQ(1, bike_gear(bike));
}
