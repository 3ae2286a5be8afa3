// Erosion application.
//
// Each tick takes at most count/64 + 32 points from the head of the erosion queue, so a
// backlog (a demo seek, joining a race) drains in bounded time without stalling a tick.
// At each point the ground is dug in a smooth hole, deeper for more samples and a harder
// push, and the same volume is laid down a little behind the wheel, against its push.
// How much is dug depends on the tile's material and on how far the ground already lies
// below its loaded shape, so ruts stop deepening at the material's limit; a deposit that
// lies too far up or down the slope leaves the ground as it is.
//
// The local rider's points are held back while the rider is within 10 feet of the head
// point, so a wheel never drives into the rut it digs in the same instant. A hold lasts
// at most 256 ticks; after that one call ignores the rider, and every processed point
// ends the hold. Once the backlog passes half the queue the hold is skipped: in a dense
// pack the local rider sits among the newest ruts, and holding the whole queue for it
// would grow the backlog without bound until points were lost. Skipping the hold changes
// only when points are applied, never their order or their values, so every machine's
// ground stays the same.
//
// All changes go through the terrain's bump kernels, which keep the dirty bits, the
// texture stamps and the height generation current.
#include "world/erosion.h"
#include "world/erosion_messages.h"
#include "world/ground_contacts.h"
#include "world/terrain_field.h"
#include "world/track.h"

#include <math.h>

// Strengths shorter than this come only from a garbled or crafted message; they give no
// direction to throw the soil in.
static const float least_strength = 1.0f / 64.0f;

static float base_vertex(const terrain_field *field, int x, int z)
{
    int n = field->n;
    x = x < 0 ? 0 : (x >= n ? n - 1 : x);
    z = z < 0 ? 0 : (z >= n ? n - 1 : z);
    return field->base_heights[z * n + x];
}

static float bounded(float u)
{
    if (!(u > -1.0e9f))
        return -1.0e9f;
    return u < 1.0e9f ? u : 1.0e9f;
}

// The height query's interpolation, over the heights as loaded.
static float base_height_at(const terrain_field *field, float x, float z)
{
    float u = bounded(x / field->cell), w = bounded(z / field->cell);
    float fi = floorf(u), fj = floorf(w);
    int i = (int)fi, j = (int)fj;
    float fu = u - fi, fw = w - fj;
    int ax, az, bx, bz, cx, cz;
    float s, t;
    if ((i & 1) == (j & 1)) {
        if (fu >= fw) {
            ax = i + 1, az = j, bx = i, bz = j, cx = i + 1, cz = j + 1, s = 1.0f - fu, t = fw;
        } else {
            ax = i, az = j + 1, bx = i + 1, bz = j + 1, cx = i, cz = j, s = fu, t = 1.0f - fw;
        }
    } else if (fu + fw <= 1.0f) {
        ax = i, az = j, bx = i + 1, bz = j, cx = i, cz = j + 1, s = fu, t = fw;
    } else {
        ax = i + 1, az = j + 1, bx = i, bz = j + 1, cx = i + 1, cz = j, s = 1.0f - fu, t = 1.0f - fw;
    }
    float ha = base_vertex(field, ax, az), hb = base_vertex(field, bx, bz), hc = base_vertex(field, cx, cz);
    return ha + s * (hb - ha) + t * (hc - ha);
}

