// The brushes. An application finds the box of vertices within the outer radius of the
// segment P-C, and for each vertex (rows outer, columns inner) takes its baseline height
// b, the mode's target v and the weight w, and writes b + (v - b) w only when that moves
// further from b than the live height already is. Smooth keeps per-row running sums over
// its disc; a skipped vertex breaks the run. All arithmetic is single precision.
#include "editor/editor_brush.h"

#include "editor/editor_panel.h"
#include "editor/editor_state.h"
#include "editor/gradient.h"
#include "world/terrain_field.h"
#include "world/terrain_textures.h"

#include <math.h>

// Just the finite test is made here, and NaN fails it as infinity does; the field bounds and the
// lock are left to terrain_set_height.
void editor_set_height(terrain_field *terrain, int column, int row, float value)
{
    if (!isfinite(value))
        return;
    terrain_set_height(terrain, column, row, value);
}

static int clamp_index(int i, int n)
{
    return i < 0 ? 0 : i >= n ? n - 1 : i;
}

// Turns a grid coordinate into an index from 0 to n - 1, rounding up or down: 2.3 gives 2, or 3
// with up set. The range tests come before the cast because converting a float that int cannot
// hold is undefined; NaN fails the first test and gives 0.
static int box_index(float v, int n, int up)
{
    float f = up ? ceilf(v) : floorf(v);
    if (!(f > -1e9f))
        return 0;
    if (f > 1e9f)
        return n - 1;
    return clamp_index((int)f, n);
}

// Reads outside the grid repeat the nearest edge vertex, so a disc that hangs over the border
// still has a value for each sample.
static float baseline_at(const terrain_field *t, int c, int r)
{
    int n = t->n;
    return editor_state.stroke_baseline[clamp_index(r, n) * n + clamp_index(c, n)];
}

// Distance from G to the nearest point of the segment P-C. t stays undivided until the inner case:
// P (0, 0), C (10, 0) and G (4, 3) give t 40 of len2 100, the point (4, 0) and distance 3. When P
// equals C both are 0 and the first branch avoids the division.
static float segment_distance(float gx, float gz, float px, float pz, float cx, float cz)
{
    float ex = cx - px, ez = cz - pz;
    float t = (gx - px) * ex + (gz - pz) * ez;
    float len2 = ex * ex + ez * ez;
    float qx, qz;
    if (t >= len2)
        qx = cx, qz = cz;
    else if (t <= 0)
        qx = px, qz = pz;
    else
        qx = px + ex * t / len2, qz = pz + ez * t / len2;
    float dx = gx - qx, dz = gz - qz;
    return sqrtf(dx * dx + dz * dz);
}

// The running disc sum of Smooth over the baseline.
struct smooth_disc {
    int m;
    // Half width of the disc's row at offset i from its centre, valid for i below m. With m 3 the
    // entries are 3, 2, 2, so the rows from -2 to 2 hold 5, 5, 7, 5 and 5 samples.
    int half[1024];
    float sum;
    int count;
    int last_c, last_r;  // vertex of the previous smoothed value; last_c -2: no run
};

static void disc_full(smooth_disc *d, const terrain_field *t, int c, int r)
{
    d->sum = 0, d->count = 0;
    for (int dz = -(d->m - 1); dz <= d->m - 1; dz++) {
        int w = d->half[dz < 0 ? -dz : dz];
        for (int dx = -w; dx <= w; dx++) {
            d->sum += baseline_at(t, c + dx, r + dz);
            d->count++;
        }
    }
    if (d->count < 1)
        d->count = 1;
}

// One column to the right of the previous value, each row of the disc drops its leftmost sample
// and gains one on the right. The count stays the same because baseline_at also answers outside
// the grid; any other move sums the disc afresh.
static float disc_mean(smooth_disc *d, const terrain_field *t, int c, int r)
{
    if (d->last_c + 1 == c && d->last_r == r) {
        for (int dz = -(d->m - 1); dz <= d->m - 1; dz++) {
            int w = d->half[dz < 0 ? -dz : dz];
            d->sum -= baseline_at(t, c - w - 1, r + dz);
            d->sum += baseline_at(t, c + w, r + dz);
        }
    } else {
        disc_full(d, t, c, r);
    }
    d->last_c = c, d->last_r = r;
    return d->sum / (float)d->count;
}

