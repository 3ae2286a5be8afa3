// The bike's control and setup interface. Every setter is one rule over one record
// field: clamp into the field's range and store. A value that is not a finite number
// is dropped and the field keeps what it had, so no NaN or infinity reaches the
// physics. The crash-gated controls (throttle, dab, back up, lean) store 0 while the
// crash timer runs, so a thrown rider neither drives nor leans.
//
// apply_player_controls keeps the one piece of state here: the last dab input and the
// sticky dab toggle, which flips when the dab channel rises through 0.5.
#include "sim/bike_control.h"

#include "assets/texture_manager.h"
#include "sim/bike_record.h"

#include <math.h>
#include <stddef.h>

int player_reverse_steering = 0;
int player_sticky_dab = 0;

// One copy for the whole process, not one per bike, so apply_player_controls expects to be called
// for a single bike. It is updated even while the sticky setting is off, so turning the setting on
// with the dab held does not count as a fresh press.
static float last_dab_input;
// Survives player_sticky_dab being switched off; sticky_dab_engaged masks it then, and it takes
// effect again when the setting returns.
static int sticky_dab_on;

// Assumes one apply_player_controls call per tick: the clutch step there is 4/128 = 1/32, so full
// engagement from 0 takes 32 calls.
static const float tick_seconds = 1.0f / 128.0f;

// A NaN fails both comparisons and comes back unchanged, which is why store_clamped tests the
// value before clamping.
static float clampf(float value, float low, float high)
{
    return value < low ? low : value > high ? high : value;
}

// Stores clamp(value) unless the value is not finite.
static void store_clamped(float *field, float value, float low, float high)
{
    // Infinities are dropped too, not turned into the nearer limit: an infinite throttle keeps the
    // stored value instead of becoming 1.
    if (isfinite(value))
        *field = clampf(value, low, high);
}

// The crash test comes before the finite test, so even a NaN stores 0 during a crash. Nothing is
// remembered for later: the field stays 0 after the timer ends until the setter is called again.
static void store_gated(const bike_record *bike, float *field, float value, float low, float high)
{
    if (bike->crash_timer > 0)
        *field = 0;
    else
        store_clamped(field, value, low, high);
}

// Steer, both brakes and the clutch are not gated, so they keep following their input while the
// crash timer runs.
void bike_set_steer(bike_record *bike, float value) { store_clamped(&bike->steer, value, -1, 1); }
void bike_set_throttle(bike_record *bike, float value) { store_gated(bike, &bike->throttle, value, 0, 1); }
void bike_set_front_brake(bike_record *bike, float value) { store_clamped(&bike->front_brake, value, 0, 1); }
void bike_set_rear_brake(bike_record *bike, float value) { store_clamped(&bike->rear_brake, value, 0, 1); }
void bike_set_clutch(bike_record *bike, float value) { store_clamped(&bike->clutch, value, 0, 1); }
void bike_set_dab(bike_record *bike, float value) { store_gated(bike, &bike->dab_request, value, 0, 1); }
void bike_set_back_up(bike_record *bike, float value) { store_gated(bike, &bike->back_up, value, 0, 1); }
void bike_set_lean(bike_record *bike, float value) { store_gated(bike, &bike->lean, value, -1, 1); }

// A gear the bike lacks (ratio 0 or less) is passed downward to one it has.
static void store_gear(bike_record *bike, int gear)
{
    // The clamp must come before the loop below, which uses gear as an index into gear_ratio.
    gear = gear < 0 ? 0 : gear > 5 ? 5 : gear;
    // Gear 0 ends the search without a ratio test, so the loop always stops. With ratios for gears
    // 1 to 4 only, a request for 5 stores 4. The negated comparison also treats a NaN ratio as a
    // missing gear.
    while (gear > 0 && !(bike->definition.gear_ratio[gear] > 0))
        gear--;
    bike->gear = gear;
}

// Acts on a change of request, not on its level: holding 1 shifts up once, and the request must
// change before another shift can happen. During a crash the stored request is left alone too, so
// one that still differs from it when the timer ends shifts on the first call after that.
void bike_shift(bike_record *bike, int request)
{
    if (bike->crash_timer > 0 || request == bike->shift_request || request < -1 || request > 1)
        return;
    bike->shift_request = request;
    // A request of 0 only rearms the shift and stores the same gear again. Shifting up from the
    // highest gear with a ratio falls back to that gear in store_gear.
    store_gear(bike, bike->gear + request);
}

