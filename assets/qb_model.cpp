// Reading QB models.
//
// A file starts "QB1" (rigid meshes) or "QB2 <bone count> <word>" (every vertex carries
// one weight per bone); a file that starts with two numbers is the old form, one mesh
// with a fixed white material. Numbers are read one by one, so spacing and line breaks
// are free. Each mesh header is "kind strength red green blue vertices triangles";
// vertices follow (position, normal, u, v, then the weights), then the triangles as
// three vertex indices. Meshes follow one another until a header cannot be read; a
// later mesh cut short is dropped, keeping the ones before it.
//
// A vertex keeps at most four bone influences (the largest ones seen, as the slots
// fill), normalised to sum 1. Skinned meshes keep two copies of position, normal and
// tangent: the drawn pose first, then the rest pose the skinning starts from.
//
// Counts from the file are checked before anything is allocated: a vertex or triangle
// count outside 0..the limits, or more bones than the GLSL programs' arrays hold, makes
// the file fail with a message rather than a huge block or an overrun when drawn.
#include "assets/qb_model.h"
#include "core/alloc.h"
#include "core/console.h"
#include "core/vfile.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int qb_degenerate_count;

static const float tangent_epsilon = 9.536743e-07f;      // 2^-20
static const float degenerate_epsilon = 8.271806e-25f;   // 2^-80

model_mesh *mesh_alloc(int vertex_count, int triangle_count, int bone_count, const char *name)
{
    if (vertex_count < 0 || vertex_count > qb_max_vertices || triangle_count < 0 ||
        triangle_count > qb_max_triangles || bone_count < 0 || bone_count > MAX_BONE)
        return NULL;
    size_t v = (size_t)vertex_count, copies = bone_count > 0 ? 2 : 1;
    size_t floats = v * 3 * copies * 3 + v * 2 + (bone_count > 0 ? v * 4 : 0);
    size_t ints = (bone_count > 0 ? v * 4 : 0) + (size_t)triangle_count * 3;
    size_t name_size = strlen(name) + 1;
    size_t size = sizeof(model_mesh) + floats * sizeof(float) + ints * sizeof(int) + name_size;
    unsigned char *block = (unsigned char *)tracked_calloc(1, size);
    if (!block)
        return NULL;
    model_mesh *mesh = (model_mesh *)block;
    float *f = (float *)(block + sizeof(model_mesh));
    mesh->positions = f, f += v * 3 * copies;
    mesh->normals = f, f += v * 3 * copies;
    mesh->tangents = f, f += v * 3 * copies;
    mesh->uvs = f, f += v * 2;
    if (bone_count > 0)
        mesh->weights = f, f += v * 4;
    int *i = (int *)f;
    if (bone_count > 0)
        mesh->bone_indices = i, i += v * 4;
    mesh->triangles = i, i += (size_t)triangle_count * 3;
    mesh->name = (char *)i;
    memcpy(mesh->name, name, name_size);
    mesh->vertex_count = vertex_count;
    mesh->triangle_count = triangle_count;
    mesh->bone_count = bone_count;
    mesh->strength = 1.0f;
    return mesh;
}

void mesh_free(model_mesh *mesh)
{
    tracked_free(mesh);
}

int mesh_assign_weights(const float *bone_weights, int bone_count, float slot_weights[4], int slot_bones[4])
{
    int displaced = 0;
    for (int s = 0; s < 4; s++)
        slot_weights[s] = 0.0f, slot_bones[s] = 0;
    for (int bone = 0; bone < bone_count; bone++) {
        float w = bone_weights[bone];
        if (!(w > 0.0f))
            continue;
        int smallest = 0;
        for (int s = 1; s < 4; s++)
            if (slot_weights[s] < slot_weights[smallest])
                smallest = s;
        if (slot_weights[smallest] > 0.0f)
            displaced = 1;
        slot_weights[smallest] = w;
        slot_bones[smallest] = bone;
    }
    float sum = slot_weights[0] + slot_weights[1] + slot_weights[2] + slot_weights[3];
    for (int s = 0; s < 4; s++)
        slot_weights[s] = sum == 0.0f ? 0.25f : slot_weights[s] / sum;
    return displaced;
}

