// Animated textures and alias files.
//
// An "ANIM1" file holds a sequence length, a frame count, a period (ticks per step)
// and a loop flag, then the sequence of frame indices, then the frames: "Z7" followed
// by the rest of a Z7 image in the same file, or "PNG" and a PNG name on the rest of
// the line. Every frame is made power-of-two sized with at most 65,536 texels and must
// match frame 0 in size and depth. The texture holds one frame at a time; once per
// drawn frame animate_textures works out the frame for the tick and, when it changed,
// replaces the texture's levels in place. A period below 1 and sequence entries
// outside the frames are refused when the file is read, so stepping never divides by
// zero or indexes past the frame table.
//
// A "LINK" file names another texture. While the target loads, and for ever after if
// it cannot be loaded, the alias points at "@colors/white.png"; that also ends a chain
// of links that comes back to itself. A chain of distinct links stops at
// longest_link_chain files with the white texture, so no file can make the loader
// recurse without end.
//
// Link targets and the PNG frames of a sequence come from files a track maker writes:
// like the track files, they name game data only ("@" names, which stay inside the
// roots); any other name is refused with a message.
#include "assets/animated_texture.h"
#include "assets/gl_caps.h"
#include "assets/image_formats.h"
#include "assets/mip_chain.h"
#include "assets/png_io.h"
#include "assets/texture_manager.h"
#include "assets/texture_reduce.h"
#include "assets/texture_upload.h"
#include "core/alloc.h"
#include "core/console.h"
#include "core/growable_array.h"
#include "core/vfile.h"

#include <ctype.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

enum { longest_link_chain = 16 };

static growable_array anim_list;  // texture_anim *
static int link_depth;            // LINK files being read, one inside the other

// 1 for a game-data name; otherwise the refusal is logged against the file naming it.
static int game_data_name(const char *name, const char *file_name)
{
    if (game_data_name_acceptable(name))
        return 1;
    console_printf("Refused file name '%.900s' in '%.100s': only game-data names are read", name, file_name);
    return 0;
}

void animated_textures_init(void)
{
    if (!anim_list.data)
        growable_array_init(&anim_list, sizeof(texture_anim *));
}

static void anim_free(texture_anim *anim)
{
    for (int i = 0; i < anim->frame_count; i++)
        tracked_free(anim->frames[i].pixels);
    tracked_free(anim->frames);
    tracked_free(anim->sequence);
    tracked_free(anim);
}

static texture_anim *anim_at(int index)
{
    return *(texture_anim **)growable_array_at(&anim_list, index);
}

texture_anim *texture_anim_find(uint32_t texture_id)
{
    for (int i = 0; i < anim_list.count; i++)
        if (anim_at(i)->texture_id == texture_id)
            return anim_at(i);
    return NULL;
}

void animated_textures_purge(void)
{
    for (int i = anim_list.count - 1; i >= 0; i--) {
        texture_anim *anim = anim_at(i);
        if (texture_find_record(anim->texture_id))
            continue;
        if (debug_level)
            console_printf("deleting anim %d for tid %d", i, (int)anim->texture_id);
        anim_free(anim);
        memmove((texture_anim **)anim_list.data + i, (texture_anim **)anim_list.data + i + 1,
                sizeof(texture_anim *) * (anim_list.count - i - 1));
        anim_list.count--;
    }
}

void animated_textures_free(void)
{
    for (int i = 0; i < anim_list.count; i++)
        anim_free(anim_at(i));
    growable_array_free(&anim_list);
}

// One frame: 1 with its chain, or 0 after its message.
static int read_frame(vfile *file, const char *name, int index, texture_anim_frame *frame, int *no_token)
{
    char token[16];
    *no_token = 0;
    if (vfile_scanf(file, "%15s", token) != 1) {
        *no_token = 1;
        return 0;
    }
    if (strcmp(token, "Z7") == 0) {
        if (!predictive_image_read(token, file, &frame->pixels, &frame->width, &frame->height, 4)) {
            console_printf("Error reading .seq frame %d", index);
            return 0;
        }
        frame->depth = 4;
    } else if (strcmp(token, "PNG") == 0) {
        char line[1024];
        if (!vfile_gets(file, line, sizeof line)) {
            console_printf("EOF while reading .seq");
            return 0;
        }
        char *start = line;
        while (*start && isspace((unsigned char)*start))
            start++;
        size_t length = strlen(start);
        while (length > 0 && isspace((unsigned char)start[length - 1]))
            start[--length] = 0;
        if (!game_data_name(start, name))
            return 0;
        char *info_text;
        if (!png_read_texture(start, &frame->pixels, &frame->width, &frame->height, &frame->depth, &info_text)) {
            console_printf("Can't read %.900s", start);
            return 0;
        }
        tracked_free(info_text);
    } else {
        console_printf("Error reading .seq frame %d", index);
        return 0;
    }
    image_make_power_of_two(&frame->pixels, &frame->width, &frame->height, frame->depth, 65536, 0);
    return 1;
}

