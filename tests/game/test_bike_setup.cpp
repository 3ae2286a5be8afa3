// The setup pages' settings reach a bike through its setters in one order and mapping,
// and not at all while it moves; the pages' keys: the stability preset, the page
// switches, the bike chooser and the suspension captions.
#include "game/bike_setup.h"
#include "game/frame_loop.h"
#include "game/menu.h"
#include "game/race_session.h"
#include "game/settings.h"
#include "game/startup.h"
#include "assets/texture_manager.h"
#include "core/growable_array.h"
#include "core/vfile.h"
#include "sim/bike_catalogue.h"
#include "net/net_client.h"
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>
#include <string>
#include <vector>

namespace {

// The tests swap the function table bike_setup_bike for one whose setters append their name and
// arguments, as floats, to one log. They then run apply_bike_setup or send keys to the pages and
// read back which setters ran, in what order and with what values. Speed and time come from two
// plain variables, so a test can make the bike move or let seconds pass. The log grows until it is
// cleared, so a test that applies the setup again clears it first to see the new values. The page
// tests also put the fake bike in the followed slot, which is where the keys look for it.
struct call {
    std::string name;
    std::vector<float> values;
};

std::vector<call> calls;
// Besides being the speed that the table reports, this variable lends its address to fake_bike.
float fake_speed;
double fake_now;

// The lambdas capture nothing, because the log has namespace scope, so they convert to the plain
// function pointers the table holds. An int argument is cast to float, which is exact for the
// small flags and modes used here.
#define RECORD1(name, type) [](bike_record *, type a) { calls.push_back({name, {(float)a}}); }
#define RECORD2(name) [](bike_record *, float a, float b) { calls.push_back({name, {a, b}}); }

// Builds the whole table. A setter added to bike_setup_calls needs an entry here and a name in the
// order test, or it stays null in the tests.
bike_setup_calls recorder()
{
    bike_setup_calls r;
    r.speed = [](const bike_record *) { return fake_speed; };
    r.now = [] { return fake_now; };
    r.set_leveling = RECORD1("leveling", float);
    r.set_roll_damping = RECORD1("roll_damping", float);
    r.set_roll_limit_angle = RECORD1("roll_limit_angle", float);
    r.set_roll_limit_factor = RECORD1("roll_limit_factor", float);
    r.set_steering_damping = RECORD1("steering_damping", float);
    r.set_steering_strength = RECORD1("steering_strength", float);
    r.set_max_steering_force = RECORD1("max_steering_force", float);
    r.set_arcade = RECORD1("arcade", int);
    r.set_front_brake_flag = RECORD1("front_brake_flag", int);
    r.set_rear_brake_flag = RECORD1("rear_brake_flag", int);
    r.set_stop_wheelies_mode = RECORD1("stop_wheelies", int);
    r.set_auto_shift = RECORD1("auto_shift", int);
    r.set_auto_dab = RECORD1("auto_dab", int);
    r.set_auto_align = RECORD1("auto_align", int);
    r.set_direct_steering = RECORD1("direct_steering", float);
    r.set_slow_damping_speed = RECORD1("slow_damping_speed", float);
    r.set_slow_damping_factor = RECORD1("slow_damping_factor", float);
    r.set_land_damping_falloff = RECORD1("land_damping_falloff", float);
    r.set_land_damping_factor = RECORD1("land_damping_factor", float);
    r.set_full_lock_speed = RECORD1("full_lock_speed", float);
    r.set_restricted_lock_speed = RECORD1("restricted_lock_speed", float);
    r.set_restricted_lock = RECORD1("restricted_lock", float);
    r.set_auto_clutch_rpms = RECORD1("auto_clutch_rpms", float);
    r.set_brake_torque = RECORD1("brake_torque", float);
    r.set_rear_brake_torque = RECORD1("rear_brake_torque", float);
    r.set_max_dab_speed = RECORD1("max_dab_speed", float);
    r.set_sprocket_adjustment = RECORD2("sprockets");
    r.set_fork = [](bike_record *, float a, float b, float c, float d, float e, float f, float g) {
        calls.push_back({"fork", {a, b, c, d, e, f, g}});
    };
    r.set_shock = [](bike_record *, float a, float b, float c, float d, float e, float f) {
        calls.push_back({"shock", {a, b, c, d, e, f}});
    };
    r.set_rider_springs = RECORD2("rider_springs");
    r.set_rider_damping = RECORD2("rider_damping");
    r.set_rider_mass_distribution = RECORD1("rider_mass_distribution", float);
    return r;
}

// Returns the first entry of that name, or null when the setter did not run. The pointer leads
// into the log and is dead after the next clear or push.
const call *find(const char *name)
{
    for (const call &c : calls)
        if (c.name == name)
            return &c;
    return nullptr;
}

// A non-null pointer that is no real bike_record. It works because the recorder's functions ignore
// their bike argument; code that reads a field through it would read unrelated memory.
bike_record *const fake_bike = (bike_record *)&fake_speed;

class BikeSetup : public ::testing::Test {
  protected:
    void SetUp() override
    {
        bike_setup_bike = recorder();
        // With the clock at 100 this puts the last refusal 120 seconds back, so the first refusal
        // in a test counts as a fresh one whatever earlier tests did.
        bike_setup_refused_time = -20.0;
        calls.clear();
        fake_speed = 0;
        fake_now = 100;
        net_client.no_arcade = 0;
    }
    // Without this, later tests that set up a real bike would only fill the log.
    void TearDown() override { bike_setup_bike = bike_setup_real_bike; }
};

TEST_F(BikeSetup, SettersRunInTheirOrder)
{
    apply_bike_setup(fake_bike);
    const char *const order[] = {
        "leveling", "roll_damping", "roll_limit_angle", "roll_limit_factor", "steering_damping",
        "steering_strength", "max_steering_force", "arcade", "front_brake_flag", "rear_brake_flag",
        "stop_wheelies", "auto_shift", "auto_dab", "auto_align", "direct_steering", "slow_damping_speed",
        "slow_damping_factor", "land_damping_falloff", "land_damping_factor", "full_lock_speed",
        "restricted_lock_speed", "restricted_lock", "auto_clutch_rpms", "brake_torque", "rear_brake_torque",
        "max_dab_speed", "sprockets", "fork", "shock", "rider_springs", "rider_damping",
        "rider_mass_distribution"};
    // Fatal on a mismatch, because the loop below indexes the order array by the log's length.
    ASSERT_EQ(calls.size(), sizeof order / sizeof order[0]);
    for (size_t i = 0; i < calls.size(); i++)
        EXPECT_EQ(calls[i].name, order[i]) << i;
}

TEST_F(BikeSetup, DampingSlidersMapToFactorAndOffset)
{
    // The three points fit a factor of 4 to the power (s - 50) / 50 and an offset of (s - 50) /
    // 50: slider 0 gives 1/4 and -1, the middle gives 1 and 0, and 100 gives 4 and 1.
    struct {
        double slider;
        float high, low;
    } cases[] = {{0, 0.25f, -1}, {50, 1, 0}, {100, 4, 1}};
    for (auto &c : cases) {
        // Relies on the damping sliders standing next to each other in the enum, from the fork's
        // compression to the shock's slow rebound.
        for (int i = suspension_fork_compression; i <= suspension_shock_slow_rebound; i++)
            suspension_sliders[i].value = c.slider;
        calls.clear();
        apply_bike_setup(fake_bike);
        const call *fork = find("fork"), *shock = find("shock");
        ASSERT_TRUE(fork && shock);
        // In both setters the first four arguments are two pairs of factor and offset. With all
        // the sliders equal the pairs must be equal too.
        for (const call *s : {fork, shock}) {
            EXPECT_FLOAT_EQ(s->values[0], c.high) << c.slider;
            EXPECT_FLOAT_EQ(s->values[1], c.low) << c.slider;
            EXPECT_FLOAT_EQ(s->values[2], c.high) << c.slider;
            EXPECT_FLOAT_EQ(s->values[3], c.low) << c.slider;
        }
    }
}

TEST_F(BikeSetup, ChoicesAndUnitsMapAsTheSetterExpects)
{
    // The option's index is not the mode: the second option is passed on as 3, while the first and
    // third keep their index.
    const int modes[] = {0, 3, 2};
    for (int option = 0; option < 3; option++) {
        stop_wheelies_choice.current = option;
        calls.clear();
        apply_bike_setup(fake_bike);
        EXPECT_EQ(find("stop_wheelies")->values[0], modes[option]);
    }
    // The slider's 30 reaches the setter as about 44, and the 90 degrees set below arrive as
    // radians, about 1.5708.
    max_dab_speed_slider.value = 30;
    stability_sliders[stability_roll_limit_angle].value = 90;
    calls.clear();
    apply_bike_setup(fake_bike);
    EXPECT_FLOAT_EQ(find("max_dab_speed")->values[0], (float)(30 * 1.4666667));
    EXPECT_FLOAT_EQ(find("roll_limit_angle")->values[0], (float)(M_PI / 2));
}

TEST_F(BikeSetup, ArcadeIsOffWhileTheServerForbidsIt)
{
    arcade_choice.current = 1;
    apply_bike_setup(fake_bike);
    EXPECT_EQ(find("arcade")->values[0], 1);
    // The player's choice is left at 1, so the 0 expected below can come only from the server's
    // flag.
    net_client.no_arcade = 1;
    calls.clear();
    apply_bike_setup(fake_bike);
    EXPECT_EQ(find("arcade")->values[0], 0);
}

TEST_F(BikeSetup, AMovingBikeIsLeftAloneAndASecondRefusalSaysWhy)
{
    const char *message = "Settings not applied.  Mechanic can't keep up error.";
    // The console may already hold this message from earlier tests, so the checks compare against
    // a starting count.
    int before = console_count(message);
    // Just over the limit. The last step of this test uses 0.125, which still counts as standing,
    // so the limit itself is allowed.
    fake_speed = 0.126f;
    apply_bike_setup(fake_bike);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(console_count(message), before);
    // The second refusal comes 9.5 seconds after the first and is reported.
    fake_now += 9.5;
    apply_bike_setup(fake_bike);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(console_count(message), before + 1);
    // Now 10.5 seconds have passed since the last refusal, so this one is silent like the first.
    // The window therefore ends somewhere between 9.5 and 10.5 seconds.
    fake_now += 10.5;
    apply_bike_setup(fake_bike);
    EXPECT_EQ(console_count(message), before + 1);
    fake_speed = 0.125f;
    apply_bike_setup(fake_bike);
    EXPECT_FALSE(calls.empty());
}

TEST(BikeChoice, ListsEveryModelWithItsGraphicsPrefix)
{
    ASSERT_EQ(bike_choice.option_count, 80);
    // The prefix cannot be cut from the model's name: the 2018 model uses graphics marked 2016,
    // and rs50vz uses those of another model altogether.
    struct {
        const char *model, *prefix;
    } cases[] = {{"450nxf(2018)", "450nxfv2016-"}, {"vz250f(2017)", "vz250fv2014-"},
                 {"vz250f_se(2006)", "vz250f_se-"}, {"rs50vz", "vz125-"}};
    for (auto &c : cases) {
        // Fatal on failure, as the prefix would otherwise be that of the bike chosen before.
        ASSERT_TRUE(ui_choice_set(&bike_choice, c.model)) << c.model;
        EXPECT_STREQ(bike_graphics_prefix(), c.prefix) << c.model;
    }
}

// Starting at 1000 keeps these codes clear of the characters the tests type, such as '*' and the
// letters.
unsigned code_of(int which)
{
    return 1000 + which;
}

class BikePages : public BikeSetup {
  protected:
    void SetUp() override
    {
        BikeSetup::SetUp();
        // Gives each fixed key a known code without a window, so that code_of(key_left) is what
        // the pages take for the left key.
        for (int i = 0; i < fixed_input_count; i++)
            fixed_input_codes[i] = code_of(i);
        menu_page_changed = 0;
        menu_page_id = menu_bike_setup;
        // A local player's bike in the followed slot, so the pages apply to it.
        saved_slot = rider_slots[0];
        rider_slots[0] = fake_bike;
        rider_slot_kind[0] = 0;
        followed_slot = 0;
    }
    void TearDown() override
    {
        rider_slots[0] = saved_slot;
        menu_page_id = menu_none;
        stability_slider.value = 100;
        // Tests here overwrite advanced sliders by hand; applying the preset again gives the later
        // tests the sliders of full stability.
        apply_stability_preset(100);
        // Comes last, so the recorder is still in place while the slot and the sliders are put
        // back.
        BikeSetup::TearDown();
    }
    bike_record *saved_slot;
};

TEST_F(BikePages, StabilityRewritesTheAdvancedSlidersOnlyWhenItsWholeNumberChanges)
{
    // Item 10 of this page is the stability slider.
    menu_cursor = 10;
    stability_slider.value = 100;
    // A marker: if the preset is applied, it replaces the 77; if not, the 77 survives.
    stability_sliders[stability_leveling].value = 77;
    bike_setup_key(code_of(key_left));
    EXPECT_EQ(stability_slider.value, 99);
    EXPECT_NE(stability_sliders[stability_leveling].value, 77);
    EXPECT_EQ(find("leveling") != nullptr, true) << "the setup is applied after the slider";

    // A drag onto the value it already has keeps the sliders as the player set them.
    stability_sliders[stability_leveling].value = 77;
    // With the bar running from 0 to 100, a pointer at x = 99 stands for the value 99, the one the
    // left key has just set.
    stability_slider.rect = {0, 0, 1000, 100};
    stability_slider.bar_x0 = 0;
    stability_slider.bar_x1 = 100;
    mouse_position[0] = 99;
    mouse_position[1] = 50;
    bike_setup_key(ui_drag_code);
    EXPECT_EQ(stability_slider.value, 99);
    EXPECT_EQ(stability_sliders[stability_leveling].value, 77);
}

TEST_F(BikePages, StarOnStabilityAndTheButtonsOpenTheirPages)
{
    menu_cursor = 10;
    bike_setup_key('*');
    EXPECT_EQ(menu_page_id, menu_stability);
    EXPECT_EQ(menu_cursor, 0);
    struct {
        int from, item, to;
    } cases[] = {{menu_bike_setup, 0, menu_main},        {menu_bike_setup, 1, menu_suspension},
                 {menu_bike_setup, 2, menu_stability},   {menu_suspension, 0, menu_bike_setup},
                 {menu_stability, 0, menu_bike_setup}};
    for (auto &c : cases) {
        menu_page_id = c.from;
        menu_cursor = c.item;
        // The cases start on three different pages, so the key goes through menu_key, which serves
        // the page in menu_page_id.
        menu_key(code_of(key_enter));
        EXPECT_EQ(menu_page_id, c.to) << c.from << " item " << c.item;
    }
}

TEST_F(BikePages, ABrakeChoiceAppliesWhileRidingAndATorqueDoesNot)
{
    // Far above the standing limit, so a setup of the whole bike is refused and the log shows just
    // what goes straight to a single setter.
    fake_speed = 30;
    menu_cursor = 12;
    bike_setup_key(code_of(key_left));
    EXPECT_TRUE(calls.empty());
    menu_cursor = 16;
    // Starting from 0, the right key moves the choice to 1, the value expected in the log.
    front_brake_choice.current = 0;
    bike_setup_key(code_of(key_right));
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].name, "front_brake_flag");
    EXPECT_EQ(calls[0].values[0], 1);
    // An advanced slider, too, goes to its own setter at once.
    calls.clear();
    menu_page_id = menu_stability;
    // Item 0 of the stability page is the button back, so the sliders begin at item 1.
    menu_cursor = 1 + stability_roll_limit_angle;
    stability_sliders[stability_roll_limit_angle].value = 45;
    menu_key(code_of(key_right));
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].name, "roll_limit_angle");
    // One step takes 45 to 46 degrees, about 0.803 radians.
    EXPECT_FLOAT_EQ(calls[0].values[0], (float)(46 * M_PI / 180));
}

