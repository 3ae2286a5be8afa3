// Painting ground tiles on the processor (the software texture method).
//
// A tile is S x S RGB texels over size x size tile-map cells. It is built in the field's
// scratch image in three layers: each tile-map cell gets the middle seven eighths of its
// tile type's image (nearest texel, from the mip level that steps at most one texel per
// pixel), the decals over the square are scan-converted and alpha-blended onto it, and the
// baked shading (half intensity: 128 leaves a pixel alone) is multiplied in bilinearly.
// The picture is then uploaded with its mip levels into the tile's texture.
//
// Everything per pixel is integer fixed point: texture positions in 16.16 texels, shading
// positions in 16.16 vertices. The decal and shading loops exist twice. The portable form
// uses plain integer arithmetic with 8-bit fractions. The packed form widens bytes to
// 16 bits by duplication (b * 257) and works with 16-bit fractions, high-half products and
// saturating sums, the arithmetic of packed-integer instructions; it runs whole rows in
// the row routines, as SSE2 where the compiler offers it, with a scalar form of the very
// same lane arithmetic beside it. The two forms differ by a unit here and there; the
// vector and scalar packed forms agree bit for bit.
#include "world/ground_compose.h"
#include "world/decal_index.h"
#include "world/terrain_field.h"

#include <GL/gl.h>
#include <math.h>
#include <string.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

// Starts at 0, so until detect_simd has run compose_decal_software and apply_shading use their
// portable loops. Changing it between tiles can shift colours by a unit.
int simd_available;
int ground_mipmaps = 1;

// CPUID leaf 1 reports MMX in EDX bit 23. Whether the SSE2 rows exist at all is settled at compile
// time by __SSE2__, not by this test. The flag is only raised here, and on other processors it
// keeps its value.
void detect_simd(void)
{
#if defined(__x86_64__) || defined(__i386__)
    unsigned eax, ebx, ecx, edx;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) && (edx & (1u << 23)))
        simd_available = 1;
#endif
}

// Answers for the build alone: it can return 1 while simd_available is 0 and the rows fall back to
// their scalar forms.
int compose_has_vector_rows(void)
{
#if defined(__SSE2__)
    return 1;
#else
    return 0;
#endif
}

static inline int clamp_int(int v, int low, int high)
{
    return v < low ? low : (v > high ? high : v);
}

// Needed in 64 bits because packed_bilinear_position subtracts half a texel from a full-range
// 32-bit position.
static inline int64_t clamp_wide(int64_t v, int64_t low, int64_t high)
{
    return v < low ? low : (v > high ? high : v);
}

// 16-bit lane operations of the packed form.
static inline uint32_t mulhi16(uint32_t a, uint32_t b) { return (a * b) >> 16; }
// Matches one lane of _mm_adds_epu16: a sum past 65535 sticks there instead of wrapping round to a
// dark value.
static inline uint32_t adds16(uint32_t a, uint32_t b) { return a + b > 65535 ? 65535 : a + b; }

// Takes fractions of 0 to 65535, so the products fit 32 unsigned bits. Truncation leaves the four
// weights a few units short of 65536: fx = fy = 0 gives 65534, 0, 0, 0. A full byte still survives
// the filter: 65535 times 65534 has the high half 65533, and 65533 >> 8 is 255.
static inline void bilinear_weights(uint32_t fx, uint32_t fy, uint32_t w[4])
{
    w[0] = ((65535 - fx) * (65535 - fy)) >> 16;  // 00
    w[1] = (fx * (65535 - fy)) >> 16;            // 10
    w[2] = ((65535 - fx) * fy) >> 16;            // 01
    w[3] = (fx * fy) >> 16;                      // 11
}

// Blends with straight alpha, the texel by a and the pixel by 255 - a. With texel 200, pixel 100
// and a = 128 the two products are 25800 and 12799, their sum 38599, and the stored byte 150.
static inline void blend_packed_pixel(uint8_t *pixel, const uint32_t texel[4])
{
    uint32_t a = texel[3];
    if (a == 0)
        return;
    // For full alpha the general formula gives the same bytes, so this is a shortcut that does not
    // read the old pixel.
    if (a == 255) {
        pixel[0] = (uint8_t)texel[0], pixel[1] = (uint8_t)texel[1], pixel[2] = (uint8_t)texel[2];
        return;
    }
    for (int c = 0; c < 3; c++) {
        uint32_t sum = adds16(mulhi16(texel[c] * 257, a * 257), mulhi16(pixel[c] * 257u, (255 - a) * 257));
        uint32_t value = sum >> 8;
        pixel[c] = (uint8_t)(value > 255 ? 255 : value);
    }
}