static texture_anim *read_anim(vfile *file, const char *name)
{
    int sequence_length, frame_count, period, loop;
    if (vfile_scanf(file, "%d %d %d %d", &sequence_length, &frame_count, &period, &loop) != 4 ||
        sequence_length < 1 || frame_count < 1)
        return NULL;
    if (period < 1) {
        console_printf("Bad period %d in .seq", period);
        return NULL;
    }
    texture_anim *anim = (texture_anim *)tracked_calloc(1, sizeof(texture_anim));
    if (!anim)
        return NULL;
    anim->period = period;
    anim->loop = loop;
    // Grown as entries arrive, so a count the file does not back costs nothing.
    growable_array sequence, frames;
    growable_array_init(&sequence, sizeof(int));
    growable_array_init(&frames, sizeof(texture_anim_frame));
    int ok = 1;
    for (int i = 0; ok && i < sequence_length; i++) {
        int entry;
        if (vfile_scanf(file, "%d ", &entry) != 1) {
            ok = 0;
        } else if (entry < 0 || entry >= frame_count) {
            console_printf("Sequence entry %d out of range reading .seq", entry);
            ok = 0;
        } else if (!growable_array_append(&sequence, &entry)) {
            ok = 0;
        }
    }
    for (int i = 0; ok && i < frame_count; i++) {
        texture_anim_frame frame = {0, 0, 0, NULL};
        int no_token;
        if (!read_frame(file, name, i, &frame, &no_token)) {
            ok = 0;
            break;
        }
        if (!growable_array_append(&frames, &frame)) {
            tracked_free(frame.pixels);
            ok = 0;
            break;
        }
        const texture_anim_frame *first = (const texture_anim_frame *)frames.data;
        if (frame.width != first->width || frame.height != first->height) {
            console_printf("Width/height mismatch reading .seq");
            ok = 0;
        } else if (frame.depth != first->depth) {
            console_printf("Depth mismatch reading .seq");
            ok = 0;
        }
    }
    anim->sequence = (int *)sequence.data;
    anim->sequence_length = sequence.count;
    anim->frames = (texture_anim_frame *)frames.data;
    anim->frame_count = frames.count;
    if (!ok) {
        anim_free(anim);
        return NULL;
    }
    return anim;
}

uint32_t animated_texture_read(vfile *file, uint32_t flags, const char *name)
{
    texture_anim *anim = read_anim(file, name);
    if (anim && vfile_error(file)) {
        console_printf("Error reading .seq '%.900s': the file is damaged", name);
        anim_free(anim);
        return 0;
    }
    if (!anim)
        return 0;
    anim->current_frame = anim->sequence[0];
    const texture_anim_frame *frame = &anim->frames[anim->current_frame];
    anim->texture_id = texture_upload(frame->pixels, frame->width, frame->height, frame->depth,
                                      flags & (texture_flag_repeat_s | texture_flag_repeat_t));
    animated_textures_init();
    if (!growable_array_append(&anim_list, &anim)) {
        GLuint id = anim->texture_id;
        glDeleteTextures(1, &id);
        anim_free(anim);
        return 0;
    }
    return anim->texture_id;
}

static void show_frame(texture_anim *anim, int frame_index)
{
    const texture_anim_frame *frame = &anim->frames[frame_index];
    GLenum format = frame->depth == 4 ? GL_RGBA : GL_RGB;
    glBindTexture(GL_TEXTURE_2D, anim->texture_id);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const uint8_t *level_pixels = frame->pixels;
    int w = frame->width, h = frame->height;
    for (int level = 0;; level++) {
        int lw = w > 1 ? w : 1, lh = h > 1 ? h : 1;
        glTexSubImage2D(GL_TEXTURE_2D, level, 0, 0, lw, lh, format, GL_UNSIGNED_BYTE, level_pixels);
        if (lw == 1 && lh == 1)
            break;
        level_pixels += (size_t)lw * lh * frame->depth;
        w >>= 1;
        h >>= 1;
    }
    anim->current_frame = frame_index;
}

void animate_textures(int tick)
{
    if (tick < 0)
        return;
    for (int i = 0; i < anim_list.count; i++) {
        texture_anim *anim = anim_at(i);
        if (anim->paused)
            continue;
        long long elapsed = (long long)tick - anim->start_tick;
        if (elapsed < 0)
            elapsed = 0;
        long long step = elapsed / anim->period;
        if (anim->loop)
            step %= anim->sequence_length;
        else if (step > anim->sequence_length - 1)
            step = anim->sequence_length - 1;
        int frame = anim->sequence[step];
        if (frame != anim->current_frame)
            show_frame(anim, frame);
    }
}

void texture_anim_restart(uint32_t texture_id, int tick)
{
    texture_anim *anim = texture_anim_find(texture_id);
    if (anim) {
        anim->start_tick = tick;
        anim->paused = 0;
    }
}

void texture_anim_pause(uint32_t texture_id)
{
    texture_anim *anim = texture_anim_find(texture_id);
    if (anim)
        anim->paused = 1;
}

uint32_t alias_file_read(vfile *file, const char *name)
{
    int alias_index = texture_alias_add(name, "@colors/white.png");
    char text[1024];
    size_t length = vfile_read(file, text, sizeof text - 1);
    int damaged = vfile_error(file);
    vfile_close(file);
    if (damaged) {
        console_printf("Can't read LINK '%.900s': the file is damaged", name);
        return 0;
    }
    text[length] = 0;
    char *target = text;
    while (*target && isspace((unsigned char)*target))
        target++;
    length = strlen(target);
    while (length > 0 && isspace((unsigned char)target[length - 1]))
        target[--length] = 0;
    if (!game_data_name(target, name))
        return 0;
    if (link_depth >= longest_link_chain) {
        console_printf("Too many LINK levels at '%.900s'", name);
        return load_texture("@colors/white.png");
    }
    link_depth++;
    uint32_t texture_id = load_texture(target);
    link_depth--;
    const char *target_name = texture_id ? texture_name(texture_id) : NULL;
    if (target_name && alias_index >= 0)
        texture_alias_set_target(alias_index, target_name);
    return texture_id;
}
