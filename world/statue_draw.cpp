// Drawing the track's statues.
//
// Two passes over the statue table in index order. The lit pass binds each statue's
// texture on unit 0 and, with the GLSL programs, its normal map on unit 1 and its
// specular map on unit 2, picking the program by which maps are bound; binds and program
// changes happen only when something differs from what is bound, because long runs of
// statues share their textures (fences, hay bales). The reflective pass adds the sky's
// environment texture over the reflective meshes with blending (one, one).
//
// Statues with a facing distance turn toward the eye once it is far enough (their
// orientation is rewritten and kept); with a low model detail far statues are skipped.
#include "world/statue_draw.h"
#include "assets/gl_caps.h"
#include "assets/model_draw.h"
#include "assets/shaders.h"
#include "world/scene_render.h"
#include "world/track.h"
#include "world/track_objects.h"

#include <GL/gl.h>
#include <math.h>

void draw_statue(statue *s, const float eye[3], int reflective)
{
    float d[3] = {eye[0] - s->x, eye[1] - s->y, eye[2] - s->z};
    float distance2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    double detail = *scene_links.model_detail;
    if (detail <= 10) {
        float reach = (float)(20.0 * detail * detail);
        if (distance2 > reach * reach)
            return;
    }
    if (s->facing_distance != 0) {
        float f = s->facing_distance - lod_bias;
        float horizontal = sqrtf(d[0] * d[0] + d[2] * d[2]);
        // Straight above or below the statue there is no heading to face: keep the last.
        if (f * f < distance2 * lod_scale * lod_scale && horizontal > 0) {
            float x[3] = {d[2] / horizontal, 0, -d[0] / horizontal};
            float z[3] = {d[0] / horizontal, 0, d[2] / horizontal};
            float *o = s->orientation;
            o[0] = x[0], o[3] = x[1], o[6] = x[2];
            o[1] = 0, o[4] = 1, o[7] = 0;
            o[2] = z[0], o[5] = z[1], o[8] = z[2];
        }
    }
    const float *o = s->orientation;
    float m[16] = {o[0], o[3], o[6], 0, o[1], o[4], o[7], 0, o[2], o[5], o[8], 0, 0, 0, 0, 1};
    float position[3] = {s->x, s->y, s->z};
    glPushMatrix();
    glTranslatef(s->x, s->y, s->z);
    glMultMatrixf(m);
    glColor4f(1, 1, 1, 1);
    if (reflective)
        model_draw_reflective(s->model, eye, position, s->orientation);
    else
        model_draw(s->model, eye, position, s->orientation);
    glPopMatrix();
}

static void set_unit(int unit, uint32_t *held, uint32_t wanted)
{
    if (*held == wanted || !glActiveTextureARB)
        return;
    glActiveTextureARB(GL_TEXTURE0_ARB + unit);
    if (!*held)
        glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, wanted);
    if (!wanted)
        glDisable(GL_TEXTURE_2D);
    glActiveTextureARB(GL_TEXTURE0_ARB);
    *held = wanted;
    render_stats.texture_changes++;
}

static void clear_unit(int unit, uint32_t *held)
{
    if (!*held || !glActiveTextureARB)
        return;
    glActiveTextureARB(GL_TEXTURE0_ARB + unit);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_TEXTURE_2D);
    glActiveTextureARB(GL_TEXTURE0_ARB);
    *held = 0;
}

void draw_statues(const float eye[3])
{
    growable_array *table = &track_state.statues;
    if (!table->data || table->count == 0)
        return;
    float material[4] = {1, 1, 1, model_alpha};
    glMaterialfv(GL_FRONT, GL_AMBIENT, material);
    glMaterialfv(GL_FRONT, GL_DIFFUSE, material);
    if (use_shaders)
        shader_use(shader_lit);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);

    uint32_t bound = 0, normal = 0, specular = 0;
    for (int k = 0; k < table->count; k++) {
        statue *s = track_statue(k);
        if (!s || !s->model || !s->texture)
            continue;
        if (s->texture != bound) {
            glBindTexture(GL_TEXTURE_2D, s->texture);
            bound = s->texture;
            render_stats.texture_changes++;
        }
        if (use_shaders) {
            uint32_t before_normal = normal, before_specular = specular;
            set_unit(1, &normal, s->normal_texture);
            set_unit(2, &specular, s->specular_texture);
            if (normal != before_normal || specular != before_specular)
                shader_use(specular ? shader_norm_spec_lit : (normal ? shader_norm_lit : shader_lit));
        }
        draw_statue(s, eye, 0);
    }
    if (use_shaders) {
        clear_unit(2, &specular);
        clear_unit(1, &normal);
        shader_use(shader_env);
    }

    glDisable(GL_LIGHTING);
    glBlendFunc(GL_ONE, GL_ONE);
    glBindTexture(GL_TEXTURE_2D, track_state.environment_texture);
    render_stats.texture_changes++;
    for (int k = 0; k < table->count; k++) {
        statue *s = track_statue(k);
        if (!s || !s->model || !s->texture || !model_is_reflective(s->model))
            continue;
        if (use_shaders && s->normal_texture != normal) {
            uint32_t before = normal;
            set_unit(1, &normal, s->normal_texture);
            if (!before && normal)
                shader_use(shader_norm_env);
            else if (before && !normal)
                shader_use(shader_env);
        }
        draw_statue(s, eye, 1);
    }
    clear_unit(1, &normal);
    glDisable(GL_BLEND);
    glBindTexture(GL_TEXTURE_2D, 0);
    if (use_shaders)
        shader_use(shader_fixed);
}
