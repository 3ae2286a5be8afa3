// Applying the setup pages' settings to a bike. The settings live in the widget records
// of game/settings; apply_bike_setup copies them all, in one fixed order, through the
// bike's setters, as single-precision values. It is refused while the bike moves faster
// than 0.125 ft/s (a mechanic can't work on a moving bike); a refusal records its time,
// and a second refusal within 10 s tells the player why nothing changed. The settings
// a rider may change on the move (brakes, assists, the stability sliders) are set one by
// one by the pages instead, without that check.
//
// The setters are reached through bike_setup_bike so that a test can record the calls.
#include "game/bike_setup.h"
#include "core/console.h"
#include "game/frame_loop.h"
#include "game/race_session.h"
#include "game/settings.h"
#include "game/startup.h"
#include "net/net_client.h"
#include "sim/bike_control.h"

#include <math.h>
#include <ode/ode.h>

// Turns the widgets' current values into the bike's own units and hands them on through a table of
// function pointers, which also supplies the bike's speed and the clock. A few small functions do
// the conversions: degrees to radians, mph to ft/s, slider positions to damping values, menu
// options to mode numbers. The time of the last refusal is kept between calls and decides whether
// a new refusal prints. Alongside this sit the lookup of the followed rider's bike, the arcade
// hook for the net client, and the handling of a newly chosen bike.
static float main_body_speed(const bike_record *bike)
{
    dxBody *body = bike_main_body(bike);
    // A bike without a main body counts as standing still, so its settings are applied.
    if (!body)
        return 0;
    const dReal *v = dBodyGetLinearVel(body);
    float x = (float)v[0], y = (float)v[1], z = (float)v[2];
    return sqrtf(x * x + y * y + z * z);
}

static double game_clock_now(void)
{
    return game_clock;
}

// Filled by position, so the entries must keep the member order of bike_setup_calls; two swapped
// setters with the same signature would still compile.
const bike_setup_calls bike_setup_real_bike = {
    main_body_speed,
    game_clock_now,
    bike_set_leveling,
    bike_set_roll_damping,
    bike_set_roll_limit_angle,
    bike_set_roll_limit_factor,
    bike_set_steering_damping,
    bike_set_steering_strength,
    bike_set_max_steering_force,
    bike_set_arcade,
    bike_set_front_brake_flag,
    bike_set_rear_brake_flag,
    bike_set_stop_wheelies_mode,
    bike_set_auto_shift,
    bike_set_auto_dab,
    bike_set_auto_align,
    bike_set_direct_steering,
    bike_set_slow_damping_speed,
    bike_set_slow_damping_factor,
    bike_set_land_damping_falloff,
    bike_set_land_damping_factor,
    bike_set_full_lock_speed,
    bike_set_restricted_lock_speed,
    bike_set_restricted_lock,
    bike_set_auto_clutch_rpms,
    bike_set_brake_torque,
    bike_set_rear_brake_torque,
    bike_set_max_dab_speed,
    bike_set_sprocket_adjustment,
    bike_set_fork,
    bike_set_shock,
    bike_set_rider_springs,
    bike_set_rider_damping,
    bike_set_rider_mass_distribution,
};
bike_setup_calls bike_setup_bike = bike_setup_real_bike;
// Starts far enough back that the first refusal is silent: at clock 0, 0 - 10 < -20 is false.
double bike_setup_refused_time = -20.0;

static const double degrees = M_PI / 180.0;
// 5280 / 3600, so 15 mph becomes 22 ft/s.
static const double mph_to_feet_per_second = 1.4666666666666666;

// NULL unless the followed slot is in range and of kind 0; the range tests come first because they
// guard the array index. apply_bike_setup accepts the NULL.
bike_record *player_bike(void)
{
    if (followed_slot < 0 || followed_slot >= rider_slot_count || rider_slot_kind[followed_slot] != 0)
        return NULL;
    return rider_slots[followed_slot];
}

// Options 0, 1, 2 become modes 0, 3, 2; any other option gives 0.
int stop_wheelies_mode_for(int option)
{
    static const int modes[] = {0, 3, 2};
    return option >= 0 && option < 3 ? modes[option] : 0;
}

// Exponential: every 25 slider steps double the result. 25 gives 0.5, 50 gives 1, 75 gives 2.
float high_speed_damping(double slider)
{
    return (float)pow(2.0, 0.04 * slider - 2.0);
}

// Linear and signed, unlike high_speed_damping: 0 gives -1, 50 gives 0, 100 gives 1.
float low_speed_damping(double slider)
{
    return (float)(0.02 * slider - 1.0);
}

// The server's ban overrides the choice without changing it, so the player's setting counts again
// once no_arcade clears.
int allowed_arcade(void)
{
    return net_client.no_arcade ? 0 : arcade_choice.current;
}

// The setting itself, whatever the server allows: the client names what it turns off.
static int arcade_setting_on(void)
{
    return arcade_choice.current != 0;
}

void bike_setup_install(void)
{
    // A function is stored, not a value, so each call through the hook reads the choice as it is
    // then.
    net_services.arcade_setting = arcade_setting_on;
}

