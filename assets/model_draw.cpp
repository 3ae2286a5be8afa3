// Drawing the meshes of a model.
//
// The caller sets the OpenGL transform (the model's body pose); position is only used
// to choose the level of detail by its distance to the camera of the frame. Each pass
// walks the meshes of the chosen level: the lit pass draws the ordinary and unlit
// meshes and stops at the first reflective one (a model lists those last); the
// reflection pass draws only the reflective meshes, additively, in their colour times
// their strength, with environment-map coordinates computed here when no GLSL program
// does it.
//
// Materials: a mesh of kind 0 or more is lit with its colour as the specular colour
// and the kind as shininess; kind -2 is unlit, its colour given through the ambient
// light alone; the light state is put back after it.
//
// Skinned meshes keep a rest copy behind the drawn copy of their positions, normals
// and tangents; without GLSL they are posed here per frame into the drawn copy, with
// GLSL the programs pose the (unchanged) rest pose from the bone uniforms and the
// weights and indices handed in texture-coordinate sets 2 and 3.
#include "assets/model_draw.h"
#include "assets/gl_caps.h"
#include "assets/shaders.h"
#include "core/vfile.h"

#include <SDL.h>
#include <math.h>

// The camera distance is multiplied by lod_scale, and lod_bias is subtracted from each level's
// switch distance, so raising either brings the coarser levels in sooner. With scale 2 and bias 0,
// a level with switch distance 100 takes over at 50 units.
float lod_scale = 1.0f;
float lod_bias = 0.0f;
int no_vertex_arrays;
int reflections_enabled = 1;  // "Enable Reflections" is "Yes" by default
float model_view_position[3];
int drawn_vertex_count;
int drawn_triangle_count;

// Walks the chain and keeps the last level whose switch distance has been reached. It stops at the
// first level that is still too far, so the chain must stay sorted by rising lod_distance. With
// levels at 50 and 200 and a scaled distance of 120, the level at 50 is drawn. Nearer than the
// first switch distance, the model itself is returned.
const model_mesh *model_choose_level(const model_mesh *model, const float position[3], const float camera[3])
{
    float dx = position[0] - camera[0], dy = position[1] - camera[1], dz = position[2] - camera[2];
    float d = sqrtf(dx * dx + dy * dy + dz * dz) * lod_scale;
    const model_mesh *level = model;
    for (const model_mesh *next = model->next_lod; next; next = next->next_lod) {
        float s = next->lod_distance - lod_bias;
        // A bias larger than the switch distance makes s negative, and its square would then
        // wrongly count as a distance still to be reached. With lod_distance 10 and bias 30, s is
        // -20 and the level is accepted at any distance.
        if (s > 0.0f && d * d < s * s)
            break;
        level = next;
    }
    return level;
}

// out must not be the same array as v, because out[0] is written before v[0] is read for the other
// two components.
static void rotate(const float *r, const float v[3], float out[3])
{
    for (int k = 0; k < 3; k++)
        out[k] = v[0] * r[k] + v[1] * r[3 + k] + v[2] * r[6 + k];
}

