// Engine sound synthesis: the firings and their segments, the stream's rate, volume and
// pan, and the pitch heard through the readback driver's mixer.
#include "platform/tova_mixer.h"
#include "platform/tova_sound.h"
#include "sim/engine_fixture.h"
#include "sim/engine_sound.h"
#include "world/scene_render.h"

#include <math.h>
#include <string.h>
#include <vector>

namespace {

engine_sound_state state;

void place_camera(float x, float y, float z, const float velocity[3] = NULL)
{
    view_camera = view_camera_record();
    view_camera.position[0] = x, view_camera.position[1] = y, view_camera.position[2] = z;
    for (int i = 0; i < 3; i++) {
        view_camera.matrix[i * 4] = 1.0f;
        view_camera.velocity[i] = velocity ? velocity[i] : 0.0f;
    }
}

TEST(EngineSoundBytes, RingValuesToSamples)
{
    struct {
        float value;
        int byte;
    } cases[] = {{0.0f, 127}, {1.0f, 254}, {1.5f, 255}, {-1.0f, 0}, {-16.0f, 0}, {16.0f, 255}, {0.5f, 191}};
    for (const auto &c : cases)
        EXPECT_EQ(c.byte, engine_sample_byte(c.value)) << c.value;
}

TEST(EngineSoundPlacement, DopplerVolumeAndPan)
{
    const float nan = NAN;
    struct {
        float camera[3], camera_velocity[3], bike_velocity[3];
        float gain, volume_scale;
        int frequency, volume, pan;
    } cases[] = {
        {{0, 0, 0}, {0, 0, 0}, {300, 0, 0}, 1, 1, 44100, 32767, 0},               // camera at the frame
        {{97, 0, 0}, {0, 0, 0}, {0, 0, 0}, 1, 1, 44100, 10922, -32767},           // a third; bike to the left
        {{-20, 0, 0}, {0, 0, 0}, {0, 0, 0}, 0.5f, 1, 44100, 11737, 32767},        // bike to the right
        {{0, 0, 30}, {0, 0, 0}, {0, 0, 0}, 1, 0, 44100, 0, 0},                    // a muted demo rider
        {{50, 0, 0}, {0, 0, 0}, {100, 0, 0}, 1, 1, 48337, 16214, -32767},         // approaching at 100 ft/s
        {{50, 0, 0}, {0, 0, 0}, {-100, 0, 0}, 1, 1, 40545, 16214, -32767},        // going away
        {{50, 0, 0}, {0, 0, 0}, {1140, 0, 0}, 1, 1, 5512, 16214, -32767},         // near the speed of sound
        {{50, 0, 0}, {0, 0, 0}, {1200, 0, 0}, 1, 1, 5512, 16214, -32767},         // past it: sf below 0
        {{50, 0, 0}, {2000, 0, 0}, {0, 0, 0}, 1, 1, 100, 16214, -32767},          // camera outrunning the sound
        {{50, 0, 0}, {nan, 0, 0}, {0, 0, 0}, 1, 1, 44100, 16214, -32767},         // a non-finite ratio counts as 1
        {{0, 0, 0.01f}, {0, 0, 0}, {500, 0, 0}, 1, 1, 44100, 32767, 0},           // d.d below 1/1024
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "camera x " << c.camera[0] << " z " << c.camera[2] << " bike vx "
                                        << c.bike_velocity[0] << " camera vx " << c.camera_velocity[0]);
        place_camera(c.camera[0], c.camera[1], c.camera[2], c.camera_velocity);
        state.volume_scale = c.volume_scale;
        const float origin[3] = {0, 0, 0};
        engine_sound_placement p = place_engine_sound(&state, origin, c.bike_velocity, c.gain);
        EXPECT_NEAR(c.frequency, p.frequency, 1);
        EXPECT_NEAR(c.volume, p.volume, 1);
        EXPECT_EQ(c.pan, p.pan);
    }
}

// A one-cell table over 4096 samples whose value is the sample's index, so a voice's
// reads show where it is.
struct counting_table {
    std::vector<float> samples = std::vector<float>(4096);
    sound_table_cell cell = {};
    sound_table table = {};
    counting_table(int segments, std::vector<int32_t> *remap)
    {
        for (int i = 0; i < 4096; i++)
            samples[i] = (float)i;
        cell = {samples.data(), 4096, segments, remap ? remap->data() : NULL, remap ? (int32_t)remap->size() : 0,
                0.0f, 0.0f};
        table = {NULL, (char *)"counting", &cell, 1, 1};
    }
};

