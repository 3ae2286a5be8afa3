// Single-precision views of ODE bodies for the bike code. The simulation's geometry is
// float while ODE holds doubles; these read a body's position, velocity, axes and points
// once as floats so that every force law converts at the same place. Only the one-step
// motor below adds anything to the world: a joint of the contact group.
#pragma once

#include "world/collision_primitives.h"
#include "world/physics_world.h"

#include <ode/ode.h>

static inline float clampf(float v, float low, float high)
{
    return v < low ? low : (v > high ? high : v);
}
// v moved toward 0 by d, and 0 when it lies within d of 0 (a dead band).
static inline float toward_zero(float v, float d)
{
    return v > d ? v - d : (v < -d ? v + d : 0.0f);
}
static inline void vec3_set(float out[3], float x, float y, float z)
{
    out[0] = x;
    out[1] = y;
    out[2] = z;
}
static inline void vec3_add(float out[3], const float a[3], const float b[3])
{
    out[0] = a[0] + b[0];
    out[1] = a[1] + b[1];
    out[2] = a[2] + b[2];
}
static inline void vec3_from_ode(float out[3], const dReal *v)
{
    out[0] = (float)v[0];
    out[1] = (float)v[1];
    out[2] = (float)v[2];
}

static inline void body_position(dBodyID body, float out[3])
{
    vec3_from_ode(out, dBodyGetPosition(body));
}
static inline void body_velocity(dBodyID body, float out[3])
{
    vec3_from_ode(out, dBodyGetLinearVel(body));
}
// The 3 x 3 part of the body's rotation, row-major.
static inline void body_rotation(dBodyID body, float out[9])
{
    const dReal *r = dBodyGetRotation(body);
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            out[i * 3 + j] = (float)r[i * 4 + j];
}
// Position and rotation together, as the shape routines take a body's pose.
static inline void body_pose(dBodyID body, float position[3], float rotation[9])
{
    body_position(body, position);
    body_rotation(body, rotation);
}
// The body's own axis (0 x, 1 y, 2 z) in world coordinates.
static inline void body_axis(dBodyID body, int axis, float out[3])
{
    const dReal *r = dBodyGetRotation(body);
    vec3_set(out, (float)r[axis], (float)r[4 + axis], (float)r[8 + axis]);
}
// The body at a position with the identity rotation, at rest, with no force or torque
// waiting for the next step.
static inline void body_place_at_rest(dBodyID body, const float position[3])
{
    dMatrix3 identity;
    dRSetIdentity(identity);
    dBodySetPosition(body, position[0], position[1], position[2]);
    dBodySetRotation(body, identity);
    dBodySetLinearVel(body, 0, 0, 0);
    dBodySetAngularVel(body, 0, 0, 0);
    dBodySetForce(body, 0, 0, 0);
    dBodySetTorque(body, 0, 0, 0);
}
// A body-relative point in world coordinates.
static inline void body_point(dBodyID body, const float local[3], float out[3])
{
    dVector3 w;
    dBodyGetRelPointPos(body, local[0], local[1], local[2], w);
    vec3_from_ode(out, w);
}
// A body-relative vector in world coordinates.
static inline void body_vector(dBodyID body, const float local[3], float out[3])
{
    dVector3 w;
    dBodyVectorToWorld(body, local[0], local[1], local[2], w);
    vec3_from_ode(out, w);
}
// The velocity of the body's material at a world point.
static inline void body_point_velocity_at(dBodyID body, const float world[3], float out[3])
{
    dVector3 v;
    dBodyGetPointVel(body, world[0], world[1], world[2], v);
    vec3_from_ode(out, v);
}
// The angular velocity in the body's own axes.
static inline void body_local_angular_velocity(dBodyID body, float out[3])
{
    const dReal *w = dBodyGetAngularVel(body);
    dVector3 local;
    dBodyVectorFromWorld(body, w[0], w[1], w[2], local);
    vec3_from_ode(out, local);
}

// A one-axis angular motor between the body and the world for the next world step only
// (it lives in the contact group): turns the body about the world axis at velocity
// with at most max_torque.
static inline void one_step_angular_motor(dBodyID body, const float axis[3], float velocity, float max_torque)
{
    dJointID motor = dJointCreateAMotor(physics_world, contact_group);
    dJointAttach(motor, body, 0);
    dJointSetAMotorNumAxes(motor, 1);
    dJointSetAMotorAxis(motor, 0, 0, axis[0], axis[1], axis[2]);
    dJointSetAMotorParam(motor, dParamVel, velocity);
    dJointSetAMotorParam(motor, dParamFMax, max_torque);
}
