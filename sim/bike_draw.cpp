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
#include "assets/texture_manager.h"
#include "sim/bike_record.h"
#include "sim/racing_lines.h"
#include "sim/rider_bones.h"
#include "world/collision_primitives.h"
#include "world/scene_render.h"
#include "world/track.h"

#include <math.h>
#include <ode/ode.h>

// The rider as drawn this frame: the pitched pose, its bones and the model they pose.
struct drawn_rider {
    rider_pose_input pose;
    float translations[rider_bone_count][3];
    float rotations[rider_bone_count][9];
    model_mesh *body_model;  // null: no rider body this mode
    float head_position[3];
    float head_rotation[9];
    int head;                // the head is drawn
};

static const float *bone_centres(const bike_record *bike)
{
    return &bike->definition.rider_bone_centres[0][0];
}

static void draw_rigid(const model_mesh *model, dBodyID body, const float eye[3], int reflection)
{
    if (!model || !body)
        return;
    float position[3], rotation[9];
    push_body_transform(body, position, rotation);
    if (reflection)
        model_draw_reflective(model, eye, position, rotation);
    else
        model_draw(model, eye, position, rotation);
    glPopMatrix();
}

static void draw_posed(const bike_record *bike, const model_mesh *model, const drawn_rider *rider,
                       const float eye[3], int reflection)
{
    const float *p = rider->pose.rider_position, *r = rider->pose.rider_rotation;
    const float *t = &rider->translations[0][0], *q = &rider->rotations[0][0];
    if (reflection)
        model_draw_reflective_posed(model, eye, p, r, bone_centres(bike), t, q, rider_bone_count);
    else
        model_draw_lit(model, eye, p, r, bone_centres(bike), t, q, rider_bone_count);
}

static void draw_head(const model_mesh *model, const drawn_rider *rider, const float eye[3], int reflection)
{
    push_pose_transform(rider->head_position, rider->head_rotation);
    if (reflection)
        model_draw_reflective(model, eye, rider->head_position, rider->head_rotation);
    else
        model_draw(model, eye, rider->head_position, rider->head_rotation);
    glPopMatrix();
}

// The reflection pass's parts of one texture set: the set's maps are bound before the
// first of them that has reflective meshes.
struct reflection_set {
    uint32_t normal_map;
    int bound;
};

static int reflects(reflection_set *set, const model_mesh *model)
{
    if (!model || !model_is_reflective(model))
        return 0;
    if (!set->bound) {
        bind_reflection_maps(set->normal_map);
        set->bound = 1;
    }
    return 1;
}

static void unbind_unit(int unit)
{
    if (!glActiveTextureARB)
        return;
    glActiveTextureARB(GL_TEXTURE0_ARB + unit);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_TEXTURE_2D);
    glActiveTextureARB(GL_TEXTURE0_ARB);
}

static void draw_robot_path(const bike_record *bike)
{
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glBegin(GL_QUADS);
    const growable_array *path = &bike->robot_path;
    for (int k = 0; path->data && k < path->count; k++) {
        const line_sample *sample = (const line_sample *)growable_array_at(path, k);
        const float point[3] = {sample->x, sample->y, sample->z};
        static const float white[3] = {1, 1, 1}, grey[3] = {0.5f, 0.5f, 0.5f}, air[3] = {0.5f, 0.5f, 1};
        if (k == bike->path_target)
            draw_path_square(point, white, 0.25f);
        else
            draw_path_square(point, sample->speed >= 0 ? grey : air, 0.125f);
    }
    glEnd();
}

