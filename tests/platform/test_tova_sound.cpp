// The sound interface, the readback driver and the SDL-audio mixer driver, on SDL's
// dummy and disk devices.
#include "platform/tova_log.h"
#include "platform/tova_mixer.h"
#include "platform/tova_options.h"
#include "platform/tova_sound.h"
#include "platform/tova_sound_mixer_driver.h"
#include "platform/tova_sound_openal.h"
#include "platform/tova_sound_readback.h"
#include "platform/tova_time.h"
#include "support/test_support.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Options for one test; they are read again on the next query.
struct scoped_options {
    scoped_env env;
    explicit scoped_options(const char *text) : env("TOVA_OPTIONS", text) { tova_options_reset(); }
    ~scoped_options() { tova_options_reset(); }
};

// A log file of the test's own, read back without time stamps.
struct scoped_log {
    temp_folder folder;
    scoped_env env;
    scoped_log() : env("TOVA_LOGFILE", folder.file("log.txt").c_str()) { tova_log_reset(); }
    ~scoped_log() { tova_log_reset(); }
    std::string text() const
    {
        std::string all = read_bytes(folder.file("log.txt")), out;
        size_t at = 0;
        while (at < all.size()) {
            size_t end = all.find('\n', at);
            std::string line = all.substr(at, end == std::string::npos ? std::string::npos : end - at + 1);
            size_t close = line.find("] ");
            out += close == std::string::npos ? line : line.substr(close + 2);
            if (end == std::string::npos)
                break;
            at = end + 1;
        }
        return out;
    }
};

std::vector<unsigned char> square_wave(int length, int half_period)
{
    std::vector<unsigned char> bytes((size_t)length);
    for (int k = 0; k < length; k++)
        bytes[(size_t)k] = (k / half_period) % 2 == 0 ? 0xC0 : 0x40;
    return bytes;
}

// Whether this machine's OpenAL can write into a playing buffer.
bool openal_has_buffer_writes(void)
{
    ALCdevice *device = alcOpenDevice(NULL);
    if (!device)
        return false;
    ALCcontext *context = alcCreateContext(device, NULL);
    bool present = false;
    if (context && alcMakeContextCurrent(context)) {
        present = alIsExtensionPresent("AL_SOFT_buffer_sub_data");
        alcMakeContextCurrent(NULL);
    }
    if (context)
        alcDestroyContext(context);
    alcCloseDevice(device);
    return present;
}

scoped_env dummy_audio("SDL_AUDIODRIVER", "dummy");
scoped_env null_openal("ALSOFT_DRIVERS", "null");

}  // namespace

TEST(SoundInterface, ForwardersWithNoDriverDoNothing)
{
    ASSERT_EQ(nullptr, tova_sound_current_driver());
    tova_sound *not_a_sound = (tova_sound *)&dummy_audio;  // never touched without a driver
    unsigned char byte = 0x80;
    EXPECT_EQ(0, tova_sound_update(NULL));
    EXPECT_EQ(nullptr, tova_sound_readback(NULL));
    EXPECT_EQ(nullptr, tova_sound_create(NULL, 1, &byte, 0));
    EXPECT_EQ(nullptr, tova_sound_clone(not_a_sound));
    EXPECT_EQ(0, tova_sound_play(not_a_sound));
    EXPECT_EQ(0, tova_sound_stop(not_a_sound));
    EXPECT_EQ(0, tova_sound_set_frequency(not_a_sound, 22050));
    EXPECT_EQ(0, tova_sound_set_volume(not_a_sound, 100));
    EXPECT_EQ(0, tova_sound_set_pan(not_a_sound, 0));
    EXPECT_EQ(0, tova_sound_set_loop(not_a_sound, 1));
    EXPECT_EQ(0, tova_sound_get_position(not_a_sound));
    EXPECT_EQ(0, tova_sound_write(not_a_sound, 1, &byte, 0));
    tova_sound_free(not_a_sound);
    tova_sound_close(NULL);
    EXPECT_EQ(nullptr, tova_sound_current_driver());
}