TEST_F(BikePages, PickingTheSameBikeKeepsItsGraphics)
{
    // A list of the test's own, so comparing pointers tells whether the chooser replaced it. It is
    // static because the widget keeps pointing at it.
    static const char *const two[] = {"default", "vz250fv2014-blue"};
    bike_graphics_choice.options = two;
    bike_graphics_choice.option_count = 2;
    bike_graphics_choice.current = 1;
    net_client.info_changed = 0;
    chooser_pick_bike(bike_choice.current);
    EXPECT_EQ(bike_graphics_choice.current, 1);
    EXPECT_EQ(net_client.info_changed, 0);
    int before = bike_choice.current;
    // The remainder wraps the last bike round to the first, so the pick is a different bike
    // wherever the choice stands.
    chooser_pick_bike((before + 1) % bike_choice.option_count);
    // Another bike has other graphics, so the choice falls back to the first entry and
    // info_changed is raised.
    EXPECT_EQ(bike_graphics_choice.current, 0);
    EXPECT_NE(bike_graphics_choice.options, two);
    EXPECT_EQ(net_client.info_changed, 1);
    chooser_pick_bike(before);
}

TEST_F(BikePages, CaptionsOnlyForAModelTheCatalogueKnows)
{
    char caption[64];
    const char *const *saved = bike_choice.options;
    int saved_count = bike_choice.option_count, saved_current = bike_choice.current;
    // A list of one model that the catalogue lacks, for which no slider may give a caption.
    static const char *const unknown[] = {"no-such-bike(1999)"};
    bike_choice.options = unknown;
    bike_choice.option_count = 1;
    bike_choice.current = 0;
    for (int i = 0; i < suspension_slider_count; i++)
        EXPECT_FALSE(suspension_caption(i, caption, sizeof caption)) << i;
    // The real list must be back before the second half, which looks up the chosen model in the
    // catalogue.
    bike_choice.options = saved;
    bike_choice.option_count = saved_count;
    bike_choice.current = saved_current;

    const char *model = bike_choice.options[bike_choice.current];
    if (!find_bike_definition(model))
        GTEST_SKIP() << model << " is not in the catalogue";
    EXPECT_TRUE(suspension_caption(suspension_fork_spring_rate, caption, sizeof caption));
    EXPECT_NE(strstr(caption, " kg/mm"), nullptr) << caption;
    EXPECT_FALSE(suspension_caption(suspension_fork_compression, caption, sizeof caption));
    // The slider is an offset on the bike's own sprocket: a bike with 48 teeth would show "50.00
    // teeth".
    suspension_sliders[suspension_rear_sprocket].value = 2;
    ASSERT_TRUE(suspension_caption(suspension_rear_sprocket, caption, sizeof caption));
    char expected[64];
    snprintf(expected, sizeof expected, "%.2f teeth", bike_def_rear_sprocket_teeth(find_bike_definition(model)) + 2);
    EXPECT_STREQ(caption, expected);
    suspension_sliders[suspension_rear_sprocket].value = 0;
}

