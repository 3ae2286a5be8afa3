// Suspension, rider springs and the arcade steering of one bike, applied by the bike
// step every tick in this order: rider springs, fork, shock, steering (arcade here),
// and after the drive line the front wheel's steering damping.
//
// None is a spring of ODE's own. The rider's seat is two soft contacts between rider
// and frame, along the frame's y and z axes: a spring toward the seat point with a hard
// stop 0.75 ft out; the rider joint's suspension damps the slide. Fork and shock are
// joint motors whose target velocity and maximum force encode the wanted force: a force
// F >= 0 is velocity 100 (extending) with at most F, a negative one velocity 0 with at
// most |F|, so a negative force only brakes the joint and never drives it inward.
//
// Fork: an air spring over the air gap above the oil, the coil spring with its preload
// and a damper whose low-speed part adds a constant, kept within 1/8 to 8 times the
// speed-proportional part; the whole force fades in over the first 1/32 of the travel so
// there is none at full extension. Shock: the same laws on the shock's compression,
// which the linkage curve gives over the swingarm's travel fraction, its slope being
// the leverage.
//
// Arcade steering: a servo rolls the frame toward the lean the steering asks for (pi/4
// at full steer), the bars follow the front wheel's path, and a damper 20 ft behind the
// frame takes out yaw and slide; a bike expected to stay in the air a second only gets
// its bars centred.
#include "sim/suspension.h"
#include "sim/bike_record.h"
#include "sim/body_math.h"
#include "sim/handling.h"
#include "sim/rider_pose.h"
#include "world/ground_contacts.h"
#include "world/track.h"

#include <math.h>

static const float pi_f = 3.14159265358979f;

// A force or torque as a joint motor's target velocity and maximum force, through the
// joint type's parameter setter.
static void motor_force(dJointID joint, void (*set_param)(dJointID, int, dReal), float force)
{
    set_param(joint, dParamVel, force >= 0 ? 100.0f : 0.0f);
    set_param(joint, dParamFMax, fabsf(force));
}

// One seat contact pushing the rider along normal (or against it for u < 0) by |u|.
static void seat_contact(bike_record *bike, const float normal[3], float u, float k, float c)
{
    float n[3], p[3];
    vec3_scale(n, normal, u < 0 ? -1.0f : 1.0f);
    body_position(bike->bodies[bike_rider], p);
    soft_contact_create(bike->bodies[bike_rider], bike->bodies[bike_frame],
                        contact_mode_soft_erp | contact_mode_soft_cfm, 0.0f, 0.0f, NULL, k, c, p, n, fabsf(u));
}

void bike_rider_springs(bike_record *bike)
{
    const bike_catalogue_entry *def = &bike->definition;
    dBodyID frame = bike->bodies[bike_frame];
    float mass_scale = (float)(def->rider_mass * 0.21333333333333335);
    float y[3], z[3], p[3], q[3], seat[3], e[3];
    body_axis(frame, 1, y);
    body_axis(frame, 2, z);
    body_position(bike->bodies[bike_rider], p);
    vec3_sub(seat, def->rider_centre, def->frame_centre);
    body_point(frame, seat, q);
    vec3_sub(e, q, p);
    float ey = vec3_dot(e, y), ez = vec3_dot(e, z), dab = bike->dab_request;

    float target = clampf((0.5f + 0.5f * dab) * ey - bike->lean, -0.75f, 0.75f);
    float u = ez - target, k, c;
    if (ez < -0.75f || ez >= 0.75f) {
        k = c = 2500 * mass_scale;
    } else {
        k = (100 * fabsf(u) + 600 * bike->rider_zspring) * mass_scale;
        c = 0;
    }
    if (k > 0)
        seat_contact(bike, z, u, k, c);

    u = ey + 0.125f - 0.5f * dab;
    if (ey > 0.5f || ey < -0.75f) {
        k = c = 2500 * mass_scale;
    } else {
        k = 400 * bike->rider_yspring * mass_scale;
        c = 100 * bike->rider_ydamping * mass_scale;
    }
    if (k + c > 0)
        seat_contact(bike, y, u, k, c);

    dJointID joint = bike->joints[bike_rider_joint];
    dJointSetHinge2Param(joint, dParamSuspensionERP, 0);
    dJointSetHinge2Param(joint, dParamSuspensionCFM, 1.0f / ((30 * bike->rider_zdamping + 5) * mass_scale));
}