// A slot fresh from creation with its description's table replaced.
void prepare(sound_table *table, const char *bike_class = "250f")
{
    engine_sound_create_for_class(&state, bike_class, NULL);
    if (table) {
        state.description.sound_table = table;
        for (engine_voice &voice : state.voices)
            voice = {table->cells[0].samples, table->cells[0].sample_count, 0.0f, 0, 0};
    }
}

// Makes the next sample a firing, and returns the segment voice 0 starts on.
int fire_once(float rpm)
{
    state.phase = (1 << 24) - 1;
    engine_sound_synthesise(&state, rpm, 0.0f, 1);
    return (int)(state.voices[0].position / 1024 / 1024);
}

class EngineSynthesis : public EngineFiles {};

TEST_F(EngineSynthesis, FiringsPlayTheirSegments)
{
    std::vector<int32_t> remap = {2, 0};
    struct {
        std::vector<int32_t> *remap;
        int segments[4];
    } cases[] = {{NULL, {1, 2, 3, 0}}, {&remap, {0, 2, 0, 2}}};
    for (const auto &c : cases) {
        counting_table table(4, c.remap);
        prepare(&table.table);
        for (int k = 0; k < 4; k++)
            EXPECT_EQ(c.segments[k], fire_once(3000)) << "firing " << k;
        EXPECT_EQ(4, state.firing_count);
    }
}

// A read at or past the end of a cell gives 0, never what lies behind it.
TEST_F(EngineSynthesis, VoicesStopAtTheEndOfTheirCell)
{
    counting_table table(1, NULL);
    prepare(&table.table);
    memset(state.description.pipe_tap_gain, 0, sizeof state.description.pipe_tap_gain);
    state.voices[0] = {table.samples.data(), 4, 1.0f, 3 * 1024, 1024};
    state.write_pos = 100;
    engine_sound_synthesise(&state, 3000, 0.0f, 3);
    EXPECT_EQ(3.0f, state.ring[100]);
    EXPECT_EQ(0.0f, state.ring[101]);
    EXPECT_EQ(0.0f, state.ring[102]);
}

TEST_F(EngineSynthesis, BiasAndScaleRepeatEveryTwelveFirings)
{
    prepare(NULL);
    engine_description *d = &state.description;
    d->min_rpm = 0;
    state.last_rpm = 6000;
    float bias[] = {0, 100, 200, 300}, scale[] = {1.0f, 1.1f, 1.2f};
    memcpy(d->bias, bias, sizeof bias), d->bias_count = 4;
    memcpy(d->scale, scale, sizeof scale), d->scale_count = 3;
    std::vector<float> rates;
    for (int k = 0; k < 36; k++) {
        fire_once(6000);
        rates.push_back(state.firing_rate);
    }
    for (int k = 0; k < 24; k++)
        EXPECT_EQ(rates[k], rates[k + 12]) << k;
    for (int period : {3, 4, 6}) {
        bool differs = false;
        for (int k = 0; k + period < 36; k++)
            differs |= rates[k] != rates[k + period];
        EXPECT_TRUE(differs) << period;
    }
    EXPECT_FLOAT_EQ(6300.0f * 1.2f * 0.5f / 60.0f, rates[11]);
}

TEST_F(EngineSynthesis, FiringRateAndLoad)
{
    struct {
        float low_torque, high_torque, min_rpm, rpm, torque;
        float firing_rate, load;
    } cases[] = {
        {-2.5f, 2.5f, 1000, 6000, 0.0f, 50.0f, 0.5f},
        {-2.5f, 2.5f, 1000, 6000, 9.0f, 50.0f, 1.0f},
        {-2.5f, 2.5f, 1000, 500, -9.0f, 1000 * 0.5f / 60, 0.0f},  // min_rpm holds it up
        {-2.5f, 2.5f, 0, 300, 0.0f, 5.0f, 0.5f},                  // the lowest firing rate
        {2.0f, 2.0f, 1000, 6000, 2.0f, 50.0f, 1.0f},              // equal torques: reached
        {2.0f, 2.0f, 1000, 6000, 1.9f, 50.0f, 0.0f},              // equal torques: not reached
        {-2.5f, 2.5f, 1000, 6000, NAN, 50.0f, 0.0f},
        {-2.5f, 2.5f, 1000, 1e30f, 0.0f, 44100.0f, 0.5f},  // at most one firing a sample
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "torques " << c.low_torque << ".." << c.high_torque << " rpm " << c.rpm
                                        << " torque " << c.torque);
        prepare(NULL, "450f");
        state.description.low_torque = c.low_torque;
        state.description.high_torque = c.high_torque;
        state.description.min_rpm = c.min_rpm;
        state.phase = (1 << 24) - 1;
        state.last_rpm = c.rpm;
        engine_sound_synthesise(&state, c.rpm, c.torque, 1);
        EXPECT_FLOAT_EQ(c.firing_rate, state.firing_rate);
        // The built-in table: full pulse with weight load, the quiet one with 1 - load.
        EXPECT_FLOAT_EQ(c.load, state.voices[3].gain);
        EXPECT_FLOAT_EQ(1.0f - c.load, state.voices[1].gain);
        EXPECT_EQ(0.0f, state.voices[0].gain);
        for (int i = 0; i < 20; i++)
            engine_sound_synthesise(&state, c.rpm, c.torque, engine_sound_most_due);
        EXPECT_LT(state.phase, 1 << 24);
    }
}