// Works during a crash and leaves shift_request as it is, so it neither uses up nor rearms a
// pending shift.
void bike_set_gear(bike_record *bike, int gear) { store_gear(bike, gear); }

static void set_flag(uint8_t *flags, int bit, int on)
{
    if (on)
        *flags = (uint8_t)(*flags | bit);
    else
        *flags = (uint8_t)(*flags & ~bit);
}

void bike_set_air_steering(bike_record *bike, int on) { set_flag(&bike->flags, bike_flag_air_steering, on); }

void bike_set_stop_wheelies_mode(bike_record *bike, int mode)
{
    // The clamp keeps an out-of-range mode from spilling into the other switches that share this
    // byte.
    mode = mode < 0 ? 0 : mode > 3 ? 3 : mode;
    // The old mode is cleared before the new one is merged in; otherwise going from mode 2 to mode
    // 1 would leave 3.
    bike->flags = (uint8_t)((bike->flags & ~bike_flag_stop_wheelies_mask) | (mode << bike_flag_stop_wheelies_shift));
}

void bike_set_front_brake_flag(bike_record *bike, int on)
{
    set_flag(&bike->flags, bike_flag_front_brake_antilock, on);
}
void bike_set_rear_brake_flag(bike_record *bike, int on) { set_flag(&bike->flags, bike_flag_rear_brake_antilock, on); }
void bike_set_auto_shift(bike_record *bike, int on) { set_flag(&bike->flags, bike_flag_auto_shift, on); }
void bike_set_auto_dab(bike_record *bike, int on) { set_flag(&bike->flags, bike_flag_auto_dab, on); }
void bike_set_auto_align(bike_record *bike, int on) { set_flag(&bike->flags, bike_flag_auto_align, on); }
void bike_set_arcade(bike_record *bike, int on) { set_flag(&bike->flags2, bike_flag2_arcade, on); }

// Pi/4 radians, which is 45 degrees: the largest restricted_lock.
static const float quarter_turn = 0.78539816f;
// Pi radians, which is 180 degrees: the largest roll_limit_angle.
static const float half_turn = 3.14159265f;

void bike_set_max_dab_speed(bike_record *b, float v) { store_clamped(&b->max_dab_speed, v, 7, 100); }
// Each setup value is clamped on its own, so the order between full_lock_speed and
// restricted_lock_speed is up to the caller.
void bike_set_full_lock_speed(bike_record *b, float v) { store_clamped(&b->full_lock_speed, v, 1, 100); }
void bike_set_restricted_lock_speed(bike_record *b, float v) { store_clamped(&b->restricted_lock_speed, v, 1, 100); }
void bike_set_restricted_lock(bike_record *b, float v) { store_clamped(&b->restricted_lock, v, 0, quarter_turn); }
void bike_set_direct_steering(bike_record *b, float v) { store_clamped(&b->direct_steering, v, 0, 1); }
void bike_set_slow_damping_speed(bike_record *b, float v) { store_clamped(&b->slow_damping_speed, v, 0, 100); }
void bike_set_slow_damping_factor(bike_record *b, float v) { store_clamped(&b->slow_damping_factor, v, 1, 10); }
void bike_set_land_damping_falloff(bike_record *b, float v) { store_clamped(&b->land_damping_falloff, v, 0, 0.5f); }
void bike_set_land_damping_factor(bike_record *b, float v) { store_clamped(&b->land_damping_factor, v, 1, 3); }
void bike_set_auto_clutch_rpms(bike_record *b, float v) { store_clamped(&b->auto_clutch_rpms, v, 0, 5000); }
void bike_set_brake_torque(bike_record *b, float v) { store_clamped(&b->brake_torque, v, 0, 500); }
void bike_set_rear_brake_torque(bike_record *b, float v) { store_clamped(&b->rear_brake_torque, v, 0, 500); }
void bike_set_leveling(bike_record *b, float v) { store_clamped(&b->leveling, v, 0, 100); }
void bike_set_max_steering_force(bike_record *b, float v) { store_clamped(&b->max_steering_force, v, 0, 1000); }
void bike_set_roll_damping(bike_record *b, float v) { store_clamped(&b->roll_damping, v, 0, 100); }
void bike_set_roll_limit_angle(bike_record *b, float v) { store_clamped(&b->roll_limit_angle, v, 0, half_turn); }
void bike_set_roll_limit_factor(bike_record *b, float v) { store_clamped(&b->roll_limit_factor, v, 0, 64); }
void bike_set_steering_damping(bike_record *b, float v) { store_clamped(&b->steering_damping, v, 0, 100); }
void bike_set_steering_strength(bike_record *b, float v) { store_clamped(&b->steering_strength, v, 0, 100); }

