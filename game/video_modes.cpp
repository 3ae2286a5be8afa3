// The video-mode list. The option texts, their pointers and the size table live in one
// allocation, freed at shut-down. Options 0 and 1 have size (0, 0): the desktop's own
// mode and a window. Only modes in the first (the desktop's) colour depth are offered,
// so a mode is never switched to a depth the desktop does not run. Until the list is
// built, and after it is freed, the choice holds the two fixed options alone.
#include "game/video_modes.h"

#include "core/alloc.h"
#include "game/settings.h"
#include "platform/tova_window.h"

#include <stdio.h>

enum { mode_text_size = 22 };

static const char *const fixed_options[] = {"Default Fullscreen", "Windowed"};
static const int fixed_sizes[][2] = {{0, 0}, {0, 0}};
const int (*video_mode_sizes)[2] = fixed_sizes;
static void *mode_block;

void free_video_mode_list(void)
{
    video_mode_choice.options = fixed_options;
    video_mode_choice.option_count = 2;
    if (video_mode_choice.current >= 2)
        video_mode_choice.current = 0;
    video_mode_sizes = fixed_sizes;
    tracked_free(mode_block);
    mode_block = NULL;
}

void build_video_mode_list_from(const tova_display_mode *modes)
{
    free_video_mode_list();
    int kept = 0;
    for (int i = 0; modes && modes[i].width != 0; i++)
        kept += modes[i].bits_per_pixel == modes[0].bits_per_pixel;
    int count = 2 + kept;
    size_t sizes_bytes = sizeof(int[2]) * (size_t)count;
    size_t pointer_bytes = sizeof(const char *) * (size_t)count;
    char *block = (char *)tracked_malloc(sizes_bytes + pointer_bytes + (size_t)kept * mode_text_size);
    if (!block)
        fatal_out_of_memory();
    int(*sizes)[2] = (int(*)[2])block;
    const char **options = (const char **)(block + sizes_bytes);
    char *texts = block + sizes_bytes + pointer_bytes;
    for (int k = 0; k < 2; k++) {
        options[k] = fixed_options[k];
        sizes[k][0] = sizes[k][1] = 0;
    }
    int k = 2;
    for (int i = 0; modes && modes[i].width != 0; i++) {
        if (modes[i].bits_per_pixel != modes[0].bits_per_pixel)
            continue;
        char *text = texts + (size_t)(k - 2) * mode_text_size;
        snprintf(text, mode_text_size, "%dx%d", modes[i].width, modes[i].height);
        options[k] = text;
        sizes[k][0] = modes[i].width;
        sizes[k][1] = modes[i].height;
        k++;
    }
    mode_block = block;
    video_mode_choice.options = options;
    video_mode_choice.option_count = count;
    video_mode_sizes = sizes;
}

void build_video_mode_list(void)
{
    build_video_mode_list_from(tova_get_display_modes());
}
