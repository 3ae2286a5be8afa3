// Vertex normals and shading for runs of a row. A vertex normal is the normalised sum of
// the unit normals of the eight triangles of its fan, worked in double; terrain_field.cpp
// holds the one-vertex form and the fan's ring order. Refreshing the shading after a
// stroke over the whole field takes hundreds of thousands of them, and their square
// roots and divisions are nearly all of that cost, so inner vertices go four at a time
// through the processor's 256-bit double lanes when it has them, and their shading
// follows in 128-bit float lanes while the normals are still in registers.
//
// The lanes give the one-vertex results bit for bit. Every lane runs the one-vertex
// operations in the same order, and IEEE arithmetic rounds each the same in a lane as
// alone. The fan's horizontal offsets, vx*cell - x*cell there, are exactly -cell, 0 or
// +cell (both products are exact in double), so here they are constants. A triangle
// whose normal has no length adds +0 where the one-vertex form skips it; that leaves the
// sum as it was, since the sum starts at +0 and so is never -0. The shading's clamps
// treat a NaN as the one-vertex form does (as below zero). Fused multiply-adds are off
// for the whole build and the lanes' target has none. Vertices on the field's edge, whose
// fans read clamped heights, and processors without the lanes take the one-vertex form.
#include "world/terrain_row_shading.h"
#include "world/lighting.h"
#include "world/terrain_field.h"

static void one_vertex(const terrain_field *field, int x, int z, float normal[3], uint8_t rgb[3])
{
    terrain_vertex_normal(field, x, z, normal);
    terrain_shade_from_normal(field, x, z, normal, rgb);
}

#if defined(__x86_64__)
#include <immintrin.h>

// The ring order of terrain_vertex_normal's fan.
static const int fan[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}};

// d clamped as the shading clamps it: 0 below 0 (and for NaN), top above top.
__attribute__((target("avx"))) static inline __m128 clamp_lanes(__m128 d, __m128 top)
{
    return _mm_min_ps(_mm_and_ps(d, _mm_cmpgt_ps(d, _mm_setzero_ps())), top);
}

// The shading of four vertices from x of row z, from their normal parts n0, n1, n2.
__attribute__((target("avx"))) static void shade_four(const terrain_field *field, int x, int z, __m128 n0, __m128 n1,
                                                      __m128 n2, uint8_t *rgb)
{
    const float *sun = lighting_state.sun_vector;
    const __m128 one = _mm_set1_ps(1.0f), full = _mm_set1_ps(255.0f);
    __m128 d = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(sun[0]), n0), _mm_mul_ps(_mm_set1_ps(sun[1]), n1)),
                          _mm_mul_ps(_mm_set1_ps(sun[2]), n2));
    d = clamp_lanes(d, one);
    __m128 shadow = _mm_setzero_ps();
    if (field->shadows) {
        const uint8_t *s = field->shadows + (size_t)z * field->n + x;
        shadow = _mm_setr_ps(s[0], s[1], s[2], s[3]);
    }
    __m128 f = _mm_mul_ps(d, _mm_sub_ps(one, _mm_div_ps(shadow, full)));
    int32_t channels[3][4];
#pragma GCC unroll 3
    for (int c = 0; c < 3; c++) {
        __m128 lit = _mm_add_ps(_mm_mul_ps(f, _mm_set1_ps(lighting_state.sun_color[c])),
                                _mm_set1_ps(lighting_state.ambient[c]));
        __m128 value = clamp_lanes(_mm_mul_ps(full, _mm_mul_ps(lit, _mm_set1_ps(0.5f))), full);
        _mm_storeu_si128((__m128i *)channels[c], _mm_cvttps_epi32(value));
    }
    for (int i = 0; i < 4; i++)
        for (int c = 0; c < 3; c++)
            rgb[3 * i + c] = (uint8_t)channels[c][i];
}

