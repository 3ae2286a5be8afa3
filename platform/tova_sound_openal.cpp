// The per-sound driver gives every sound an OpenAL buffer of 8-bit unsigned mono
// samples and a source playing it; a clone is another source on the same buffer, and
// a copy of the samples, shared by reference count, lets writes wrap like the mixer's.
// Sounds created at rate 0 play at 22,050 Hz and alone accept frequency changes
// (through the source's pitch); the others keep the rate they were made with.
//
// Volume and pan follow an attenuation scale in hundredths of a decibel (-10,000 is
// silence) taken from a 1,025-entry logarithmic table: the volume lowers both sides,
// the pan lowers the far side only. OpenAL has no pan for a mono source, so the two
// side levels become a gain (their combined power) and a direction on the listener's
// horizontal half circle (their balance), with distance attenuation off.
//
// Writes into a buffer that is playing need AL_SOFT_buffer_sub_data; an OpenAL without
// it does not open this driver, and the mixer driver plays instead. The driver logs
// nothing: every OpenAL error makes its operation return 0.
#include "platform/tova_sound_openal.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

// Turns sound operations into OpenAL calls on one device and context held at file scope. Creating
// copies the samples, uploads them to a buffer and puts a source on it; cloning adds a source to
// the same samples, and freeing the last sound on them drops copy and buffer. Volume and pan are
// stored in the sound and applied together by one function, since the pan also changes the overall
// level. Code that reports an OpenAL failure first clears the sticky error, so that what it reads
// afterwards is its own. Sounds must be freed before close destroys the context, which the
// interface sees to.
enum { default_rate = 22050, attenuation_entries = 1025 };

struct openal_samples {
    int references;
    // At least 1, since create refuses less, so the modulo in openal_write never divides by zero.
    int length;
    unsigned char *bytes;
    ALuint buffer;
};

struct openal_sound {
    openal_samples *samples;
    ALuint source;
    int volume;
    int pan;
    int flags;  // 1 loop
    int fixed_rate;
};

struct openal_device {
    ALCdevice *device;
    ALCcontext *context;
};

typedef void(AL_APIENTRY *sub_data_function)(ALuint, ALenum, const ALvoid *, ALsizei, ALsizei);

static openal_device open_device;
static sub_data_function buffer_sub_data;
// Used where the extension is missing, and enough on its own to let open succeed. It stays set
// when the device is released.
static tova_sound_openal_buffer_writer test_writer;
static int16_t attenuation_table[attenuation_entries];
static int attenuation_made;

void tova_sound_openal_set_buffer_writer(tova_sound_openal_buffer_writer writer)
{
    test_writer = writer;
}

int tova_sound_openal_attenuation(int level)
{
    if (!attenuation_made) {
        attenuation_table[0] = -10000;
        for (int i = 1; i < attenuation_entries - 1; i++)
            attenuation_table[i] = (int16_t)(2000.0 * log10(i / 1024.0 * 100000.0) - 10000.0);
        // The extra entry gives the top step, 1,023, a next one to interpolate towards.
        attenuation_table[attenuation_entries - 1] = 0;
        attenuation_made = 1;
    }
    if (level < 0)
        return -10000;
    if (level > 32767)
        return 0;
    const int16_t *t = attenuation_table;
    // Entries are 32 levels apart and the low five bits interpolate. Level 16,384 hits entry 512,
    // which is -602 or about half amplitude; level 16 lies midway between -10,000 and -6,020,
    // giving -8,010.
    int i = level >> 5;
    return t[i] + (((t[i + 1] - t[i]) * (level & 31)) >> 5);
}

static double amplitude_of(int hundredths_db)
{
    // The floor becomes a true 0, where the formula would leave 0.00001.
    return hundredths_db <= -10000 ? 0.0 : pow(10.0, hundredths_db / 2000.0);
}

static int apply_volume_and_pan(openal_sound *sound)
{
    int p = sound->pan;
    // The sign tells which side is lowered: negative the right, positive the left, 0 neither. A
    // pan of -32,767 looks up level 0 and gives -10,000, silence on the right.
    int pan_db = p < 0 ? tova_sound_openal_attenuation(p + 32767) : -tova_sound_openal_attenuation(32767 - p);
    // A centred sound is played at half level and a full pan at nearly full: volume 32,767 gives
    // 16,383 at pan 0 and 32,766 at pan 32,767. The volume is not clamped when set, hence the wide
    // product and the clamps on the next line.
    long long level = (long long)sound->volume * (abs(p) / 2 + 16384) / 32768;
    int volume_db = tova_sound_openal_attenuation(level > 32767 ? 32768 : level < 0 ? -1 : (int)level);
    double both = amplitude_of(volume_db);
    double left = both * (pan_db > 0 ? amplitude_of(-pan_db) : 1.0);
    double right = both * (pan_db < 0 ? amplitude_of(pan_db) : 1.0);
    double gain = sqrt(left * left + right * right);
    // Equal sides make atan2 give 45 degrees and so angle 0, straight ahead. The right side alone
    // gives 90, less 45 and doubled is 90 again, which is position (1, 0, 0). With gain 0 the
    // formula would point hard left, so silence is placed ahead.
    double angle = gain > 0 ? (atan2(right, left) - M_PI / 4) * 2 : 0.0;

    alGetError();
    alSourcef(sound->source, AL_GAIN, (ALfloat)gain);
    if (alGetError() != AL_NO_ERROR)
        return 0;
    alSource3f(sound->source, AL_POSITION, (ALfloat)sin(angle), 0.0f, (ALfloat)-cos(angle));
    return alGetError() == AL_NO_ERROR;
}

