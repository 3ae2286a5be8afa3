// The game's one sound interface: sixteen operations that every driver fills in, the
// current driver, and the forwarders the game calls.
#pragma once

struct tova_window;        // the platform window; sound only passes it on
struct tova_sound_device;  // a driver's own device state
struct tova_sound;         // a driver's own sound (a mixer voice, an OpenAL source)

// Slots in the order the drivers fill them. Lengths and offsets are bytes of 8-bit
// unsigned mono samples (0x80 is silence).
struct tova_sound_driver {
    tova_sound_device *(*open)(tova_window *window);
    tova_sound_device *(*open_readback)(tova_window *window, int rate, int frames_per_block);
    void (*close)(tova_sound_device *device);
    int (*update)(tova_sound_device *device);
    unsigned char *(*readback)(tova_sound_device *device);
    tova_sound *(*create)(tova_sound_device *device, int length, const void *samples, int rate);
    tova_sound *(*clone)(tova_sound *sound);
    void (*free)(tova_sound *sound);
    int (*play)(tova_sound *sound);
    int (*stop)(tova_sound *sound);
    int (*set_frequency)(tova_sound *sound, int frequency);
    int (*set_volume)(tova_sound *sound, int volume);
    int (*set_pan)(tova_sound *sound, int pan);
    int (*set_loop)(tova_sound *sound, int loop);
    int (*get_position)(tova_sound *sound);
    int (*write)(tova_sound *sound, int length, const void *data, int offset);
};

// The per-sound OpenAL driver when the option dsnd allows it and it opens, else the
// mixer driver when waveout allows it. Null when a driver is already current or none opens.
tova_sound_device *tova_sound_open(tova_window *window);
// Closes whatever driver is current, then makes the readback driver current.
tova_sound_device *tova_sound_open_readback(tova_window *window, int rate, int frames_per_block);
// The current driver's close; afterwards no driver is current.
void tova_sound_close(tova_sound_device *device);

// Forwarders to the current driver. With no driver open, or given a sound freed or made
// by a driver closed since, they do nothing and return 0 or null. Closing a driver frees
// the sounds it made.
int tova_sound_update(tova_sound_device *device);
// One mixed block (frames x 2 bytes, stereo) from the readback driver; null from the others.
unsigned char *tova_sound_readback(tova_sound_device *device);
// rate 0 asks for the driver's default and allows later frequency changes.
tova_sound *tova_sound_create(tova_sound_device *device, int length, const void *samples, int rate);
tova_sound *tova_sound_clone(tova_sound *sound);
void tova_sound_free(tova_sound *sound);
int tova_sound_play(tova_sound *sound);
int tova_sound_stop(tova_sound *sound);
int tova_sound_set_frequency(tova_sound *sound, int frequency);
// 0 to 32,767.
int tova_sound_set_volume(tova_sound *sound, int volume);
// -32,768 (left) to 32,767 (right).
int tova_sound_set_pan(tova_sound *sound, int pan);
int tova_sound_set_loop(tova_sound *sound, int loop);
// Byte offset of the play position; 0 when not playing.
int tova_sound_get_position(tova_sound *sound);
// Copies data into the sound at the offset, wrapping at the sound's end.
int tova_sound_write(tova_sound *sound, int length, const void *data, int offset);

// The driver now current, or null.
const tova_sound_driver *tova_sound_current_driver(void);