// A zero vector stays zero instead of becoming NaN through a division by zero.
static void normalise_in_place(float v[3])
{
    float l = sqrtf(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (l > 0.0f)
        v[0] /= l, v[1] /= l, v[2] /= l;
}

// Blends up to four bones per vertex. Reading the rest copy and writing only the drawn copy keeps
// repeated calls from adding one pose to another. Nothing is checked here: the mesh needs weights,
// bone indices and tangents, and every index with a positive weight must lie inside the three bone
// arrays. Weights are not rescaled, so they should sum to 1; a vertex without a positive weight
// collapses to the origin.
void mesh_skin_always(model_mesh *mesh, const float *centres, const float *translations, const float *rotations)
{
    int n = mesh->vertex_count;
    // The rest copy starts right after the n drawn vertices: with 100 vertices, floats 0 to 299
    // are drawn and 300 to 599 are the rest pose.
    const float *rest_p = mesh->positions + 3 * n, *rest_n = mesh->normals + 3 * n, *rest_t = mesh->tangents + 3 * n;
    for (int v = 0; v < n; v++) {
        float p[3] = {0, 0, 0}, nr[3] = {0, 0, 0}, t[3] = {0, 0, 0};
        for (int s = 0; s < 4; s++) {
            float w = mesh->weights[v * 4 + s];
            if (w <= 0.0f)
                continue;
            int b = mesh->bone_indices[v * 4 + s];
            const float *r = rotations + 9 * b, *c = centres + 3 * b, *tr = translations + 3 * b;
            // The vertex is turned about the bone's centre, and the centre is not added back
            // afterwards. The translation therefore has to be where the centre ends up: an
            // unturned bone leaves its vertices in place when its translation equals its centre.
            float local[3] = {rest_p[v * 3] - c[0], rest_p[v * 3 + 1] - c[1], rest_p[v * 3 + 2] - c[2]};
            float moved[3], turned_n[3], turned_t[3];
            rotate(r, local, moved);
            rotate(r, &rest_n[v * 3], turned_n);
            rotate(r, &rest_t[v * 3], turned_t);
            for (int k = 0; k < 3; k++) {
                p[k] += w * (moved[k] + tr[k]);
                nr[k] += w * turned_n[k];
                t[k] += w * turned_t[k];
            }
        }
        // A weighted sum of unit vectors is shorter than 1 when the bones disagree: two normals at
        // right angles, weighted 0.5 each, give a length of about 0.71.
        normalise_in_place(nr);
        normalise_in_place(t);
        for (int k = 0; k < 3; k++) {
            mesh->positions[v * 3 + k] = p[k];
            mesh->normals[v * 3 + k] = nr[k];
            mesh->tangents[v * 3 + k] = t[k];
        }
    }
}

// When a condition fails, the drawn copy keeps whatever pose it had. With GLSL it has to stay at
// rest, since the programs would otherwise pose it a second time. A different bone count could
// send the mesh's indices past the end of the caller's arrays.
void mesh_skin(model_mesh *mesh, const float *centres, const float *translations, const float *rotations,
               int bone_count)
{
    if (use_shaders || bone_count <= 0 || mesh->bone_count != bone_count || !centres || !translations || !rotations)
        return;
    mesh_skin_always(mesh, centres, translations, rotations);
}

// Mirrors the line of sight at each vertex and maps the mirrored direction to a disc: straight up
// lands in the centre, the horizon at radius 0.25 and straight down at radius 0.5. Normals must
// have unit length and rotation must be orthonormal, because its transpose is used as its inverse.
// The result replaces the mesh's uvs, so it holds for one eye and one placement only.
void mesh_environment_coords(model_mesh *mesh, const float eye[3], const float position[3], const float rotation[9])
{
    const float *r = rotation;
    float e[3] = {position[0] - eye[0], position[1] - eye[1], position[2] - eye[2]};
    // The eye-to-model vector in the model's axes.
    float e_model[3] = {e[0] * r[0] + e[1] * r[3] + e[2] * r[6], e[0] * r[1] + e[1] * r[4] + e[2] * r[7],
                        e[0] * r[2] + e[1] * r[5] + e[2] * r[8]};
    for (int v = 0; v < mesh->vertex_count; v++) {
        const float *p = &mesh->positions[v * 3], *n = &mesh->normals[v * 3];
        float q[3] = {p[0] + e_model[0], p[1] + e_model[1], p[2] + e_model[2]};
        float nq = n[0] * q[0] + n[1] * q[1] + n[2] * q[2];
        // Reflection about the normal: a view straight down, q = (0, -1, 0), on a normal (0, 1, 0)
        // gives nq = -1 and qr = (0, 1, 0), straight up.
        float qr[3] = {q[0] - 2 * nq * n[0], q[1] - 2 * nq * n[1], q[2] - 2 * nq * n[2]};
        // Products with the rows of r turn the vector back to world axes, undoing the products
        // with its columns that made e_model.
        float w[3] = {qr[0] * r[0] + qr[1] * r[1] + qr[2] * r[2], qr[0] * r[3] + qr[1] * r[4] + qr[2] * r[5],
                      qr[0] * r[6] + qr[1] * r[7] + qr[2] * r[8]};
        normalise_in_place(w);
        // Rounding can leave a unit vector's component slightly beyond 1, for which acosf returns
        // NaN.
        float b = w[1] < -1.0f ? -1.0f : w[1] > 1.0f ? 1.0f : w[1];
        // The angle from straight up as a fraction of a full turn, 0 to 0.5. The direction (1, 0,
        // 0) gives 0.25 and so the coordinates (0.75, 0.5).
        float angle = acosf(b) / (2.0f * (float)M_PI);
        float horizontal = sqrtf(w[0] * w[0] + w[2] * w[2]);
        float *uv = &mesh->uvs[v * 2];
        if (horizontal > 0.0f) {
            uv[0] = w[0] / horizontal * angle + 0.5f;
            uv[1] = w[2] / horizontal * angle + 0.5f;
        } else {
            // Straight up is the centre; straight down any point of the rim.
            uv[0] = 0.5f + angle;
            uv[1] = 0.5f;
        }
    }
}

static int gl_context_current(void)
{
    return SDL_GL_GetCurrentContext() != NULL;
}

// A list freezes the arrays as they were when it was compiled. Without GLSL, skinning rewrites
// positions and the reflection pass rewrites uvs, so such meshes must be drawn from their arrays.
// The answer depends on use_shaders, so lists compiled under one setting do not suit the other.
static int wants_display_list(const model_mesh *mesh)
{
    return use_shaders || (mesh->bone_count == 0 && mesh->kind >= 0.0f);
}

// Meshes that already have a list are skipped, so calling this again is harmless. Only the next
// chain is followed: every level of detail needs its own call.
void mesh_prepare_display_lists(model_mesh *first)
{
    if (!gl_context_current())
        return;
    for (model_mesh *mesh = first; mesh; mesh = mesh->next) {
        if (mesh->display_list || !wants_display_list(mesh))
            continue;
        GLuint list = glGenLists(1);
        // glGenLists returns 0 on failure; the mesh then has no list and is drawn from its arrays.
        if (!list)
            continue;
        glNewList(list, GL_COMPILE);
        mesh_draw_arrays(mesh);
        glEndList();
        mesh->display_list = list;
    }
}

// The handle is cleared even without a context, so drawing falls back to the arrays and a list can
// be prepared again.
void mesh_delete_display_list(model_mesh *mesh)
{
    if (mesh->display_list && gl_context_current())
        glDeleteLists(mesh->display_list, 1);
    mesh->display_list = 0;
}

static int extra_units(void)
{
    return use_shaders && glClientActiveTextureARB != NULL;
}

// Expects client texture unit 0 to be active on entry, since the first glTexCoordPointer call
// applies to whichever unit is selected. Tangents go to unit 1, weights to unit 2 and bone indices
// to unit 3.
void mesh_draw_arrays(const model_mesh *mesh)
{
    glVertexPointer(3, GL_FLOAT, 0, mesh->positions);
    glTexCoordPointer(2, GL_FLOAT, 0, mesh->uvs);
    glNormalPointer(GL_FLOAT, 0, mesh->normals);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    int extra = extra_units();
    if (extra) {
        glClientActiveTextureARB(GL_TEXTURE1_ARB);
        glTexCoordPointer(3, GL_FLOAT, 0, mesh->tangents);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        if (mesh->weights) {
            glClientActiveTextureARB(GL_TEXTURE2_ARB);
            glTexCoordPointer(4, GL_FLOAT, 0, mesh->weights);
            glEnableClientState(GL_TEXTURE_COORD_ARRAY);
            glClientActiveTextureARB(GL_TEXTURE3_ARB);
            glTexCoordPointer(4, GL_INT, 0, mesh->bone_indices);
            glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        }
    }
    glDrawElements(GL_TRIANGLES, 3 * mesh->triangle_count, GL_UNSIGNED_INT, mesh->triangles);
    if (extra) {
        if (mesh->weights) {
            // Arrays left enabled would be read by the next draw, even for a mesh without weights,
            // through pointers that belong to this one.
            glClientActiveTextureARB(GL_TEXTURE3_ARB);
            glDisableClientState(GL_TEXTURE_COORD_ARRAY);
            glClientActiveTextureARB(GL_TEXTURE2_ARB);
            glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        }
        glClientActiveTextureARB(GL_TEXTURE1_ARB);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        // Back to unit 0, so that the disable below and the next mesh's uvs reach the right unit.
        glClientActiveTextureARB(GL_TEXTURE0_ARB);
    }
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
}

void mesh_draw_immediate(const model_mesh *mesh)
{
    int extra = use_shaders && glMultiTexCoord3fvARB && glMultiTexCoord4fvARB && glMultiTexCoord4ivARB;
    glBegin(GL_TRIANGLES);
    for (int i = 0; i < 3 * mesh->triangle_count; i++) {
        int v = mesh->triangles[i];
        if (extra) {
            glMultiTexCoord3fvARB(GL_TEXTURE1_ARB, &mesh->tangents[v * 3]);
            if (mesh->weights) {
                glMultiTexCoord4fvARB(GL_TEXTURE2_ARB, &mesh->weights[v * 4]);
                glMultiTexCoord4ivARB(GL_TEXTURE3_ARB, &mesh->bone_indices[v * 4]);
            }
        }
        glNormal3fv(&mesh->normals[v * 3]);
        glTexCoord2fv(&mesh->uvs[v * 2]);
        // glVertex emits the vertex with the attributes current at that moment, so it has to come
        // last.
        glVertex3fv(&mesh->positions[v * 3]);
    }
    glEnd();
}

// A display list takes precedence, so no_vertex_arrays affects only meshes without one.
static void draw_mesh(const model_mesh *mesh)
{
    drawn_vertex_count += mesh->vertex_count;
    drawn_triangle_count += mesh->triangle_count;
    if (mesh->display_list)
        glCallList(mesh->display_list);
    else if (no_vertex_arrays)
        mesh_draw_immediate(mesh);
    else
        mesh_draw_arrays(mesh);
}

void model_draw_lit(const model_mesh *model, const float eye[3], const float position[3], const float rotation[9],
                    const float *bone_centres, const float *bone_translations, const float *bone_rotations,
                    int bone_count)
{
    if (!model)
        return;
    // Both passes measure from model_view_position, not from eye, so they choose the same level
    // and the reflections lie on the surface that was lit.
    const model_mesh *level = model_choose_level(model, position, model_view_position);
    shader_set_bones(bone_count, bone_centres, bone_translations, bone_rotations);
    for (const model_mesh *mesh = level; mesh; mesh = mesh->next) {
        if (mesh->kind == -1.0f)
            break;
        int unlit = mesh->kind == -2.0f;
        float light_model_ambient[4], light_ambient[4];
        if (unlit) {
            // The light state the scene set, to put back afterwards.
            glGetFloatv(GL_LIGHT_MODEL_AMBIENT, light_model_ambient);
            glGetLightfv(GL_LIGHT0, GL_AMBIENT, light_ambient);
            const float black[4] = {0, 0, 0, 1};
            const float colour[4] = {mesh->colour[0], mesh->colour[1], mesh->colour[2], mesh->strength};
            glLightModelfv(GL_LIGHT_MODEL_AMBIENT, black);
            glLightfv(GL_LIGHT0, GL_AMBIENT, colour);
            // With black diffuse and specular, the direction of the light has no effect on the
            // mesh.
            glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, black);
            glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, black);
            glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 1.0f);
        } else {
            const float specular[4] = {mesh->colour[0], mesh->colour[1], mesh->colour[2], mesh->strength};
            // OpenGL rejects a shininess above 128, and an exponent of 0 would spread the
            // highlight over the whole lit side. Kind 0 becomes 0.125 and kind 300 becomes 128.
            float shininess = mesh->kind > 0.125f ? mesh->kind : 0.125f;
            glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, specular);
            glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, shininess < 128.0f ? shininess : 128.0f);
        }
        // The pose is written into the model itself, which several objects may share, so it must
        // be made right before the draw.
        if (mesh->bone_count > 0)
            mesh_skin((model_mesh *)mesh, bone_centres, bone_translations, bone_rotations, bone_count);
        draw_mesh(mesh);
        if (unlit) {
            const float white[4] = {1, 1, 1, 1};
            // Both ambient colours go back with alpha 1, and diffuse goes back to white without
            // having been saved. Specular and shininess stay changed, as each ordinary mesh sets
            // its own.
            light_model_ambient[3] = 1.0f;
            light_ambient[3] = 1.0f;
            glLightModelfv(GL_LIGHT_MODEL_AMBIENT, light_model_ambient);
            glLightfv(GL_LIGHT0, GL_AMBIENT, light_ambient);
            glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, white);
        }
    }
}

