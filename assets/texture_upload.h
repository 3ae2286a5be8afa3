// Handing images to OpenGL: one upload routine for whole mip chains, the reducing
// path of texture loading in front of it, and textures made from text.
#pragma once

#include <stdint.h>

// Upload flags.
enum {
    texture_flag_repeat_s = 1,    // repeat horizontally (else clamp to the edge)
    texture_flag_repeat_t = 2,    // repeat vertically
    texture_flag_compress = 4,    // a compressed internal format, when the driver has one
    texture_flag_base_linear = 8  // base level only, filtered linearly
};

// Uploads a chain (the caller keeps it) and charges texture_memory_bytes.
uint32_t texture_upload(const uint8_t *pixels, int width, int height, int depth, uint32_t flags);
uint32_t texture_upload_mipmapped(const uint8_t *pixels, int width, int height, int depth);
uint32_t texture_upload_linear(const uint8_t *pixels, int width, int height, int depth);
// The path of load_texture: power-of-two resampling, `detail` finest levels dropped,
// levels without visible detail dropped (reported under the name when it is given).
uint32_t texture_upload_reduced(const uint8_t *pixels, int width, int height, int depth, int detail,
                                uint32_t flags, const char *name);

// An RGBA texture showing the text painted with the numbers font, colour255 where the
// paint is full and colour0 where there is none (three bytes each); a transparent
// white ring on every level keeps clamped edges clean. Used for number plates.
uint32_t text_texture_create(const char *text, int width, int height, const uint8_t colour255[3],
                             const uint8_t colour0[3]);
