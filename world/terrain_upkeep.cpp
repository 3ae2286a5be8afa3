// Level-of-detail errors and the per-frame upkeep of the ground.
//
// The mesh refines a quadtree node when the camera comes within its activation radius.
// The radius squared of each node is (m / detail + half its diagonal)^2, m being how far
// the node's two triangles stray vertically from the true heights beneath them, raised
// so that a node is active whenever one of its children or one of the eight nodes
// bordering its children is: neighbouring drawn nodes then differ by one level at most
// and the mesh never cracks.
//
// The pass visits the leaves first (level L), then each coarser level, rows then
// columns, so every child and neighbour value it needs is already made. It can stop
// after any row of a triangle when its work budget runs out and resumes exactly there
// on the next call; drawing meanwhile keeps reading the previous complete array, and the
// two arrays swap only when a pass completes. The pass state is the height_generation it
// serves: idle at g when the arrays are complete for g, -g while a pass for g runs. A
// pass started for g completes for g; changes made during it start the next one.
//
// The shading refresh serves the dirty vertices in runs along each row, a run's normals
// and shading worked together (terrain_row_shading), one normal for both entries.
#include "world/terrain_upkeep.h"
#include "world/terrain_field.h"
#include "world/terrain_row_shading.h"
#include "world/terrain_textures.h"

#include <limits.h>
#include <math.h>
#include <string.h>

struct node_triangle {
    int ax, az, bdx, bdz, cdx, cdz;  // right-angle corner and unit steps towards B and C
};

static node_triangle node_triangle_of(int x0, int z0, int d, int odd_diagonal, int phase)
{
    if (!odd_diagonal) {
        // Diagonal from (x0 + d, z0) to (x0, z0 + d).
        if (phase == 0)
            return {x0, z0, 1, 0, 0, 1};
        return {x0 + d, z0 + d, -1, 0, 0, -1};
    }
    // Diagonal from (x0, z0) to (x0 + d, z0 + d).
    if (phase == 0)
        return {x0, z0 + d, 1, 0, 0, -1};
    return {x0 + d, z0, -1, 0, 0, 1};
}

static float node_value_of(const terrain_field *field, int level, float m)
{
    float radius = m / field->detail + field->field_size * 0.70710678f * ldexpf(1.0f, -level);
    return radius * radius;
}

// Raises a finished node's value so that its children and the nodes bordering them
// being active makes it active too.
static float propagate(const terrain_field *field, int l, int x, int z, float e)
{
    static const int borders[8][2] = {{0, -1}, {1, -1}, {2, 0}, {2, 1}, {1, 2}, {0, 2}, {-1, 1}, {-1, 0}};
    const float *next = field->node_errors_next;
    int child_level = l + 1, side = 1 << child_level;
    for (int dz = 0; dz < 2; dz++)
        for (int dx = 0; dx < 2; dx++) {
            float child = next[terrain_node_index(child_level, 2 * x + dx, 2 * z + dz)];
            if (child > e)
                e = child;
        }
    float largest = 0;
    for (int k = 0; k < 8; k++) {
        int cx = 2 * x + borders[k][0], cz = 2 * z + borders[k][1];
        if (cx < 0 || cz < 0 || cx >= side || cz >= side)
            continue;
        float v = next[terrain_node_index(child_level, cx, cz)];
        if (v > largest)
            largest = v;
    }
    float reach = sqrtf(largest) + 3.16227766f * 0.50048828125f * field->field_size * ldexpf(1.0f, -child_level);
    return reach * reach > e ? reach * reach : e;
}