void draw_bike(bike_record *bike, int mode, const float eye[3])
{
    if (!bike)
        return;
    int hidden = (mode == 1 || mode == 2) && bike->crash_timer == 0;
    dBodyID const *bodies = bike->bodies;

    drawn_rider rider;
    rider_pose_gather(bike, &rider.pose);
    rider_lean_pitch(&rider.pose);
    rider.body_model = NULL;
    if (mode != 1 && bike->rider_body_model) {
        pose_rider_arms(&rider.pose, rider.translations, rider.rotations);
        pose_rider_legs(&rider.pose, rider.translations, rider.rotations);
        pose_rider_torso(&rider.pose, rider.translations, rider.rotations);
        rider.body_model = mode == 2 && bike->rider_body_fp_model ? bike->rider_body_fp_model : bike->rider_body_model;
    }
    rider.head = mode == 0 && bike->head_model;
    if (rider.head)
        rider_head_pose(&rider.pose, rider.head_position, rider.head_rotation);
    int rider_plate = mode == 0 && bike->rider_plate_model && rider.body_model;

    // Lit pass.
    glEnable(GL_LIGHTING);
    const float material[4] = {1, 1, 1, model_alpha};
    glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, material);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);

    bind_part_textures(bike->graphics_texture, bike->graphics_normal_map, bike->graphics_specular_map);
    draw_rigid(bike->frame_model, bodies[bike_frame], eye, 0);
    draw_rigid(bike->fork_upper_model, bodies[bike_steering], eye, 0);
    draw_rigid(bike->fork_lower_model, bodies[bike_lower_fork], eye, 0);
    if (!hidden)
        draw_rigid(bike->swingarm_model, bodies[bike_swingarm], eye, 0);
    bind_part_textures(bike->wheels_texture, bike->wheels_normal_map, bike->wheels_specular_map);
    draw_rigid(bike->front_wheel_model, bodies[bike_front_wheel], eye, 0);
    if (!hidden)
        draw_rigid(bike->rear_wheel_model, bodies[bike_rear_wheel], eye, 0);
    if (rider.body_model) {
        bind_part_textures(bike->gear_texture, bike->gear_normal_map, bike->gear_specular_map);
        draw_posed(bike, rider.body_model, &rider, eye, 0);
    }
    if (rider.head) {
        bind_part_textures(bike->helmet_texture, bike->helmet_normal_map, bike->helmet_specular_map);
        draw_head(bike->head_model, &rider, eye, 0);
    }
    bind_part_textures(bike->plate_texture, 0, 0);
    draw_rigid(bike->front_plate_model, bodies[bike_steering], eye, 0);
    draw_rigid(bike->side_plates_model, bodies[bike_frame], eye, 0);
    if (rider_plate)
        draw_posed(bike, bike->rider_plate_model, &rider, eye, 0);

    // Reflection pass.
    glDisable(GL_LIGHTING);
    glBlendFunc(GL_ONE, GL_ONE);
    if (use_shaders)
        unbind_unit(2);
    glBindTexture(GL_TEXTURE_2D, track_state.environment_texture);
    reflection_set graphics = {bike->graphics_normal_map, 0}, wheels = {bike->wheels_normal_map, 0};
    reflection_set plates = {0, 0};
    if (reflects(&graphics, bike->frame_model))
        draw_rigid(bike->frame_model, bodies[bike_frame], eye, 1);
    if (reflects(&graphics, bike->fork_upper_model))
        draw_rigid(bike->fork_upper_model, bodies[bike_steering], eye, 1);
    if (!hidden) {
        if (reflects(&graphics, bike->fork_lower_model))
            draw_rigid(bike->fork_lower_model, bodies[bike_lower_fork], eye, 1);
        if (reflects(&graphics, bike->swingarm_model))
            draw_rigid(bike->swingarm_model, bodies[bike_swingarm], eye, 1);
        if (reflects(&wheels, bike->front_wheel_model))
            draw_rigid(bike->front_wheel_model, bodies[bike_front_wheel], eye, 1);
        if (reflects(&wheels, bike->rear_wheel_model))
            draw_rigid(bike->rear_wheel_model, bodies[bike_rear_wheel], eye, 1);
    }
    reflection_set gear = {bike->gear_normal_map, 0}, helmet = {bike->helmet_normal_map, 0};
    if (rider.body_model && reflects(&gear, rider.body_model))
        draw_posed(bike, rider.body_model, &rider, eye, 1);
    if (rider.head && reflects(&helmet, bike->head_model))
        draw_head(bike->head_model, &rider, eye, 1);
    if (reflects(&plates, bike->front_plate_model))
        draw_rigid(bike->front_plate_model, bodies[bike_steering], eye, 1);
    if (reflects(&plates, bike->side_plates_model))
        draw_rigid(bike->side_plates_model, bodies[bike_frame], eye, 1);
    if (rider_plate && reflects(&plates, bike->rider_plate_model))
        draw_posed(bike, bike->rider_plate_model, &rider, eye, 1);
    if (use_shaders) {
        unbind_unit(1);
        shader_use(shader_fixed);
    }

    if (debug_level == 2)
        draw_robot_path(bike);
}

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

// A horizontal square, counter-clockwise seen from above (or from below).
static void path_quad(float x, float y, float z, float half, int from_below)
{
    const float corners[4][2] = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}};
    for (int k = 0; k < 4; k++) {
        const float *c = corners[from_below ? (4 - k) % 4 : k];
        glVertex3f(x + half * c[0], y, z + half * c[1]);
    }
}

void draw_path_square(const float point[3], const float colour[3], float half_height)
{
    const float x = point[0], y = point[1], z = point[2];
    glColor3f(0, 0, 0);
    path_quad(x, y, z, 1.5f, 0);
    path_quad(x, y, z, 1.5f, 1);
    glColor3f(colour[0], colour[1], colour[2]);
    path_quad(x, y + half_height, z, 1.0f, 0);
    path_quad(x, y - half_height, z, 1.0f, 1);
}
