// Engine and drive line of one bike, once per tick after the steering.
//
// The engine is a flywheel of the catalogue's inertia whose torque comes from two curves
// (closed and open throttle, a point every 500 rpm from 0 to 24500) mixed by the
// throttle. It drives the rear axle through a clutch and an elastic drive line: the
// wind-up angle is how far the engine side has turned ahead of the rear axle, its spring
// and damping give the drive torque F, and the clutch passes c² F, slipping (the wind-up
// held at c π/4 from the axle) whenever the angle exceeds what the engagement c holds.
// N = primary ratio × gear ratio × final ratio turns axle rate into engine speed.
//
// Order in a tick: automatic shift (every 32nd tick), engine torque, clutch limit, drive
// torque on wheel and frame, engine speed, wind-up angle, then the two brakes as hinge
// motors of the axles. Rear axle rate is positive while the bike rolls forward.
#include "sim/drivetrain.h"
#include "sim/bike_control.h"
#include "sim/bike_record.h"
#include "sim/body_math.h"
#include "sim/race_rules.h"

#include <math.h>

static const double physics_step = 1.0 / 128.0;
static const float pi_f = 3.14159265358979f;

static int wheel_touches(const wheel_contact *wheel) { return wheel->depth > 0; }

static int wheel_skids(const wheel_contact *wheel)
{
    return wheel_touches(wheel) && vec3_dot(wheel->point_velocity, wheel->point_velocity) > 4;
}

float engine_torque(const bike_record *bike)
{
    const bike_catalogue_entry *def = &bike->definition;
    double rpm = 9.549296585513721 * bike->engine_speed;
    float x = clampf((float)(rpm * 0.002), 0, 49);
    int i = (int)floorf(x);
    float f = x - (float)i;
    int j = i + 1 < 49 ? i + 1 : 49;
    float closed = def->closed_throttle_torque[i] + (def->closed_throttle_torque[j] - def->closed_throttle_torque[i]) * f;
    float open = def->open_throttle_torque[i] + (def->open_throttle_torque[j] - def->open_throttle_torque[i]) * f;
    float torque = closed + (open - closed) * bike->throttle;
    if ((bike_stop_wheelies_mode(bike) & 1) && torque > 0 && !wheel_touches(&bike->front_contact) &&
        wheel_touches(&bike->rear_contact)) {
        float w[3];
        body_local_angular_velocity(bike->bodies[bike_frame], w);
        // Not already pitching forward: the drive would lift the front further.
        if (w[0] > -0.03125f)
            torque = 0;
    }
    return torque;
}

float bike_engine_rpm(const bike_record *bike)
{
    return (float)(bike->engine_speed * 9.549296585513721);
}

static void auto_shift(bike_record *bike, float axle_rate)
{
    const bike_catalogue_entry *def = &bike->definition;
    if (!bike_auto_shift(bike) || (race_current_tick() & 31) != 0)
        return;
    // Shift only with weight on the rear wheel and the tyre not spinning on the ground.
    if (!(dJointGetHingeAngle(bike->joints[bike_swingarm_pivot]) < -0.01))
        return;
    if (wheel_skids(&bike->rear_contact))
        return;
    float r = def->gear_ratio[bike->gear] * def->primary_ratio * bike->final_ratio * axle_rate * 9.549296f;
    if (r < def->shift_down_rpm)
        bike_set_gear(bike, bike->gear - 1);
    else if (r > def->shift_up_rpm)
        bike_set_gear(bike, bike->gear + 1);
}

static float wrap_angle_once(float a)
{
    return a > pi_f ? a - 2 * pi_f : (a < -pi_f ? a + 2 * pi_f : a);
}

static void set_brake(dJointID axle, float torque)
{
    dJointSetHingeParam(axle, dParamVel, 0);
    dJointSetHingeParam(axle, dParamFMax, torque);
}

void bike_drivetrain_step(bike_record *bike)
{
    const bike_catalogue_entry *def = &bike->definition;
    const float dt = (float)physics_step;
    dJointID rear_axle = bike->joints[bike_rear_axle];
    float axle_rate = (float)dJointGetHingeAngleRate(rear_axle);
    auto_shift(bike, axle_rate);

    float torque = engine_torque(bike);
    float a = (float)dJointGetHingeAngle(rear_axle);
    float w = wrap_angle_once(bike->windup_angle - a);
    float rpm = bike->engine_speed * 9.549296f;
    float c = bike->clutch;
    if (rpm <= bike->auto_clutch_rpms + 2000) {
        float limit = clampf((rpm - bike->auto_clutch_rpms) / 2000, 0, 1);
        c = c < limit ? c : limit;
    }
    float n = def->primary_ratio * def->gear_ratio[bike->gear] * bike->final_ratio;
    float f = def->driveline_spring * w + clampf(def->driveline_damping * (bike->engine_speed - n * axle_rate), -500, 500);
    // The automatic clutch only limits driving torque; engine braking passes whole.
    if (f < 0)
        c = bike->clutch;
    f = clampf(f, -1000000, 1000000);
    if (w > c * pi_f / 4)
        bike->windup_angle = a + c * pi_f / 4;
    else if (w < -c * pi_f / 4)
        bike->windup_angle = a - c * pi_f / 4;
    float d = c * c * f;
    dBodyAddRelTorque(bike->bodies[bike_rear_wheel], -d, 0, 0);
    dBodyAddRelTorque(bike->bodies[bike_frame], d, 0, 0);
    bike->engine_speed += dt * (torque - d / n) / bike->engine_inertia;
    float windup = bike->windup_angle + dt * bike->engine_speed / n;
    while (windup > pi_f)
        windup -= 2 * pi_f;
    while (windup < -pi_f)
        windup += 2 * pi_f;
    bike->windup_angle = windup;

    float front = bike->brake_torque * bike->front_brake;
    if ((bike->flags & bike_flag_front_brake_antilock) && wheel_skids(&bike->front_contact))
        front = 0;
    if ((bike_stop_wheelies_mode(bike) & 2) && wheel_touches(&bike->front_contact) && !wheel_touches(&bike->rear_contact))
        front = 0;
    set_brake(bike->joints[bike_front_axle], front);
    float rear = bike->rear_brake_torque * bike->rear_brake;
    if ((bike->flags & bike_flag_rear_brake_antilock) && wheel_skids(&bike->rear_contact))
        rear = 0;
    set_brake(rear_axle, rear);
}
