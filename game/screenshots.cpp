// Screenshots. The Screenshot binding only asks; the frame loop takes the picture from
// the back buffer after the menus are drawn and before the swap, since the buffer's
// contents after a swap are undefined on some drivers. The first screenshot of a run
// numbers itself one past the highest "screenshot<n>" name in the file list (numbers
// beyond the int range are ignored); later ones count on, so names written this run,
// which the file list does not know, are never reused.
#include "game/screenshots.h"

#include "assets/png_io.h"
#include "core/alloc.h"
#include "core/console.h"
#include "core/vfile.h"

#include <GL/gl.h>
#include <ctype.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int counter;
static int requested;

void screenshots_reset(void)
{
    counter = 0;
    requested = 0;
}

int next_screenshot_number(const char *const *files)
{
    if (counter < 1) {
        long long highest = 0;
        for (const char *const *f = files; f && *f; f++) {
            if (strncmp(*f, "screenshot", 10) != 0 || !isdigit((unsigned char)(*f)[10]))
                continue;
            long long n = 0;
            const char *p = *f + 10;
            for (; isdigit((unsigned char)*p) && n <= INT_MAX; p++)
                n = n * 10 + (*p - '0');
            if (n < INT_MAX && n > highest)
                highest = n;
        }
        counter = (int)highest + 1;
    }
    return counter++;
}

uint8_t *read_frame_rgb(int width, int height)
{
    if (width <= 0 || height <= 0)
        return NULL;
    uint8_t *rgb = (uint8_t *)malloc((size_t)width * (size_t)height * 3);
    if (!rgb)
        return NULL;
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, rgb);
    return rgb;
}

int write_screenshot(int number, const uint8_t *rgb, int width, int height)
{
    char name[32];
    snprintf(name, sizeof name, "@screenshot%03d.png", number);
    if (rgb && png_write_rgb8(name, rgb, width, height)) {
        console_printf("Saved \"%s\"\n", name + 1);
        return 1;
    }
    console_printf("Can't write '%s'\n", name + 1);
    return 0;
}

void save_screenshot(void)
{
    requested = 1;
}

void take_requested_screenshot(int width, int height)
{
    if (!requested)
        return;
    requested = 0;
    int number = next_screenshot_number(file_list());
    uint8_t *rgb = read_frame_rgb(width, height);
    write_screenshot(number, rgb, width, height);
    free(rgb);
}