// Hostile ".braap" files give engines the synthesiser must still run without reading
// outside its ring, its cells or the int range: every ring value stays finite.
TEST_F(EngineSynthesis, HostileDescriptionsStayInBounds)
{
    put("s.raw", std::string(6, '\x40'));
    put("t.table", "SOUNDTABLE 2 2 5000 1000 1 0 -1 16777216 @s.raw 5 -1 1 @s.raw -1 3 @s.raw -1 1 @s.raw\n");
    const char *files[] = {
        "pipe 1000 0 0.9 0 15\n",     // every tap at the far end of the ring
        "pipe -4 0 0.9 0 15\n",       // every tap at the write position
        "scale 1e30\nminrpm 0\n",     // a firing every sample
        "bias 3e38\nscale 0 2\n",     // inf x 0 on alternate firings
        "soundtable @t.table\nlowtorque 1\nhightorque 1\nminrpm 0\n",
        "pipe 5 0.9 -3 0 15\nhightorque 1e-30\nlowtorque 0\n",  // a pipe that rings up to the clamp
    };
    for (const char *text : files) {
        SCOPED_TRACE(text);
        put("bike.braap", text);
        engine_sound_create_for_class(&state, "250", "@bike.png");
        for (int call = 0; call < 30; call++)
            engine_sound_synthesise(&state, call % 2 ? 1e9f : 20.0f, call % 3 - 1.0f, engine_sound_most_due);
        for (float y : state.ring)
            ASSERT_TRUE(y >= -16.0f && y <= 16.0f);
        EXPECT_LT(state.phase, 1 << 24);
    }
    EXPECT_EQ(0, console_messages()) << last_console_line();
}

// The readback driver at 44100 Hz with one engine on it, the camera at the frame unless
// a test moves it.
class EngineStream : public EngineFiles {
protected:
    tova_sound_device *device = NULL;
    enum { block_frames = 441 };

    void SetUp() override
    {
        EngineFiles::SetUp();
        device = tova_sound_open_readback(NULL, engine_sample_rate, block_frames);
        ASSERT_NE(nullptr, device);
        engine_sound_set_device(device);
        place_camera(0, 0, 0);
    }
    void TearDown() override
    {
        engine_sound_set_device(NULL);
        tova_sound_close(device);
        EngineFiles::TearDown();
    }
    int play_position() { return tova_sound_get_position(state.stream); }
    const tova_voice *voice() { return (const tova_voice *)state.stream; }

    // Renders then mixes a block, as the frame loop does; the left channel of the mixed
    // blocks after the first skip_blocks goes to heard.
    std::vector<double> run(int blocks, int skip_blocks, float rpm, float torque, const float position[3],
                            const float velocity[3])
    {
        std::vector<double> heard;
        for (int b = 0; b < blocks; b++) {
            engine_sound_render(&state, rpm, torque, position, velocity, 1.0f);
            const unsigned char *block = tova_sound_readback(device);
            if (b >= skip_blocks)
                for (int i = 0; i < block_frames; i++)
                    heard.push_back(block[2 * i]);
        }
        return heard;
    }
    // The period heard after 0.3 s, over 0.5 s of sound.
    int heard_period(float rpm, float torque, const float position[3], const float velocity[3], double period)
    {
        return strongest_lag(run(80, 30, rpm, torque, position, velocity), period);
    }
};