// Texel positions of the packed bilinear filter: first texel, 16-bit fraction.
static inline void packed_bilinear_position(int32_t u, int size, int *index, uint32_t *fraction)
{
    // The last usable position lies just short of the last texel, so index + 1 stays inside the
    // image. For size 4 it is 196607, which is index 2 with fraction 65535. For size 1 it is
    // negative and the position is held at 0.
    int64_t high = (int64_t)(size - 1) * 65536 - 1;
    // Texel centres lie at half positions, hence the 32768 taken off: u = 98304 (1.5 texels)
    // becomes index 1, fraction 0, exactly the second texel.
    int64_t p = clamp_wide((int64_t)u - 32768, 0, high < 0 ? 0 : high);
    *index = (int)(p >> 16);
    *fraction = (uint32_t)(p & 0xffff);
}

// Filters all four channels alike, alpha included, and returns plain bytes in out. The caller
// widens them again for the blend, and the vector row has to repeat that rounding to agree.
static inline void packed_bilinear_texel(const uint8_t *image, int w, int h, int32_t u, int32_t v,
                                         uint32_t out[4])
{
    int ix, iy;
    uint32_t fx, fy, weight[4];
    packed_bilinear_position(u, w, &ix, &fx);
    packed_bilinear_position(v, h, &iy, &fy);
    bilinear_weights(fx, fy, weight);
    // Only a side of one texel makes the neighbour fall back to the same texel, since the position
    // limit already keeps ix + 1 inside larger images.
    int ix1 = ix + 1 < w ? ix + 1 : ix, iy1 = iy + 1 < h ? iy + 1 : iy;
    const uint8_t *t[4] = {image + ((size_t)iy * w + ix) * 4, image + ((size_t)iy * w + ix1) * 4,
                           image + ((size_t)iy1 * w + ix) * 4, image + ((size_t)iy1 * w + ix1) * 4};
    for (int c = 0; c < 4; c++) {
        uint32_t sum = 0;
        for (int k = 0; k < 4; k++)
            sum = adds16(sum, mulhi16(t[k][c] * 257u, weight[k]));
        out[c] = sum >> 8;
    }
}

// Drops the fraction of u and v and clamps the index, so positions outside the image repeat its
// border texels: u = -1 shifts to -1 and reads column 0. Both w and h must be at least 1.
void blend_row_nearest_scalar(uint8_t *row, int count, const uint8_t *image, int w, int h, int32_t u, int32_t v,
                              int32_t du, int32_t dv)
{
    for (int k = 0; k < count; k++, u += du, v += dv) {
        const uint8_t *t = image + ((size_t)clamp_int(v >> 16, 0, h - 1) * w + clamp_int(u >> 16, 0, w - 1)) * 4;
        uint32_t texel[4] = {t[0], t[1], t[2], t[3]};
        blend_packed_pixel(row + 3 * k, texel);
    }
}

void blend_row_bilinear_scalar(uint8_t *row, int count, const uint8_t *image, int w, int h, int32_t u, int32_t v,
                               int32_t du, int32_t dv)
{
    for (int k = 0; k < count; k++, u += du, v += dv) {
        uint32_t texel[4];
        packed_bilinear_texel(image, w, h, u, v, texel);
        blend_packed_pixel(row + 3 * k, texel);
    }
}

// Splits a 16.16 vertex position into the first vertex of a pair and the fraction towards the
// second. The index never exceeds width - 2, so callers may read the next vertex without a check.
// The width must be at least 2.
static inline void shade_position(int32_t u, int width, int *index, uint32_t *fraction)
{
    int i = u >> 16;
    *fraction = (uint32_t)u & 0xffff;
    // With width 5, u = 4 << 16 gives i = 4, which has no right neighbour; it becomes pair 3 with
    // fraction 65535, practically vertex 4. A negative u becomes pair 0 with fraction 0.
    if (i < 0 || i > width - 2) {  // outside the field: hold the last pair of vertices
        i = clamp_int(i, 0, width - 2);
        *fraction = u < 0 ? 0 : 65535;
    }
    *index = i;
}