TEST(SoundInterface, OpenOrderFollowsTheOptions)
{
    const tova_sound_driver *per_sound_or_mixer =
        openal_has_buffer_writes() ? &tova_sound_openal_driver : &tova_sound_mixer_driver;
    struct {
        const char *options;
        const tova_sound_driver *driver;
    } cases[] = {
        {"", per_sound_or_mixer},
        {"[dsnd:no]", &tova_sound_mixer_driver},
        {"[dsnd:no][waveout:no]", nullptr},
        {"[waveout:no]", openal_has_buffer_writes() ? &tova_sound_openal_driver : nullptr},
    };
    for (const auto &c : cases) {
        scoped_options options(c.options);
        tova_sound_device *device = tova_sound_open(NULL);
        EXPECT_EQ(c.driver, tova_sound_current_driver()) << c.options;
        EXPECT_EQ(c.driver != nullptr, device != nullptr) << c.options;
        if (device) {
            // A second open changes nothing; only the readback driver reads back.
            EXPECT_EQ(nullptr, tova_sound_open(NULL));
            EXPECT_EQ(c.driver, tova_sound_current_driver());
            EXPECT_EQ(nullptr, tova_sound_readback(device));
            EXPECT_EQ(1, tova_sound_update(device));
        }
        tova_sound_close(device);
        EXPECT_EQ(nullptr, tova_sound_current_driver());
    }
}

TEST(ReadbackDriver, RecordingRateGivesStereoBlocksOf690Frames)
{
    tova_sound_device *device = tova_sound_open_readback(NULL, 88320, 690);
    ASSERT_NE(nullptr, device);
    EXPECT_EQ(&tova_sound_readback_driver, tova_sound_current_driver());
    EXPECT_EQ(nullptr, tova_sound_open(NULL));

    unsigned char *block = tova_sound_readback(device);
    ASSERT_NE(nullptr, block);
    EXPECT_EQ(std::vector<unsigned char>(1380, 0x80), std::vector<unsigned char>(block, block + 1380));

    // Rate 0 plays at the output rate: a square wave of 10-frame halves after a silent
    // first half while the restart waits for the crossing; each pass skips the last byte.
    std::vector<unsigned char> wave = square_wave(200, 10);
    tova_sound *sound = tova_sound_create(device, (int)wave.size(), wave.data(), 0);
    ASSERT_NE(nullptr, sound);
    tova_sound_set_loop(sound, 1);
    tova_sound_play(sound);
    block = tova_sound_readback(device);
    for (int f = 0; f < 690; f++) {
        unsigned char expected = f < 10 ? 0x80 : (((f - 10) % 199) / 10) % 2 == 0 ? 0x9D : 0x63;
        ASSERT_EQ(expected, block[2 * f]) << f;
        ASSERT_EQ(expected, block[2 * f + 1]) << f;
    }
    EXPECT_EQ(680 % 199, tova_sound_get_position(sound));
    tova_sound_free(sound);
    tova_sound_close(device);
    EXPECT_EQ(nullptr, tova_sound_current_driver());
}

TEST(ReadbackDriver, OpeningClosesTheDriverThatWasCurrent)
{
    scoped_options options("[dsnd:no]");
    scoped_log log;
    ASSERT_NE(nullptr, tova_sound_open(NULL));
    ASSERT_EQ(&tova_sound_mixer_driver, tova_sound_current_driver());
    tova_sound_device *device = tova_sound_open_readback(NULL, 88320, 690);
    ASSERT_NE(nullptr, device);
    EXPECT_EQ(&tova_sound_readback_driver, tova_sound_current_driver());
    std::string text = log.text();
    EXPECT_NE(std::string::npos, text.find("Closing audio\n")) << text;
    EXPECT_NE(std::string::npos, text.find("Audio thread end\n")) << text;
    // The mixer driver's device is free again.
    tova_sound_device *again = tova_sound_mixer_driver.open(NULL);
    EXPECT_NE(nullptr, again);
    tova_sound_mixer_driver.close(again);
    tova_sound_close(device);
}