TEST_F(EngineStream, PitchFollowsEngineSpeed)
{
    const float here[3] = {0, 0, 0}, still[3] = {0, 0, 0};
    struct {
        const char *bike_class;
        const char *data;  // the game data, or none
    } engines[] = {{"450f", NULL}, {"250f", VK_TEST_DATA_DIR}};
    for (const auto &engine : engines) {
        scoped_env data("VK_HOME", engine.data ? engine.data : data_root.c_str());
        for (float rpm : {3000.0f, 6000.0f, 9000.0f}) {
            reset();
            engine_sound_create_for_class(&state, engine.bike_class, NULL);
            ASSERT_NE(nullptr, state.stream);
            EXPECT_EQ(engine.data != NULL, state.description.sound_table->name[0] == '@');
            double period = 60.0 * engine_sample_rate / (rpm * state.description.firings_per_rev);
            int heard = heard_period(rpm, 1.0f, here, still, period);
            EXPECT_NEAR(period, heard, 0.02 * period) << engine.bike_class << " at " << rpm << " rpm";
            EXPECT_EQ(0, console_messages()) << last_console_line();
            tova_sound_free(state.stream);
            state.stream = NULL;
        }
    }
}

TEST_F(EngineStream, DopplerRaisesTheApproachingPitch)
{
    const float here[3] = {0, 0, 0}, still[3] = {0, 0, 0}, approaching[3] = {100, 0, 0};
    place_camera(50, 0, 0);
    double period = 60.0 * engine_sample_rate / (3000 * 0.5);
    engine_sound_create_for_class(&state, "450f", NULL);
    int standing = heard_period(3000, 1.0f, here, still, period);
    tova_sound_free(state.stream);
    engine_sound_create_for_class(&state, "450f", NULL);
    int moving = heard_period(3000, 1.0f, here, approaching, period);
    EXPECT_NEAR(1140.63 / 1040.63, (double)standing / moving, 0.02 * 1140.63 / 1040.63);
    EXPECT_EQ(48337, voice()->frequency);
}

TEST_F(EngineStream, WritePositionLeadsThePlayPosition)
{
    const float here[3] = {0, 0, 0}, still[3] = {0, 0, 0};
    engine_sound_create_for_class(&state, "250", NULL);
    EXPECT_EQ(0, voice()->volume);
    // The first calls are capped: 26153 samples are due, 8820 are made.
    run(1, 0, 8000, 0, here, still);
    EXPECT_EQ(11025 + engine_sound_most_due, state.write_pos);
    run(4, 0, 8000, 0, here, still);
    engine_sound_render(&state, 8000, 0, here, still, 1.0f);  // the block mixed last
    EXPECT_EQ((play_position() + engine_sound_lead) % engine_ring_length, state.write_pos);
    // Nothing due: nothing is made, but the rate, volume and pan still follow the camera.
    float ring_before[8];
    memcpy(ring_before, state.ring, sizeof ring_before);
    place_camera(97, 0, 0);
    int write_before = state.write_pos;
    engine_sound_render(&state, 8000, 0, here, still, 1.0f);
    EXPECT_EQ(write_before, state.write_pos);
    EXPECT_EQ(0, memcmp(ring_before, state.ring, sizeof ring_before));
    EXPECT_EQ(10922, voice()->volume);
    EXPECT_EQ(-32767, voice()->pan);
    // A half-second frame: only 8820 are made, and the next calls catch up.
    for (int i = 0; i < 50; i++)
        tova_sound_readback(device);
    write_before = state.write_pos;
    engine_sound_render(&state, 8000, 0, here, still, 1.0f);
    EXPECT_EQ((write_before + engine_sound_most_due) % engine_ring_length, state.write_pos);
    run(3, 3, 8000, 0, here, still);
    engine_sound_render(&state, 8000, 0, here, still, 1.0f);
    EXPECT_EQ((play_position() + engine_sound_lead) % engine_ring_length, state.write_pos);
    // The stream holds the ring's samples at the ring's positions.
    EXPECT_EQ(engine_sample_byte(state.ring[(state.write_pos + engine_ring_length - 1) % engine_ring_length]),
              voice()->samples->bytes[(state.write_pos + engine_ring_length - 1) % engine_ring_length]);
}

TEST_F(EngineStream, TakingTheDeviceBackFreesTheStreams)
{
    engine_sound_create_for_class(&engine_sounds[3], "250f", NULL);
    ASSERT_NE(nullptr, engine_sounds[3].stream);
    engine_sound_set_device(NULL);
    EXPECT_EQ(nullptr, engine_sounds[3].stream);
    engine_sound_create_for_class(&engine_sounds[3], "250f", NULL);
    EXPECT_EQ(nullptr, engine_sounds[3].stream);
}

}  // namespace