// Averages the snapped heights along the unit direction (ux, uz), in half-cell steps from the
// vertex itself. An amount of 4 covers four cells with 8 samples, from 0 to 3.5 cells away.
static float smudge_mean(const terrain_field *t, float gx, float gz, float ux, float uz, float amount)
{
    float sum = 0;
    int count = 0;
    float step = t->cell * 0.5f;
    for (float s = 0; s < amount * t->cell; s += step) {
        sum += lod_snap_height_at(t, t->level, gx + ux * s, gz + uz * s);
        count++;
    }
    return count ? sum / (float)count : baseline_at(t, (int)(gx / t->cell), (int)(gz / t->cell));
}

// The run of vertices written in a row so far; its bookkeeping is done once, when the
// run ends, rather than vertex by vertex.
struct written_run {
    int row, first, last;  // first -1: none
};

static void run_end(terrain_field *t, written_run *run)
{
    if (run->first >= 0)
        terrain_heights_written(t, run->row, run->first, run->last);
    run->first = -1;
}

// A vertex that does not directly follow the last one closes the open run first: columns 4, 5, 6
// and then 9 report 4 to 6 and start a new run at 9. The caller must end the final run itself.
static void run_add(terrain_field *t, written_run *run, int c, int r)
{
    if (run->first >= 0 && (r != run->row || c != run->last + 1))
        run_end(t, run);
    if (run->first < 0)
        run->row = r, run->first = c;
    run->last = c;
}

static void close_application(terrain_field *t, int c0, int r0, int c1, int r1)
{
    editor_state.changed = 1;
    editor_state.status = "Update needed!";
    terrain_invalidate_rect(t, c0, r0, c1, r1);
    t->height_generation++;
}