// Normals and shading of the 4 * groups vertices from x0 of row z, all inner vertices.
__attribute__((target("avx"))) static void shading_by_four(const terrain_field *field, int z, int x0, int groups,
                                                           float (*normals)[3], uint8_t *rgb)
{
    int n = field->n;
    double cell = field->cell;
    double across[8][2];  // the fan's x and z offsets in feet
    for (int k = 0; k < 8; k++)
        across[k][0] = fan[k][0] * cell, across[k][1] = fan[k][1] * cell;
    double up[8];  // the y part of each triangle's normal: heights drop out of it
    for (int k = 0; k < 8; k++) {
        const double *a = across[k], *b = across[(k + 1) & 7];
        up[k] = b[1] * a[0] - b[0] * a[1];
    }
    const __m256d zero = _mm256_setzero_pd();
    const __m128 level[3] = {_mm_setzero_ps(), _mm_set1_ps(1.0f), _mm_setzero_ps()};
    // The sums of a batch of groups come first and their normalisation after, so that
    // the long chain from a sum to its shading never holds up the divider.
    enum { batch_most = 16 };
    __m256d sums[batch_most][3];
    for (int first = 0; first < groups; first += batch_most) {
        int batch = groups - first < batch_most ? groups - first : batch_most;
        for (int g = 0; g < batch; g++) {
            const float *centre_row = field->heights + (size_t)z * n + x0 + 4 * (first + g);
            __m256d centre = _mm256_cvtps_pd(_mm_loadu_ps(centre_row));
            __m256d rise[8];
#pragma GCC unroll 8
            for (int k = 0; k < 8; k++)
                rise[k] = _mm256_sub_pd(_mm256_cvtps_pd(_mm_loadu_ps(centre_row + fan[k][1] * n + fan[k][0])), centre);
            __m256d *sum = sums[g];
            sum[0] = sum[1] = sum[2] = zero;
#pragma GCC unroll 8
            for (int k = 0; k < 8; k++) {
                int next = (k + 1) & 7;
                __m256d a0 = _mm256_set1_pd(across[k][0]), a2 = _mm256_set1_pd(across[k][1]);
                __m256d b0 = _mm256_set1_pd(across[next][0]), b2 = _mm256_set1_pd(across[next][1]);
                __m256d a1 = rise[k], b1 = rise[next];
                __m256d c[3] = {_mm256_sub_pd(_mm256_mul_pd(b1, a2), _mm256_mul_pd(b2, a1)), _mm256_set1_pd(up[k]),
                                _mm256_sub_pd(_mm256_mul_pd(b0, a1), _mm256_mul_pd(b1, a0))};
                __m256d length = _mm256_sqrt_pd(_mm256_add_pd(
                    _mm256_add_pd(_mm256_mul_pd(c[0], c[0]), _mm256_mul_pd(c[1], c[1])), _mm256_mul_pd(c[2], c[2])));
                __m256d keep = _mm256_cmp_pd(length, zero, _CMP_GT_OQ);
#pragma GCC unroll 3
                for (int i = 0; i < 3; i++)
                    sum[i] = _mm256_add_pd(sum[i], _mm256_and_pd(_mm256_div_pd(c[i], length), keep));
            }
        }
        for (int g = 0; g < batch; g++) {
            const __m256d *sum = sums[g];
            __m256d length = _mm256_sqrt_pd(_mm256_add_pd(
                _mm256_add_pd(_mm256_mul_pd(sum[0], sum[0]), _mm256_mul_pd(sum[1], sum[1])),
                _mm256_mul_pd(sum[2], sum[2])));
            // Where the sum has no length the normal is straight up.
            int bits = _mm256_movemask_pd(_mm256_cmp_pd(length, zero, _CMP_GT_OQ));
            __m128 usable =
                _mm_castsi128_ps(_mm_setr_epi32(-(bits & 1), -((bits >> 1) & 1), -((bits >> 2) & 1), -(bits >> 3)));
            __m128 part[3];
            float parts[3][4];
#pragma GCC unroll 3
            for (int i = 0; i < 3; i++) {
                part[i] = _mm256_cvtpd_ps(_mm256_div_pd(sum[i], length));
                part[i] = _mm_or_ps(_mm_and_ps(usable, part[i]), _mm_andnot_ps(usable, level[i]));
                _mm_storeu_ps(parts[i], part[i]);
            }
            int at = 4 * (first + g);
            for (int i = 0; i < 4; i++) {
                float *normal = normals[at + i];
                normal[0] = parts[0][i], normal[1] = parts[1][i], normal[2] = parts[2][i];
            }
            shade_four(field, x0 + at, z, part[0], part[1], part[2], rgb + 3 * at);
        }
    }
}

static int lanes_usable(void)
{
    static int usable = -1;
    if (usable < 0)
        usable = __builtin_cpu_supports("avx") ? 1 : 0;
    return usable;
}
#endif

void terrain_row_shading(const terrain_field *field, int z, int x0, int x1, float (*normals)[3], uint8_t *rgb)
{
    int x = x0;
#if defined(__x86_64__)
    int n = field->n;
    if (z >= 1 && z <= n - 2 && lanes_usable()) {
        for (; x <= x1 && x < 1; x++)
            one_vertex(field, x, z, normals[x - x0], rgb + 3 * (x - x0));
        int last = x1 < n - 2 ? x1 : n - 2;
        int groups = last >= x ? (last - x + 1) / 4 : 0;
        shading_by_four(field, z, x, groups, normals + (x - x0), rgb + 3 * (x - x0));
        x += 4 * groups;
        // The last few inner vertices as one more group ending at the last, worked
        // again where it overlaps (to the same values).
        if (x <= last && last - 3 >= x0 && last - 3 >= 1) {
            shading_by_four(field, z, last - 3, 1, normals + (last - 3 - x0), rgb + 3 * (last - 3 - x0));
            x = last + 1;
        }
    }
#endif
    for (; x <= x1; x++)
        one_vertex(field, x, z, normals[x - x0], rgb + 3 * (x - x0));
}
