// The audio recording file lives from the sound step of start-up until sound is closed
// at shut-down; each world step appends exactly one block, so the file's length is
// 1380 bytes times the steps run.
#include "game/recording.h"
#include "core/console.h"
#include "core/vfile.h"
#include "platform/tova_sound.h"

#include <stddef.h>

static vfile *audio_file;

int recording_open_audio(const char *name)
{
    recording_close_audio();
    audio_file = vfile_open(name, "wb");
    if (!audio_file)
        console_printf("Can't open '%.400s'\n", name);
    return audio_file != NULL;
}

void recording_append_audio_block(tova_sound_device *device)
{
    if (!audio_file)
        return;
    const unsigned char *block = tova_sound_readback(device);
    if (block)
        vfile_write(audio_file, block, recording_audio_block);
}

void recording_close_audio(void)
{
    if (audio_file)
        vfile_close(audio_file);
    audio_file = NULL;
}