// Multiplies a horizontal run of pixels by interpolated light. The row position v is constant
// along the run, so its vertex pair is found once. The shading is a square grid: shading_width
// bounds both directions.
void shade_row_bilinear_scalar(uint8_t *row, int count, const uint8_t *shading, int shading_width, int32_t u,
                               int32_t v, int32_t du)
{
    int iy;
    uint32_t fy;
    shade_position(v, shading_width, &iy, &fy);
    for (int k = 0; k < count; k++, u += du) {
        int ix;
        uint32_t fx, weight[4];
        shade_position(u, shading_width, &ix, &fx);
        bilinear_weights(fx, fy, weight);
        const uint8_t *s00 = shading + ((size_t)iy * shading_width + ix) * 3;
        const uint8_t *s01 = s00 + (size_t)shading_width * 3;
        const uint8_t *s[4] = {s00, s00 + 3, s01, s01 + 3};
        uint8_t *pixel = row + 3 * k;
        for (int c = 0; c < 3; c++) {
            uint32_t sum = 0;
            for (int q = 0; q < 4; q++)
                sum = adds16(sum, mulhi16(s[q][c] * 257u, weight[q]));
            // Shifting by 7 instead of 8 doubles the product, which makes 128 neutral. On a vertex
            // with shade 128, pixel 100 gives 12899 >> 7 = 100. Brighter shades can reach past
            // 255, so the clamp on the next line is needed: pixel 255 at shade 128 already gives
            // 256.
            uint32_t value = mulhi16(sum, pixel[c] * 257u) >> 7;
            pixel[c] = (uint8_t)(value > 255 ? 255 : value);
        }
    }
}

#if defined(__SSE2__)
// The same lanes in one register: R, G, B, A as 16-bit values of the low half.
static inline __m128i widen_texel(const uint8_t *t)
{
    int32_t word;
    // memcpy reads the four bytes without demanding that the texel be aligned for an int32_t.
    memcpy(&word, t, 4);
    __m128i bytes = _mm_cvtsi32_si128(word);
    return _mm_unpacklo_epi8(bytes, bytes);  // b * 257 in each lane
}

// Reads exactly three bytes, because a fourth could lie past the end of the picture or the shading
// array. The fourth lane becomes 0.
static inline __m128i widen_rgb(const uint8_t *p)
{
    int32_t word = p[0] | (p[1] << 8) | (p[2] << 16);
    __m128i bytes = _mm_cvtsi32_si128(word);
    return _mm_unpacklo_epi8(bytes, bytes);
}

// Packing saturates each lane to 0..255, which stands in for the clamps of the scalar forms. Only
// three bytes are written, so the next pixel's red is left alone.
static inline void store_rgb(uint8_t *p, __m128i lanes)
{
    int32_t word = _mm_cvtsi128_si32(_mm_packus_epi16(lanes, lanes));
    p[0] = (uint8_t)word, p[1] = (uint8_t)(word >> 8), p[2] = (uint8_t)(word >> 16);
}

// texel: widened lanes (b * 257); alpha as a plain byte.
static inline void blend_vector_pixel(uint8_t *pixel, __m128i texel, uint32_t a)
{
    if (a == 0)
        return;
    if (a == 255) {
        store_rgb(pixel, _mm_srli_epi16(texel, 8));
        return;
    }
    // The casts to short only keep the bit pattern; _mm_mulhi_epu16 reads the lanes as unsigned,
    // so weights above 32767 work.
    __m128i alpha = _mm_set1_epi16((short)(a * 257));
    __m128i rest = _mm_set1_epi16((short)((255 - a) * 257));
    __m128i sum = _mm_adds_epu16(_mm_mulhi_epu16(texel, alpha), _mm_mulhi_epu16(widen_rgb(pixel), rest));
    store_rgb(pixel, _mm_srli_epi16(sum, 8));
}

// The vector form does the same index clamping as the scalar one and differs only in the blend.
// The fallback gives identical bytes, so a caller may use this whatever simd_available says.
void blend_row_nearest(uint8_t *row, int count, const uint8_t *image, int w, int h, int32_t u, int32_t v, int32_t du,
                       int32_t dv)
{
    if (!simd_available) {
        blend_row_nearest_scalar(row, count, image, w, h, u, v, du, dv);
        return;
    }
    for (int k = 0; k < count; k++, u += du, v += dv) {
        const uint8_t *t = image + ((size_t)clamp_int(v >> 16, 0, h - 1) * w + clamp_int(u >> 16, 0, w - 1)) * 4;
        blend_vector_pixel(row + 3 * k, widen_texel(t), t[3]);
    }
}

