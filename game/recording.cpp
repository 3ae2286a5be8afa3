// Recording. The audio recording file lives from the sound step of start-up until sound
// is closed at shut-down; each world step appends exactly one block, so the file's
// length is 1380 bytes times the steps run. A write that fails is said once on the
// console and the file is closed, so the game plays on without it.
//
// The video stream is a plain concatenation of binary PPM images on standard output,
// one per drawn frame, for an encoder reading the other end of a pipe. Nothing else
// writes to standard output. SIGPIPE is ignored once the stream starts, so an encoder
// that goes away stops the stream (one console line) instead of killing the game and
// losing its configuration.
#include "game/recording.h"
#include "core/console.h"
#include "core/vfile.h"
#include "game/screenshots.h"
#include "platform/tova_sound.h"

#include <errno.h>
#include <signal.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

static vfile *audio_file;
static char audio_name[512];
static int video_fd = 1, video_stopped, sigpipe_ignored;

int recording_open_audio(const char *name)
{
    recording_close_audio();
    audio_file = vfile_open(name, "wb");
    if (!audio_file)
        console_printf("Can't open '%.400s'\n", name);
    snprintf(audio_name, sizeof audio_name, "%s", name);
    return audio_file != NULL;
}

void recording_append_audio_block(tova_sound_device *device)
{
    if (!audio_file)
        return;
    const unsigned char *block = tova_sound_readback(device);
    if (block && vfile_write(audio_file, block, recording_audio_block) != recording_audio_block) {
        console_printf("Can't write '%.400s'\n", audio_name);
        recording_close_audio();
    }
}

void recording_close_audio(void)
{
    if (audio_file)
        vfile_close(audio_file);
    audio_file = NULL;
}

static int write_all(int fd, const void *data, size_t size)
{
    const char *p = (const char *)data;
    while (size > 0) {
        ssize_t n = write(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return 0;
        p += n;
        size -= (size_t)n;
    }
    return 1;
}

int write_ppm_frame(int fd, const uint8_t *rgb, int width, int height)
{
    char header[64];
    int length = snprintf(header, sizeof header, "P6\n%d %d\n255\n", width, height);
    if (!write_all(fd, header, (size_t)length))
        return 0;
    size_t row = (size_t)width * 3;
    for (int y = height - 1; y >= 0; y--)
        if (!write_all(fd, rgb + row * (size_t)y, row))
            return 0;
    return 1;
}

void recording_send_video_frame(const uint8_t *rgb, int width, int height)
{
    if (video_stopped)
        return;
    if (!sigpipe_ignored) {
        signal(SIGPIPE, SIG_IGN);
        sigpipe_ignored = 1;
    }
    if (!write_ppm_frame(video_fd, rgb, width, height)) {
        console_print("Video stream stopped: can't write to standard output\n");
        video_stopped = 1;
    }
}

void recording_write_video_frame(int width, int height)
{
    if (video_stopped)
        return;
    uint8_t *rgb = read_frame_rgb(width, height);
    if (!rgb)
        return;
    recording_send_video_frame(rgb, width, height);
    free(rgb);
}

int recording_video_running(void)
{
    return !video_stopped;
}

void recording_set_video_fd(int fd)
{
    video_fd = fd;
    video_stopped = 0;
}