// With no bones given, a skinned mesh appears in the pose last written to its drawn copy.
void model_draw(const model_mesh *model, const float eye[3], const float position[3], const float rotation[9])
{
    model_draw_lit(model, eye, position, rotation, NULL, NULL, NULL, 0);
}

// Blending and the environment texture are not set here; the caller must have them in place.
void model_draw_reflective_posed(const model_mesh *model, const float eye[3], const float position[3],
                                 const float rotation[9], const float *bone_centres, const float *bone_translations,
                                 const float *bone_rotations, int bone_count)
{
    if (!model)
        return;
    const model_mesh *level = model_choose_level(model, position, model_view_position);
    shader_set_bones(bone_count, bone_centres, bone_translations, bone_rotations);
    for (const model_mesh *m = level; m; m = m->next) {
        if (m->kind != -1.0f)
            continue;
        model_mesh *mesh = (model_mesh *)m;
        // Posed first, so the coordinates follow this frame's pose.
        if (mesh->bone_count > 0)
            mesh_skin(mesh, bone_centres, bone_translations, bone_rotations, bone_count);
        if (!use_shaders)
            mesh_environment_coords(mesh, eye, position, rotation);
        // Strength scales the colour, not alpha: strength 0.5 with (1, 0.8, 0.6) adds (0.5, 0.4,
        // 0.3).
        glColor4f(mesh->strength * mesh->colour[0], mesh->strength * mesh->colour[1], mesh->strength * mesh->colour[2],
                  1.0f);
        draw_mesh(mesh);
    }
}

