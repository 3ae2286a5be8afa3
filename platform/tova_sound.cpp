// The sound interface. Three drivers fill the same table of sixteen operations: the
// OpenAL driver with one buffer and source per sound, the SDL-audio driver over the
// software mixer, and the readback driver that hands mixed blocks back to the game.
// At most one driver is current; the game calls the forwarders below and never asks
// which driver it has. Open tries the OpenAL driver first (option dsnd), then the
// mixer driver (option waveout); with neither the game runs silent. The interface logs
// nothing of its own: each driver reports its own failures.
#include "platform/tova_sound.h"
#include "platform/tova_options.h"
#include "platform/tova_sound_mixer_driver.h"
#include "platform/tova_sound_openal.h"
#include "platform/tova_sound_readback.h"

#include <stddef.h>

static const tova_sound_driver *current_driver;

const tova_sound_driver *tova_sound_current_driver(void)
{
    return current_driver;
}

tova_sound_device *tova_sound_open(tova_window *window)
{
    if (current_driver)
        return NULL;
    tova_sound_device *device = NULL;
    if (tova_option_bool("dsnd", 1)) {
        device = tova_sound_openal_driver.open(window);
        if (device) {
            current_driver = &tova_sound_openal_driver;
            return device;
        }
    }
    if (tova_option_bool("waveout", 1)) {
        device = tova_sound_mixer_driver.open(window);
        if (device)
            current_driver = &tova_sound_mixer_driver;
    }
    return device;
}

// A driver still open here would keep its device and its thread for the rest of the
// run, so it is closed first.
tova_sound_device *tova_sound_open_readback(tova_window *window, int rate, int frames_per_block)
{
    if (current_driver) {
        current_driver->close(NULL);
        current_driver = NULL;
    }
    tova_sound_device *device = tova_sound_readback_driver.open_readback(window, rate, frames_per_block);
    if (device)
        current_driver = &tova_sound_readback_driver;
    return device;
}

void tova_sound_close(tova_sound_device *device)
{
    if (!current_driver)
        return;
    current_driver->close(device);
    current_driver = NULL;
}

int tova_sound_update(tova_sound_device *device)
{
    return current_driver ? current_driver->update(device) : 0;
}

unsigned char *tova_sound_readback(tova_sound_device *device)
{
    return current_driver ? current_driver->readback(device) : NULL;
}

tova_sound *tova_sound_create(tova_sound_device *device, int length, const void *samples, int rate)
{
    return current_driver ? current_driver->create(device, length, samples, rate) : NULL;
}

tova_sound *tova_sound_clone(tova_sound *sound)
{
    return current_driver && sound ? current_driver->clone(sound) : NULL;
}

void tova_sound_free(tova_sound *sound)
{
    if (current_driver && sound)
        current_driver->free(sound);
}

int tova_sound_play(tova_sound *sound)
{
    return current_driver && sound ? current_driver->play(sound) : 0;
}

int tova_sound_stop(tova_sound *sound)
{
    return current_driver && sound ? current_driver->stop(sound) : 0;
}

int tova_sound_set_frequency(tova_sound *sound, int frequency)
{
    return current_driver && sound ? current_driver->set_frequency(sound, frequency) : 0;
}

int tova_sound_set_volume(tova_sound *sound, int volume)
{
    return current_driver && sound ? current_driver->set_volume(sound, volume) : 0;
}

int tova_sound_set_pan(tova_sound *sound, int pan)
{
    return current_driver && sound ? current_driver->set_pan(sound, pan) : 0;
}

int tova_sound_set_loop(tova_sound *sound, int loop)
{
    return current_driver && sound ? current_driver->set_loop(sound, loop) : 0;
}

int tova_sound_get_position(tova_sound *sound)
{
    return current_driver && sound ? current_driver->get_position(sound) : 0;
}

int tova_sound_write(tova_sound *sound, int length, const void *data, int offset)
{
    return current_driver && sound ? current_driver->write(sound, length, data, offset) : 0;
}