static void apply_brush(void)
{
    editor_state_record *e = &editor_state;
    terrain_field *t = e->terrain;
    int mode = e->mode, n = t->n;
    float cell = t->cell;
    float c_pt[2];
    editor_mouse_ground(c_pt);
    float cx = c_pt[0], cz = c_pt[1];
    float u = editor_units_per_pixel();
    float ux = 0, uz = 0;
    if (mode == mode_smudge) {
        float dx = e->smudge_x - cx, dz = e->smudge_z - cz;
        float len2 = dx * dx + dz * dz;
        // Leaving here keeps the anchor and the trailing point as they were, so the next
        // application measures from the same places.
        if (len2 < 1)
            return;
        float len = sqrtf(len2);
        ux = dx / len, uz = dz / len;
        // The trailing point is drawn along one unit from the mouse: with the mouse at x 10 and
        // the point at 4, ux is -1 and the point moves to 9.
        e->smudge_x = cx + ux, e->smudge_z = cz + uz;
    }
    float px = cx, pz = cz;
    // A negative anchor_x means that no application came before; P then equals C and the segment
    // shrinks to a disc. The anchor has to be read before the next line overwrites it.
    if (e->anchor_x >= 0)
        px = e->anchor_x, pz = e->anchor_z;
    e->anchor_x = cx, e->anchor_z = cz;
    float rw = (float)radius_slider.value * u;
    float rin = (float)radius_slider.value * (float)focus_slider.value * u;
    float amount = exp2f((float)strength_slider.value);
    int c0 = box_index((fminf(px, cx) - rw) / cell, n, 0), c1 = box_index((fmaxf(px, cx) + rw) / cell, n, 1);
    int r0 = box_index((fminf(pz, cz) - rw) / cell, n, 0), r1 = box_index((fmaxf(pz, cz) + rw) / cell, n, 1);

    static smooth_disc disc;
    if (mode == mode_smooth) {
        float mf = truncf(amount);
        disc.m = mf < 1 ? 1 : mf > 1024 ? 1024 : (int)mf;
        for (int i = 0; i < disc.m; i++)
            disc.half[i] = (int)truncf(sqrtf((float)(disc.m * disc.m - i * i)));
        // The disc is static and outlives the call, so the run left by the previous application
        // must be forgotten before the first value.
        disc.last_c = -2, disc.last_r = -2;
    }
    int submode = submode_choice.current;
    float limit = fminf(amount, 1);
    written_run run = {0, -1, -1};
    for (int r = r0; r <= r1; r++) {
        for (int c = c0; c <= c1; c++) {
            float gx = (float)c * cell, gz = (float)r * cell;
            float d = segment_distance(gx, gz, px, pz, cx, cz);
            if (!(d < rw)) {
                disc.last_c = -2;
                continue;
            }
            float w = 1;
            if (d >= rin) {
                // Falls smoothly from 1 at the focus radius to 0 at the outer one, with 0.5
                // halfway. The divisor is above 0, since rin <= d < rw holds here.
                float x = (d - rin) / (rw - rin);
                w = 2 * x * x * x - 3 * x * x + 1;
            }
            float b = baseline_at(t, c, r);
            float v;
            switch (mode) {
            case mode_raise: v = b + amount; break;
            case mode_lower: v = b - amount; break;
            case mode_smooth: v = disc_mean(&disc, t, c, r); break;
            case mode_smudge: v = smudge_mean(t, gx, gz, ux, uz, amount); break;
            case mode_gradient_linear_paint: v = gradient_linear_at(gx, gz); break;
            case mode_gradient_linear_add: v = gradient_linear_at(gx, gz) + b; break;
            case mode_gradient_radial_paint: v = gradient_radial_at(gx, gz); break;
            default: v = gradient_radial_at(gx, gz) + b; break;
            }
            float h = t->heights[r * n + c];
            float value = b + (v - b) * w;
            // With baseline 10 and live height 14, a value of 12 is skipped and 15 is written. NaN
            // is skipped too. The test follows disc_mean, so a skipped write does not break the
            // running sum.
            if (!(fabsf(value - b) > fabsf(h - b)))
                continue;
            if (mode >= mode_gradient_linear_paint) {
                // The gradient modes approach their value in parts of at most the whole change:
                // with amount 0.25, baseline 0 and value 8, successive applications give 2, 4, 6
                // and 8, never past the value.
                float q = (value - b) * limit;
                value = q >= 0 ? fminf(h + q, value) : fmaxf(h + q, value);
            }
            if (submode == 1)
                value = fmaxf(value, b);
            else if (submode == 2)
                value = fminf(value, b);
            // What editor_set_height would refuse; the box lies on the grid.
            if (!isfinite(value) || t->locked)
                continue;
            t->heights[r * n + c] = value;
            run_add(t, &run, c, r);
        }
    }
    run_end(t, &run);
    close_application(t, c0, r0, c1, r1);
}

// Applies when the counter is a multiple of 32, counting from 0, and advances it in either case.
void editor_brush_step(void)
{
    uint32_t step = editor_state.step_counter++;
    if ((step & 31) == 0)
        apply_brush();
}

void editor_snap_step(void)
{
    editor_state_record *e = &editor_state;
    uint32_t step = e->step_counter++;
    if ((step & 15) != 0)
        return;
    terrain_field *t = e->terrain;
    int n = t->n;
    float c_pt[2];
    editor_mouse_ground(c_pt);
    float amount = exp2f((float)strength_slider.value);
    int k = 0;
    // Finds the smallest power-of-two block at least amount wide, no further than the field's
    // level: cell 1 and amount 5 give k 3 and a block of 8 vertices.
    while (k < t->level && t->cell * (float)(1 << k) < amount)
        k++;
    int step_size = 1 << k, level = t->level - k;
    int mask = ~(step_size - 1);
    // Masking rounds down to the block's corner, so column 13 with blocks of 8 starts at 8. The
    // wide bound 1 << 30 leaves clamping to the grid until after the rounding.
    int c0 = clamp_index(box_index(c_pt[0] / t->cell, 1 << 30, 0) & mask, n);
    int r0 = clamp_index(box_index(c_pt[1] / t->cell, 1 << 30, 0) & mask, n);
    int c1 = clamp_index(c0 + step_size, n), r1 = clamp_index(r0 + step_size, n);
    for (int r = r0; r <= r1; r++)
        for (int c = c0; c <= c1; c++)
            editor_set_height(t, c, r, lod_snap_height_vertex(t, level, c, r));
    close_application(t, c0 - 1, r0 - 1, c1 + 1, r1 + 1);
}
