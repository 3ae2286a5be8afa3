// Texture files without an image of their own: animated textures ("ANIM1", usually a
// ".seq" file), shown as one texture whose image is replaced as the simulation runs,
// and alias files ("LINK"), which name another texture.
#pragma once

#include <stdint.h>

struct vfile;

struct texture_anim_frame {
    int width;
    int height;
    int depth;
    uint8_t *pixels;  // owned mip chain
};

struct texture_anim {
    uint32_t texture_id;
    int sequence_length;  // at least 1
    int frame_count;      // at least 1
    int current_frame;    // the frame the texture holds
    int period;           // ticks per sequence step, at least 1
    int loop;
    int start_tick;
    int paused;
    texture_anim_frame *frames;
    int *sequence;  // frame indices 0..frame_count - 1
};

// Brings every unpaused animation to the simulation tick.
void animate_textures(int tick);
void texture_anim_restart(uint32_t texture_id, int tick);
void texture_anim_pause(uint32_t texture_id);
// The first animation showing that texture, or null.
texture_anim *texture_anim_find(uint32_t texture_id);

// Steps of load_texture: the stream sits after the token. The animated texture's id,
// or 0; the alias's target id (also 0), closing the stream.
uint32_t animated_texture_read(vfile *file, uint32_t flags, const char *name);
uint32_t alias_file_read(vfile *file, const char *name);

// The animation list, kept with the texture manager's lists.
void animated_textures_init(void);
// Removes animations whose texture has no texture record any more.
void animated_textures_purge(void);
void animated_textures_free(void);