void blend_row_bilinear(uint8_t *row, int count, const uint8_t *image, int w, int h, int32_t u, int32_t v,
                        int32_t du, int32_t dv)
{
    if (!simd_available) {
        blend_row_bilinear_scalar(row, count, image, w, h, u, v, du, dv);
        return;
    }
    for (int k = 0; k < count; k++, u += du, v += dv) {
        int ix, iy;
        uint32_t fx, fy, weight[4];
        packed_bilinear_position(u, w, &ix, &fx);
        packed_bilinear_position(v, h, &iy, &fy);
        bilinear_weights(fx, fy, weight);
        int ix1 = ix + 1 < w ? ix + 1 : ix, iy1 = iy + 1 < h ? iy + 1 : iy;
        // The four weighted texels are added in lanes, R, G, B and A together, where the scalar
        // form loops over channels. Any change to the weights or rounding here must be made in
        // packed_bilinear_texel too.
        __m128i sum = _mm_mulhi_epu16(widen_texel(image + ((size_t)iy * w + ix) * 4), _mm_set1_epi16((short)weight[0]));
        sum = _mm_adds_epu16(sum, _mm_mulhi_epu16(widen_texel(image + ((size_t)iy * w + ix1) * 4),
                                                  _mm_set1_epi16((short)weight[1])));
        sum = _mm_adds_epu16(sum, _mm_mulhi_epu16(widen_texel(image + ((size_t)iy1 * w + ix) * 4),
                                                  _mm_set1_epi16((short)weight[2])));
        sum = _mm_adds_epu16(sum, _mm_mulhi_epu16(widen_texel(image + ((size_t)iy1 * w + ix1) * 4),
                                                  _mm_set1_epi16((short)weight[3])));
        __m128i texel = _mm_srli_epi16(sum, 8);  // plain bytes in 16-bit lanes
        // Alpha must be taken out before the lanes are widened again, while lane 3 still holds a
        // plain byte: blend_vector_pixel compares it with 0 and 255.
        uint32_t a = (uint32_t)_mm_extract_epi16(texel, 3);
        // Widen again by duplication for the blend, as the scalar form does.
        texel = _mm_or_si128(texel, _mm_slli_epi16(texel, 8));
        blend_vector_pixel(row + 3 * k, texel, a);
    }
}

void shade_row_bilinear(uint8_t *row, int count, const uint8_t *shading, int shading_width, int32_t u, int32_t v,
                        int32_t du)
{
    if (!simd_available) {
        shade_row_bilinear_scalar(row, count, shading, shading_width, u, v, du);
        return;
    }
    int iy;
    uint32_t fy;
    shade_position(v, shading_width, &iy, &fy);
    for (int k = 0; k < count; k++, u += du) {
        int ix;
        uint32_t fx, weight[4];
        shade_position(u, shading_width, &ix, &fx);
        bilinear_weights(fx, fy, weight);
        const uint8_t *s00 = shading + ((size_t)iy * shading_width + ix) * 3;
        const uint8_t *s01 = s00 + (size_t)shading_width * 3;
        __m128i sum = _mm_mulhi_epu16(widen_rgb(s00), _mm_set1_epi16((short)weight[0]));
        sum = _mm_adds_epu16(sum, _mm_mulhi_epu16(widen_rgb(s00 + 3), _mm_set1_epi16((short)weight[1])));
        sum = _mm_adds_epu16(sum, _mm_mulhi_epu16(widen_rgb(s01), _mm_set1_epi16((short)weight[2])));
        sum = _mm_adds_epu16(sum, _mm_mulhi_epu16(widen_rgb(s01 + 3), _mm_set1_epi16((short)weight[3])));
        uint8_t *pixel = row + 3 * k;
        // After the shift a lane can hold up to 511; the saturating pack in store_rgb brings it
        // down to 255, as the scalar clamp does.
        store_rgb(pixel, _mm_srli_epi16(_mm_mulhi_epu16(sum, widen_rgb(pixel)), 7));
    }
}
#else
// Without SSE2 the row names lead to the scalar packed forms. simd_available may still be 1 then,
// and the picture keeps the packed arithmetic rather than the portable one.
void blend_row_nearest(uint8_t *row, int count, const uint8_t *image, int w, int h, int32_t u, int32_t v, int32_t du,
                       int32_t dv)
{
    blend_row_nearest_scalar(row, count, image, w, h, u, v, du, dv);
}
void blend_row_bilinear(uint8_t *row, int count, const uint8_t *image, int w, int h, int32_t u, int32_t v,
                        int32_t du, int32_t dv)
{
    blend_row_bilinear_scalar(row, count, image, w, h, u, v, du, dv);
}
void shade_row_bilinear(uint8_t *row, int count, const uint8_t *shading, int shading_width, int32_t u, int32_t v,
                        int32_t du)
{
    shade_row_bilinear_scalar(row, count, shading, shading_width, u, v, du);
}
#endif

// The portable form of one decal pixel.
static inline void blend_portable_pixel(uint8_t *pixel, const int texel[4])
{
    int a = texel[3];
    if (a == 0)
        return;
    // Divides by 255 instead of shifting, so the weights a and 255 - a add up to the divisor. The
    // division truncates, one source of the unit differences from the packed form.
    for (int c = 0; c < 3; c++)
        pixel[c] = (uint8_t)(a == 255 ? texel[c] : (pixel[c] * (255 - a) + texel[c] * a) / 255);
}

