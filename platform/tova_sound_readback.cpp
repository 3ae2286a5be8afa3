// The readback driver runs one stereo software mixer on the game thread: the game asks
// for a block, the mixer mixes it, and the game writes it where it likes. There is no
// thread and no mutex. One allocation of frames x 10 bytes holds the left and right
// accumulators and the interleaved output block; the mixer record itself is the device.
#include "platform/tova_sound_readback.h"
#include "platform/tova_log.h"
#include "platform/tova_mixer.h"
#include "platform/tova_options.h"

#include <stdlib.h>

// The one mixer record, shared by every call below. Its address is the device handle, so the
// device parameters go unread and only one device can be open at a time.
static tova_mixer readback_mixer;
// Owns the allocation and doubles as the open flag: non-null from a successful open until
// readback_close.
static unsigned char *readback_block;

// Always refuses, so a device comes only from readback_open_readback.
static tova_sound_device *readback_open(tova_window *window)
{
    return NULL;
}

static tova_sound_device *readback_open_readback(tova_window *window, int rate, int frames_per_block)
{
    tova_log("Opening readback audio...\n");
    if (readback_block) {
        tova_log("Audio already open\n");
        return NULL;
    }
    // The upper limit keeps the size below at 167,772,160 bytes or less, which fits even a 32-bit
    // size_t.
    if (rate < 1 || frames_per_block < 1 || frames_per_block > (1 << 24)) {
        tova_log("Can't open readback audio at %d Hz with %d frames a block\n", rate, frames_per_block);
        return NULL;
    }
    unsigned char *block = (unsigned char *)malloc((size_t)frames_per_block * 10);
    if (!block) {
        tova_log("Malloc failed\n");
        return NULL;
    }
    // Set only once the allocation has succeeded, so a failed open leaves the driver closed and
    // can be tried again.
    readback_block = block;
    // The 32-bit accumulators come first to stay aligned. With 512 frames, left starts at byte 0,
    // right at 2048 and output at 4096, leaving 1024 bytes: two per frame, one for each channel.
    readback_mixer.left = (int32_t *)block;
    readback_mixer.right = (int32_t *)(block + (size_t)frames_per_block * 4);
    readback_mixer.output = block + (size_t)frames_per_block * 8;
    readback_mixer.channel_limit = tova_option_int("sound-channels", 16);
    readback_mixer.stereo = 1;
    readback_mixer.rate = rate;
    readback_mixer.frames = frames_per_block;
    tova_log("Audio opened!\n");
    return (tova_sound_device *)&readback_mixer;
}

// Ends the life of any block pointer got from readback_readback. Closing twice is harmless, since
// free accepts null.
static void readback_close(tova_sound_device *device)
{
    free(readback_block);
    readback_block = NULL;
    readback_mixer = tova_mixer();
}

// Nothing to do between blocks: mixing happens only when readback_readback is called.
static int readback_update(tova_sound_device *device)
{
    return 1;
}

// The result points into the driver's own allocation, so the caller must not free it and should
// use it before asking for the next block.
static unsigned char *readback_readback(tova_sound_device *device)
{
    if (!readback_block)
        return NULL;
    tova_mixer_mix_block(&readback_mixer);
    return readback_mixer.output;
}

static tova_sound *readback_create(tova_sound_device *device, int length, const void *samples, int rate)
{
    if (!readback_block)
        return NULL;
    // A sound handle is really a tova_voice pointer; the functions below cast it back, so they
    // must only get sounds made by this driver.
    return (tova_sound *)tova_mixer_create(&readback_mixer, length, samples, rate);
}

static tova_sound *readback_clone(tova_sound *sound)
{
    return (tova_sound *)tova_mixer_clone((tova_voice *)sound);
}

static void readback_free(tova_sound *sound)
{
    tova_mixer_free((tova_voice *)sound);
}

static int readback_play(tova_sound *sound)
{
    return tova_mixer_play((tova_voice *)sound);
}

static int readback_stop(tova_sound *sound)
{
    return tova_mixer_stop((tova_voice *)sound);
}

static int readback_set_frequency(tova_sound *sound, int frequency)
{
    return tova_mixer_set_frequency((tova_voice *)sound, frequency);
}

static int readback_set_volume(tova_sound *sound, int volume)
{
    return tova_mixer_set_volume((tova_voice *)sound, volume);
}

static int readback_set_pan(tova_sound *sound, int pan)
{
    return tova_mixer_set_pan((tova_voice *)sound, pan);
}

static int readback_set_loop(tova_sound *sound, int loop)
{
    return tova_mixer_set_loop((tova_voice *)sound, loop);
}

static int readback_get_position(tova_sound *sound)
{
    return tova_mixer_get_position((tova_voice *)sound);
}

static int readback_write(tova_sound *sound, int length, const void *data, int offset)
{
    return tova_mixer_write((tova_voice *)sound, length, data, offset);
}

// Entries are matched by position. Several neighbours share a signature, such as set_volume and
// set_pan, so swapping them would still compile.
const tova_sound_driver tova_sound_readback_driver = {
    readback_open,         readback_open_readback, readback_close,     readback_update,
    readback_readback,     readback_create,        readback_clone,     readback_free,
    readback_play,         readback_stop,          readback_set_frequency, readback_set_volume,
    readback_set_pan,      readback_set_loop,      readback_get_position,  readback_write,
};