static float teeth(float stock, float adjustment)
{
    // Fractions are floored to whole teeth: 13 - 0.5 gives 12. The minimum of 3 keeps the divisor
    // in bike_set_sprocket_adjustment above zero.
    float count = floorf(stock + adjustment);
    return count < 3 ? 3 : count;
}

void bike_set_sprocket_adjustment(bike_record *bike, float front, float rear)
{
    // Both values are checked before anything is stored, so one bad value leaves the whole ratio
    // as it was.
    if (!isfinite(front) || !isfinite(rear))
        return;
    front = clampf(front, -2, 2);
    rear = clampf(rear, -2, 2);
    const bike_catalogue_entry *def = &bike->definition;
    // Always computed from the definition's stock teeth, so repeated calls do not add up. With
    // stock 13 front and 50 rear, front +1 and rear -2 give 48 / 14, about 3.43, against 3.85
    // stock.
    bike->final_ratio = teeth(def->rear_sprocket_teeth, rear) / teeth(def->front_sprocket_teeth, front);
}

// A damping setting times its base; a spring, preload or oil setting along its range.
static void store_scaled(float *field, float setting, float low, float high, float base)
{
    // The setting is clamped, not the product: with a base of 200 and limits 0.25 to 4, a setting
    // of 10 stores 800, and a setting of 1 stores the base itself.
    if (isfinite(setting))
        *field = clampf(setting, low, high) * base;
}

static void store_along(float *field, float setting, float first, float second)
{
    // Linear from first at 0 to second at 1: 0.25 between 40 and 60 stores 45. It works equally
    // when second is the smaller end.
    if (isfinite(setting))
        *field = first + clampf(setting, 0, 1) * (second - first);
}

// Each setting is judged alone: a value that is not finite skips its own field while the rest are
// stored. Results come from the definition, not from the current fields, so calling again with the
// same settings changes nothing.
void bike_set_fork(bike_record *bike, float compression, float slow_compression, float rebound, float slow_rebound,
                   float spring_rate, float preload, float oil_level)
{
    const bike_catalogue_entry *def = &bike->definition;
    store_scaled(&bike->fork_compression, compression, 0.25f, 4, def->fork_high_compression);
    store_scaled(&bike->fork_slow_compression, slow_compression, -1, 1, def->fork_low_compression);
    store_scaled(&bike->fork_rebound, rebound, 0.25f, 4, def->fork_high_rebound);
    store_scaled(&bike->fork_slow_rebound, slow_rebound, -1, 1, def->fork_low_rebound);
    store_along(&bike->fork_spring_rate, spring_rate, def->fork_spring_min, def->fork_spring_max);
    store_along(&bike->fork_preload, preload, def->fork_preload_min, def->fork_preload_max);
    store_along(&bike->fork_oil_level, oil_level, def->fork_oil_level_min, def->fork_oil_level_max);
}

// Follows the same rules as bike_set_fork, but has no oil level.
void bike_set_shock(bike_record *bike, float compression, float slow_compression, float rebound, float slow_rebound,
                    float spring_rate, float preload)
{
    const bike_catalogue_entry *def = &bike->definition;
    store_scaled(&bike->shock_compression, compression, 0.25f, 4, def->shock_high_compression);
    store_scaled(&bike->shock_slow_compression, slow_compression, -1, 1, def->shock_low_compression);
    store_scaled(&bike->shock_rebound, rebound, 0.25f, 4, def->shock_high_rebound);
    store_scaled(&bike->shock_slow_rebound, slow_rebound, -1, 1, def->shock_low_rebound);
    store_along(&bike->shock_spring_rate, spring_rate, def->shock_spring_min, def->shock_spring_max);
    store_along(&bike->shock_preload, preload, def->shock_preload_min, def->shock_preload_max);
}