// Damping of a fork or shock at speed v (positive extending): the speed-proportional
// part b plus the low-speed constant, within b/8 .. 8b, so none at rest.
static float damping(float v, float compression, float slow_compression, float rebound, float slow_rebound)
{
    if (v >= 0) {
        float b = -v * rebound;
        return clampf(b - slow_rebound, 8 * b, b / 8);
    }
    float b = -v * compression;
    return clampf(b + slow_compression, b / 8, 8 * b);
}

float fork_force(const bike_record *bike, float x, float v)
{
    float travel = bike->definition.fork_travel;
    float volume = travel + bike->fork_oil_level;
    float c = clampf(-x, 0, travel);
    float ratio = volume / (volume - c);
    double air = pow((double)ratio, (double)1.4f) * 82.4616928100586 - 82.4616928100586;
    float d = damping(v, bike->fork_compression, bike->fork_slow_compression, bike->fork_rebound,
                      bike->fork_slow_rebound);
    float force = (float)air + (bike->fork_preload - x) * bike->fork_spring_rate + d;
    return force * clampf(-32 * x / travel, 0, 1);
}

void bike_fork_step(bike_record *bike)
{
    dJointID slider = bike->joints[bike_fork_slider];
    float f = fork_force(bike, (float)dJointGetSliderPosition(slider), (float)dJointGetSliderPositionRate(slider));
    motor_force(slider, dJointSetSliderParam, f);
}

float shock_torque(const bike_record *bike, float a, float r)
{
    const bike_catalogue_entry *def = &bike->definition;
    float travel = def->swingarm_travel;
    float u = clampf(-a / travel, 0, 1), s, k;
    linkage_curve(def, u, &s, &k);
    float d = damping(r * k, bike->shock_compression, bike->shock_slow_compression, bike->shock_rebound,
                      bike->shock_slow_rebound);
    return ((s + bike->shock_preload) * bike->shock_spring_rate + d) * k * clampf(-32 * a / travel, 0, 1);
}

void bike_shock_step(bike_record *bike)
{
    dJointID pivot = bike->joints[bike_swingarm_pivot];
    float t = shock_torque(bike, (float)dJointGetHingeAngle(pivot), (float)dJointGetHingeAngleRate(pivot));
    motor_force(pivot, dJointSetHingeParam, t);
}

void bike_arcade_steering(bike_record *bike)
{
    if (bike->crash_timer > 0)
        return;
    dBodyID frame = bike->bodies[bike_frame];
    float steer = bike->steer;
    if (bike->front_contact.depth <= 0) {
        // Where the frame would be in a second of free flight.
        float p[3], v[3];
        body_position(frame, p);
        body_velocity(frame, v);
        float ahead[3] = {p[0] + v[0], p[1] + v[1] - 16, p[2] + v[2]};
        double ground = bike_ground_height(track_state.terrain, ahead[0], ahead[2]);
        if (ahead[1] - ground >= bike->definition.frame_centre[1]) {
            float a = (float)dJointGetHingeAngle(bike->joints[bike_steering_hinge]);
            steer_torque(bike, (-50 * a + bike->steering_strength * steer * bike->direct_steering) * 1.5f);
            return;
        }
    }
    float lean = bike_lean_angle(frame);
    float wanted = -steer * pi_f / 4;
    float e = lean + steer * pi_f / 4;
    float g = fabsf(e) < 0.0625f ? fabsf(e) : 0.0625f;
    float m = clampf((bike->roll_damping - 40) * 0.025f, 0, 1);
    float rate = (1.5f - 0.5f * m) * 16 * g;
    if (lean >= wanted)
        rate = -rate;
    float z[3];
    body_axis(frame, 2, z);
    one_step_angular_motor(frame, z, rate, 1000);

    steer_torque(bike, steering_rate_command(bike, front_wheel_slip_angle(bike) - 0.5f * steer) *
                           bike->steering_strength);

    static const float behind[3] = {0, 0, 20};
    float point[3], v[3];
    body_point(frame, behind, point);
    body_point_velocity_at(frame, point, v);
    dBodyAddForceAtPos(frame, -0.25f * v[0], -0.25f * v[1], -0.25f * v[2], point[0], point[1], point[2]);
}

void bike_front_wheel_damping(bike_record *bike)
{
    dBodyID wheel = bike->bodies[bike_front_wheel];
    float w[3], a[3], tau[3];
    vec3_from_ode(w, dBodyGetAngularVel(wheel));
    body_axis(wheel, 0, a);
    float along = vec3_dot(a, w);
    for (int i = 0; i < 3; i++)
        tau[i] = (a[i] * along - w[i]) * bike->steering_damping;
    dBodyAddTorque(wheel, tau[0], tau[1], tau[2]);
    dBodyAddTorque(bike->bodies[bike_frame], -tau[0], -tau[1], -tau[2]);
}