static void release_device(void)
{
    // The context is taken out of use before it is destroyed, and destroyed before its device is
    // closed. The checks let open call this when only the device exists.
    if (open_device.context) {
        alcMakeContextCurrent(NULL);
        alcDestroyContext(open_device.context);
    }
    if (open_device.device)
        alcCloseDevice(open_device.device);
    open_device.context = NULL;
    open_device.device = NULL;
    buffer_sub_data = NULL;
}

static tova_sound_device *openal_open(tova_window *window)
{
    if (open_device.device)
        return NULL;
    open_device.device = alcOpenDevice(NULL);
    if (!open_device.device)
        return NULL;
    open_device.context = alcCreateContext(open_device.device, NULL);
    if (!open_device.context || !alcMakeContextCurrent(open_device.context)) {
        release_device();
        return NULL;
    }
    // Extension queries answer for the current context, so this must follow alcMakeContextCurrent.
    if (alIsExtensionPresent("AL_SOFT_buffer_sub_data"))
        buffer_sub_data = (sub_data_function)alGetProcAddress("alBufferSubDataSOFT");
    if (!buffer_sub_data && !test_writer) {
        release_device();
        return NULL;
    }
    alDistanceModel(AL_NONE);
    return (tova_sound_device *)&open_device;
}

static void openal_close(tova_sound_device *device)
{
    release_device();
}

static tova_sound_device *openal_open_readback(tova_window *window, int rate, int frames_per_block)
{
    return NULL;
}

static int openal_update(tova_sound_device *device)
{
    return 1;
}

static unsigned char *openal_readback(tova_sound_device *device)
{
    return NULL;
}

static int write_buffer_region(ALuint buffer, const unsigned char *data, int offset, int length)
{
    if (length == 0)
        return 1;
    if (buffer_sub_data) {
        alGetError();
        buffer_sub_data(buffer, AL_FORMAT_MONO8, data, offset, length);
        return alGetError() == AL_NO_ERROR;
    }
    test_writer(buffer, data, offset, length);
    return 1;
}

static openal_sound *new_source_on(openal_samples *samples)
{
    // Takes no reference: create's record starts at 1 for its first sound, and clone adds its own.
    // Volume and pan are still 0 on return and not yet applied, so the caller sets and applies
    // them.
    openal_sound *sound = (openal_sound *)calloc(1, sizeof *sound);
    if (!sound)
        return NULL;
    alGetError();
    alGenSources(1, &sound->source);
    if (alGetError() != AL_NO_ERROR) {
        free(sound);
        return NULL;
    }
    alSourcei(sound->source, AL_BUFFER, (ALint)samples->buffer);
    alSourcei(sound->source, AL_SOURCE_RELATIVE, AL_TRUE);
    if (alGetError() != AL_NO_ERROR) {
        alDeleteSources(1, &sound->source);
        free(sound);
        return NULL;
    }
    sound->samples = samples;
    return sound;
}

static tova_sound *openal_create(tova_sound_device *device, int length, const void *samples, int rate)
{
    if (!open_device.context || length <= 0 || rate < 0)
        return NULL;
    openal_samples *copy = (openal_samples *)calloc(1, sizeof *copy);
    unsigned char *bytes = (unsigned char *)malloc((size_t)length);
    if (!copy || !bytes) {
        free(copy);
        free(bytes);
        return NULL;
    }
    if (samples)
        memcpy(bytes, samples, (size_t)length);
    else
        memset(bytes, 0x80, (size_t)length);
    copy->references = 1;
    copy->length = length;
    copy->bytes = bytes;

    alGetError();
    alGenBuffers(1, &copy->buffer);
    if (alGetError() == AL_NO_ERROR) {
        alBufferData(copy->buffer, AL_FORMAT_MONO8, bytes, length, rate ? rate : default_rate);
        if (alGetError() == AL_NO_ERROR) {
            openal_sound *sound = new_source_on(copy);
            if (sound) {
                sound->volume = 32767;
                sound->fixed_rate = rate != 0;
                if (apply_volume_and_pan(sound))
                    return (tova_sound *)sound;
                // The source goes before the buffer, because OpenAL will not delete a buffer that
                // a source still holds.
                alDeleteSources(1, &sound->source);
                free(sound);
            }
        }
        alDeleteBuffers(1, &copy->buffer);
    }
    free(bytes);
    free(copy);
    return NULL;
}

