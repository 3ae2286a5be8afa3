// The per-sound OpenAL driver on OpenAL Soft's null device. Where the library lacks
// in-place buffer writes the driver is opened with a recording stand-in for them.
#include "platform/tova_sound.h"
#include "platform/tova_options.h"
#include "platform/tova_sound_mixer_driver.h"
#include "platform/tova_sound_openal.h"
#include "platform/tova_time.h"
#include "support/test_support.h"

#include <AL/al.h>
#include <gtest/gtest.h>
#include <math.h>
#include <string>
#include <vector>

namespace {

// Set while statics are initialised, before the first test opens a device. The null backend needs
// no hardware yet still consumes samples as time passes, which the position test relies on.
scoped_env null_openal("ALSOFT_DRIVERS", "null");

struct buffer_write {
    unsigned buffer;
    int offset;
    std::vector<unsigned char> bytes;
};
std::vector<buffer_write> recorded_writes;

// Copies the bytes during the call, so a record does not depend on the driver's pointer later.
// Nothing is passed on to OpenAL.
void record_write(unsigned buffer, const void *data, int offset, int length)
{
    const unsigned char *bytes = (const unsigned char *)data;
    recorded_writes.push_back({buffer, offset, std::vector<unsigned char>(bytes, bytes + length)});
}

// The driver opened directly, with the stand-in writer.
struct OpenALDriverOpened : ::testing::Test {
    tova_sound_device *device = NULL;
    void SetUp() override
    {
        recorded_writes.clear();
        // Must come before the open: with neither AL_SOFT_buffer_sub_data nor a writer the driver
        // refuses to open.
        tova_sound_openal_set_buffer_writer(record_write);
        device = tova_sound_openal_driver.open(NULL);
        ASSERT_NE(nullptr, device);
    }
    void TearDown() override
    {
        if (device)
            tova_sound_openal_driver.close(device);
        tova_sound_openal_set_buffer_writer(NULL);
    }
    tova_sound *create(int length, int rate)
    {
        std::vector<unsigned char> bytes((size_t)length);
        for (int i = 0; i < length; i++)
            bytes[(size_t)i] = (unsigned char)(i % 2 ? 0x40 : 0xC0);
        return tova_sound_openal_driver.create(device, length, bytes.data(), rate);
    }
};

}  // namespace

TEST(OpenALDriver, AttenuationTable)
{
    // From 32 up the values fit 2000 × log10(level / 32767), cut toward zero: 16384 gives -602.03,
    // so -602. Below 32 they fit a straight line down to -10000 at level 0: for level 1, 3980 / 32
    // is 124 in whole numbers, so -9876. Levels outside 0 to 32767 clamp to the ends.
    struct {
        int level, hundredths;
    } cases[] = {
        {32767, 0}, {16384, -602}, {31, -6145}, {1, -9876}, {0, -10000}, {-1, -10000}, {40000, 0}, {32, -6020},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.hundredths, tova_sound_openal_attenuation(c.level)) << c.level;
}

TEST(OpenALDriver, NeedsInPlaceBufferWritesToOpen)
{
    tova_sound_openal_set_buffer_writer(NULL);
    tova_sound_device *device = tova_sound_openal_driver.open(NULL);
    bool present = false;
    if (device) {
        // The query needs a current context, so it is made before the close. If the open fails,
        // present stays false.
        present = alIsExtensionPresent("AL_SOFT_buffer_sub_data");
        tova_sound_openal_driver.close(device);
    }
    EXPECT_EQ(present, device != NULL);
}

TEST_F(OpenALDriverOpened, OnlySoundsMadeAtRateZeroChangeFrequency)
{
    struct {
        // What counts is the rate given at creation: 11025 to 11025 is refused although nothing
        // would change, while a sound made at 0 refuses only the frequencies 0 and -1 here.
        int rate, frequency, accepted;
    } cases[] = {{22050, 44100, 0}, {0, 44100, 1}, {0, 11025, 1}, {0, 0, 0}, {0, -1, 0}, {11025, 11025, 0}};
    for (const auto &c : cases) {
        tova_sound *sound = create(100, c.rate);
        ASSERT_NE(nullptr, sound);
        EXPECT_EQ(c.accepted, tova_sound_openal_driver.set_frequency(sound, c.frequency))
            << c.rate << " " << c.frequency;
        tova_sound_openal_driver.free(sound);
    }
}

TEST_F(OpenALDriverOpened, PlayingSoundsAdvanceAndStoppedOnesReportZero)
{
    tova_sound *sound = create(22050, 0);
    ASSERT_NE(nullptr, sound);
    EXPECT_EQ(0, tova_sound_openal_driver.get_position(sound));
    tova_sound_openal_driver.set_loop(sound, 1);
    ASSERT_EQ(1, tova_sound_openal_driver.play(sound));
    int first = -1, later = -1;
    // Waits up to 400 × 5 ms, two seconds, for a second, higher reading. Readings may repeat: 441,
    // 441, 882 ends at 882. If the loop wraps, later comes out smaller than first and the search
    // goes on.
    for (int tries = 0; tries < 400 && later <= first; tries++) {
        tova_sleep(0, 5000);
        int position = tova_sound_openal_driver.get_position(sound);
        if (first < 0 && position > 0)
            first = position;
        else if (first > 0)
            later = position;
    }
    EXPECT_GT(first, 0);
    EXPECT_GT(later, first);
    EXPECT_LT(later, 22050);
    ASSERT_EQ(1, tova_sound_openal_driver.stop(sound));
    EXPECT_EQ(0, tova_sound_openal_driver.get_position(sound));
    tova_sound_openal_driver.free(sound);
}

