// The terrain field: a square grid of n x n heights, n = 2^(L+1) + 1, vertex (x, z) at
// world (x*cell, height, z*cell) with y up; per-vertex arrays are row-major (z*n + x).
// Each grid cell is cut into two triangles, and the cutting diagonal alternates like a
// checkerboard: cells whose x and z have the same parity run it from (i, j) to
// (i+1, j+1), the others from (i+1, j) to (i, j+1). The surface every query answers is
// that set of flat triangles; points outside the field read clamped edge vertices.
//
// The heights change only through terrain_set_height, or are written in place a run of
// a row at a time and the run reported to terrain_heights_written (the bump kernels, the
// editor's brushes), which keeps the same books. Every change leaves the shading of the
// 3 x 3 vertices around it flagged dirty and raises the height bounds; the bump kernels
// also flag the ground textures over their window stale and bump height_generation,
// which is what makes the level-of-detail pass and the texture upkeep catch up later, a
// bounded amount per frame. While `locked` is set (networked races) edits are no-ops.
//
// Geometry is single precision; the vertex normal alone is worked in double.
#include "world/terrain_field.h"
#include "core/alloc.h"
#include "core/console.h"
#include "world/lighting.h"
#include "world/terrain_textures.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

// Until the settings carry it, the ground detail is the default setting's value (70):
// coarser detail leaves the drawn ground feet away from the physics ground.
terrain_settings terrain_front_end = {0.125f / 70.0f, 0, 128, 0};

terrain_field *terrain_field_create(void)
{
    terrain_field *field = (terrain_field *)tracked_calloc(1, sizeof(terrain_field));
    if (!field)
        fatal_out_of_memory();
    terrain_field_reset(field);
    return field;
}

void terrain_field_destroy(terrain_field *field)
{
    tracked_free(field);
}

void terrain_field_reset(terrain_field *field)
{
    field->heights = field->base_heights = NULL;
    field->node_errors = field->node_errors_next = NULL;
    field->low_detail_textures = NULL;
    field->shading = field->normal_light = field->shadows = field->tile_map = NULL;
    field->active_nodes = field->low_detail_dirty = field->shading_dirty = field->normal_dirty = NULL;
    field->block_stamps = NULL;
    memset(&field->decals, 0, sizeof field->decals);
    memset(field->decal_cells, 0, sizeof field->decal_cells);
    memset(field->decal_scratch, 0, sizeof field->decal_scratch);
    memset(field->ring_textures, 0, sizeof field->ring_textures);
    memset(field->ring_normal_textures, 0, sizeof field->ring_normal_textures);
    memset(field->ring_spec_textures, 0, sizeof field->ring_spec_textures);
    field->block_textures = field->block_normal_textures = field->block_spec_textures = NULL;
    memset(field->ring_tile_ready, 0, sizeof field->ring_tile_ready);
    memset(field->ring_tile_stamps, 0, sizeof field->ring_tile_stamps);
    memset(field->tile_textures, 0, sizeof field->tile_textures);
    field->tile_size = 128;
    field->texture_method = 0;
    field->framebuffer = 0;
    field->shader_layers = 0;
    field->field_size = field->cell = field->tile_cell = 0;
    field->level = field->n = 0;
    field->camera_cell[0] = field->camera_cell[1] = terrain_unknown_cell;
    field->tile_count = 0;
    field->low_detail_blocks = 0;
    field->height_generation = 0;
    memset(&field->error_pass, 0, sizeof field->error_pass);
    field->low_detail_cursor = 0;
    field->block_generation = 0;
    field->modified_flags = 0;
    field->locked = 0;
}