void bike_set_rider_springs(bike_record *bike, float vertical, float forward)
{
    store_clamped(&bike->rider_yspring, vertical, 0, 1);
    store_clamped(&bike->rider_zspring, forward, 0, 1);
}

void bike_set_rider_damping(bike_record *bike, float vertical, float forward)
{
    store_clamped(&bike->rider_ydamping, vertical, 0, 1);
    store_clamped(&bike->rider_zdamping, forward, 0, 1);
}

// d is the share of the rider's mass carried by the rider body; the rest goes to the frame, so the
// total stays the same. With a frame of 220 and a rider of 180, d = 0.5 gives a rider body of 90
// and a frame of 310. Without both bodies it returns and d is not kept, so it must be called after
// they are created.
void bike_set_rider_mass_distribution(bike_record *bike, float d)
{
    if (!isfinite(d) || !bike->bodies[bike_frame] || !bike->bodies[bike_rider])
        return;
    d = clampf(d, 0.33f, 0.5f);
    const bike_catalogue_entry *def = &bike->definition;
    dMass mass;
    // Setting the mass by total also recomputes the inertia for a box of the frame's size, so the
    // frame's resistance to turning changes along with its weight.
    dMassSetBoxTotal(&mass, def->frame_mass + (1 - d) * def->rider_mass, def->frame_size[0], def->frame_size[1],
                     def->frame_size[2]);
    dBodySetMass(bike->bodies[bike_frame], &mass);
    // The struct is refilled for a sphere of radius 1; dBodySetMass has already copied the frame's
    // values, so reusing it is harmless.
    dMassSetSphereTotal(&mass, d * def->rider_mass, 1);
    dBodySetMass(bike->bodies[bike_rider], &mass);
}

// Accepts null and answers 0, as bike_main_body and bike_rider_body accept null; the other
// accessors here need a valid bike.
int bike_incident_pending(const bike_record *bike) { return bike && bike->rider_down != 0 && !bike->finished; }
int bike_air_steering(const bike_record *bike) { return (bike->flags & bike_flag_air_steering) != 0; }
int bike_stop_wheelies_mode(const bike_record *bike)
{
    return (bike->flags & bike_flag_stop_wheelies_mask) >> bike_flag_stop_wheelies_shift;
}
int bike_front_brake_flag(const bike_record *bike) { return (bike->flags & bike_flag_front_brake_antilock) != 0; }
int bike_rear_brake_flag(const bike_record *bike) { return (bike->flags & bike_flag_rear_brake_antilock) != 0; }
int bike_auto_shift(const bike_record *bike) { return (bike->flags & bike_flag_auto_shift) != 0; }
int bike_auto_dab(const bike_record *bike) { return (bike->flags & bike_flag_auto_dab) != 0; }
int bike_arcade(const bike_record *bike) { return (bike->flags2 & bike_flag2_arcade) != 0; }
float bike_direct_steering(const bike_record *bike) { return bike->direct_steering; }
float bike_slow_damping_speed(const bike_record *bike) { return bike->slow_damping_speed; }
float bike_slow_damping_factor(const bike_record *bike) { return bike->slow_damping_factor; }
float bike_leveling(const bike_record *bike) { return bike->leveling; }
float bike_max_steering_force(const bike_record *bike) { return bike->max_steering_force; }
float bike_roll_damping(const bike_record *bike) { return bike->roll_damping; }
float bike_roll_limit_angle(const bike_record *bike) { return bike->roll_limit_angle; }
float bike_roll_limit_factor(const bike_record *bike) { return bike->roll_limit_factor; }
float bike_steering_damping(const bike_record *bike) { return bike->steering_damping; }
float bike_steering_strength(const bike_record *bike) { return bike->steering_strength; }
float bike_clutch(const bike_record *bike) { return bike->clutch; }
float bike_throttle(const bike_record *bike) { return bike->throttle; }
int bike_gear(const bike_record *bike) { return bike->gear; }
dxBody *bike_main_body(const bike_record *bike) { return bike ? bike->bodies[bike_frame] : NULL; }
dxBody *bike_rider_body(const bike_record *bike) { return bike ? bike->bodies[bike_rider] : NULL; }