static void ignore_buffer_write(unsigned buffer, const void *data, int offset, int length)
{
}

// Opening the readback driver closes the driver before it together with its sounds:
// none of them is mixed into a readback block, and their handles do nothing after. Run
// under the address checker, freeing an old sound must touch no freed memory.
TEST(SoundInterface, SwitchingToReadbackReleasesTheOldDriversSounds)
{
    struct {
        const char *options;
        const tova_sound_driver *driver;
    } cases[] = {
        {"[dsnd:no]", &tova_sound_mixer_driver},
        {"[waveout:no]", &tova_sound_openal_driver},
    };
    std::vector<unsigned char> wave = square_wave(2000, 10);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.options);
        scoped_options options(c.options);
        // Without AL_SOFT_buffer_sub_data the OpenAL driver opens only with a writer.
        tova_sound_openal_set_buffer_writer(ignore_buffer_write);
        tova_sound_device *device = tova_sound_open(NULL);
        ASSERT_NE(nullptr, device);
        ASSERT_EQ(c.driver, tova_sound_current_driver());
        tova_sound *sound = tova_sound_create(device, (int)wave.size(), wave.data(), 0);
        ASSERT_NE(nullptr, sound);
        tova_sound *clone = tova_sound_clone(sound);
        ASSERT_NE(nullptr, clone);
        for (tova_sound *s : {sound, clone}) {
            tova_sound_set_loop(s, 1);
            tova_sound_play(s);
        }
        tova_sleep(0, 50000);

        tova_sound_device *readback = tova_sound_open_readback(NULL, 22050, 256);
        ASSERT_NE(nullptr, readback);
        for (int block = 0; block < 8; block++) {
            const unsigned char *mixed = tova_sound_readback(readback);
            ASSERT_NE(nullptr, mixed);
            for (int i = 0; i < 2 * 256; i++)
                ASSERT_EQ(0x80, mixed[i]) << "block " << block << " byte " << i;
        }
        EXPECT_EQ(0, tova_sound_play(sound));
        EXPECT_EQ(0, tova_sound_set_volume(sound, 100));
        EXPECT_EQ(0, tova_sound_get_position(clone));
        EXPECT_EQ(0, tova_sound_write(clone, 10, wave.data(), 0));
        EXPECT_EQ(nullptr, tova_sound_clone(sound));
        tova_sound_free(sound);
        tova_sound_free(clone);

        // The readback driver's own sounds play on.
        tova_sound *own = tova_sound_create(readback, (int)wave.size(), wave.data(), 0);
        ASSERT_NE(nullptr, own);
        EXPECT_EQ(1, tova_sound_play(own));
        int heard = 0;
        for (int block = 0; block < 4; block++) {
            const unsigned char *mixed = tova_sound_readback(readback);
            for (int i = 0; i < 2 * 256; i++)
                heard += mixed[i] != 0x80;
        }
        EXPECT_GT(heard, 0);
        tova_sound_close(readback);
        // Closing freed it: the handle is inert too.
        EXPECT_EQ(0, tova_sound_stop(own));
        tova_sound_free(own);
        tova_sound_openal_set_buffer_writer(NULL);
    }
}

TEST(ReadbackDriver, RefusesBadBlockSizes)
{
    EXPECT_EQ(nullptr, tova_sound_open_readback(NULL, 88320, 0));
    EXPECT_EQ(nullptr, tova_sound_open_readback(NULL, 0, 690));
    EXPECT_EQ(nullptr, tova_sound_current_driver());
}

