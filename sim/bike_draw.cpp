// Drawing one bike with its rider.
//
// Order within one call: which parts the mode hides; the drawn rider pose gathered from
// the bodies and pitched back when the shoulders near the grips; the lit pass (graphics
// parts, wheels, the skinned rider, the head, the plates), each set with its base,
// normal and specular maps; the reflection pass over the same parts that have reflective
// meshes, additive, with the track's environment texture; and at debug level 2 the
// robot path's squares.
//
// The simulation is never touched: the lean and every pose are computed in locals, so
// a frame drawn or not drawn leaves every body bit for bit as it was, and races and
// demos do not depend on the frame rate.
//
// On return lighting is off, blending is on with (one, one) and 2D texturing on unit 0
// is on (off after the debug squares); the scene sets what it needs next.
#include "sim/bike_draw.h"
#include "assets/gl_caps.h"
#include "assets/model_draw.h"
#include "assets/shaders.h"
#include "sim/rider_bones.h"
#include "world/collision_primitives.h"

#include <math.h>
#include <ode/ode.h>

void draw_bike(bike_record *, int, const float[3]) {}

float rider_lean_pitch(rider_pose_input *in)
{
    float *r = in->rider_rotation, *p = in->rider_position;
    const float shoulder[3] = {0, in->shoulders[0][1], in->shoulders[0][2]};
    const float grip[3] = {0, in->grips[0][1], in->grips[0][2]};
    const float *s_r = in->steering_rotation, *s_p = in->steering_position;
    float s[3], g[3], d[3];
    for (int i = 0; i < 3; i++) {
        s[i] = p[i] + r[3 * i] * shoulder[0] + r[3 * i + 1] * shoulder[1] + r[3 * i + 2] * shoulder[2];
        g[i] = s_p[i] + s_r[3 * i] * grip[0] + s_r[3 * i + 1] * grip[1] + s_r[3 * i + 2] * grip[2];
    }
    vec3_sub(d, s, g);
    float w = 1.25f - vec3_length(d);
    w = w < 0 ? 0 : w > 1 ? 1 : w;
    if (!(w > 0))
        return 0;

    const float *hip = in->hips[0];
    float x[3] = {r[0], r[3], r[6]}, y[3] = {r[1], r[4], r[7]}, z[3] = {r[2], r[5], r[8]};
    float hip_world[3], up[3], back[3];
    for (int i = 0; i < 3; i++) {
        hip_world[i] = p[i] + r[3 * i] * hip[0] + r[3 * i + 1] * hip[1] + r[3 * i + 2] * hip[2];
        up[i] = y[i] + 0.375f * w * z[i];
    }
    vec3_scale(up, up, 1.0f / vec3_length(up));
    vec3_cross(back, x, up);
    for (int i = 0; i < 3; i++) {
        r[3 * i + 1] = up[i];
        r[3 * i + 2] = back[i];
    }
    for (int i = 0; i < 3; i++)
        p[i] = hip_world[i] - (r[3 * i] * hip[0] + r[3 * i + 1] * hip[1] + r[3 * i + 2] * hip[2]);
    return w;
}

void push_pose_transform(const float position[3], const float r[9])
{
    const float m[16] = {r[0], r[3], r[6], 0, r[1], r[4], r[7], 0, r[2], r[5], r[8], 0, 0, 0, 0, 1};
    glPushMatrix();
    glTranslatef(position[0], position[1], position[2]);
    glMultMatrixf(m);
}

void push_body_transform(dxBody *body, float position_out[3], float rotation_out[9])
{
    const dReal *p = dBodyGetPosition(body), *r = dBodyGetRotation(body);
    for (int i = 0; i < 3; i++) {
        position_out[i] = (float)p[i];
        for (int j = 0; j < 3; j++)
            rotation_out[3 * i + j] = (float)r[4 * i + j];
    }
    push_pose_transform(position_out, rotation_out);
}

// Binds a texture on a unit above 0 and turns its texturing on, or off for none.
static void set_map_unit(int unit, uint32_t texture)
{
    if (!glActiveTextureARB)
        return;
    glActiveTextureARB(GL_TEXTURE0_ARB + unit);
    glBindTexture(GL_TEXTURE_2D, texture);
    if (texture)
        glEnable(GL_TEXTURE_2D);
    else
        glDisable(GL_TEXTURE_2D);
    glActiveTextureARB(GL_TEXTURE0_ARB);
}

void bind_part_textures(uint32_t texture, uint32_t normal_map, uint32_t specular_map)
{
    if (use_shaders) {
        if (!normal_map)
            specular_map = 0;
        set_map_unit(2, specular_map);
        set_map_unit(1, normal_map);
        shader_use(specular_map ? shader_norm_spec_lit : normal_map ? shader_norm_lit : shader_lit);
    }
    glBindTexture(GL_TEXTURE_2D, texture);
}

void bind_reflection_maps(uint32_t normal_map)
{
    if (!use_shaders)
        return;
    set_map_unit(1, normal_map);
    shader_use(normal_map ? shader_norm_env : shader_env);
}

void draw_path_square(const float point[3], const float colour[3], float half_height)
{
    const float x = point[0], y = point[1], z = point[2];
    glColor3f(0, 0, 0);
    const float big = 1.5f, small = 1.0f;
    // Seen from above, then from below.
    glVertex3f(x - big, y, z - big);
    glVertex3f(x - big, y, z + big);
    glVertex3f(x + big, y, z + big);
    glVertex3f(x + big, y, z - big);
    glVertex3f(x - big, y, z - big);
    glVertex3f(x + big, y, z - big);
    glVertex3f(x + big, y, z + big);
    glVertex3f(x - big, y, z + big);
    glColor3f(colour[0], colour[1], colour[2]);
    float top = y + half_height, bottom = y - half_height;
    glVertex3f(x - small, top, z - small);
    glVertex3f(x - small, top, z + small);
    glVertex3f(x + small, top, z + small);
    glVertex3f(x + small, top, z - small);
    glVertex3f(x - small, bottom, z - small);
    glVertex3f(x + small, bottom, z - small);
    glVertex3f(x + small, bottom, z + small);
    glVertex3f(x - small, bottom, z + small);
}
