// The mixer driver plays the software mixer through an SDL audio device opened for
// 8-bit unsigned samples, one channel or two as the device reports. An audio thread of
// our own mixes one fragment of 1/64 s after another into a ring of 64 fragment
// buffers and queues each to the device, staying "fragments ahead" fragments ahead of
// playback (sound-mixahead milliseconds, 1 to 32 fragments). A fragment counts as done
// once the device has taken its bytes from the queue. When the device takes nothing
// for about a second the queue is dropped, the timeout logged, and mixing goes on.
//
// The game thread's sound operations and the audio thread share the mixer under one
// mutex: every voice operation and every mixed fragment holds it. Close raises the
// stop flag (atomic: the two threads share it) and waits for the thread to end before
// the device goes, so nothing is queued once close has returned.
#include "platform/tova_sound_mixer_driver.h"
#include "platform/tova_log.h"
#include "platform/tova_mixer.h"
#include "platform/tova_mutex.h"
#include "platform/tova_options.h"
#include "platform/tova_time.h"

#include <SDL.h>
#include <atomic>
#include <stdlib.h>

// Feeds an SDL device's queue from a second thread and gives the game locked access to the mixer
// behind it. Open builds the device, the buffers, the mixer settings and the mutex, and starts the
// thread last, so the thread finds all it uses in place; release_driver takes them down and also
// serves open's later failures. The state is one set of file-level variables, so one device exists
// at a time. A game operation changes the mixer under the lock and is heard from the next fragment
// mixed, behind those already queued.
enum { fragment_count = 64, max_fragments_ahead = 32, done_wait_ms = 15 };

static SDL_AudioDeviceID audio_device;
static int fragments_written;
static int fragments_ahead;
static int error_flag;
static std::atomic<int> stop_requested;
static unsigned char *fragment_ring;
static int bytes_per_fragment;
static int32_t *accumulators;
static SDL_Thread *audio_thread;
static tova_mutex *mixer_mutex;
static tova_mixer driver_mixer;

static void wait_for_fragment_done(void)
{
    // One fragment less than the lead, so the wait ends when there is room for the next. With 8
    // ahead and 688 bytes a fragment the limit is 7 x 688 = 4,816 bytes; with 1 ahead it is 0 and
    // the queue must run empty.
    Uint32 limit = (Uint32)((fragments_ahead - 1) * bytes_per_fragment);
    int budget_ms = 985;
    // The stop flag is tested here too, so a close during a stall waits for one sleep rather than
    // the whole budget.
    while (SDL_GetQueuedAudioSize(audio_device) > limit && !stop_requested.load()) {
        tova_sleep(0, done_wait_ms * 1000);
        budget_ms -= done_wait_ms;
        if (budget_ms < 0) {
            SDL_ClearQueuedAudio(audio_device);
            tova_log("Audio thread: Timeout on fragment %d\n", fragments_written);
            budget_ms = 1000;
        }
    }
}

static int audio_thread_main(void *unused)
{
    tova_log("Audio thread begin\n");
    int i = 0;
    while (!stop_requested.load()) {
        fragments_written++;
        unsigned char *fragment = fragment_ring + (size_t)i * (size_t)bytes_per_fragment;
        // Only the mixing is locked. Queueing runs outside, so a game operation may wait for a
        // fragment to be mixed but not for SDL to take it.
        tova_mutex_lock(mixer_mutex);
        driver_mixer.output = fragment;
        tova_mixer_mix_block(&driver_mixer);
        tova_mutex_unlock(mixer_mutex);
        if (SDL_QueueAudio(audio_device, fragment, (Uint32)bytes_per_fragment) != 0) {
            tova_log("Audio thread: Write error\n");
            error_flag = 1;
        }
        i = (i + 1) % fragment_count;
        // The first fragments build up the lead without waiting: with 8 ahead, seven are queued at
        // once and the eighth is the first followed by a wait.
        if (fragments_written >= fragments_ahead)
            wait_for_fragment_done();
    }
    tova_log("Audio thread end\n");
    stop_requested.store(0);
    return 0;
}