TEST(MixerDriver, OptionsSetRateFragmentsAndMixahead)
{
    struct {
        const char *options;
        int rate, frames;
        const char *lines;
    } cases[] = {
        {"[dsnd:no]", 22050, 344, "Waveout rate: 22050\nWaveout channels: 16\nWaveout mixahead: 125\n"},
        {"[dsnd:no][sound-rate:44100][sound-mixahead:1000][sound-channels:4]", 44100, 689,
         "Waveout rate: 44100\nWaveout channels: 4\nWaveout mixahead: 500\n"},
        {"[dsnd:no][sound-mixahead:0]", 22050, 344, "Waveout mixahead: 15\n"},
    };
    for (const auto &c : cases) {
        scoped_options options(c.options);
        scoped_log log;
        tova_sound_device *device = tova_sound_open(NULL);
        ASSERT_NE(nullptr, device) << c.options;
        const tova_mixer *mixer = (const tova_mixer *)device;
        EXPECT_EQ(c.rate, mixer->rate);
        EXPECT_EQ(c.frames, mixer->frames);
        tova_sound_close(device);
        std::string text = log.text();
        EXPECT_NE(std::string::npos, text.find("Opening waveOut audio...\n")) << text;
        EXPECT_NE(std::string::npos, text.find(c.lines)) << text;
        EXPECT_NE(std::string::npos, text.find("Audio opened!\n")) << text;
        EXPECT_NE(std::string::npos, text.find("Closing audio\n")) << text;
    }
}

TEST(MixerDriver, RefusesASecondOpenAndAStrayClose)
{
    scoped_log log;
    tova_sound_device *device = tova_sound_mixer_driver.open(NULL);
    ASSERT_NE(nullptr, device);
    EXPECT_EQ(nullptr, tova_sound_mixer_driver.open(NULL));
    tova_sound_mixer_driver.close(device);
    tova_sound_mixer_driver.close(device);
    std::string text = log.text();
    EXPECT_NE(std::string::npos, text.find("Audio already open\n")) << text;
    EXPECT_NE(std::string::npos, text.find("Can't close audio, not open\n")) << text;
}

// The game thread changes voices while the audio thread mixes; every operation holds
// the mixer mutex, so sounds come and go mid-fragment without harm. The disk device
// keeps what was mixed: the sounds are heard, and once the last is freed only silence.
TEST(MixerDriver, VoiceOperationsWhileTheThreadMixes)
{
    temp_folder folder;
    std::string path = folder.file("out.raw");
    scoped_env driver("SDL_AUDIODRIVER", "disk");
    scoped_env file("SDL_DISKAUDIOFILE", path.c_str());
    scoped_options options("[dsnd:no][sound-mixahead:16]");
    tova_sound_device *device = tova_sound_open(NULL);
    ASSERT_NE(nullptr, device);
    std::vector<unsigned char> wave = square_wave(1000, 7);
    unsigned long long until = tova_time_ms() + 200;
    int rounds = 0;
    while (tova_time_ms() < until) {
        tova_sound *sound = tova_sound_create(device, (int)wave.size(), wave.data(), 11025);
        ASSERT_NE(nullptr, sound);
        tova_sound *clone = tova_sound_clone(sound);
        ASSERT_NE(nullptr, clone);
        tova_sound_set_loop(sound, rounds & 1);
        tova_sound_play(sound);
        tova_sound_play(clone);
        tova_sound_set_volume(sound, rounds * 97 % 32768);
        tova_sound_set_pan(clone, rounds * 331 % 65536 - 32768);
        tova_sound_write(clone, 300, wave.data(), rounds * 13);
        tova_sound_set_frequency(sound, 8000 + rounds % 30000);
        if (rounds % 3)
            tova_sleep(0, 1000);
        tova_sound_free(sound);
        tova_sound_stop(clone);
        tova_sound_free(clone);
        rounds++;
    }
    // Long enough for the fragments mixed ahead to reach the device, and silence after them.
    tova_sleep(0, 600000);
    tova_sound_close(device);
    EXPECT_GT(rounds, 0);
    std::string written = read_bytes(path);
    ASSERT_GT(written.size(), 8000u);
    size_t first = written.find_first_not_of('\x80'), last = written.find_last_not_of('\x80');
    ASSERT_NE(std::string::npos, first) << "nothing was mixed";
    EXPECT_LT(last + 4000, written.size()) << "mixed after the last sound was freed";
    // Two voices of a square wave at 0x40 and 0xC0: no sample swings further than both at
    // full gain together.
    int loudest = 2 * abs(tova_mixer_scale_value(31, 0x40));
    for (size_t i = first; i <= last; i++)
        ASSERT_LE(abs((unsigned char)written[i] - 0x80), loudest) << "byte " << i;
}