int terrain_allocate(terrain_field *field, int level, float cell)
{
    char message[160];
    if (level < terrain_min_level || level > terrain_max_level) {
        snprintf(message, sizeof message, "Bad height field level %d (%d to %d)", level, terrain_min_level,
                 terrain_max_level);
        console_print(message);
        return 0;
    }
    if (!(cell > 0) || !isfinite(cell) || !isfinite(cell * (float)(2 << level))) {
        snprintf(message, sizeof message, "Bad height field cell size %g", (double)cell);
        console_print(message);
        return 0;
    }
    int n = (1 << (level + 1)) + 1, m = 1 << level;
    size_t vertices = (size_t)n * (size_t)n, nodes = (size_t)terrain_node_count(level);
    field->level = level;
    field->n = n;
    field->cell = cell;
    field->tile_cell = 2 * cell;
    field->field_size = (float)(2 << level) * cell;
    field->heights = (float *)tracked_calloc(2 * vertices, sizeof(float));
    field->base_heights = field->heights ? field->heights + vertices : NULL;
    field->node_errors = (float *)tracked_calloc(nodes, sizeof(float));
    field->node_errors_next = (float *)tracked_calloc(nodes, sizeof(float));
    field->active_nodes = (uint8_t *)tracked_calloc((nodes + 7) / 8, 1);
    field->shading = (uint8_t *)tracked_calloc(vertices, 3);
    field->shadows = (uint8_t *)tracked_calloc(vertices, 1);
    field->shading_dirty = (uint8_t *)tracked_calloc((vertices + 7) / 8, 1);
    field->tile_map = (uint8_t *)tracked_calloc((size_t)m * (size_t)m, 1);
    if (!field->heights || !field->node_errors || !field->node_errors_next || !field->active_nodes ||
        !field->shading || !field->shadows || !field->shading_dirty || !field->tile_map) {
        snprintf(message, sizeof message, "Not enough memory for a %dx%d height field", n, n);
        console_print(message);
        terrain_free_buffers(field);
        return 0;
    }
    field->error_pass.level = level;
    field->height_generation = 1;
    return 1;
}

void terrain_free_buffers(terrain_field *field)
{
    tracked_free(field->heights);
    tracked_free(field->node_errors);
    tracked_free(field->node_errors_next);
    tracked_free(field->active_nodes);
    tracked_free(field->shading);
    tracked_free(field->normal_light);
    tracked_free(field->shadows);
    tracked_free(field->shading_dirty);
    tracked_free(field->normal_dirty);
    tracked_free(field->tile_map);
    terrain_field_reset(field);
}

static inline int clamp_index(int v, int n)
{
    return v < 0 ? 0 : (v >= n ? n - 1 : v);
}

static inline float vertex_height(const terrain_field *field, int x, int z)
{
    int n = field->n;
    return field->heights[clamp_index(z, n) * n + clamp_index(x, n)];
}

// A float cell coordinate made safe for the integer conversion: far points and NaN
// land well outside the grid, where clamping takes over.
static inline float bounded(float u)
{
    if (!(u > -1.0e9f))
        return -1.0e9f;
    return u < 1.0e9f ? u : 1.0e9f;
}

// The triangle under cell coordinates (u, w): its right-angle corner A, the corners B
// (along x) and C (along z), and the distances s, t of the point from A.
struct ground_triangle {
    int ax, az, bx, bz, cx, cz;
    float s, t;
};

static inline void find_triangle(float u, float w, ground_triangle *tri)
{
    float fi = floorf(u), fj = floorf(w);
    int i = (int)fi, j = (int)fj;
    float fu = u - fi, fw = w - fj;
    if ((i & 1) == (j & 1)) {
        // Diagonal (i, j)-(i+1, j+1).
        if (fu >= fw) {
            *tri = {i + 1, j, i, j, i + 1, j + 1, 1.0f - fu, fw};
        } else {
            *tri = {i, j + 1, i + 1, j + 1, i, j, fu, 1.0f - fw};
        }
    } else {
        // Diagonal (i+1, j)-(i, j+1).
        if (fu + fw <= 1.0f) {
            *tri = {i, j, i + 1, j, i, j + 1, fu, fw};
        } else {
            *tri = {i + 1, j + 1, i, j + 1, i + 1, j, 1.0f - fu, 1.0f - fw};
        }
    }
}

