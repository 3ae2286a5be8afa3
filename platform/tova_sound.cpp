// The sound interface. Three drivers fill the same table of sixteen operations: the
// OpenAL driver with one buffer and source per sound, the SDL-audio driver over the
// software mixer, and the readback driver that hands mixed blocks back to the game.
// At most one driver is current; the game calls the forwarders below and never asks
// which driver it has. Open tries the OpenAL driver first (option dsnd), then the
// mixer driver (option waveout); with neither the game runs silent. The interface logs
// nothing of its own: each driver reports its own failures.
//
// The interface lists every sound made through it, all of them the current driver's.
// Closing a driver, also the one the readback driver replaces, frees its sounds first,
// so no voice of an old driver is mixed on and no source outlives its context; a
// forwarder given a sound that is not listed (freed, or its driver closed since) does
// nothing and returns 0. The list is a hash set of pointers, so the check costs the
// same with a thousand sounds as with one.
#include "platform/tova_sound.h"
#include "platform/tova_options.h"
#include "platform/tova_sound_mixer_driver.h"
#include "platform/tova_sound_openal.h"
#include "platform/tova_sound_readback.h"

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

static const tova_sound_driver *current_driver;

// Open addressing with linear probing; capacity a power of two, at most half full.
static tova_sound **live_sounds;
static size_t live_capacity;
static size_t live_count;

static size_t live_slot(const tova_sound *sound)
{
    uint64_t key = (uint64_t)(uintptr_t)sound;
    key ^= key >> 33;
    key *= 0xff51afd7ed558ccdull;
    key ^= key >> 33;
    return (size_t)key & (live_capacity - 1);
}

static int is_live(const tova_sound *sound)
{
    if (!sound || live_count == 0)
        return 0;
    for (size_t i = live_slot(sound); live_sounds[i]; i = (i + 1) & (live_capacity - 1))
        if (live_sounds[i] == sound)
            return 1;
    return 0;
}

static void put_live(tova_sound *sound)
{
    size_t i = live_slot(sound);
    while (live_sounds[i])
        i = (i + 1) & (live_capacity - 1);
    live_sounds[i] = sound;
    live_count++;
}

static int grow_live(void)
{
    size_t old_capacity = live_capacity;
    tova_sound **old = live_sounds;
    size_t capacity = old_capacity ? 2 * old_capacity : 64;
    tova_sound **grown = (tova_sound **)calloc(capacity, sizeof *grown);
    if (!grown)
        return 0;
    live_sounds = grown;
    live_capacity = capacity;
    live_count = 0;
    for (size_t i = 0; i < old_capacity; i++)
        if (old[i])
            put_live(old[i]);
    free(old);
    return 1;
}

// A sound just made joins the list; one that cannot be listed is freed again.
static tova_sound *listed(tova_sound *sound)
{
    if (!sound)
        return NULL;
    if (2 * (live_count + 1) > live_capacity && !grow_live()) {
        current_driver->free(sound);
        return NULL;
    }
    put_live(sound);
    return sound;
}

static void unlist(tova_sound *sound)
{
    size_t mask = live_capacity - 1, i = live_slot(sound);
    while (live_sounds[i] != sound)
        i = (i + 1) & mask;
    live_sounds[i] = NULL;
    live_count--;
    // Entries after the hole that probed past it move back into it.
    for (size_t j = (i + 1) & mask; live_sounds[j]; j = (j + 1) & mask) {
        size_t home = live_slot(live_sounds[j]);
        if (((j - home) & mask) >= ((j - i) & mask)) {
            live_sounds[i] = live_sounds[j];
            live_sounds[j] = NULL;
            i = j;
        }
    }
}

// Frees every listed sound through the driver that made them.
static void release_sounds(void)
{
    for (size_t i = 0; i < live_capacity; i++)
        if (live_sounds[i]) {
            current_driver->free(live_sounds[i]);
            live_sounds[i] = NULL;
        }
    live_count = 0;
}

static void close_current(tova_sound_device *device)
{
    release_sounds();
    current_driver->close(device);
    current_driver = NULL;
}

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
    if (current_driver)
        close_current(NULL);
    tova_sound_device *device = tova_sound_readback_driver.open_readback(window, rate, frames_per_block);
    if (device)
        current_driver = &tova_sound_readback_driver;
    return device;
}

void tova_sound_close(tova_sound_device *device)
{
    if (current_driver)
        close_current(device);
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
    return current_driver ? listed(current_driver->create(device, length, samples, rate)) : NULL;
}

tova_sound *tova_sound_clone(tova_sound *sound)
{
    return is_live(sound) ? listed(current_driver->clone(sound)) : NULL;
}

void tova_sound_free(tova_sound *sound)
{
    if (!is_live(sound))
        return;
    unlist(sound);
    current_driver->free(sound);
}

int tova_sound_play(tova_sound *sound)
{
    return is_live(sound) ? current_driver->play(sound) : 0;
}

int tova_sound_stop(tova_sound *sound)
{
    return is_live(sound) ? current_driver->stop(sound) : 0;
}

int tova_sound_set_frequency(tova_sound *sound, int frequency)
{
    return is_live(sound) ? current_driver->set_frequency(sound, frequency) : 0;
}

int tova_sound_set_volume(tova_sound *sound, int volume)
{
    return is_live(sound) ? current_driver->set_volume(sound, volume) : 0;
}

int tova_sound_set_pan(tova_sound *sound, int pan)
{
    return is_live(sound) ? current_driver->set_pan(sound, pan) : 0;
}

int tova_sound_set_loop(tova_sound *sound, int loop)
{
    return is_live(sound) ? current_driver->set_loop(sound, loop) : 0;
}

int tova_sound_get_position(tova_sound *sound)
{
    return is_live(sound) ? current_driver->get_position(sound) : 0;
}

int tova_sound_write(tova_sound *sound, int length, const void *data, int offset)
{
    return is_live(sound) ? current_driver->write(sound, length, data, offset) : 0;
}
