// Contacts of wheels (tori) and spheres with the ground, as ODE soft contact joints.
#pragma once

#include <ode/ode.h>

struct terrain_field;
struct collision_shape;
typedef collision_shape shape_instance;

// Contact mode bits as ODE reads them. The friction approximation is asked for in both
// friction directions only (0x3000), not in the rolling direction as well.
enum {
    contact_mode_mu2 = 0x001,
    contact_mode_fdir1 = 0x002,
    contact_mode_soft_erp = 0x008,
    contact_mode_soft_cfm = 0x010,
    contact_mode_approx1 = 0x3000,
    contact_mode_basic = contact_mode_soft_erp | contact_mode_soft_cfm | contact_mode_approx1,
};

// One wheel and its current ground contact; two per bike. The bike fills the first four
// fields, the contact operations the rest.
struct wheel_contact {
    dBodyID body;           // its position is the wheel's centre
    float axle[3];          // rotation axis in the body's frame
    float wheel_radius;     // R: axle to the centre of the tyre's cross-section, ft
    float tyre_radius;      // r: radius of the cross-section, ft
    float contact_point[3];
    float point_velocity[3];
    float normal[3];        // unit, out of the ground
    float depth;            // ft; 0 while touching nothing
    dJointFeedback feedback;  // filled by the world step for the wheel's last contact
};

// ERP and CFM of a spring kp and damper kd over the fixed step, in single precision.
void soft_contact_params(float kp, float kd, float *erp, float *cfm);
// One soft contact joint in the contact group, attached to (body1, body2) (0 is the
// static world). fdir is used only with contact_mode_fdir1, mu2 only with contact_mode_mu2.
// 0 and no joint when step*kp + kd is not positive or the ERP or CFM is not finite.
dJointID soft_contact_create(dBodyID body1, dBodyID body2, int mode, float mu, float mu2, const float fdir[3],
                             float kp, float kd, const float point[3], const float normal[3], float depth);

int wheel_terrain_contact(const terrain_field *field, wheel_contact *wheel, float grip_scale);
int wheel_terrain_contact_point(const terrain_field *field, const wheel_contact *wheel, float out_point[3],
                                float out_normal[3], float *out_depth);
int wheel_terrain_contact_point_simple(const terrain_field *field, const wheel_contact *wheel, float out_point[3],
                                       float out_normal[3], float *out_depth);
int sphere_terrain_contact_point(const terrain_field *field, const float centre[3], float radius,
                                 float out_point[3], float out_normal[3], float *out_depth);
int sphere_terrain_contact_fdir(const terrain_field *field, const float centre[3], float radius, float mu,
                                float mu2, const float direction[3], dBodyID body);
int shape_terrain_contacts(shape_instance *instance, dBodyID body, const float position[3],
                           const float rotation[9], const terrain_field *field);

// The friction coefficient of a tile type at a squared contact speed.
float ground_friction(const terrain_field *field, int tile, float speed_squared);
// The tile type under a world point.
int ground_tile_at(const terrain_field *field, float x, float z);