TEST_F(OpenALDriverOpened, WritesWrapIntoTheBufferAndClonesShareIt)
{
    tova_sound *sound = create(200, 0);
    ASSERT_NE(nullptr, sound);
    tova_sound_openal_driver.set_loop(sound, 1);
    tova_sound_openal_driver.play(sound);
    std::vector<unsigned char> data(300);
    // The pattern repeats only after 251 bytes, so a piece taken 100 or 200 bytes off would not
    // compare equal.
    for (int i = 0; i < 300; i++)
        data[(size_t)i] = (unsigned char)(i % 251);
    // Offset 250 wraps to 50 in the 200-byte buffer. Of 300 bytes only the last 200 can survive,
    // so the first 100 are skipped and the start moves to 150: data[100..149] fills 150 to 199,
    // and data[150..299] goes to 0.
    ASSERT_EQ(1, tova_sound_openal_driver.write(sound, 300, data.data(), 250));
    ASSERT_EQ(2u, recorded_writes.size());
    EXPECT_EQ(150, recorded_writes[0].offset);
    EXPECT_EQ(std::vector<unsigned char>(data.begin() + 100, data.begin() + 150), recorded_writes[0].bytes);
    EXPECT_EQ(0, recorded_writes[1].offset);
    EXPECT_EQ(std::vector<unsigned char>(data.begin() + 150, data.end()), recorded_writes[1].bytes);

    tova_sound *clone = tova_sound_openal_driver.clone(sound);
    ASSERT_NE(nullptr, clone);
    tova_sound_openal_driver.free(sound);  // the clone keeps the buffer and the samples
    recorded_writes.clear();
    unsigned char two[2] = {1, 2};
    ASSERT_EQ(1, tova_sound_openal_driver.write(clone, 2, two, 199));
    ASSERT_EQ(2u, recorded_writes.size());
    EXPECT_EQ(199, recorded_writes[0].offset);
    EXPECT_EQ(0, recorded_writes[1].offset);
    EXPECT_EQ(std::vector<unsigned char>{2}, recorded_writes[1].bytes);
    EXPECT_EQ(1, tova_sound_openal_driver.play(clone));
    EXPECT_EQ(0, tova_sound_openal_driver.write(clone, -1, two, 0));
    tova_sound_openal_driver.free(clone);
}

// Volume lowers both sides, pan the far side; OpenAL gets the power as gain and the
// balance as a direction.
TEST_F(OpenALDriverOpened, VolumeAndPanBecomeGainAndDirection)
{
    // The gains fit the root of the two sides' summed squares: two halves give √(0.25 + 0.25) =
    // 0.7071, one full and one silent side give 1. At volume 0 neither side outweighs the other,
    // so x is 0.
    struct {
        int volume, pan;
        float gain, x;
    } cases[] = {
        {32767, 0, 0.7071f, 0.0f},     // half level on each side
        {32767, -40000, 1.0f, -1.0f},  // stored as -32,767: fully left
        {32767, 32767, 1.0f, 1.0f},
        {0, 0, 0.0f, 0.0f},
    };
    for (const auto &c : cases) {
        tova_sound *sound = create(100, 0);
        ASSERT_NE(nullptr, sound);
        ASSERT_EQ(1, tova_sound_openal_driver.set_volume(sound, c.volume));
        ASSERT_EQ(1, tova_sound_openal_driver.set_pan(sound, c.pan));
        // The sound's source is the only one alive.
        ALuint source = 0;
        // The test has no source name to go by, so it tries the low ones, relying on OpenAL Soft
        // to hand out small names.
        for (ALuint id = 1; id < 64; id++)
            if (alIsSource(id))
                source = id;
        ASSERT_NE(0u, source);
        ALfloat gain = -1, x = 9, y = 9, z = 9;
        alGetSourcef(source, AL_GAIN, &gain);
        alGetSource3f(source, AL_POSITION, &x, &y, &z);
        EXPECT_NEAR(c.gain, gain, 0.01) << c.volume << " " << c.pan;
        EXPECT_NEAR(c.x, x, 0.01) << c.volume << " " << c.pan;
        tova_sound_openal_driver.free(sound);
    }
}

// Open tries the per-sound driver first; [dsnd:no] skips it.
TEST(OpenALDriver, SoundOpenTriesItFirst)
{
    scoped_env audio("SDL_AUDIODRIVER", "dummy");
    // Lets the first case open the OpenAL driver even where the library lacks the extension;
    // otherwise the open would move on to the mixer.
    tova_sound_openal_set_buffer_writer(record_write);
    struct {
        const char *options;
        const tova_sound_driver *driver;
    } cases[] = {{"", &tova_sound_openal_driver}, {"[dsnd:no]", &tova_sound_mixer_driver}};
    for (const auto &c : cases) {
        scoped_env options("TOVA_OPTIONS", c.options);
        // Options are kept once read, so each case has to drop them after changing the environment
        // and before the open.
        tova_options_reset();
        tova_sound_device *device = tova_sound_open(NULL);
        ASSERT_NE(nullptr, device) << c.options;
        EXPECT_EQ(c.driver, tova_sound_current_driver()) << c.options;
        tova_sound *sound = tova_sound_create(device, 100, NULL, 0);
        EXPECT_NE(nullptr, sound);
        EXPECT_EQ(1, tova_sound_play(sound));
        tova_sound_free(sound);
        tova_sound_close(device);
    }
    tova_options_reset();
    tova_sound_openal_set_buffer_writer(NULL);
}