TEST_F(BikePages, TypingPastTheNameAndNumberStopsAtTheirLengths)
{
    // Copies, because the typing below overwrites both buffers.
    std::string saved_name = name_entry.buffer, saved_number = number_entry.buffer;
    struct {
        int item;
        text_entry_widget *entry;
        size_t length;
    } cases[] = {{4, &name_entry, 63}, {5, &number_entry, 3}};
    for (auto &c : cases) {
        menu_cursor = c.item;
        net_client.info_changed = 0;
        // 300 keys overrun either limit by far, so the text must stop at 63 and at 3 characters.
        for (int i = 0; i < 300; i++)
            bike_setup_key('a' + i % 26);
        EXPECT_EQ(strlen(c.entry->buffer), c.length) << c.item;
        // The field ends at 1 after 300 keys, so it works as a flag and not as a count.
        EXPECT_EQ(net_client.info_changed, 1);
    }
    ui_text_entry_set(&name_entry, saved_name.c_str());
    ui_text_entry_set(&number_entry, saved_number.c_str());
}

TEST(SetupTextures, EveryAppearanceListOffersMoreThanDefault)
{
    // An empty user folder and the generated data keep the result independent of what the player
    // has installed.
    temp_folder user;
    scoped_env xdg{"XDG_DATA_HOME", user.path.c_str()};
    scoped_env home{"VK_HOME", generated_data_dir().c_str()};
    // Shut down before the listing and again after it, so that neither this test nor the next
    // works with folders looked up under the other's environment.
    file_system_shutdown();
    growable_array paths = {}, names = {};
    for (const char *prefix : {"rider_body-", "rider_head-", "wheels-", "vz250fv2014-"}) {
        list_textures_with_prefix(&paths, &names, prefix);
        // One entry is the default itself, so a count above 1 means at least one texture was
        // found.
        EXPECT_GT(names.count, 1) << prefix;
    }
    growable_array_free(&paths);
    growable_array_free(&names);
    file_system_shutdown();
}

}  // namespace