// A device that takes nothing for about a second has its queue dropped and the stall
// logged; the thread goes on. The disk device here stalls two seconds after each buffer.
TEST(MixerDriver, StalledDeviceIsResetAfterAboutASecond)
{
    temp_folder folder;
    scoped_env driver("SDL_AUDIODRIVER", "disk");
    scoped_env file("SDL_DISKAUDIOFILE", folder.file("out.raw").c_str());
    scoped_env delay("SDL_DISKAUDIODELAY", "2000");
    scoped_options options("[dsnd:no]");
    scoped_log log;
    tova_sound_device *device = tova_sound_open(NULL);
    ASSERT_NE(nullptr, device);
    // The stall is seen about a second in; a loaded machine may take longer to run the
    // audio thread, so wait for the line (up to 8 s) rather than a fixed time.
    const char *timeout_line = "Audio thread: Timeout on fragment 8\n";
    tova_sleep(1, 0);
    for (int waits = 0; waits < 70 && log.text().find(timeout_line) == std::string::npos; waits++)
        tova_sleep(0, 100000);
    tova_sound_close(device);
    std::string text = log.text();
    EXPECT_NE(std::string::npos, text.find(timeout_line)) << text;
    EXPECT_NE(std::string::npos, text.find("Audio thread end\n")) << text;
}

// Below 64 Hz a fragment of 1/64 s holds no frame.
TEST(MixerDriver, RefusesARateTooLowForAFragment)
{
    scoped_options options("[dsnd:no][sound-rate:63]");
    scoped_log log;
    EXPECT_EQ(nullptr, tova_sound_open(NULL));
    EXPECT_EQ(nullptr, tova_sound_current_driver());
    EXPECT_NE(std::string::npos, log.text().find("Can't play at a sound-rate of 63\n")) << log.text();
}

TEST(MixerDriver, DiskDeviceGetsTheSquareWaveAndNothingAfterClose)
{
    temp_folder folder;
    std::string path = folder.file("out.raw");
    scoped_env driver("SDL_AUDIODRIVER", "disk");
    scoped_env file("SDL_DISKAUDIOFILE", path.c_str());
    scoped_options options("[dsnd:no][sound-rate:22050]");
    tova_sound_device *device = tova_sound_open(NULL);
    ASSERT_NE(nullptr, device);
    int channels = ((const tova_mixer *)device)->stereo ? 2 : 1;
    std::vector<unsigned char> wave = square_wave(400, 20);
    tova_sound *sound = tova_sound_create(device, (int)wave.size(), wave.data(), 0);
    ASSERT_NE(nullptr, sound);
    tova_sound_set_loop(sound, 1);
    tova_sound_play(sound);
    tova_sleep(0, 300000);
    EXPECT_GT(tova_sound_get_position(sound), 0);
    tova_sound_free(sound);
    tova_sound_close(device);

    std::string written = read_bytes(path);
    tova_sleep(0, 100000);
    EXPECT_EQ(written.size(), read_bytes(path).size()) << "written after close";

    // Leading silence (the device starts before the first fragment, and the restart
    // waits for a crossing), then the wave at gain 15 a side (stereo) or 31 (mono).
    size_t first = written.find_first_not_of('\x80');
    ASSERT_NE(std::string::npos, first);
    unsigned char high = channels == 2 ? 0x9D : 0xBD, low = channels == 2 ? 0x63 : 0x43;
    size_t checked = 4000;
    ASSERT_GT(written.size(), first + checked);
    for (size_t i = 0; i < checked; i++) {
        size_t frame = i / (size_t)channels;
        unsigned char expected = ((frame % 399) / 20) % 2 == 0 ? high : low;  // a pass skips the last byte
        ASSERT_EQ(expected, (unsigned char)written[first + i]) << "byte " << i << " after the silence";
    }
}