static void drop_samples(openal_samples *samples)
{
    if (--samples->references > 0)
        return;
    alDeleteBuffers(1, &samples->buffer);
    free(samples->bytes);
    free(samples);
}

static tova_sound *openal_clone(tova_sound *from)
{
    openal_sound *original = (openal_sound *)from;
    openal_sound *sound = new_source_on(original->samples);
    if (!sound)
        return NULL;
    // Counted only once the source exists, so a failure before this leaves the original's count
    // alone, and one after it gives the count back through drop_samples.
    original->samples->references++;
    sound->volume = original->volume;
    sound->pan = original->pan;
    sound->flags = original->flags;
    sound->fixed_rate = original->fixed_rate;
    if (!apply_volume_and_pan(sound)) {
        alDeleteSources(1, &sound->source);
        drop_samples(sound->samples);
        free(sound);
        return NULL;
    }
    return (tova_sound *)sound;
}

static void openal_free(tova_sound *handle)
{
    openal_sound *sound = (openal_sound *)handle;
    alSourceStop(sound->source);
    alDeleteSources(1, &sound->source);
    drop_samples(sound->samples);
    free(sound);
}

static int openal_play(tova_sound *handle)
{
    openal_sound *sound = (openal_sound *)handle;
    alGetError();
    // Playing starts from the beginning, also for a sound already playing. The loop flag is handed
    // to OpenAL here, so openal_set_loop takes effect at the next play.
    alSourceRewind(sound->source);
    alSourcei(sound->source, AL_LOOPING, (sound->flags & 1) ? AL_TRUE : AL_FALSE);
    alSourcePlay(sound->source);
    return alGetError() == AL_NO_ERROR;
}

static int openal_stop(tova_sound *handle)
{
    openal_sound *sound = (openal_sound *)handle;
    alGetError();
    alSourceStop(sound->source);
    return alGetError() == AL_NO_ERROR;
}

static int openal_set_frequency(tova_sound *handle, int frequency)
{
    openal_sound *sound = (openal_sound *)handle;
    if (sound->fixed_rate || frequency < 1)
        return 0;
    alGetError();
    // A pitch of 1 is the buffer's own 22,050 Hz, so 44,100 gives 2 and 11,025 gives 0.5.
    alSourcef(sound->source, AL_PITCH, (ALfloat)((double)frequency / default_rate));
    return alGetError() == AL_NO_ERROR;
}

static int openal_set_volume(tova_sound *handle, int volume)
{
    openal_sound *sound = (openal_sound *)handle;
    sound->volume = volume;
    return apply_volume_and_pan(sound);
}

static int openal_set_pan(tova_sound *handle, int pan)
{
    openal_sound *sound = (openal_sound *)handle;
    sound->pan = pan < -32767 ? -32767 : pan > 32767 ? 32767 : pan;
    return apply_volume_and_pan(sound);
}

static int openal_set_loop(tova_sound *handle, int loop)
{
    openal_sound *sound = (openal_sound *)handle;
    sound->flags = loop ? sound->flags | 1 : sound->flags & ~1;
    return 1;
}

static int openal_get_position(tova_sound *handle)
{
    openal_sound *sound = (openal_sound *)handle;
    ALint offset = 0;
    alGetError();
    alGetSourcei(sound->source, AL_BYTE_OFFSET, &offset);
    return alGetError() == AL_NO_ERROR && offset > 0 ? offset : 0;
}

static int openal_write(tova_sound *handle, int length, const void *data, int offset)
{
    openal_sound *sound = (openal_sound *)handle;
    if (!data || length < 0 || offset < 0)
        return 0;
    openal_samples *samples = sound->samples;
    const unsigned char *in = (const unsigned char *)data;
    // Wider than int, as the offset plus the skipped bytes can pass INT_MAX.
    long long at = offset;
    // Only the last samples->length bytes of an overlong write can survive. Ten bytes at offset 3
    // of an 8-byte sound skip two and start at 5: three go to the end, five to the beginning.
    if (length > samples->length) {
        in += length - samples->length;
        at += length - samples->length;
        length = samples->length;
    }
    int start = (int)(at % samples->length);
    int first = length < samples->length - start ? length : samples->length - start;
    memcpy(samples->bytes + start, in, (size_t)first);
    memcpy(samples->bytes, in + first, (size_t)(length - first));
    int written = write_buffer_region(samples->buffer, samples->bytes + start, start, first);
    if (written && length > first)
        written = write_buffer_region(samples->buffer, samples->bytes, 0, length - first);
    return written;
}

// A slot added to tova_sound_driver must be filled at the same place here; a trailing one left out
// would be null.
const tova_sound_driver tova_sound_openal_driver = {
    openal_open,          openal_open_readback, openal_close,         openal_update,
    openal_readback,      openal_create,        openal_clone,         openal_free,
    openal_play,          openal_stop,          openal_set_frequency, openal_set_volume,
    openal_set_pan,       openal_set_loop,      openal_get_position,  openal_write,
};