static inline void portable_bilinear_texel(const uint8_t *image, int w, int h, int32_t u, int32_t v, int out[4])
{
    // Takes off half a texel and keeps 8 fraction bits. For w = 4 the limit is 767, which is texel
    // 2 with fraction 255, so the right neighbour is still texel 3. A side of one texel is held at
    // 0.
    int p = clamp_int((u - 32768) >> 8, 0, w > 1 ? (w - 1) * 256 - 1 : 0);
    int q = clamp_int((v - 32768) >> 8, 0, h > 1 ? (h - 1) * 256 - 1 : 0);
    int fx = p & 255, fy = q & 255;
    int ix = p >> 8, iy = q >> 8;
    int ix1 = ix + 1 < w ? ix + 1 : ix, iy1 = iy + 1 < h ? iy + 1 : iy;
    const uint8_t *t00 = image + ((size_t)iy * w + ix) * 4, *t10 = image + ((size_t)iy * w + ix1) * 4;
    const uint8_t *t01 = image + ((size_t)iy1 * w + ix) * 4, *t11 = image + ((size_t)iy1 * w + ix1) * 4;
    // These weights add up to exactly 65536, so an area of one colour passes through unchanged.
    // The largest sum, 255 * 65536, fits an int.
    int w00 = (256 - fx) * (256 - fy), w10 = fx * (256 - fy), w01 = (256 - fx) * fy, w11 = fx * fy;
    for (int c = 0; c < 4; c++)
        out[c] = (t00[c] * w00 + t10[c] * w10 + t01[c] * w01 + t11[c] * w11) >> 16;
}

// Gives the x where the line through a and b crosses height y. A horizontal edge has no single
// crossing, and returning a.x avoids dividing by zero.
static float edge_x(compose_point a, compose_point b, float y)
{
    if (b.y == a.y)
        return a.x;
    return a.x + (b.x - a.x) * (y - a.y) / (b.y - a.y);
}

// Fills a convex four-cornered shape row by row. The corners must come as top, left, bottom,
// right: the left border runs p[0], p[1], p[2] and the right one p[0], p[3], p[2]. Another order
// swaps the borders, and rows are skipped because first exceeds last.
void compose_decal_software(uint8_t *picture, int side, const uint8_t *image, int w, int h, const compose_point p[4],
                            compose_point origin, const float gx[2], const float gy[2])
{
    if (!image || w < 1 || h < 1)
        return;
    // A row belongs to the shape when its centre lies below the top and not below the bottom. From
    // 2.5 to 5.5 that is rows 3 to 5; a shape ending at 2.5 takes row 2, so neighbours sharing an
    // edge do not blend a row twice.
    double first_row = floor(p[0].y - 0.5) + 1, last_row = floor(p[2].y - 0.5);
    // The bounds are compared as doubles before any cast to int, so huge values are cut off first.
    // The negated test also turns away NaN corners, for which every comparison is false.
    if (first_row >= side || last_row < 0 || !(first_row <= last_row))
        return;
    int y0 = (int)first_row < 0 ? 0 : (int)first_row;
    int y1 = last_row > side - 1 ? side - 1 : (int)last_row;
    // A gradient shorter than one texel per pixel means the image is enlarged along that axis. One
    // enlarged axis is enough to choose the smoother filter.
    int bilinear = gx[0] * gx[0] + gx[1] * gx[1] < 1 || gy[0] * gy[0] + gy[1] * gy[1] < 1;
    int32_t du = (int32_t)(gx[0] * 65536.0f), dv = (int32_t)(gx[1] * 65536.0f);
    for (int y = y0; y <= y1; y++) {
        float yc = (float)y + 0.5f;
        // Each border changes to its lower edge once the row centre reaches the side corner, p[1]
        // on the left and p[3] on the right.
        float left = yc < p[1].y ? edge_x(p[0], p[1], yc) : edge_x(p[1], p[2], yc);
        float right = yc < p[3].y ? edge_x(p[0], p[3], yc) : edge_x(p[3], p[2], yc);
        double first = floor(left - 0.5) + 1, last = floor(right - 0.5);
        if (first > side - 1 || last < 0 || first > last)
            continue;
        int x0 = first < 0 ? 0 : (int)first;
        int x1 = last > side - 1 ? side - 1 : (int)last;
        // The texture position is worked out afresh for each row from the origin corner, so
        // rounding in du and dv builds up along one row at most.
        float fu = ((float)x0 + 0.5f - origin.x) * gx[0] + (yc - origin.y) * gy[0];
        float fv = ((float)x0 + 0.5f - origin.x) * gx[1] + (yc - origin.y) * gy[1];
        int32_t u = (int32_t)(fu * 65536.0f), v = (int32_t)(fv * 65536.0f);
        uint8_t *row = picture + ((size_t)y * side + x0) * 3;
        int count = x1 - x0 + 1;
        if (simd_available) {
            if (bilinear)
                blend_row_bilinear(row, count, image, w, h, u, v, du, dv);
            else
                blend_row_nearest(row, count, image, w, h, u, v, du, dv);
            continue;
        }
        for (int k = 0; k < count; k++, u += du, v += dv) {
            int texel[4];
            if (bilinear) {
                portable_bilinear_texel(image, w, h, u, v, texel);
            } else {
                const uint8_t *t = image + ((size_t)clamp_int(v >> 16, 0, h - 1) * w + clamp_int(u >> 16, 0, w - 1)) * 4;
                texel[0] = t[0], texel[1] = t[1], texel[2] = t[2], texel[3] = t[3];
            }
            blend_portable_pixel(row + 3 * k, texel);
        }
    }
}