// The outer and inner dig factors at a depth below the loaded ground.
static void erode_limits(const ground_material *m, float depth, float *outer, float *inner)
{
    int c = m->limit_count;
    if (c < 1 || c > erode_limit_max) {
        // No table (the legacy tile list leaves it empty): the default limits apply.
        static const float depths[2] = {0.0f, 1.0f}, factors[2] = {1.0f, 0.0f};
        float w = depth <= depths[0] ? 0.0f : (depth >= depths[1] ? 1.0f : depth);
        *outer = *inner = factors[0] + (factors[1] - factors[0]) * w;
        return;
    }
    float t;
    if (c < 2 || depth < m->limit_depth[0])
        t = 0.0f;
    else {
        int k = 1;
        while (k < c && !(depth < m->limit_depth[k]))
            k++;
        if (k == c)
            t = (float)(c - 1);
        else {
            // Depths a hair apart make the inverse infinite, and 0 times that is NaN:
            // the fraction is held to 0..1, which ordinary depths already are.
            float f = (depth - m->limit_depth[k - 1]) * (1.0f / (m->limit_depth[k] - m->limit_depth[k - 1]));
            f = f < 1.0f ? f : 1.0f;
            t = (float)(k - 1) + (f > 0.0f ? f : 0.0f);
        }
    }
    if (!(t >= 0.0f))
        t = 0.0f;
    float ft = floorf(t);
    int i0 = (int)ft;
    i0 = i0 < 0 ? 0 : (i0 > c - 1 ? c - 1 : i0);
    int i1 = i0 + 1 > c - 1 ? c - 1 : i0 + 1;
    float w = t - ft;
    *outer = m->limit_outer[i0] + (m->limit_outer[i1] - m->limit_outer[i0]) * w;
    *inner = m->limit_inner[i0] + (m->limit_inner[i1] - m->limit_inner[i0]) * w;
}

static void erode_point_apply(terrain_field *field, const erode_point *p, float base_scale)
{
    float s1 = p->strength1, s2 = p->strength2;
    float len = sqrtf(s1 * s1 + s2 * s2);
    if (!(len >= least_strength))
        return;
    const ground_material *m = &field->materials[ground_tile_at(field, p->x, p->z)];
    float f = (len - 0.125f) * 1.1428572f;
    f = f > 1.0f ? 1.0f : (f > 0.0f ? f : 0.0f);
    float disp = f * m->erode_displacement;
    float x = p->x, z = p->z;
    float x2 = x - disp * s1 / len, z2 = z - disp * s2 / len;
    float h0 = (float)terrain_height_at(field, x, z);
    float h1 = (float)terrain_height_at(field, x2, z2);
    float depth = base_height_at(field, x, z) - h0;
    float rise = h1 - h0;
    if (!(disp * m->erode_min_slope <= rise && rise <= disp * m->erode_max_slope))
        return;
    float scale = base_scale;
    if (rise < 0.0f)
        scale = scale * ((h0 - h1) * (1.0f / disp) * m->erode_downhill_scale + 1.0f);
    float outer, inner;
    erode_limits(m, depth, &outer, &inner);
    float outer_volume =
        terrain_add_bump(field, x, z, m->erode_radius, (float)p->samples * -(outer * scale * m->erode_depth));
    float inner_volume = terrain_add_bump(field, x, z, m->erode_inner_radius, -(inner * scale * m->erode_inner_depth));
    terrain_spread_volume(field, x2, z2, m->erode_radius, -(outer_volume + inner_volume));
}

void erode_apply_queue(const float *position, float amount, int32_t tick)
{
    terrain_field *field = track_state.terrain;
    if (erode_queue.deadline < tick) {
        erode_queue.deadline = erode_no_deadline;
        position = NULL;
    }
    if (erode_queue.count > erode_hold_limit)
        position = NULL;
    int budget = erode_queue.count / 64 + 32;
    float base_scale = amount * (1.0f / 2048.0f);
    for (int done = 0; done < budget; done++) {
        if (erode_queue.count == 0)
            break;
        const erode_point *p = &erode_queue.points[erode_queue.head];
        if (position) {
            float dx = p->x - position[0], dz = p->z - position[2];
            if (dx * dx + dz * dz < 100.0f) {
                if (erode_queue.deadline > tick + 256)
                    erode_queue.deadline = tick + 256;
                break;
            }
        }
        erode_point point = *p;
        erode_queue.head = (erode_queue.head + 1) % erode_queue_size;
        erode_queue.count--;
        if (field && field->heights && field->tile_map)
            erode_point_apply(field, &point, base_scale);
        erode_queue.deadline = erode_no_deadline;
    }
}