// The race and the cameras ask before a ground is loaded, or after it is gone.
static inline int ground_loaded(const terrain_field *field)
{
    return field && field->heights && field->n > 0 && field->cell > 0;
}

double terrain_height_at(const terrain_field *field, float x, float z)
{
    if (!ground_loaded(field))
        return 0;
    float u = bounded(x / field->cell), w = bounded(z / field->cell);
    ground_triangle tri;
    find_triangle(u, w, &tri);
    float ha = vertex_height(field, tri.ax, tri.az);
    float hb = vertex_height(field, tri.bx, tri.bz);
    float hc = vertex_height(field, tri.cx, tri.cz);
    return ha + tri.s * (hb - ha) + tri.t * (hc - ha);
}

void terrain_normal_at(const terrain_field *field, float x, float z, float normal[3])
{
    if (!ground_loaded(field)) {
        normal[0] = 0, normal[1] = 1, normal[2] = 0;
        return;
    }
    float cell = field->cell;
    float u = bounded(x / cell), w = bounded(z / cell);
    ground_triangle tri;
    find_triangle(u, w, &tri);
    float ha = vertex_height(field, tri.ax, tri.az);
    float e1[3] = {(float)(tri.bx - tri.ax) * cell, vertex_height(field, tri.bx, tri.bz) - ha,
                   (float)(tri.bz - tri.az) * cell};
    float e2[3] = {(float)(tri.cx - tri.ax) * cell, vertex_height(field, tri.cx, tri.cz) - ha,
                   (float)(tri.cz - tri.az) * cell};
    normal[0] = e1[1] * e2[2] - e1[2] * e2[1];
    normal[1] = e1[2] * e2[0] - e1[0] * e2[2];
    normal[2] = e1[0] * e2[1] - e1[1] * e2[0];
    if (normal[1] < 0) {
        normal[0] = -normal[0];
        normal[1] = -normal[1];
        normal[2] = -normal[2];
    }
}

void terrain_set_height(terrain_field *field, int x, int z, float height)
{
    int n = field->n;
    if (x < 0 || z < 0 || x >= n || z >= n || field->locked)
        return;
    field->heights[z * n + x] = height;
    terrain_heights_written(field, z, x, x);
}

void terrain_heights_written(terrain_field *field, int z, int x0, int x1)
{
    int n = field->n;
    field->modified_flags = 7;
    const float *row = field->heights + (size_t)z * n;
    for (int x = x0; x <= x1; x++) {
        float height = row[x];
        if (height > field->max_height)
            field->max_height = height;
        if (height < field->min_height)
            field->min_height = height;
    }
    int first = x0 > 0 ? x0 - 1 : 0, last = x1 < n - 1 ? x1 + 1 : n - 1;
    for (int vz = z - 1; vz <= z + 1; vz++) {
        if (vz < 0 || vz >= n)
            continue;
        if (field->shading_dirty)
            terrain_bits_set_range(field->shading_dirty, vz * n + first, vz * n + last);
        if (field->normal_dirty)
            terrain_bits_set_range(field->normal_dirty, vz * n + first, vz * n + last);
    }
}

void terrain_vertex_normal(const terrain_field *field, int x, int z, float normal[3])
{
    static const int offsets[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}};
    double cell = field->cell;
    double centre[3] = {x * cell, vertex_height(field, x, z), z * cell};
    double around[8][3];
    for (int k = 0; k < 8; k++) {
        int vx = x + offsets[k][0], vz = z + offsets[k][1];
        around[k][0] = vx * cell - centre[0];
        around[k][1] = (double)vertex_height(field, vx, vz) - centre[1];
        around[k][2] = vz * cell - centre[2];
    }
    double sum[3] = {0, 0, 0};
    for (int k = 0; k < 8; k++) {
        const double *a = around[k], *b = around[(k + 1) & 7];
        double c[3] = {b[1] * a[2] - b[2] * a[1], b[2] * a[0] - b[0] * a[2], b[0] * a[1] - b[1] * a[0]};
        double length = sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
        if (length > 0) {
            sum[0] += c[0] / length;
            sum[1] += c[1] / length;
            sum[2] += c[2] / length;
        }
    }
    double length = sqrt(sum[0] * sum[0] + sum[1] * sum[1] + sum[2] * sum[2]);
    if (!(length > 0)) {
        normal[0] = 0, normal[1] = 1, normal[2] = 0;
        return;
    }
    normal[0] = (float)(sum[0] / length);
    normal[1] = (float)(sum[1] / length);
    normal[2] = (float)(sum[2] / length);
}