// Fills the picture cell by cell. Cells off the map, or whose type has no image, are skipped and
// stay as compose_tile_picture cleared them. A tile-map cell spans two vertex steps, so n = 9
// vertices give m = 4 cells a side.
static void paint_cells(terrain_field *field, uint8_t *picture, int S, int x0, int z0, int size)
{
    int m = (field->n - 1) / 2;
    for (int j = 0; j < size; j++)
        for (int i = 0; i < size; i++) {
            int tx = x0 + i, tz = z0 + j;
            if (tx < 0 || tz < 0 || tx >= m || tz >= m)
                continue;
            int type = field->tile_map[tz * m + tx];
            const uint8_t *image = type < tile_type_max ? field->tile_images[type] : NULL;
            if (!image)
                continue;
            int w = field->tile_image_width[type], h = field->tile_image_height[type];
            float X0 = (float)i * S / size, X1 = (float)(i + 1) * S / size;
            float Y0 = (float)j * S / size, Y1 = (float)(j + 1) * S / size;
            // The sixteenth trimmed at each border leaves 7/8 of the width. An image 256 texels
            // wide on a 64-pixel cell steps 224 / 64 = 3.5 texels per pixel; the start offset w /
            // 16 is added where u and row are computed.
            float sx = (float)w * (15.0f / 16 - 1.0f / 16) / (X1 - X0);
            float sy = (float)h * (7.0f / 8) / (Y1 - Y0);
            // The mip levels follow one another in memory, so skipping w * h * 4 bytes reaches the
            // next. A step of 3.5 is halved to 1.75 and then 0.875, ending two levels down.
            // Halving stops as soon as either axis is at 1 or below.
            while (w >= 2 && h >= 2 && sx > 1 && sy > 1) {
                image += (size_t)w * h * 4;
                w = w / 2 > 1 ? w / 2 : 1;
                h = h / 2 > 1 ? h / 2 : 1;
                sx *= 0.5f;
                sy *= 0.5f;
            }
            // The same pixel-centre rule as for decals: with a border at 64 the left cell ends at
            // pixel 63 and the right one starts at 64, leaving neither gap nor overlap.
            int ya = (int)floor(Y0 - 0.5) + 1, yb = (int)floor(Y1 - 0.5);
            int xa = (int)floor(X0 - 0.5) + 1, xb = (int)floor(X1 - 0.5);
            ya = ya < 0 ? 0 : ya, xa = xa < 0 ? 0 : xa;
            yb = yb > S - 1 ? S - 1 : yb, xb = xb > S - 1 ? S - 1 : xb;
            int32_t du = (int32_t)(sx * 65536.0f);
            for (int y = ya; y <= yb; y++) {
                int row = clamp_int((int)(((float)y + 0.5f - Y0) * sy + (float)h / 16), 0, h - 1);
                const uint8_t *source = image + (size_t)row * w * 4;
                int32_t u = (int32_t)((((float)xa + 0.5f - X0) * sx + (float)w / 16) * 65536.0f);
                uint8_t *out = picture + ((size_t)y * S + xa) * 3;
                for (int x = xa; x <= xb; x++, u += du, out += 3) {
                    const uint8_t *t = source + (size_t)clamp_int(u >> 16, 0, w - 1) * 4;
                    out[0] = t[0], out[1] = t[1], out[2] = t[2];
                }
            }
        }
}

