// The software mixer, block by block, on small hand-made sounds.
#include "platform/tova_mixer.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

// Lets a test drop a voice by leaving scope. Voices are declared after their test_mixer, so they
// are freed while the mixer and its buffers still exist.
struct voice_deleter {
    void operator()(tova_voice *voice) const { tova_mixer_free(voice); }
};
typedef std::unique_ptr<tova_voice, voice_deleter> voice_ptr;

// A mixer with its own buffers, as a driver would set one up.
struct test_mixer {
    // The braces zero the fields that the constructor does not set.
    tova_mixer mixer{};
    std::vector<int32_t> left, right;
    std::vector<unsigned char> output;

    // A mono mixer gets no right buffer and one output byte per frame; a stereo one gets two bytes
    // per frame, left first.
    test_mixer(int rate, int frames, int stereo, int channel_limit = 16)
        : left((size_t)frames), right(stereo ? (size_t)frames : 0), output((size_t)frames * (stereo ? 2 : 1))
    {
        // The mixer holds plain pointers into these vectors, so they must not be resized, and a
        // copy of a test_mixer would still mix into the buffers of the first one.
        mixer.output = output.data();
        mixer.left = left.data();
        mixer.right = stereo ? right.data() : NULL;
        mixer.channel_limit = channel_limit;
        mixer.stereo = stereo;
        mixer.rate = rate;
        mixer.frames = frames;
    }
    // A rate of 0 means the mixer's own rate, so nothing is resampled. Many tests pass a temporary
    // vector that is gone before the first mix, so they depend on the voice not reading the
    // caller's bytes later.
    voice_ptr create(const std::vector<unsigned char> &samples, int rate = 0)
    {
        return voice_ptr(tova_mixer_create(&mixer, (int)samples.size(), samples.data(), rate));
    }
    // Returns a copy, because the next block overwrites the output buffer.
    std::vector<unsigned char> mix()
    {
        tova_mixer_mix_block(&mixer);
        return output;
    }
    // Mono output of several blocks, one after another.
    std::vector<unsigned char> mix_blocks(int count)
    {
        std::vector<unsigned char> all;
        for (int i = 0; i < count; i++) {
            std::vector<unsigned char> block = mix();
            all.insert(all.end(), block.begin(), block.end());
        }
        return all;
    }
};

// The output byte for one voice heard alone. The signed value is cut to its low byte, and flipping
// the top bit moves silence to 0x80: gain 31 on byte 0 gives -123, which is 0x85, and so 0x05.
unsigned char heard(int gain, int sample)
{
    return (unsigned char)((tova_mixer_scale_value(gain, sample) & 0xFF) ^ 0x80);
}

// Byte 0 low, byte k 0x80 + k: the restart waits one frame for the crossing after byte 0.
std::vector<unsigned char> ramp_of_100(void)
{
    std::vector<unsigned char> bytes(100);
    bytes[0] = 0x00;
    for (int k = 1; k < 100; k++)
        bytes[k] = (unsigned char)(0x80 + k);
    return bytes;
}

}  // namespace