static void release_driver(void)
{
    // The thread goes first because it uses the mutex, the device and both buffers; freeing one of
    // them while it runs would pull it from under the thread. After a failed open there may be no
    // thread to wait for.
    if (audio_thread) {
        stop_requested.store(1);
        SDL_WaitThread(audio_thread, NULL);
        audio_thread = NULL;
    }
    stop_requested.store(0);
    tova_mutex_destroy(mixer_mutex);
    mixer_mutex = NULL;
    // A nonzero device also stands for the audio subsystem that open started, so the two are given
    // up together. Where opening the device fails, open quits the subsystem itself.
    if (audio_device) {
        SDL_ClearQueuedAudio(audio_device);
        SDL_CloseAudioDevice(audio_device);
        audio_device = 0;
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    free(fragment_ring);
    fragment_ring = NULL;
    free(accumulators);
    accumulators = NULL;
    driver_mixer = tova_mixer();
}

// The device's own idea of its channels, when SDL can tell; mono only when it says one.
static int device_is_stereo(const char **name)
{
    char *device_name = NULL;
    SDL_AudioSpec spec;
    int stereo = 1;
    if (SDL_GetDefaultAudioInfo(&device_name, &spec, 0) == 0) {
        stereo = spec.channels != 1;
        // Static, because the caller reads the name after this returns and the text SDL allocated
        // is freed here.
        static char product[256];
        SDL_strlcpy(product, device_name ? device_name : SDL_GetCurrentAudioDriver(), sizeof product);
        SDL_free(device_name);
        *name = product;
    } else {
        *name = SDL_GetCurrentAudioDriver();
    }
    return stereo;
}

static tova_sound_device *mixer_driver_open(tova_window *window)
{
    tova_log("Opening waveOut audio...\n");
    if (audio_device) {
        tova_log("Audio already open\n");
        return NULL;
    }
    fragments_written = 0;
    error_flag = 0;
    stop_requested.store(0);

    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        tova_log("No audio device\n");
        return NULL;
    }
    const char *name = NULL;
    int stereo = device_is_stereo(&name);
    tova_log("Found a %s\n", name ? name : "sound device");

    int channel_limit = tova_option_int("sound-channels", 16);
    int rate = tova_option_int("sound-rate", 22050);
    int mixahead = tova_option_int("sound-mixahead", 125);
    // Below 64 the division that follows would give fragments of no frames.
    if (rate < 64 || rate > 384000) {
        tova_log("Can't play at a sound-rate of %d\n", rate);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return NULL;
    }
    int frames = rate / 64;
    // Milliseconds to fragments, in long long so that a huge option cannot overflow: 125 gives 8,
    // 10 gives 0 and is raised to 1, 1,000 gives 64 and is cut to 32.
    long long ahead = (long long)mixahead * 64 / 1000;
    fragments_ahead = (int)(ahead > (long long)max_fragments_ahead ? (long long)max_fragments_ahead : ahead < 1 ? 1 : ahead);
    tova_log("Waveout rate: %d\n", rate);
    tova_log("Waveout channels: %d\n", channel_limit);
    tova_log("Waveout mixahead: %d\n", fragments_ahead * 1000 / 64);

    SDL_AudioSpec want, have;
    SDL_zero(want);
    want.freq = rate;
    want.format = AUDIO_U8;
    want.channels = (Uint8)(stereo ? 2 : 1);
    want.samples = 256;
    // With no changes allowed SDL converts to the hardware's format itself, so the sizes below can
    // rest on the requested format and not on what came back. The device starts paused.
    audio_device = SDL_OpenAudioDevice(NULL, 0, &want, &have, 0);
    if (!audio_device) {
        tova_log("Can't open waveOut\n");
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return NULL;
    }

    int channels = stereo ? 2 : 1;
    bytes_per_fragment = frames * channels;
    fragment_ring = (unsigned char *)malloc((size_t)fragment_count * (size_t)bytes_per_fragment);
    // One block serves both sides: at 22,050 Hz a fragment has 344 frames, so stereo takes 688
    // sums and the right side starts at index 344. Mono leaves the right pointer null.
    accumulators = (int32_t *)malloc((size_t)frames * sizeof(int32_t) * (size_t)channels);
    if (!fragment_ring || !accumulators) {
        tova_log("malloc() failed\n");
        release_driver();
        return NULL;
    }
    driver_mixer.output = fragment_ring;
    driver_mixer.left = accumulators;
    driver_mixer.right = stereo ? accumulators + frames : NULL;
    driver_mixer.channel_limit = channel_limit;
    driver_mixer.stereo = stereo;
    driver_mixer.rate = rate;
    driver_mixer.frames = frames;

    mixer_mutex = tova_mutex_create();
    if (!mixer_mutex) {
        tova_log("Can't create mutex\n");
        release_driver();
        return NULL;
    }
    audio_thread = SDL_CreateThread(audio_thread_main, "audio", NULL);
    if (!audio_thread) {
        tova_log("Can't create thread\n");
        release_driver();
        return NULL;
    }
    // Playback starts only after everything that can fail has succeeded.
    SDL_PauseAudioDevice(audio_device, 0);
    tova_log("Audio opened!\n");
    return (tova_sound_device *)&driver_mixer;
}