// Works in picture pixels: k converts world units, and the square's corner (X0, Z0) becomes pixel
// (0, 0). The decals are blended in the order of the query's result, so where they overlap a later
// one covers an earlier one.
static void paint_decals(terrain_field *field, uint8_t *picture, int S, int x0, int z0, int size)
{
    if (!field->decals.data || field->decals.count == 0)
        return;
    float X0 = 2.0f * x0 * field->cell, X1 = 2.0f * (x0 + size) * field->cell;
    float Z0 = 2.0f * z0 * field->cell, Z1 = 2.0f * (z0 + size) * field->cell;
    const growable_array *hits = decal_cells_query(field, X0, Z0, X1, Z1);
    if (!hits)
        return;
    field->decals_drawn += hits->count;
    float k = (float)S / (X1 - X0);
    for (int h = 0; h < hits->count; h++) {
        const decal *d = (const decal *)growable_array_at(&field->decals, ((const int *)hits->data)[h]);
        // Size and aspect are divisors of the gradients below. Writing the tests as !(x > 0)
        // refuses NaN along with zero and negative values.
        if (!d || !d->image || d->image_width < 1 || d->image_height < 1 || !(d->size > 0) || !(d->aspect > 0))
            continue;
        float cs = d->cos_heading, sn = d->sin_heading;
        compose_point centre = {k * (d->x - X0), k * (d->z - Z0)};
        float ua = k * d->size * d->aspect / 2, va = k * d->size / 2;
        // U and V are half the decal's sides, turned by its heading, so centre - U - V is the
        // corner where the texture starts. That is corners[0], later passed as the origin.
        float U[2] = {ua * cs, -ua * sn}, V[2] = {va * sn, va * cs};
        compose_point corners[4] = {
            {centre.x - U[0] - V[0], centre.y - U[1] - V[1]},
            {centre.x + U[0] - V[0], centre.y + U[1] - V[1]},
            {centre.x + U[0] + V[0], centre.y + U[1] + V[1]},
            {centre.x - U[0] + V[0], centre.y - U[1] + V[1]},
        };
        int w = d->image_width, hh = d->image_height;
        // gx holds the change of (u, v) for one pixel to the right, gy for one pixel down. An
        // unturned 64-texel image over 32 pixels gives gx = (2, 0).
        float gx[2] = {w * cs / (k * d->size * d->aspect), hh * sn / (k * d->size)};
        float gy[2] = {-w * sn / (k * d->size * d->aspect), hh * cs / (k * d->size)};
        const uint8_t *image = d->image;
        // Goes one level down while either axis steps two texels or more; the squared lengths are
        // compared with 4 to avoid a root. The gradients must be halved along with the sides,
        // because they count texels of the chosen level: a step of 2 becomes 1.
        while (w >= 2 && hh >= 2 && (gx[0] * gx[0] + gx[1] * gx[1] >= 4 || gy[0] * gy[0] + gy[1] * gy[1] >= 4)) {
            image += (size_t)w * hh * 4;
            w /= 2, hh /= 2;
            gx[0] *= 0.5f, gx[1] *= 0.5f, gy[0] *= 0.5f, gy[1] *= 0.5f;
        }
        // Picture y grows downwards, so the smallest y is the top. On a tie the earlier corner
        // wins.
        int top = 0;
        for (int c = 1; c < 4; c++)
            if (corners[c].y < corners[top].y)
                top = c;
        // The corners run clockwise on the picture, so going back one step (+3) gives the left
        // neighbour. An unturned decal has top = 0 and the order 0, 3, 2, 1: the left border drops
        // from corner 0 to 3, the right one from 1 to 2.
        compose_point ordered[4] = {corners[top], corners[(top + 3) & 3], corners[(top + 2) & 3],
                                    corners[(top + 1) & 3]};
        compose_decal_software(picture, S, image, w, hh, ordered, corners[0], gx, gy);
    }
}

static void apply_shading(terrain_field *field, uint8_t *picture, int S, int x0, int z0, int size)
{
    int n = field->n;
    // A cell is two vertices wide, so << 17 is cells * 2 in 16.16. With size 4 and S = 256 the
    // step is 2048, or 1/32 vertex per pixel, and the tile spans 8 vertex steps.
    int32_t step = (int32_t)(((int64_t)size << 17) / S);
    for (int y = 0; y < S; y++) {
        int32_t v = (int32_t)(((int64_t)z0 << 17) + (int64_t)y * step);
        int32_t u0 = (int32_t)((int64_t)x0 << 17);
        uint8_t *row = picture + (size_t)y * S * 3;
        if (simd_available) {
            shade_row_bilinear(row, S, field->shading, n, u0, v, step);
            continue;
        }
        // The limit equals (n - 1) * 256 - 1, just short of the last vertex, so iy + 1 is still a
        // valid row. The columns below are held the same way.
        int q = clamp_int(v >> 8, 0, n * 256 - 257);
        int fy = q & 255, iy = q >> 8;
        for (int x = 0; x < S; x++) {
            int32_t u = u0 + x * step;
            int p = clamp_int(u >> 8, 0, n * 256 - 257);
            int fx = p & 255, ix = p >> 8;
            const uint8_t *s00 = field->shading + ((size_t)iy * n + ix) * 3;
            const uint8_t *s01 = s00 + (size_t)n * 3;
            int64_t w00 = (256 - fx) * (256 - fy), w10 = fx * (256 - fy), w01 = (256 - fx) * fy, w11 = fx * fy;
            uint8_t *pixel = row + 3 * x;
            for (int c = 0; c < 3; c++) {
                int64_t light = s00[c] * w00 + s00[3 + c] * w10 + s01[c] * w01 + s01[3 + c] * w11;
                // The shift removes 16 bits of weights and 7 of half intensity: shade 128 makes
                // light 1 << 23, which leaves the pixel unchanged. 64 bits are needed because 255
                // * 255 * 65536 does not fit an int.
                int64_t value = (pixel[c] * light) >> 23;
                pixel[c] = (uint8_t)(value > 255 ? 255 : value);
            }
        }
    }
}

