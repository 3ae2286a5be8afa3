// Texture upload. A chain goes to OpenGL level by level down to 1 x 1 (or only its
// base level with texture_flag_base_linear), clamped to the edge unless a repeat flag
// asks otherwise. When the driver rejects GL_CLAMP_TO_EDGE the texture falls back to
// nearest filtering, so the border colour (the most frequent edge colour of an RGB
// image, transparent black for RGBA) never bleeds in as a blur. Every uploaded level
// is charged to texture_memory_bytes: its compressed size when the driver really
// compressed it, otherwise width x height x depth.
//
// The OpenGL context must be current; everything runs on the game thread.
#include "assets/texture_upload.h"
#include "assets/gl_caps.h"
#include "assets/mip_chain.h"
#include "assets/texture_manager.h"
#include "assets/texture_reduce.h"
#include "assets/text_draw.h"
#include "core/alloc.h"
#include "core/console.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

// Empties the pending OpenGL errors, so that the glGetError check in texture_upload reports only
// on the GL_CLAMP_TO_EDGE calls made after it.
static void discard_gl_errors(void)
{
    // Bounded: a lost context may report errors for ever.
    for (int i = 0; i < 64 && glGetError() != GL_NO_ERROR; i++) {
    }
}

// Reads the levels back to back from pixels, so the buffer must hold the whole chain down to 1 x
// 1, or just the base level with texture_flag_base_linear. The caller owns the returned id; the
// GL_TEXTURE_2D binding is left at 0.
uint32_t texture_upload(const uint8_t *pixels, int width, int height, int depth, uint32_t flags)
{
    // On a driver of major version 1 the compress flag is ignored and the plain format is used.
    int compressed = (flags & texture_flag_compress) && gl_caps.version_major > 1;
    GLenum format = depth == 4 ? GL_RGBA : GL_RGB;
    GLint internal_format = (GLint)format;
    if (compressed)
        internal_format = depth == 4 ? GL_COMPRESSED_RGBA_ARB : GL_COMPRESSED_RGB_ARB;

    GLuint id = 0;
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    // GL_CLAMP goes in first as the fallback: a rejected GL_CLAMP_TO_EDGE leaves the earlier value
    // in force.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, (flags & texture_flag_repeat_s) ? GL_REPEAT : GL_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, (flags & texture_flag_repeat_t) ? GL_REPEAT : GL_CLAMP);
    discard_gl_errors();
    if (!(flags & texture_flag_repeat_s))
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    if (!(flags & texture_flag_repeat_t))
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // With both repeat flags set no edge clamp was tried, so this is true and the linear filters
    // stay.
    int edge_clamp_ok = glGetError() == GL_NO_ERROR;
    GLint min_filter;
    // With texture_flag_base_linear only level 0 exists, and a mipmap filter would make the
    // texture incomplete.
    if (edge_clamp_ok)
        min_filter = (flags & texture_flag_base_linear) ? GL_LINEAR : GL_LINEAR_MIPMAP_NEAREST;
    else
        min_filter = (flags & texture_flag_base_linear) ? GL_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min_filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);

    float border[4];
    // The histogram reads the last row and column, so it needs at least one texel.
    if (width > 0 && height > 0)
        texture_border_colour(pixels, width, height, depth, border);
    else
        border[0] = border[1] = border[2] = border[3] = 0.0f;
    glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);

    if (width >= 1 || height >= 1) {
        // Rows are tightly packed. At the default alignment of 4, a 2-texel RGB row of 6 bytes
        // would be read as 8 and skew the image.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        int w = width, h = height;
        const uint8_t *level_pixels = pixels;
        for (int level = 0;; level++) {
            // The shorter side reaches 0 first and is held at 1 until the longer one ends: 8 x 2
            // uploads 8 x 2, 4 x 1, 2 x 1 and 1 x 1.
            int lw = w > 1 ? w : 1, lh = h > 1 ? h : 1;
            glTexImage2D(GL_TEXTURE_2D, level, internal_format, lw, lh, 0, format, GL_UNSIGNED_BYTE, level_pixels);
            GLint is_compressed = 0;
            if (compressed)
                glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_COMPRESSED_ARB, &is_compressed);
            if (is_compressed) {
                GLint size = 0;
                glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_COMPRESSED_IMAGE_SIZE_ARB, &size);
                texture_memory_bytes += (uint32_t)size;
            } else {
                texture_memory_bytes += (uint32_t)(lw * lh * depth);
            }
            if (flags & texture_flag_base_linear)
                break;
            level_pixels += (size_t)lw * lh * depth;
            w >>= 1;
            h >>= 1;
            if (w == 0 && h == 0)
                break;
        }
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    return id;
}