static void mixer_driver_close(tova_sound_device *device)
{
    if (!audio_device) {
        tova_log("Can't close audio, not open\n");
        return;
    }
    tova_log("Closing audio\n");
    release_driver();
}

static tova_sound_device *mixer_driver_open_readback(tova_window *window, int rate, int frames_per_block)
{
    return NULL;
}

static int mixer_driver_update(tova_sound_device *device)
{
    return 1;
}

static unsigned char *mixer_driver_readback(tova_sound_device *device)
{
    return NULL;
}

static tova_sound *mixer_driver_create(tova_sound_device *device, int length, const void *samples, int rate)
{
    if (!audio_device)
        return NULL;
    tova_mutex_lock(mixer_mutex);
    tova_voice *voice = tova_mixer_create(&driver_mixer, length, samples, rate);
    tova_mutex_unlock(mixer_mutex);
    return (tova_sound *)voice;
}

static tova_sound *mixer_driver_clone(tova_sound *sound)
{
    // No check for an open device: the interface passes on only sounds it lists, and it frees
    // those before it closes the driver.
    tova_mutex_lock(mixer_mutex);
    tova_voice *voice = tova_mixer_clone((tova_voice *)sound);
    tova_mutex_unlock(mixer_mutex);
    return (tova_sound *)voice;
}

static void mixer_driver_free(tova_sound *sound)
{
    // The lock keeps the audio thread from mixing a voice while it is being freed.
    tova_mutex_lock(mixer_mutex);
    tova_mixer_free((tova_voice *)sound);
    tova_mutex_unlock(mixer_mutex);
}

#define LOCKED_VOICE_OPERATION(name, call)          \
    static int name(tova_sound *sound)              \
    {                                               \
        tova_mutex_lock(mixer_mutex);               \
        int result = call((tova_voice *)sound);     \
        tova_mutex_unlock(mixer_mutex);             \
        return result;                              \
    }
#define LOCKED_VOICE_SETTER(name, call)                 \
    static int name(tova_sound *sound, int value)       \
    {                                                   \
        tova_mutex_lock(mixer_mutex);                   \
        int result = call((tova_voice *)sound, value);  \
        tova_mutex_unlock(mixer_mutex);                 \
        return result;                                  \
    }

LOCKED_VOICE_OPERATION(mixer_driver_play, tova_mixer_play)
LOCKED_VOICE_OPERATION(mixer_driver_stop, tova_mixer_stop)
LOCKED_VOICE_OPERATION(mixer_driver_get_position, tova_mixer_get_position)
LOCKED_VOICE_SETTER(mixer_driver_set_frequency, tova_mixer_set_frequency)
LOCKED_VOICE_SETTER(mixer_driver_set_volume, tova_mixer_set_volume)
LOCKED_VOICE_SETTER(mixer_driver_set_pan, tova_mixer_set_pan)
LOCKED_VOICE_SETTER(mixer_driver_set_loop, tova_mixer_set_loop)

static int mixer_driver_write(tova_sound *sound, int length, const void *data, int offset)
{
    tova_mutex_lock(mixer_mutex);
    int result = tova_mixer_write((tova_voice *)sound, length, data, offset);
    tova_mutex_unlock(mixer_mutex);
    return result;
}

// Filled by position, in the order of tova_sound_driver. Play, stop and get_position share one
// signature, as do the four setters, so a swapped pair would still compile.
const tova_sound_driver tova_sound_mixer_driver = {
    mixer_driver_open,       mixer_driver_open_readback, mixer_driver_close,        mixer_driver_update,
    mixer_driver_readback,   mixer_driver_create,        mixer_driver_clone,        mixer_driver_free,
    mixer_driver_play,       mixer_driver_stop,          mixer_driver_set_frequency, mixer_driver_set_volume,
    mixer_driver_set_pan,    mixer_driver_set_loop,      mixer_driver_get_position,  mixer_driver_write,
};