// Signed: negative when the bike rolls backwards, and sideways sliding adds nothing. The frame
// body must exist.
float bike_forward_speed_mph(const bike_record *bike)
{
    dBodyID frame = bike->bodies[bike_frame];
    // ODE stores a rotation as three rows of four values, so the third column sits at indices 2, 6
    // and 10.
    const dReal *r = dBodyGetRotation(frame);
    const dReal *v = dBodyGetLinearVel(frame);
    // The frame's -z axis in world coordinates is minus the rotation's third column.
    double forward = -(r[2] * v[0] + r[6] * v[1] + r[10] * v[2]);
    // The factor is 3600 / 5280, feet per second to miles per hour: 44 ft/s reads as 30.
    return (float)(forward * 0.6818181818181819);
}

const char *bike_name(const bike_record *bike) { return bike->definition.model_name; }
const char *bike_class_name(const bike_record *bike) { return bike->definition.bike_class; }
const char *bike_number(const bike_record *bike) { return bike->number; }
float bike_redline_rpm(const bike_record *bike) { return bike->definition.redline_rpm; }
const char *bike_gear_texture_name(const bike_record *bike) { return texture_name(bike->gear_texture); }
const char *bike_helmet_texture_name(const bike_record *bike) { return texture_name(bike->helmet_texture); }
const char *bike_graphics_texture_name(const bike_record *bike) { return texture_name(bike->graphics_texture); }
const char *bike_wheels_texture_name(const bike_record *bike) { return texture_name(bike->wheels_texture); }

int bike_state_size_for_demo_version(int version)
{
    return version == 4 ? 26 : version == 5 ? 39 : 0;
}

void apply_player_controls(bike_record *bike, const float controls[rider_control_count])
{
    float steer = controls[rider_control_steer];
    bike_set_steer(bike, player_reverse_steering ? -steer : steer);
    bike_set_front_brake(bike, controls[rider_control_front_brake]);
    bike_set_rear_brake(bike, controls[rider_control_rear_brake]);
    bike_set_throttle(bike, controls[rider_control_throttle]);

    float dab = controls[rider_control_dab];
    if (player_sticky_dab) {
        // Only the upward crossing flips the toggle: 0.2 then 0.7 flips it, 0.7 then 0.9 does not,
        // and the input must drop below 0.5 before it can flip again.
        if (dab >= 0.5f && last_dab_input < 0.5f)
            sticky_dab_on = !sticky_dab_on;
        // Sent on every call, not only on a flip. A press during a crash still flips the toggle
        // although bike_set_dab stores 0, so an engaged toggle takes effect once the timer has run
        // out.
        bike_set_dab(bike, sticky_dab_on ? 1.0f : 0.0f);
    } else
        bike_set_dab(bike, dab);
    last_dab_input = dab;

    bike_set_back_up(bike, controls[rider_control_back_up]);
    bike_set_lean(bike, controls[rider_control_lean]);

    // Pulling the lever disengages at once; letting it out engages at 4 per second.
    float target = clampf(1 - (8.0f / 7.0f) * controls[rider_control_clutch_lever], 0, 1);
    // The lever reaches full disengagement at 7/8 of its travel: 0 gives a target of 1, 0.4375
    // gives 0.5, and 0.875 or more gives 0. The engaging step may overshoot: from 0.5 towards 0.51
    // it stores 0.53125, and the next call takes this branch and settles on 0.51.
    if (target <= bike->clutch)
        bike_set_clutch(bike, target);
    else
        bike_set_clutch(bike, bike->clutch + 4 * tick_seconds);

    float shift = controls[rider_control_shift];
    // The channel becomes -1, 0 or 1, with exactly 0.5 still counting as 0. The 0 must be passed
    // on as well, since it is what lets bike_shift accept the same direction again.
    bike_shift(bike, shift > 0.5f ? 1 : shift < -0.5f ? -1 : 0);
}

int sticky_dab_engaged(void) { return player_sticky_dab && sticky_dab_on; }

// Leaves the bike's stored dab request alone. Because the last input becomes 0, a dab still held
// at the next call counts as a new press when the sticky setting is on.
void apply_player_controls_reset(void)
{
    last_dab_input = 0;
    sticky_dab_on = 0;
}
