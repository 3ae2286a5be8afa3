// Engine sounds of real bikes on the generated data: every catalogue model finds its
// files, and a bike's engine speed is the pitch heard at its frame.
#include "platform/tova_sound.h"
#include "sim/bike_control.h"
#include "sim/bike_fixture.h"
#include "sim/engine_fixture.h"
#include "sim/engine_sound.h"
#include "support/gl_test.h"
#include "world/scene_render.h"

#include <string.h>
#include <vector>

namespace {

engine_sound_state state;

// Under a window, so the bikes' textures, and with them their names, are there.
class EngineBikes : public bike_world<gl_window_test<64, 64>> {
protected:
    tova_sound_device *device = NULL;

    void SetUp() override
    {
        bike_world::SetUp();
        EngineFiles::reset();
        device = tova_sound_open_readback(NULL, engine_sample_rate, 441);
        ASSERT_NE(nullptr, device);
        engine_sound_set_device(device);
    }
    void TearDown() override
    {
        engine_sound_set_device(NULL);
        tova_sound_close(device);
        EngineFiles::reset();
        bike_world::TearDown();
    }
};

TEST_F(EngineBikes, EveryCatalogueModelLoadsItsFiles)
{
    for (int i = 0; bike_catalogue[i]; i++) {
        const bike_catalogue_entry *entry = bike_catalogue[i];
        SCOPED_TRACE(entry->model);
        bike_record *bike = make(entry->model);
        console_clear();
        engine_sound_create(&state, bike, NULL);
        EXPECT_EQ(0, console_messages()) << last_console_line();
        ASSERT_NE(nullptr, state.stream);
        tova_sound_free(state.stream);
        state.stream = NULL;
        const char *table = state.description.sound_table->name;
        bool fifty = strcmp(entry->bike_class, "50") == 0;
        bool four_stroke = entry->bike_class[strlen(entry->bike_class) - 1] == 'f';
        EXPECT_STREQ(fifty ? "@engines/fifty.table" : four_stroke ? "@engines/four_stroke.table"
                                                                   : "@engines/two_stroke.table",
                     table);
        // The file beside the graphics, with its own variations, except on the graphics the
        // 50s share with four 125s: those take their class default.
        const char *graphics = bike_graphics_texture_name(bike);
        ASSERT_NE(nullptr, graphics);
        bool shared = false;
        for (const char *name : {"@tr125.png", "@gx125.png", "@sq125.png", "@vz125.png"})
            shared |= strcmp(graphics, name) == 0;
        EXPECT_EQ(shared ? 1 : 4, state.description.bias_count) << graphics;
        EXPECT_TRUE(shared || !fifty) << graphics;
        EXPECT_EQ(four_stroke ? 0.5f : 1.0f, state.description.firings_per_rev);
    }
    // A variant of the graphics finds the file of its stem.
    bike_record *bike = make("vz250f(2017)");
    engine_sound_create(&state, bike, "@vz250f-alt1.png");
    EXPECT_EQ(4, state.description.bias_count);
    EXPECT_EQ(0, console_messages()) << last_console_line();
}

// One bike with the camera at its frame: its engine speed, through the class default's
// table, is the pitch heard after 0.3 s.
TEST_F(EngineBikes, EngineSpeedIsThePitchAtTheFrame)
{
    bike_record *bike = make("vz450f(2018)");
    const dReal *frame = dBodyGetPosition(bike_main_body(bike));
    view_camera = view_camera_record();
    for (int i = 0; i < 3; i++) {
        view_camera.position[i] = (float)frame[i];
        view_camera.matrix[i * 4] = 1.0f;
    }
    for (float rpm : {3000.0f, 9000.0f}) {
        engine_sound_create(&state, bike, "@no-such-graphics.png");  // the class default
        ASSERT_STREQ("@engines/four_stroke.table", state.description.sound_table->name);
        bike->engine_speed = rpm / 9.549296585513721f;
        bike->throttle = 1.0f;
        std::vector<double> heard;
        for (int block = 0; block < 80; block++) {
            engine_sound_update(bike, &state, 1.0f);
            const unsigned char *mixed = tova_sound_readback(device);
            for (int i = 0; block >= 30 && i < 441; i++)
                heard.push_back(mixed[2 * i]);
        }
        double period = 60.0 * engine_sample_rate / (rpm * 0.5);
        EXPECT_NEAR(period, strongest_lag(heard, period), 0.02 * period) << rpm;
        tova_sound_free(state.stream);
    }
}

}  // namespace