void terrain_shade_vertex(const terrain_field *field, int x, int z, uint8_t rgb[3])
{
    x = clamp_index(x, field->n);
    z = clamp_index(z, field->n);
    float normal[3];
    terrain_vertex_normal(field, x, z, normal);
    terrain_shade_from_normal(field, x, z, normal, rgb);
}

void terrain_shade_from_normal(const terrain_field *field, int x, int z, const float normal[3], uint8_t rgb[3])
{
    const float *sun = lighting_state.sun_vector;
    float d = sun[0] * normal[0] + sun[1] * normal[1] + sun[2] * normal[2];
    if (!(d > 0))
        d = 0;
    else if (d > 1)
        d = 1;
    float shadow = field->shadows ? field->shadows[z * field->n + x] : 0;
    float f = d * (1.0f - shadow / 255.0f);
    for (int c = 0; c < 3; c++) {
        float v = 255.0f * ((f * lighting_state.sun_color[c] + lighting_state.ambient[c]) * 0.5f);
        if (!(v > 0))
            v = 0;
        else if (v > 255)
            v = 255;
        rgb[c] = (uint8_t)(int)v;
    }
}

void terrain_normal_light_vertex(const terrain_field *field, int x, int z, uint8_t out[3])
{
    float normal[3];
    terrain_vertex_normal(field, x, z, normal);
    terrain_normal_light_from_normal(field, x, z, normal, out);
}

void terrain_normal_light_from_normal(const terrain_field *field, int x, int z, const float normal[3],
                                      uint8_t out[3])
{
    for (int c = 0; c < 3; c += 2) {
        int v = (int)(127.0f * normal[c]);
        v = v < -127 ? -127 : (v > 127 ? 127 : v);
        out[c] = (uint8_t)(v + 128);
    }
    out[1] = (uint8_t)(255 - (field->shadows ? field->shadows[z * field->n + x] : 0));
}

void terrain_refresh_vertex(terrain_field *field, int x, int z)
{
    int k = z * field->n + x;
    int shade = field->shading_dirty && terrain_bit_get(field->shading_dirty, k);
    int light = field->normal_dirty && field->normal_light && terrain_bit_get(field->normal_dirty, k);
    if (!shade && !light)
        return;
    float normal[3];
    terrain_vertex_normal(field, x, z, normal);
    if (shade) {
        terrain_shade_from_normal(field, x, z, normal, field->shading + 3 * (size_t)k);
        terrain_bit_clear(field->shading_dirty, k);
    }
    if (light) {
        terrain_normal_light_from_normal(field, x, z, normal, field->normal_light + 3 * (size_t)k);
        terrain_bit_clear(field->normal_dirty, k);
    }
}

// The vertex window of a bump of radius r cells around cell point (cx, cz): span x span
// vertices from (ix - span/2 + 1, iz - span/2 + 1). 0 when the radius is unusable (NaN,
// or beyond the field's size, whose window would take millions of vertices per point):
// such a bump changes nothing. The weights of the window's vertices outside the grid
// still count, but only those inside are written.
struct bump_window {
    float r, cx, cz;
    int first_x, first_z, span;
};

static int bump_window_make(const terrain_field *field, float x, float z, float radius, bump_window *window)
{
    float inv = 1.0f / field->cell;
    window->r = inv * radius;
    if (!(window->r >= 0) || window->r > (float)(field->n - 1))
        return 0;
    window->span = 2 * (int)ceilf(window->r);
    window->cx = bounded(inv * x);
    window->cz = bounded(inv * z);
    window->first_x = (int)floorf(window->cx) - window->span / 2 + 1;
    window->first_z = (int)floorf(window->cz) - window->span / 2 + 1;
    return 1;
}