static int triangle_in_range(const model_mesh *mesh, int t)
{
    const int *tri = &mesh->triangles[t * 3];
    for (int k = 0; k < 3; k++)
        if (tri[k] < 0 || tri[k] >= mesh->vertex_count)
            return 0;
    return 1;
}

static float length3(const float v[3])
{
    return sqrtf(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

void mesh_compute_tangents(model_mesh *mesh)
{
    int n = mesh->vertex_count;
    float *tangents = mesh->tangents;
    memset(tangents, 0, sizeof(float) * 3 * n);
    for (int t = 0; t < mesh->triangle_count; t++) {
        if (!triangle_in_range(mesh, t))
            continue;
        const int *tri = &mesh->triangles[t * 3];
        const float *p0 = &mesh->positions[tri[0] * 3], *p1 = &mesh->positions[tri[1] * 3],
                    *p2 = &mesh->positions[tri[2] * 3];
        const float *w0 = &mesh->uvs[tri[0] * 2], *w1 = &mesh->uvs[tri[1] * 2], *w2 = &mesh->uvs[tri[2] * 2];
        float e1[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
        float e2[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
        float ds1 = w1[0] - w0[0], dt1 = w1[1] - w0[1], ds2 = w2[0] - w0[0], dt2 = w2[1] - w0[1];
        float det = ds1 * dt2 - ds2 * dt1;
        float tangent[3];
        if (fabsf(det) >= tangent_epsilon) {
            float b[3];
            for (int k = 0; k < 3; k++) {
                tangent[k] = (e1[k] * dt2 - e2[k] * dt1) / det;
                b[k] = (e2[k] * ds1 - e1[k] * ds2) / det;
            }
            float txb[3] = {tangent[1] * b[2] - tangent[2] * b[1], tangent[2] * b[0] - tangent[0] * b[2],
                            tangent[0] * b[1] - tangent[1] * b[0]};
            float face[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                             e1[0] * e2[1] - e1[1] * e2[0]};
            if (txb[0] * face[0] + txb[1] * face[1] + txb[2] * face[2] <= 0.0f)
                for (int k = 0; k < 3; k++)
                    tangent[k] = -tangent[k];
        } else {
            // No usable texture mapping: lie along the longer edge, small enough that
            // any properly mapped neighbour outweighs it.
            float l1 = length3(e1), l2 = length3(e2);
            const float *edge = l1 > l2 ? e1 : e2;
            float l = l1 > l2 ? l1 : l2;
            if (l == 0.0f) {
                tangent[0] = tangent_epsilon, tangent[1] = 0.0f, tangent[2] = 0.0f;
            } else {
                for (int k = 0; k < 3; k++)
                    tangent[k] = edge[k] / l * tangent_epsilon;
            }
        }
        for (int c = 0; c < 3; c++)
            for (int k = 0; k < 3; k++)
                tangents[tri[c] * 3 + k] += tangent[k];
    }
    for (int v = 0; v < n; v++) {
        float *t = &tangents[v * 3];
        float l = length3(t);
        if (l == 0.0f) {
            t[0] = 1.0f, t[1] = 0.0f, t[2] = 0.0f;
        } else {
            t[0] /= l, t[1] /= l, t[2] /= l;
        }
    }
    if (mesh->bone_count > 0)
        memcpy(tangents + 3 * n, tangents, sizeof(float) * 3 * n);
}

int triangle_is_degenerate(const model_mesh *mesh, int triangle)
{
    const int *tri = &mesh->triangles[triangle * 3];
    const float *p0 = &mesh->positions[tri[0] * 3], *p1 = &mesh->positions[tri[1] * 3],
                *p2 = &mesh->positions[tri[2] * 3];
    float e1[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
    float e2[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
    float c[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
    return c[0] * c[0] + c[1] * c[1] + c[2] * c[2] < degenerate_epsilon;
}

int mesh_filter_triangles(model_mesh *mesh)
{
    int kept = 0;
    for (int t = 0; t < mesh->triangle_count; t++) {
        if (!triangle_in_range(mesh, t) || triangle_is_degenerate(mesh, t))
            continue;
        if (kept != t)
            memcpy(&mesh->triangles[kept * 3], &mesh->triangles[t * 3], sizeof(int) * 3);
        kept++;
    }
    int removed = mesh->triangle_count - kept;
    mesh->triangle_count = kept;
    return removed;
}

static void refuse_counts(const char *name, int vertices, int triangles)
{
    char text[1100];
    snprintf(text, sizeof text, "Bad mesh size (%d vertices, %d triangles) in '%.900s'", vertices, triangles,
             name);
    console_print(text);
}

// Vertices and triangles of a mesh whose block is allocated; 1 when all were read.
static int read_mesh_body(vfile *stream, model_mesh *mesh, int file_bones)
{
    int n = mesh->vertex_count, warned = 0;
    float bone_weights[MAX_BONE];
    for (int v = 0; v < n; v++) {
        float *p = &mesh->positions[v * 3], *nr = &mesh->normals[v * 3], *uv = &mesh->uvs[v * 2];
        float v_file;
        if (vfile_scanf(stream, "%f %f %f %f %f %f %f %f", &p[0], &p[1], &p[2], &nr[0], &nr[1], &nr[2], &uv[0],
                        &v_file) != 8)
            return 0;
        uv[1] = 1.0f - v_file;
        for (int b = 0; b < file_bones; b++)
            if (vfile_scanf(stream, "%f", &bone_weights[b]) != 1)
                return 0;
        if (mesh->bone_count > 0 &&
            mesh_assign_weights(bone_weights, file_bones, &mesh->weights[v * 4], &mesh->bone_indices[v * 4]) &&
            !warned) {
            char text[1000];
            snprintf(text, sizeof text, "Warning: vertex with more than 4 bone influences in '%.900s'", mesh->name);
            console_print(text);
            warned = 1;
        }
    }
    if (mesh->bone_count > 0) {
        memcpy(mesh->positions + 3 * n, mesh->positions, sizeof(float) * 3 * n);
        memcpy(mesh->normals + 3 * n, mesh->normals, sizeof(float) * 3 * n);
    }
    for (int t = 0; t < mesh->triangle_count; t++) {
        int *tri = &mesh->triangles[t * 3];
        if (vfile_scanf(stream, "%d %d %d", &tri[0], &tri[1], &tri[2]) != 3)
            return 0;
    }
    mesh_compute_tangents(mesh);
    qb_degenerate_count += mesh_filter_triangles(mesh);
    return 1;
}

model_mesh *qb_read_mesh(vfile *stream, const char *name, int bone_count)
{
    float kind, strength, colour[3];
    int vertices, triangles;
    if (vfile_scanf(stream, "%f %f %f %f %f %d %d", &kind, &strength, &colour[0], &colour[1], &colour[2], &vertices,
                    &triangles) != 7)
        return NULL;
    model_mesh *mesh = mesh_alloc(vertices, triangles, bone_count, name);
    if (!mesh) {
        refuse_counts(name, vertices, triangles);
        return NULL;
    }
    mesh->kind = kind;
    mesh->strength = kind < 0.0f ? strength : 1.0f;
    memcpy(mesh->colour, colour, sizeof colour);
    mesh->reflective = kind == -1.0f;
    if (!read_mesh_body(stream, mesh, bone_count)) {
        mesh_free(mesh);
        return NULL;
    }
    return mesh;
}

static model_mesh *read_old_form(vfile *stream, const char *name, int vertices)
{
    int triangles;
    if (vfile_scanf(stream, "%d", &triangles) != 1)
        return NULL;
    model_mesh *mesh = mesh_alloc(vertices, triangles, 0, name);
    if (!mesh) {
        refuse_counts(name, vertices, triangles);
        return NULL;
    }
    mesh->kind = 32.0f;
    mesh->colour[0] = mesh->colour[1] = mesh->colour[2] = 1.0f;
    if (!read_mesh_body(stream, mesh, 0)) {
        mesh_free(mesh);
        return NULL;
    }
    return mesh;
}

// The version from the first word: "QB<n>", or "QB" and a number after it. -1 when
// the word is not of that form (the old form), -2 when nothing could be read.
static int read_version(vfile *stream, char *word, int word_size)
{
    if (vfile_scanf(stream, "%63s", word) != 1)
        return -2;
    if (word[0] != 'Q' || word[1] != 'B')
        return -1;
    char *end;
    long version;
    if (word[2] == '\0') {
        int number;
        if (vfile_scanf(stream, "%d", &number) != 1)
            return -1;
        version = number;
    } else {
        version = strtol(word + 2, &end, 10);
        if (*end != '\0' || end == word + 2)
            return -1;
    }
    return version < 0 || version > 1000000 ? 1000000 : (int)version;
}

static model_mesh *read_model_stream(vfile *stream, const char *name)
{
    char word[64];
    int version = read_version(stream, word, sizeof word);
    if (version == -2)
        return NULL;
    if (version == -1) {
        char *end;
        long vertices = strtol(word, &end, 10);
        if (*end != '\0' || end == word)
            return NULL;
        if (vertices < 0 || vertices > qb_max_vertices) {
            refuse_counts(name, vertices < 0 ? -1 : qb_max_vertices + 1, 0);
            return NULL;
        }
        return read_old_form(stream, name, (int)vertices);
    }
    int bones = 0;
    if (version == 2) {
        char *ignored = (char *)tracked_malloc(1024);
        if (!ignored)
            return NULL;
        int got = vfile_scanf(stream, "%d %1023s", &bones, ignored);
        tracked_free(ignored);
        if (got != 2)
            return NULL;
        if (bones < 0 || bones > MAX_BONE) {
            char text[1100];
            snprintf(text, sizeof text, "Can't use a model with %d bones (at most %d) in '%.900s'", bones, MAX_BONE,
                     name);
            console_print(text);
            return NULL;
        }
    } else if (version != 1) {
        char text[1100];
        snprintf(text, sizeof text, "Unknown QB version %d in '%.900s'", version, name);
        console_print(text);
        return NULL;
    }
    model_mesh *first = qb_read_mesh(stream, name, bones);
    if (!first)
        return NULL;
    model_mesh *last = first;
    while (model_mesh *next = qb_read_mesh(stream, name, bones)) {
        last->next = next;
        last = next;
        if (next->reflective)
            first->reflective = 1;
    }
    return first;
}

model_mesh *qb_read_model(const char *name)
{
    qb_degenerate_count = 0;
    vfile *stream = vfile_open(name, "rb");
    if (!stream)
        return NULL;
    model_mesh *model = read_model_stream(stream, name);
    if (vfile_error(stream)) {
        // Damage reads as an early end: what came before it can't be trusted either.
        while (model) {
            model_mesh *next = model->next;
            mesh_free(model);
            model = next;
        }
        char text[1100];
        snprintf(text, sizeof text, "Can't read QB model '%.900s': the file is damaged", name);
        console_print(text);
    }
    vfile_close(stream);
    if (qb_degenerate_count > 0) {
        char text[200];
        snprintf(text, sizeof text, "%d degenerate triangles deleted in %.100s", qb_degenerate_count, name);
        console_print(text);
    }
    return model;
}