// The index isn't range-checked; pass only the stability_ constants.
static float stability(int which)
{
    return (float)stability_sliders[which].value;
}

static float suspension(int which)
{
    return (float)suspension_sliders[which].value;
}

void apply_bike_setup(bike_record *bike)
{
    const bike_setup_calls &b = bike_setup_bike;
    if (!bike)
        return;
    double now = b.now();
    if (b.speed(bike) > 0.125f) {
        // Compared before the new time is stored, otherwise every refusal would print. Each
        // refusal restarts the 10 s: at 0, 8 and 16 s, the last two print, while one exactly 10 s
        // after the last stays silent.
        if (now - 10.0 < bike_setup_refused_time)
            console_print("Settings not applied.  Mechanic can't keep up error.");
        bike_setup_refused_time = now;
        return;
    }
    b.set_leveling(bike, stability(stability_leveling));
    b.set_roll_damping(bike, stability(stability_roll_damping));
    // Multiplied in double and narrowed once; a slider at 90 gives about 1.5708 radians.
    b.set_roll_limit_angle(bike, (float)(stability_sliders[stability_roll_limit_angle].value * degrees));
    b.set_roll_limit_factor(bike, stability(stability_roll_limit_factor));
    b.set_steering_damping(bike, stability(stability_steering_damping));
    b.set_steering_strength(bike, stability(stability_steering_strength));
    b.set_max_steering_force(bike, stability(stability_max_steering_force));
    // Goes through allowed_arcade, not the raw choice, so a server's ban reaches the bike.
    b.set_arcade(bike, allowed_arcade());
    b.set_front_brake_flag(bike, front_brake_choice.current);
    b.set_rear_brake_flag(bike, rear_brake_choice.current);
    b.set_stop_wheelies_mode(bike, stop_wheelies_mode_for(stop_wheelies_choice.current));
    b.set_auto_shift(bike, auto_shift_choice.current);
    b.set_auto_dab(bike, auto_dab_choice.current);
    b.set_auto_align(bike, auto_align_choice.current);
    b.set_direct_steering(bike, stability(stability_direct_steering));
    b.set_slow_damping_speed(bike, stability(stability_slow_damping_speed));
    b.set_slow_damping_factor(bike, stability(stability_slow_damping_factor));
    b.set_land_damping_falloff(bike, stability(stability_land_damping_falloff));
    b.set_land_damping_factor(bike, stability(stability_land_damping_factor));
    b.set_full_lock_speed(bike, stability(stability_full_lock_speed));
    b.set_restricted_lock_speed(bike, stability(stability_restricted_lock_speed));
    b.set_restricted_lock(bike, (float)(stability_sliders[stability_restricted_lock].value * degrees));
    b.set_auto_clutch_rpms(bike, (float)auto_clutch_slider.value);
    b.set_brake_torque(bike, (float)front_brake_torque_slider.value);
    b.set_rear_brake_torque(bike, (float)rear_brake_torque_slider.value);
    b.set_max_dab_speed(bike, (float)(max_dab_speed_slider.value * mph_to_feet_per_second));
    b.set_sprocket_adjustment(bike, suspension(suspension_front_sprocket), suspension(suspension_rear_sprocket));
    const slider_widget *s = suspension_sliders;
    // Compression comes before rebound, each as a high-speed and low-speed pair. The remaining
    // sliders are percentages, so 50 is passed as 0.5.
    b.set_fork(bike, high_speed_damping(s[suspension_fork_compression].value),
               low_speed_damping(s[suspension_fork_slow_compression].value),
               high_speed_damping(s[suspension_fork_rebound].value),
               low_speed_damping(s[suspension_fork_slow_rebound].value),
               (float)(0.01 * s[suspension_fork_spring_rate].value), (float)(0.01 * s[suspension_fork_preload].value),
               (float)(0.01 * s[suspension_fork_oil_level].value));
    b.set_shock(bike, high_speed_damping(s[suspension_shock_compression].value),
                low_speed_damping(s[suspension_shock_slow_compression].value),
                high_speed_damping(s[suspension_shock_rebound].value),
                low_speed_damping(s[suspension_shock_slow_rebound].value),
                (float)(0.01 * s[suspension_shock_spring_rate].value),
                (float)(0.01 * s[suspension_shock_preload].value));
    b.set_rider_springs(bike, (float)(0.01 * s[suspension_rider_yspring].value),
                        (float)(0.01 * s[suspension_rider_zspring].value));
    b.set_rider_damping(bike, (float)(0.01 * s[suspension_rider_ydamping].value),
                        (float)(0.01 * s[suspension_rider_zdamping].value));
    // Passed unscaled, unlike the percentages above.
    b.set_rider_mass_distribution(bike, suspension(suspension_rider_mass_distribution));
}

void bike_changed(void)
{
    refill_bike_graphics_choice();
    net_client.info_changed = 1;
}

void chooser_pick_bike(int option)
{
    // Picking the current bike again stops here, so it neither refills the graphics list nor flags
    // a change.
    if (option == bike_choice.current || option < 0 || option >= bike_choice.option_count)
        return;
    // Stored before bike_changed, so whatever that call triggers sees the new bike.
    bike_choice.current = option;
    bike_changed();
}