static inline int inside_grid(const terrain_field *field, int x, int z)
{
    return x >= 0 && z >= 0 && x < field->n && z < field->n;
}

static inline float bump_weight(const bump_window *window, int vx, int vz)
{
    float dx = window->cx - (float)vx, dz = window->cz - (float)vz;
    float d = sqrtf(dx * dx + dz * dz);
    if (!(d <= window->r))
        return 0;
    float t = d / window->r;
    return 2 * t * t * t - 3 * t * t + 1;
}

static void bump_finish(terrain_field *field, const bump_window *window)
{
    int n = field->n, last_x = window->first_x + window->span - 1, last_z = window->first_z + window->span - 1;
    terrain_invalidate_blocks(field, clamp_index(window->first_x, n), clamp_index(window->first_z, n),
                              clamp_index(last_x, n), clamp_index(last_z, n));
    field->height_generation += 1;
}

// Adds w to vertex vx of a window row (null when the row is off the grid or the ground
// is locked) and widens the row's run of written vertices.
static inline void bump_add(float *row, int n, int vx, float w, int *first, int *last)
{
    if (!row || vx < 0 || vx >= n)
        return;
    row[vx] = row[vx] + w;
    if (*first < 0)
        *first = vx;
    *last = vx;
}

static inline float *bump_row(terrain_field *field, int vz)
{
    return vz >= 0 && vz < field->n && !field->locked ? field->heights + (size_t)vz * field->n : NULL;
}

float terrain_add_bump(terrain_field *field, float x, float z, float radius, float amount)
{
    bump_window window;
    if (amount == 0 || !bump_window_make(field, x, z, radius, &window))
        return 0;
    float total = 0;
    for (int vz = window.first_z; vz < window.first_z + window.span; vz++) {
        float *row = bump_row(field, vz);
        int first = -1, last = -1;
        for (int vx = window.first_x; vx < window.first_x + window.span; vx++) {
            float w = bump_weight(&window, vx, vz) * amount;
            total += w;
            bump_add(row, field->n, vx, w, &first, &last);
        }
        if (first >= 0)
            terrain_heights_written(field, vz, first, last);
    }
    bump_finish(field, &window);
    return total;
}

void terrain_spread_volume(terrain_field *field, float x, float z, float radius, float volume)
{
    bump_window window;
    if (volume == 0 || !bump_window_make(field, x, z, radius, &window))
        return;
    float sum = 0;
    for (int vz = window.first_z; vz < window.first_z + window.span; vz++)
        for (int vx = window.first_x; vx < window.first_x + window.span; vx++)
            sum += bump_weight(&window, vx, vz);
    if (sum < 1)
        sum = 1;
    float scale = volume / sum;
    for (int vz = window.first_z; vz < window.first_z + window.span; vz++) {
        float *row = bump_row(field, vz);
        int first = -1, last = -1;
        for (int vx = window.first_x; vx < window.first_x + window.span; vx++) {
            if (row && inside_grid(field, vx, vz))
                bump_add(row, field->n, vx, bump_weight(&window, vx, vz) * scale, &first, &last);
        }
        if (first >= 0)
            terrain_heights_written(field, vz, first, last);
    }
    bump_finish(field, &window);
}

char *replace_suffix(const char *text, const char *suffix, const char *new_suffix)
{
    size_t length = strlen(text), suffix_length = strlen(suffix);
    if (length < suffix_length || strcmp(text + length - suffix_length, suffix) != 0)
        return NULL;
    size_t new_length = strlen(new_suffix);
    char *result = (char *)xmalloc(length - suffix_length + new_length + 1);
    memcpy(result, text, length - suffix_length);
    memcpy(result + length - suffix_length, new_suffix, new_length + 1);
    return result;
}