// Recomputes only the vertices marked dirty under this square, then clears their marks so that
// neighbouring tiles do not repeat the work. It has to run before apply_shading reads the colours.
static void refresh_square_shading(terrain_field *field, int x0, int z0, int size)
{
    if (!field->shading_dirty || !field->shading)
        return;
    int n = field->n;
    // The far border is included because interpolation reads the vertex after the last pixel: z0 =
    // 3 with size 2 needs rows 6 to 10.
    int r0 = clamp_int(2 * z0, 0, n - 1), r1 = clamp_int(2 * (z0 + size), 0, n - 1);
    int c0 = clamp_int(2 * x0, 0, n - 1), c1 = clamp_int(2 * (x0 + size), 0, n - 1);
    for (int r = r0; r <= r1; r++)
        for (int c = c0; c <= c1; c++) {
            int k = r * n + c;
            if (terrain_bit_get(field->shading_dirty, k)) {
                terrain_shade_vertex(field, c, r, field->shading + 3 * (size_t)k);
                terrain_bit_clear(field->shading_dirty, k);
            }
        }
}

int compose_tile_picture(terrain_field *field, int x0, int z0, int size)
{
    int S = field->tile_size;
    // The picture takes 3 * S * S bytes, and the fourth share leaves room for the mip levels
    // compose_tile_software builds behind it. For S = 256 all levels together take 262143 of
    // 262144 bytes.
    if (S < 1 || size < 1 || (size_t)S * S * 4 > sizeof field->scratch_image)
        return 0;
    uint8_t *picture = field->scratch_image;
    // Cells that are not painted stay black, since the scratch image still holds an earlier
    // picture.
    memset(picture, 0, (size_t)S * S * 3);
    refresh_square_shading(field, x0, z0, size);
    paint_cells(field, picture, S, x0, z0, size);
    field->decals_drawn += size * size;
    // Decals go on before the shading so that the light falls on them as on the ground beneath.
    paint_decals(field, picture, S, x0, z0, size);
    if (field->shading)
        apply_shading(field, picture, S, x0, z0, size);
    return 1;
}

// Needs a current OpenGL context and a texture whose levels already have storage, since
// glTexSubImage2D only replaces texels. When the sizes are refused no OpenGL call is made and the
// texture keeps its contents.
void compose_tile_software(terrain_field *field, uint32_t texture, int x0, int z0, int size)
{
    if (!compose_tile_picture(field, x0, z0, size))
        return;
    int S = field->tile_size;
    uint8_t *picture = field->scratch_image;

    glBindTexture(GL_TEXTURE_2D, texture);
    // RGB rows are packed without padding; the default alignment of 4 would misread small levels,
    // such as a side of 2 with 6 bytes per row.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, S, S, GL_RGB, GL_UNSIGNED_BYTE, picture);
    uint8_t *level = picture;
    int side = S;
    // Each level is built from the one before it and written directly behind it in the scratch
    // image, down to a side of 1. The full-size picture at the start is not overwritten.
    for (int l = 1; side > 1 && ground_mipmaps; l++) {
        int half = side / 2;
        uint8_t *next = level + (size_t)side * side * 3;
        for (int y = 0; y < half; y++)
            for (int x = 0; x < half; x++)
                for (int c = 0; c < 3; c++) {
                    // a and b are the same channel in two rows, one above the other, and index 3
                    // is the next pixel. The average of the four is rounded down: 10, 11, 11, 11
                    // gives 10.
                    const uint8_t *a = level + ((size_t)(2 * y) * side + 2 * x) * 3 + c;
                    const uint8_t *b = a + (size_t)side * 3;
                    next[((size_t)y * half + x) * 3 + c] = (uint8_t)((a[0] + a[3] + b[0] + b[3]) >> 2);
                }
        glTexSubImage2D(GL_TEXTURE_2D, l, 0, 0, half, half, GL_RGB, GL_UNSIGNED_BYTE, next);
        level = next;
        side = half;
    }
    glBindTexture(GL_TEXTURE_2D, 0);
}