void model_draw_reflective(const model_mesh *model, const float eye[3], const float position[3],
                           const float rotation[9])
{
    model_draw_reflective_posed(model, eye, position, rotation, NULL, NULL, NULL, 0);
}

// The drawing functions do not look at reflections_enabled, so the setting works only where
// callers ask here first.
int model_is_reflective(const model_mesh *model)
{
    return reflections_enabled && model && model->reflective ? 1 : 0;
}

// Draws only the mesh it is given, without its next meshes or a choice of level.
void model_draw_wireframe(const model_mesh *model)
{
    if (!model)
        return;
    for (int t = 0; t < model->triangle_count; t++) {
        glBegin(GL_LINE_LOOP);
        for (int k = 0; k < 3; k++)
            glVertex3fv(&model->positions[model->triangles[t * 3 + k] * 3]);
        glEnd();
    }
}

// Positions, normals and uvs share one numbering, so the single face_indices list serves all
// three. The separator is left off the last entry of each list.
static void pov_write_mesh(const model_mesh *mesh, vfile *stream)
{
    int n = mesh->vertex_count;
    vfile_printf(stream, "mesh2 {\n");
    vfile_printf(stream, "\tvertex_vectors {\n\t\t%d\n", n);
    for (int v = 0; v < n; v++)
        vfile_printf(stream, "\t\t<%f,%f,%f>%s\n", mesh->positions[v * 3], mesh->positions[v * 3 + 1],
                     mesh->positions[v * 3 + 2], v + 1 < n ? "," : "");
    vfile_printf(stream, "\t}\n\tnormal_vectors {\n\t\t%d\n", n);
    for (int v = 0; v < n; v++)
        vfile_printf(stream, "\t\t<%f,%f,%f>%s\n", mesh->normals[v * 3], mesh->normals[v * 3 + 1],
                     mesh->normals[v * 3 + 2], v + 1 < n ? "," : "");
    vfile_printf(stream, "\t}\n\tuv_vectors {\n\t\t%d\n", n);
    for (int v = 0; v < n; v++)
        vfile_printf(stream, "\t\t<%f,%f>%s\n", mesh->uvs[v * 2], mesh->uvs[v * 2 + 1], v + 1 < n ? "," : "");
    int t_count = mesh->triangle_count;
    vfile_printf(stream, "\t}\n\tface_indices {\n\t\t%d\n", t_count);
    for (int t = 0; t < t_count; t++)
        vfile_printf(stream, "\t\t<%d,%d,%d>%s\n", mesh->triangles[t * 3], mesh->triangles[t * 3 + 1],
                     mesh->triangles[t * 3 + 2], t + 1 < t_count ? "," : "");
    vfile_printf(stream, "\t}\n}\n");
}

// Several meshes are wrapped in a union so that they form one POV-Ray object. Other levels of
// detail are not written.
void pov_write_model(const model_mesh *model, vfile *stream)
{
    if (!model)
        return;
    if (!model->next) {
        pov_write_mesh(model, stream);
        return;
    }
    vfile_printf(stream, "union {\n");
    for (const model_mesh *mesh = model; mesh; mesh = mesh->next)
        pov_write_mesh(mesh, stream);
    vfile_printf(stream, "}\n");
}
