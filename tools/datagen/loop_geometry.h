// The dirt loop of "rabbithill", shared by the generators of its ground, its objects and
// its racing lines so all three lay it in the same place.
//
// The loop is an ellipse round the field's centre (512, 512), half axes 330 ft along x
// and 240 ft along z, 30 ft wide. Riders go round it with the loop parameter t
// increasing, starting at t = pi/2 (the north side, heading towards -x); seen from above
// that is clockwise, so every bend is a right-hand bend. Checkpoint k (k = 0..5) lies at
// t = pi/2 + (k + 1) pi/3, so checkpoint 5 is the finish line at the start; checkpoint 6,
// halfway between 2 and 3, is passed but does not split the robots' racing lines. The
// eight start gates stand in a row across the track 6 ft before the line, 3.5 ft apart.
#pragma once

#include <math.h>

const double loop_centre = 512.0;                   // feet
const double loop_a = 330.0, loop_b = 240.0;        // the loop's half axes, feet
const double loop_half_width = 15.0;
const double loop_start_t = M_PI / 2;
const int loop_start_gates = 8;
const int loop_checkpoints = 7;
const double loop_checkpoint_radius = 22.0;

inline void loop_point(double t, double scale, double *x, double *z)
{
    *x = loop_centre + loop_a * scale * cos(t);
    *z = loop_centre + loop_b * scale * sin(t);
}

// The unit direction of travel at t.
inline void loop_direction(double t, double *dx, double *dz)
{
    double x = -loop_a * sin(t), z = loop_b * cos(t);
    double length = hypot(x, z);
    *dx = x / length;
    *dz = z / length;
}

// The point at t, offset sideways (positive: away from the centre) by offset feet.
inline void loop_side_point(double t, double offset, double *x, double *z)
{
    double px, pz, dx, dz;
    loop_point(t, 1.0, &px, &pz);
    loop_direction(t, &dx, &dz);
    // The outward normal is the travel direction turned to the left of the rider.
    *x = px + dz * offset;
    *z = pz - dx * offset;
}

// Where (x, z) lies against the loop: the nearest centre-line point (by the radial
// projection, close enough for an ellipse this round) and the distance from it.
inline void loop_nearest(double x, double z, double *px, double *pz, double *distance)
{
    double dx = (x - loop_centre) / loop_a, dz = (z - loop_centre) / loop_b;
    double r = sqrt(dx * dx + dz * dz);
    if (r < 1e-9)
        r = 1e-9;
    *px = loop_centre + (x - loop_centre) / r;
    *pz = loop_centre + (z - loop_centre) / r;
    *distance = hypot(x - *px, z - *pz);
}

inline double loop_checkpoint_t(int k)
{
    return k == 6 ? loop_start_t + 3.5 * M_PI / 3 : loop_start_t + (k + 1) * M_PI / 3;
}

// Start gate i (0..7) across the track, 6 ft before the line; the offset is sideways as
// in loop_side_point.
inline double loop_start_gate_offset(int i)
{
    return -12.25 + 3.5 * i;
}
inline void loop_start_gate(int i, double *x, double *z)
{
    double dx, dz;
    loop_direction(loop_start_t, &dx, &dz);
    loop_side_point(loop_start_t, loop_start_gate_offset(i), x, z);
    *x -= dx * 6;
    *z -= dz * 6;
}

// The rolling hills the loop runs through.
inline double loop_hills(double x, double z)
{
    return 40.0 + 12.0 * sin(x / 170.0) * cos(z / 140.0) + 6.0 * sin((x + z) / 90.0) +
           3.0 * cos((x - 2.0 * z) / 60.0);
}

// The ground: the hills, levelled across the loop towards the height of its centre line
// and blended back into the hills over 25 feet.
inline double loop_ground_height(double x, double z)
{
    double px, pz, distance;
    loop_nearest(x, z, &px, &pz, &distance);
    double h = loop_hills(x, z);
    double blend = distance <= loop_half_width ? 1.0 : distance >= loop_half_width + 25 ? 0.0
                                                     : 1.0 - (distance - loop_half_width) / 25.0;
    blend = blend * blend * (3 - 2 * blend);
    return h + (loop_hills(px, pz) - h) * blend;
}