uint32_t texture_upload_mipmapped(const uint8_t *pixels, int width, int height, int depth)
{
    return texture_upload(pixels, width, height, depth, 0);
}

uint32_t texture_upload_linear(const uint8_t *pixels, int width, int height, int depth)
{
    return texture_upload(pixels, width, height, depth, texture_flag_base_linear);
}

// Sides that are not powers of two are resampled and passed through this function once more; the
// second pass always takes the direct path. Both sides shrink even if only one is odd: 256 x 100
// becomes 128 x 64.
uint32_t texture_upload_reduced(const uint8_t *pixels, int width, int height, int depth, int detail,
                                uint32_t flags, const char *name)
{
    if (!is_power_of_two(width) || !is_power_of_two(height)) {
        int new_width = texture_reduced_side(width), new_height = texture_reduced_side(height);
        uint8_t *resampled = mip_resample_nearest(pixels, width, height, depth, new_width, new_height);
        uint32_t id = texture_upload_reduced(resampled, new_width, new_height, depth, detail, flags, name);
        // The nested call uploads from inside this buffer, so it can go only now; OpenGL has its
        // own copy.
        tracked_free(resampled);
        return id;
    }
    int w = width, h = height, lossless = 0;
    const uint8_t *start = texture_reduce_levels(pixels, &w, &h, depth, detail, &lossless);
    // Levels dropped for the detail setting alone print nothing, and a null name silences the
    // message.
    if (lossless > 0 && name) {
        char text[160];
        snprintf(text, sizeof text, "%.64s reduced to %dx%d (originally %dx%d)", name, w, h, width, height);
        console_print(text);
    }
    // Coarser levels follow start directly, so it is a complete chain itself: 512 x 512 with
    // detail 2 starts at 128 x 128 or coarser.
    return texture_upload(start, w, h, depth, flags);
}

// Expects 4 bytes per texel. A level with a side of 1 or 2 is cleared entirely.
static void clear_outer_ring(uint8_t *level, int width, int height)
{
    static const uint8_t clear_white[4] = {255, 255, 255, 0};
    for (int x = 0; x < width; x++) {
        memcpy(level + (size_t)x * 4, clear_white, 4);
        memcpy(level + ((size_t)(height - 1) * width + x) * 4, clear_white, 4);
    }
    for (int y = 0; y < height; y++) {
        memcpy(level + (size_t)y * width * 4, clear_white, 4);
        memcpy(level + ((size_t)y * width + width - 1) * 4, clear_white, 4);
    }
}

// Draws the text in white, then maps each colour channel from colour0 (at 0) to colour255 (at
// 255). Returns 0 without allocating when the chain size is 0.
uint32_t text_texture_create(const char *text, int width, int height, const uint8_t colour255[3],
                             const uint8_t colour0[3])
{
    size_t size = mip_chain_size(width, height, 4);
    if (!size)
        return 0;
    uint8_t *chain = (uint8_t *)xmalloc(size);
    size_t texels = (size_t)width * height;
    for (size_t i = 0; i < texels; i++) {
        chain[4 * i] = chain[4 * i + 1] = chain[4 * i + 2] = 255;
        chain[4 * i + 3] = 0;
    }
    text_rasterise(chain, width, height, 1.0f, 1.0f, 1.0f, 1.0f, text);
    for (size_t i = 0; i < texels; i++)
        for (int c = 0; c < 3; c++) {
            // A channel of 51 gives t = 0.2, so colour0 10 and colour255 110 yield 30. Alpha keeps
            // its rasterised value.
            float t = chain[4 * i + c] / 255.0f;
            chain[4 * i + c] = (uint8_t)lroundf(colour0[c] + t * (colour255[c] - colour0[c]));
        }
    // Only the base level was recoloured, so the coarser levels must be built after it.
    mip_build_rgba(chain, width, height);
    uint8_t *level = chain;
    int w = width, h = height;
    for (;;) {
        // Edge clamping repeats the outermost texels beyond the image, so each level needs its own
        // transparent ring, down to the 1 x 1 level.
        clear_outer_ring(level, w, h);
        if (w == 1 && h == 1)
            break;
        level += (size_t)w * h * 4;
        w = mip_next_side(w);
        h = mip_next_side(h);
    }
    uint32_t id = texture_upload(chain, width, height, 4, 0);
    tracked_free(chain);
    return id;
}