int terrain_update_errors(terrain_field *field, int budget)
{
    terrain_error_pass *pass = &field->error_pass;
    int top = field->level, n = field->n;
    const float *h = field->heights;
    if (!h || !field->node_errors_next)
        return 1;
    if (pass->state >= 0) {
        if (pass->state == field->height_generation)
            return 1;
        pass->state = -field->height_generation;
        pass->level = top;
        pass->node_x = pass->node_z = pass->phase = pass->row = 0;
        pass->running_maximum = 0;
    }
    // The last row of a triangle gives one unit back; keep that from wrapping.
    pass->budget = budget > INT_MAX - 16 ? INT_MAX - 16 : budget;
    for (; pass->level >= 0; pass->level--, pass->node_z = 0) {
        int l = pass->level, side = 1 << l, d = 1 << (top + 1 - l);
        for (; pass->node_z < side; pass->node_z++, pass->node_x = 0) {
            for (; pass->node_x < side; pass->node_x++) {
                int x = pass->node_x, z = pass->node_z;
                int odd = (x & 1) != (z & 1);
                for (; pass->phase < 2; pass->phase++, pass->row = 0) {
                    node_triangle tri = node_triangle_of(x * d, z * d, d, odd, pass->phase);
                    float ha = h[tri.az * n + tri.ax];
                    float hb = h[(tri.az + d * tri.bdz) * n + tri.ax + d * tri.bdx];
                    float hc = h[(tri.az + d * tri.cdz) * n + tri.ax + d * tri.cdx];
                    if (pass->row == 0)
                        pass->budget -= 10;
                    while (pass->row <= d) {
                        int r = pass->row;
                        float m = pass->running_maximum;
                        for (int j = 0; j <= d - r; j++) {
                            int vx = tri.ax + j * tri.bdx + r * tri.cdx, vz = tri.az + j * tri.bdz + r * tri.cdz;
                            float plane = ha + (float)j * (hb - ha) / (float)d + (float)r * (hc - ha) / (float)d;
                            float deviation = fabsf(h[vz * n + vx] - plane);
                            if (deviation > m)
                                m = deviation;
                        }
                        pass->running_maximum = m;
                        pass->row = r + 1;
                        pass->budget -= (d - r + 1) - 2;
                        if (pass->budget < 0)
                            return 0;
                    }
                }
                float e = node_value_of(field, l, pass->running_maximum);
                if (l < top)
                    e = propagate(field, l, x, z, e);
                field->node_errors_next[terrain_node_index(l, x, z)] = e;
                pass->running_maximum = 0;
                pass->phase = 0;
                pass->row = 0;
            }
        }
    }
    float *done = field->node_errors_next;
    field->node_errors_next = field->node_errors;
    field->node_errors = done;
    pass->level = top;
    pass->node_x = pass->node_z = 0;
    pass->state = -pass->state;
    return 1;
}

void terrain_update(terrain_field *field)
{
    terrain_update_errors(field, 8000);
    terrain_refresh_low_detail(field, 1);
}

void terrain_update_all(terrain_field *field)
{
    terrain_update_errors(field, INT_MAX);
    terrain_refresh_low_detail(field, 1);
    field->camera_cell[0] = terrain_unknown_cell;
}

// A vertex whose shading (or, with the shader layers' buffer, normal-light entry) waits.
static inline int vertex_dirty(const uint8_t *shade_bits, const uint8_t *light_bits, int k)
{
    return terrain_bit_get(shade_bits, k) || (light_bits && terrain_bit_get(light_bits, k));
}

void terrain_refresh_shading(terrain_field *field)
{
    enum { run_most = 1024 };
    if (!field->shading_dirty)
        return;
    int n = field->n;
    uint8_t *shade_bits = field->shading_dirty;
    uint8_t *light_bits = field->normal_light ? field->normal_dirty : NULL;
    float normals[run_most][3];
    uint8_t shades[3 * run_most];
    for (int z = 0; z < n; z++) {
        int row = z * n;
        for (int x = 0; x < n;) {
            int k = row + x;
            if (!vertex_dirty(shade_bits, light_bits, k)) {
                int clean_byte =
                    (k & 7) == 0 && x + 8 <= n && !shade_bits[k >> 3] && !(light_bits && light_bits[k >> 3]);
                x += clean_byte ? 8 : 1;
                continue;
            }
            int end = x;
            while (end + 1 < n && end + 1 - x < run_most && vertex_dirty(shade_bits, light_bits, row + end + 1))
                end++;
            // One normal serves both entries; the run's shading is worked whole, and
            // kept where it was due.
            terrain_row_shading(field, z, x, end, normals, shades);
            if (!light_bits) {
                memcpy(field->shading + 3 * (size_t)(row + x), shades, 3 * (size_t)(end - x + 1));
                terrain_bits_clear_range(shade_bits, row + x, row + end);
            } else {
                for (int v = x; v <= end; v++) {
                    k = row + v;
                    if (terrain_bit_get(shade_bits, k)) {
                        uint8_t *rgb = field->shading + 3 * (size_t)k;
                        const uint8_t *shade = shades + 3 * (v - x);
                        rgb[0] = shade[0], rgb[1] = shade[1], rgb[2] = shade[2];
                        terrain_bit_clear(shade_bits, k);
                    }
                    if (terrain_bit_get(light_bits, k)) {
                        terrain_normal_light_from_normal(field, v, z, normals[v - x],
                                                         field->normal_light + 3 * (size_t)k);
                        terrain_bit_clear(light_bits, k);
                    }
                }
            }
            x = end + 1;
        }
    }
}