TEST(Mixer, ScaleTableValues)
{
    // The rows fit one rule: take the distance from 128, bring it one step nearer to zero,
    // multiply by gain / 32 and drop the fraction. Byte 192 at gain 16 gives 63 * 16 / 32 = 31.5,
    // so 31; byte 64 gives -31. Bytes 127 to 129 are therefore silent even at full gain.
    struct {
        int gain, sample, value;
    } cases[] = {
        {31, 255, 122}, {31, 0, -123}, {31, 128, 0}, {31, 129, 0},   {31, 127, 0},
        {1, 255, 3},    {1, 0, -3},    {1, 160, 0},  {16, 192, 31},  {16, 64, -31},
        {15, 192, 29},  {15, 64, -29}, {31, 1, -122}, {2, 129 + 16, 1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.value, tova_mixer_scale_value(c.gain, c.sample)) << "gain " << c.gain << " byte " << c.sample;
}

TEST(Mixer, ResamplesByNearestSampleAtCreation)
{
    // The new length is length * to_rate / from_rate rounded down: 3 * 32000 / 22050 = 4.35 gives
    // 4 bytes.
    struct {
        int length, from_rate, to_rate, new_length;
    } cases[] = {
        {1000, 11025, 22050, 2000},
        {1000, 44100, 22050, 500},
        {3, 22050, 32000, 4},
        {1000, 0, 22050, 1000},
    };
    for (const auto &c : cases) {
        std::vector<unsigned char> in((size_t)c.length);
        for (int i = 0; i < c.length; i++)
            in[(size_t)i] = (unsigned char)(i * 37 + 11);
        test_mixer m(c.to_rate, 64, 0);
        voice_ptr voice = m.create(in, c.from_rate);
        ASSERT_TRUE(voice);
        ASSERT_EQ((size_t)c.new_length, voice->samples->length);
        // Byte j comes from index j * length / new_length, also rounded down. Stretching 3 bytes
        // to 4 reads bytes 0, 0, 1 and 2; halving 1000 bytes takes every second one.
        for (int j = 0; j < c.new_length; j++)
            ASSERT_EQ(in[(size_t)((long long)j * c.length / c.new_length)], voice->samples->bytes[j])
                << c.length << " bytes to " << c.new_length << ", byte " << j;
        EXPECT_EQ(c.to_rate, voice->frequency);
    }
}

TEST(Mixer, RefusesSoundsWithNoSamples)
{
    test_mixer m(22050, 64, 0);
    unsigned char one = 0x90;
    EXPECT_EQ(nullptr, tova_mixer_create(&m.mixer, 0, &one, 0));
    EXPECT_EQ(nullptr, tova_mixer_create(&m.mixer, -5, &one, 0));
    EXPECT_EQ(nullptr, tova_mixer_create(&m.mixer, 1, &one, 44100));  // resampled to nothing
}

TEST(Mixer, BudgetOfOneNodeHearsOnlyTheLoudestFirstNode)
{
    // A stereo voice has a left and a right node, so two voices make four nodes competing for a
    // channel limit of 1. Nodes left without budget must still advance, or a voice would fall
    // behind while it is not heard.
    test_mixer m(22050, 16, 1, 1);
    std::vector<unsigned char> a(100, 0xC0), b(100, 0xA0);
    // The step from 0x00 up to the second byte is a crossing, so both voices start over after one
    // silent frame. The different later bytes tell which voice is heard.
    a[0] = b[0] = 0x00;
    voice_ptr first = m.create(a), second = m.create(b);
    tova_mixer_set_loop(first.get(), 1);
    tova_mixer_set_loop(second.get(), 1);
    tova_mixer_play(first.get());
    tova_mixer_play(second.get());

    // The voice played last is at the head of its lists, so its left node takes the budget.
    std::vector<unsigned char> block = m.mix();
    EXPECT_EQ(0x80, block[0]);
    EXPECT_EQ(0x80, block[1]);
    EXPECT_EQ(0x45, block[2]);  // byte 0x00 at gain 15
    for (int f = 2; f < 16; f++) {
        EXPECT_EQ(0x8E, block[2 * f]) << f;  // byte 0xA0 at gain 15
        EXPECT_EQ(0x80, block[2 * f + 1]) << f;
    }
    // All four nodes moved on: both voices are 15 bytes in, and 16 more after the next block.
    EXPECT_EQ(15, tova_mixer_get_position(first.get()));
    EXPECT_EQ(15, tova_mixer_get_position(second.get()));
    EXPECT_EQ(first->left.position, first->right.position);
    m.mix();
    EXPECT_EQ(31, tova_mixer_get_position(first.get()));
    EXPECT_EQ(31, tova_mixer_get_position(second.get()));
}

TEST(Mixer, HundredByteSoundRepeatsEvery99Frames)
{
    for (int loop = 0; loop < 2; loop++) {
        test_mixer m(22050, 64, 0);
        voice_ptr voice = m.create(ramp_of_100());
        tova_mixer_set_loop(voice.get(), loop);
        tova_mixer_play(voice.get());
        // The position reads 0 until the crossing has let the voice start over.
        EXPECT_EQ(0, tova_mixer_get_position(voice.get()));  // restart pending

        // The first block is mixed apart because its 64 frames end before the sound does, so even
        // the non-looping voice must still be linked here.
        std::vector<unsigned char> first = m.mix_blocks(1);
        EXPECT_TRUE(voice->flags & tova_voice_linked);
        std::vector<unsigned char> rest = m.mix_blocks(4);
        first.insert(first.end(), rest.begin(), rest.end());

        std::vector<unsigned char> sound = ramp_of_100();
        EXPECT_EQ(0x80, first[0]);
        for (int f = 1; f < (int)first.size(); f++) {
            // Frame 0 is the silent wait, so frame f plays byte (f - 1) % 99. Frame 99 plays byte
            // 98 and frame 100 is back at byte 0: the last byte of the sound closes the pass and
            // is not heard itself.
            unsigned char expected = loop || f <= 99 ? heard(31, sound[(size_t)((f - 1) % 99)]) : 0x80;
            ASSERT_EQ(expected, first[(size_t)f]) << "loop " << loop << " frame " << f;
        }
        if (!loop) {
            EXPECT_FALSE(voice->flags & tova_voice_linked);
            EXPECT_EQ(0, tova_mixer_get_position(voice.get()));
        }
    }
}

TEST(Mixer, NonLoopingSoundLeavesTheListsAtTheEndOfItsLastBlock)
{
    test_mixer m(22050, 64, 0);
    voice_ptr voice = m.create(ramp_of_100());
    tova_mixer_play(voice.get());
    m.mix();
    EXPECT_TRUE(voice->flags & tova_voice_linked);
    // 64 frames less the one spent waiting for the crossing.
    EXPECT_EQ(63, tova_mixer_get_position(voice.get()));
    m.mix();  // frames 64..127: the sound ends at frame 99
    EXPECT_FALSE(voice->flags & tova_voice_linked);
    // Playing again finishes the first half-wave at the gain last applied, then starts over.
    tova_mixer_play(voice.get());
    std::vector<unsigned char> again = m.mix();
    // Byte 0 sounds twice: once to finish the old half-wave at gain 31, which is still applied,
    // and once more as the start of the new pass. A first play has gain 0 here and gives silence
    // instead.
    EXPECT_EQ(heard(31, 0x00), again[0]);
    EXPECT_EQ(heard(31, 0x00), again[1]);
    EXPECT_EQ(heard(31, 0x81), again[2]);
}

TEST(Mixer, VolumeChangeWaitsForTheCrossing)
{
    // Square wave: 10 bytes 0xC0, 10 bytes 0x40, repeated.
    std::vector<unsigned char> square(200);
    for (int k = 0; k < 200; k++)
        square[(size_t)k] = (k / 10) % 2 == 0 ? 0xC0 : 0x40;
    test_mixer m(22050, 64, 0);
    voice_ptr voice = m.create(square);
    tova_mixer_set_loop(voice.get(), 1);
    tova_mixer_play(voice.get());
    std::vector<unsigned char> out = m.mix();  // silent until byte 10, then the wave from its start
    tova_mixer_set_volume(voice.get(), 16384);
    // The target changes at once, but the gain in use follows only at the next crossing, which the
    // frames below show.
    EXPECT_EQ(15, voice->left.target_gain);
    std::vector<unsigned char> second = m.mix();
    out.insert(out.end(), second.begin(), second.end());

    // The wave restarts at frame 10, so frame f plays byte f - 10. Byte 60 opens a high half at
    // frame 70, where gain 15 takes over: 0xC0 then gives 29, written as 0x9D, where gain 31 gave
    // 61, or 0xBD.
    struct {
        int frame;
        unsigned char value;
    } cases[] = {
        {0, 0x80},  {9, 0x80},  {10, 0xBD}, {19, 0xBD}, {20, 0x43}, {63, 0x43},
        // The next block starts at byte 54, inside a low half: gain 31 until byte 60.
        {64, 0x43}, {69, 0x43}, {70, 0x9D}, {79, 0x9D}, {80, 0x63}, {90, 0x9D}, {127, 0x63},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.value, out[(size_t)c.frame]) << "frame " << c.frame;
}

TEST(Mixer, MixedValuesClip)
{
    // At gain 31 the byte 0xFF adds 122, 0x00 adds -123 and 0x80 adds nothing. The last row sums
    // to 122 + 122 - 123 = 121, or 0x79, which is written as 0xF9.
    struct {
        unsigned char a, b, c;
        unsigned char expected;
    } cases[] = {
        {0xFF, 0xFF, 0x80, 0xFF},  // 244 clips to 127
        {0x00, 0x00, 0x80, 0x00},  // -246 clips to -128
        {0xFF, 0x00, 0x80, 0x7F},  // 122 - 123
        {0xFF, 0x80, 0x80, 0xFA},
        {0xFF, 0xFF, 0x00, 0xF9},  // 244 - 123 stays in range
    };
    for (const auto &c : cases) {
        test_mixer m(22050, 32, 0);
        voice_ptr voices[3] = {m.create(std::vector<unsigned char>(100, c.a)),
                               m.create(std::vector<unsigned char>(100, c.b)),
                               m.create(std::vector<unsigned char>(100, c.c))};
        for (voice_ptr &v : voices) {
            tova_mixer_set_loop(v.get(), 1);
            tova_mixer_play(v.get());
        }
        m.mix();  // a constant sound never crosses: the restart takes the first block
        std::vector<unsigned char> out = m.mix();
        for (int f = 0; f < 32; f++)
            ASSERT_EQ(c.expected, out[(size_t)f]) << (int)c.a << " " << (int)c.b << " " << (int)c.c;
    }
}

TEST(Mixer, WritesWrapAtTheSoundsEnd)
{
    // The rows cover data longer than the sound, data that crosses its end, an exact fit, and an
    // offset beyond the end, where 400 becomes 400 % 200 = 0.
    struct {
        int length, offset;
    } cases[] = {{300, 250}, {10, 195}, {200, 0}, {50, 400}};
    for (const auto &c : cases) {
        test_mixer m(22050, 64, 0);
        voice_ptr voice = m.create(std::vector<unsigned char>(200, 0x80));
        tova_mixer_set_loop(voice.get(), 1);
        std::vector<unsigned char> data((size_t)c.length);
        for (int i = 0; i < c.length; i++)
            data[(size_t)i] = (unsigned char)(i * 3 + 1);
        ASSERT_EQ(1, tova_mixer_write(voice.get(), c.length, data.data(), c.offset));

        std::vector<unsigned char> expected(200, 0x80);
        // Of data longer than the sound only the last 200 bytes count, yet the dropped ones still
        // move the start: 300 bytes at offset 250 lose 100 and begin at (250 + 100) % 200 = 150.
        int dropped = c.length > 200 ? c.length - 200 : 0;
        for (int i = dropped; i < c.length; i++)
            expected[(size_t)((c.offset + i) % 200)] = data[(size_t)i];
        EXPECT_EQ(expected, std::vector<unsigned char>(voice->samples->bytes, voice->samples->bytes + 200))
            << c.length << " bytes at " << c.offset;
    }
    // The case spelled out: the last 200 of 300 bytes start at offset 150.
    test_mixer m(22050, 64, 0);
    voice_ptr voice = m.create(std::vector<unsigned char>(200, 0x80));
    std::vector<unsigned char> data(300);
    // With a period of 251 the 200 bytes that remain all differ, so a write shifted by even one
    // place cannot pass.
    for (int i = 0; i < 300; i++)
        data[(size_t)i] = (unsigned char)(i % 251);
    tova_mixer_write(voice.get(), 300, data.data(), 250);
    EXPECT_EQ(data[100], voice->samples->bytes[150]);
    EXPECT_EQ(data[149], voice->samples->bytes[199]);
    EXPECT_EQ(data[150], voice->samples->bytes[0]);
    EXPECT_EQ(data[299], voice->samples->bytes[149]);
    // A negative length or offset is refused with 0.
    EXPECT_EQ(0, tova_mixer_write(voice.get(), -1, data.data(), 0));
    EXPECT_EQ(0, tova_mixer_write(voice.get(), 10, data.data(), -1));
}

TEST(Mixer, ClonesShareSamplesAndPlayApart)
{
    test_mixer m(22050, 64, 0);
    voice_ptr original = m.create(ramp_of_100());
    tova_mixer_set_loop(original.get(), 1);
    tova_mixer_play(original.get());
    m.mix();
    voice_ptr clone(tova_mixer_clone(original.get()));
    ASSERT_TRUE(clone);
    // The clone takes a reference to the same samples and copies the loop flag, but it is not in
    // the mixer's lists until it is played.
    EXPECT_EQ(original->samples, clone->samples);
    EXPECT_EQ(2, clone->samples->references);
    EXPECT_FALSE(clone->flags & tova_voice_linked);
    EXPECT_TRUE(clone->flags & tova_voice_loop);
    EXPECT_EQ(0, tova_mixer_get_position(clone.get()));

    unsigned char low = 0x10;
    tova_mixer_write(clone.get(), 1, &low, 5);
    // Written through the clone and seen through the original, because the bytes exist once.
    EXPECT_EQ(0x10, original->samples->bytes[5]);
    // Freeing one voice gives up only its own reference. The samples must live on for the clone,
    // which is mixed below.
    original.reset();
    EXPECT_EQ(1, clone->samples->references);
    // The clone kept the original's place (byte 63); its restart waits, silent, for the
    // crossing at the end of the pass, 36 frames on.
    tova_mixer_play(clone.get());
    std::vector<unsigned char> out = m.mix();
    EXPECT_EQ(0x80, out[35]);
    EXPECT_EQ(heard(31, 0x00), out[36]);
    // The pass starts at frame 36, so frame 41 plays byte 5, the one overwritten above.
    EXPECT_EQ(heard(31, 0x10), out[41]);
}

TEST(Mixer, StopFinishesAtTheCrossingAndUnlinks)
{
    std::vector<unsigned char> square(200);
    for (int k = 0; k < 200; k++)
        square[(size_t)k] = (k / 10) % 2 == 0 ? 0xC0 : 0x40;
    test_mixer m(22050, 64, 0);
    voice_ptr voice = m.create(square);
    tova_mixer_set_loop(voice.get(), 1);
    tova_mixer_play(voice.get());
    m.mix();
    // Stopping does not cut the sound off. The voice stays in the lists until the next crossing,
    // which avoids a jump in the middle of a half-wave.
    tova_mixer_stop(voice.get());
    std::vector<unsigned char> out = m.mix();
    for (int f = 0; f < 6; f++)
        EXPECT_EQ(0x43, out[(size_t)f]) << f;  // bytes 54..59 finish at the old gain
    for (int f = 6; f < 64; f++)
        EXPECT_EQ(0x80, out[(size_t)f]) << f;
    EXPECT_FALSE(voice->flags & tova_voice_linked);
    EXPECT_EQ(0, tova_mixer_get_position(voice.get()));
}

// Only the target gains are read, so no block needs mixing. In stereo a centred voice gets 15 on
// each side, and a full pan gives 31 to one side. A mono mixer ignores the pan and uses the left
// node alone. Volumes and pans out of range count as the nearest limit.
TEST(Mixer, PanGivesSideGains)
{
    struct {
        int stereo, volume, pan, left, right;
    } cases[] = {
        {1, 32767, 0, 15, 15}, {1, 32767, -32768, 31, 0}, {1, 32767, 32767, 0, 31},
        {1, 0, 0, 0, 0},       {1, 32767, -99999, 31, 0}, {0, 32767, 32767, 31, 0},
        {0, 32767, 0, 31, 0},  {1, 99999, 0, 15, 15},
    };
    for (const auto &c : cases) {
        test_mixer m(22050, 64, c.stereo);
        voice_ptr voice = m.create(std::vector<unsigned char>(10, 0x80));
        tova_mixer_set_volume(voice.get(), c.volume);
        tova_mixer_set_pan(voice.get(), c.pan);
        EXPECT_EQ(c.left, voice->left.target_gain) << c.stereo << " " << c.volume << " " << c.pan;
        EXPECT_EQ(c.right, voice->right.target_gain) << c.stereo << " " << c.volume << " " << c.pan;
    }
}

// The engine's 32,768-byte rings on the 88,320 Hz recording mixer: (length - 1) x rate
// does not fit 32 bits, and a frequency of 0 must never reach the step's division.
TEST(Mixer, EngineRingAtTheRecordingRate)
{
    // 88320 / 690 is 128 blocks a second, so a voice at 44100 Hz moves 44100 / 128 = 344.5 bytes
    // per block, seen as 344 or 345. The product 32767 * 88320 is 2893981440, above the largest
    // signed 32-bit int.
    test_mixer m(88320, 690, 1);
    std::vector<unsigned char> ring(32768);
    for (size_t i = 0; i < ring.size(); i++)
        ring[i] = (i / 50) % 2 ? 0x30 : 0xD0;
    voice_ptr voice = m.create(ring);
    tova_mixer_set_loop(voice.get(), 1);
    EXPECT_EQ(0, tova_mixer_set_frequency(voice.get(), 0));
    EXPECT_EQ(0, tova_mixer_set_frequency(voice.get(), -44100));
    // A refused frequency must leave the old one in place.
    EXPECT_EQ(88320, voice->frequency);
    ASSERT_EQ(1, tova_mixer_set_frequency(voice.get(), 44100));
    tova_mixer_play(voice.get());
    // The first crossing comes after 50 bytes, about 100 frames at this step, so the silent wait
    // is over within this block. The eleven blocks cover under 4000 bytes, so the position does
    // not wrap and plain differences are enough.
    m.mix();
    int previous = tova_mixer_get_position(voice.get());
    int silent = 0;
    for (int block = 0; block < 10; block++) {
        std::vector<unsigned char> out = m.mix();
        int position = tova_mixer_get_position(voice.get());
        EXPECT_GE(position - previous, 344) << block;
        EXPECT_LE(position - previous, 345) << block;
        previous = position;
        // Both wave levels give a nonzero value at gain 15, so a byte of 0x80 would mean a gap in
        // the sound.
        for (unsigned char b : out)
            silent += b == 0x80;
    }
    EXPECT_EQ(0, silent);
}

// A pass that holds no whole frame must not spin for ever.
TEST(Mixer, SoundsTooShortForAFrameStaySilent)
{
    struct {
        // A pass lasts (length - 1) * rate / frequency frames: none for one byte, 9 / 20 of a
        // frame for ten bytes at twenty times the rate, and exactly one for two bytes.
        int length, frequency;
    } cases[] = {{1, 22050}, {10, 22050 * 20}, {2, 22050}};
    for (const auto &c : cases) {
        test_mixer m(22050, 64, 0);
        voice_ptr voice = m.create(std::vector<unsigned char>((size_t)c.length, 0xF0));
        tova_mixer_set_loop(voice.get(), 1);
        tova_mixer_set_frequency(voice.get(), c.frequency);
        tova_mixer_play(voice.get());
        m.mix_blocks(3);
        // Getting here shows that mixing returned. A looping voice stays linked even though its
        // passes are this short.
        EXPECT_TRUE(voice->flags & tova_voice_linked);
    }
}
