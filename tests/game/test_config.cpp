// The configuration file: the reader's edge cases, a full round trip of every setting,
// the setup block on its own, and the writer keeping the old file when it cannot write.
#include "core/console.h"
#include "core/vfile.h"
#include "game/bindings.h"
#include "game/config.h"
#include "game/settings.h"
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include <string>

namespace {

// Gives each test a fresh data folder and points the program's environment at it. The settings are
// globals that the fixture does not reset, so a value set by one test or one read stays in force
// until something changes it.
class Config : public ::testing::Test {
protected:
    // Has to be declared before the three members below, which are built from its path. Members
    // are destroyed in reverse order, so the environment is restored before the folder object
    // goes.
    temp_folder user;
    std::string config_path = user.file("Varnak/config");
    scoped_env xdg{"XDG_DATA_HOME", user.path.c_str()};
    scoped_env home{"VK_HOME", generated_data_dir().c_str()};

    // Runs after the members are built, so both variables are already set. The Varnak folder is
    // created here because config_path lies inside it.
    void SetUp() override
    {
        file_system_shutdown();
        console_clear();
        mkdir(user.file("Varnak").c_str(), 0755);
    }
    void TearDown() override { file_system_shutdown(); }
    // Replaces the whole file and runs the real reader on it. Settings the text does not mention
    // keep their current values, which several tables below depend on.
    void read_text(const std::string &text)
    {
        write_bytes(config_path, text);
        config_read();
    }
};

TEST_F(Config, ReaderEdgeCases)
{
    // Start values the reader must either move (laps, 5 to 50) or leave alone (fov and skill), so
    // that a refused line can be told from an accepted one.
    laps_slider.value = 5;
    fov_slider.value = 110;
    robot_skill_choice.current = 0;
    // One bad form per line. 75 laps is clamped to 50 and "abc" leaves fov alone. The three skill
    // lines fail on a capital in the key, a space before the equals sign and a lower-case value.
    // "name=a=b" splits at the first equals sign. A carriage return or trailing space after a
    // number does no harm, and slot40 lies past the last slot, 39.
    read_text("laps=75\nfov=abc\nSkill=Expert\nskill =Amateur\nskill=expert\nname=a=b\nvolume=7\r\n"
              "comp_volume=3 \nno equals sign\nslot40=Human\nslot00=Robot\nunknown=1\n");
    EXPECT_EQ(50, laps_slider.value);
    EXPECT_EQ(110, fov_slider.value);
    EXPECT_EQ(0, robot_skill_choice.current);
    EXPECT_STREQ("a=b", name_entry.buffer);
    EXPECT_EQ(7, volume_slider.value);
    EXPECT_EQ(3, competitor_volume_slider.value);
    EXPECT_EQ(2, gate_choices[0].current);

    // The rows run in order and the last depends on the one before: 20 is clamped to 8 and 0 to
    // 0.125, 2.5 is taken as it is, and "x" leaves that 2.5 standing.
    struct {
        const char *line;
        float scale;
    } scales[] = {{"map_scale=20\n", 8}, {"map_scale=0\n", 0.125f}, {"map_scale=2.5\n", 2.5f}, {"map_scale=x\n", 2.5f}};
    for (const auto &c : scales) {
        read_text(c.line);
        EXPECT_FLOAT_EQ(c.scale, map_scale) << c.line;
    }
    // A value runs to the end of its line, so a track name may contain a space.
    read_text("track=hill two\n");
    EXPECT_STREQ("hill two", config_track_name);
}

// Values that would break the window or the message list are refused or clamped.
TEST_F(Config, HostileNumbersKeepTheProgramSafe)
{
    // Also ordered, since a refused value shows as the previous row's. The width is refused, not
    // clamped: -5 and 16385 leave 800, while 16384 is still accepted. The line count is clamped,
    // 5000 to 1000 and -3 to 0, and "x" leaves the 0.
    struct {
        const char *text;
        int xres, message_lines;
    } cases[] = {
        {"xres=800\nmessage_lines=7\n", 800, 7},
        {"xres=-5\nmessage_lines=5000\n", 800, 1000},
        {"xres=16385\nmessage_lines=-3\n", 800, 0},
        {"xres=16384\nmessage_lines=x\n", 16384, 0},
    };
    for (const auto &c : cases) {
        read_text(c.text);
        EXPECT_EQ(c.xres, xres) << c.text;
        EXPECT_EQ(c.message_lines, message_lines) << c.text;
    }
    // Both are globals, so later tests would otherwise start with a width of 16384 and no message
    // lines.
    xres = 640;
    message_lines = 5;
}

TEST_F(Config, BikeAndStabilityLinesChangeOtherSettings)
{
    // A name without its year still finds a bike: "trf250" selects "trf250(2008)".
    read_text("bike=trf250\n");
    EXPECT_STREQ("trf250(2008)", bike_choice.options[bike_choice.current]);
    // Moved to the last entry first, so that the 0 below shows that reading a bike line also
    // resets the graphics choice.
    bike_graphics_choice.current = bike_graphics_choice.option_count - 1;
    read_text("bike=vz250f(2017)\n");
    EXPECT_EQ(0, bike_graphics_choice.current);
    // An unknown bike leaves the previous selection in place.
    read_text("bike=no such bike\n");
    EXPECT_STREQ("vz250f(2017)", bike_choice.options[bike_choice.current]);

    // The single stability figure is spread over the individual sliders: 40 gives 60, 10, 1.5 and
    // 10 for the four checked here.
    read_text("stability=40\n");
    EXPECT_FLOAT_EQ(60, stability_sliders[stability_roll_damping].value);
    EXPECT_FLOAT_EQ(10, stability_sliders[stability_roll_limit_factor].value);
    EXPECT_FLOAT_EQ(1.5, stability_sliders[stability_slow_damping_factor].value);
    EXPECT_FLOAT_EQ(10, stability_sliders[stability_restricted_lock].value);
    // Later lines win. The 50 sets all the sliders, then roll_damping replaces just its own, so
    // the limit factor (21) and the restricted lock (7.5) still come from the 50.
    read_text("stability=50\nroll_damping=12\n");
    EXPECT_FLOAT_EQ(12, stability_sliders[stability_roll_damping].value);
    EXPECT_FLOAT_EQ(21, stability_sliders[stability_roll_limit_factor].value);
    EXPECT_FLOAT_EQ(7.5, stability_sliders[stability_restricted_lock].value);
    read_text("stability=100\n");

    // Two keys settle one choice: the direct method with use_fbo=No becomes Hardware/Copy, and a
    // later use_fbo=Yes on its own turns that into Hardware/Direct.
    read_text("render_texture=Shaders/Direct\nuse_fbo=No\n");
    EXPECT_STREQ("Hardware/Copy", terrain_method_choice.options[terrain_method_choice.current]);
    read_text("use_fbo=Yes\n");
    EXPECT_STREQ("Hardware/Direct", terrain_method_choice.options[terrain_method_choice.current]);
    // Here use_fbo comes first, and the software method named after it decides the result.
    read_text("use_fbo=No\nrender_texture=Software\n");
    EXPECT_EQ(0, terrain_method_choice.current);
}

// Every setting moved off its default, written, disturbed and read back writes the very
// same file again: nothing written is lost on the way.
TEST_F(Config, EverySettingSurvivesAWriteAndARead)
{
    // These lists are kept by hand. A setting added to the configuration has to be added here too,
    // because one that is never disturbed would match without having been read.
    std::vector<slider_widget *> sliders = {&minutes_slider, &laps_slider, &ghost_fade_slider, &stability_slider,
                                            &auto_clutch_slider, &front_brake_torque_slider,
                                            &rear_brake_torque_slider, &max_dab_speed_slider, &ground_detail_slider,
                                            &ground_texture_levels_slider, &model_detail_slider,
                                            &model_texture_detail_slider, &roost_density_slider, &fov_slider,
                                            &first_person_height_slider, &first_person_angle_slider,
                                            &third_person_height_slider, &third_person_distance_slider,
                                            &volume_slider, &competitor_volume_slider};
    for (slider_widget &s : stability_sliders)
        sliders.push_back(&s);
    for (slider_widget &s : suspension_sliders)
        sliders.push_back(&s);
    std::vector<choice_widget *> choices = {&record_demo_choice, &robot_skill_choice, &backup_aborts_choice,
                                            &playback_mode_choice, &arcade_choice, &front_brake_choice,
                                            &rear_brake_choice, &stop_wheelies_choice, &auto_shift_choice,
                                            &auto_dab_choice, &auto_align_choice, &sticky_dab_choice,
                                            &reverse_steering_choice, &lean_indicator_choice, &video_mode_choice,
                                            &ground_texture_resolution_choice, &ground_mipmaps_choice,
                                            &compress_textures_choice, &terrain_method_choice, &use_shaders_choice,
                                            &lens_flare_choice, &reflections_choice, &hide_rider_choice,
                                            &rigid_camera_choice};
    for (choice_widget &c : gate_choices)
        choices.push_back(&c);
    // Moves the settings to a position given by share: a slider from 0 to 100 goes to 31.25 for
    // 0.3125 and to 75 for 0.75. Choices advance by choice_step and wrap at their option count.
    // Texts and bindings have two sets, picked by whether share is below 0.5.
    auto disturb = [&](double share, int choice_step) {
        for (slider_widget *s : sliders)
            s->value = s->min + (s->max - s->min) * share;
        for (choice_widget *c : choices)
            c->current = (c->current + choice_step) % c->option_count;
        bike_choice.current = (bike_choice.current + choice_step) % bike_choice.option_count;
        // 31 for the first call and 75 for the second. It is added to the integers, so the second
        // call is certain to move them off what was written.
        int shift = (int)(share * 100);
        int *ints[] = {&xres, &yres, &draw_fps, &draw_time, &draw_ping, &draw_speed, &spy,
                       &billboard_optimize_lookahead, &message_lines, &demo_backups};
        for (int *i : ints)
            *i += shift;
        // Gives 0.8125 and 1.25, both inside the reader's range of 0.125 to 8, so clamping cannot
        // alter them on the way back.
        map_scale = (float)(0.5 + share);
        ui_text_entry_set(&name_entry, share < 0.5 ? "Pat Whoop" : "Lee Berm");
        ui_text_entry_set(&number_entry, share < 0.5 ? "42" : "7");
        ui_text_entry_set(&server_entry, share < 0.5 ? std::string(127, 's').c_str() : "other.host");
        for (int n = 0; n < server_history_slots; n++)
            snprintf(server_name_history[n], server_history_size, "%s%d", share < 0.5 ? "hist" : "old", n);
        // Slot 3 gets a 127-character name on both calls, to carry a long value through the file.
        memset(server_name_history[3], 'h', 127);
        server_name_history[3][127] = 0;
        // One binding is a key and the other an axis with its range, so both written forms are
        // read back.
        binding_parse_value(&control_bindings[binding_throttle], share < 0.5 ? "(k)w" : "(k)up");
        binding_parse_value(&control_bindings[binding_left], share < 0.5 ? "(-1.000000,0.500000)joy0-x" : "(k)a");
        config_track_name = share < 0.5 ? "rabbithill" : "elsewhere";
    };
    disturb(0.3125, 1);
    ASSERT_TRUE(config_write());
    std::string first = read_bytes(config_path);
    // The long values are checked in full here, because a value cut short by the writer would be
    // cut the same way twice and the final comparison would still match.
    EXPECT_NE(std::string::npos, first.find("server_name_hist03=" + std::string(127, 'h') + "\n"));
    EXPECT_NE(std::string::npos, first.find("server_name=" + std::string(127, 's') + "\n"));
    // Different values from the first call, so the second file can equal the first only if the
    // reader puts the written ones back.
    disturb(0.75, 2);
    config_read();
    ASSERT_TRUE(config_write());
    EXPECT_EQ(first, read_bytes(config_path));
    EXPECT_FALSE(file_exists(config_path + ".part"));
}

// The writer's order: the first and last keys, the setup block between the second
// gate-related line and the video mode, and a binding with neither key nor axis has no line.
TEST_F(Config, WritesTheKeysInOrderAndSkipsEmptyBindings)
{
    // The bindings are shared by all tests, so the whole record is copied and put back right after
    // the write.
    control_binding saved = control_bindings[binding_skip];
    control_bindings[binding_skip].key_name = NULL;
    control_bindings[binding_skip].axis_name = NULL;
    ASSERT_TRUE(config_write());
    control_bindings[binding_skip] = saved;
    std::string text = read_bytes(config_path);
    EXPECT_EQ(0u, text.find("xres="));
    // The leading newline ties each key to the start of a line. The very first key has none before
    // it, so xres is checked by position above.
    const char *order[] = {"\nyres=", "\ntrack=", "\nrecord=", "\nslot00=", "\nslot39=", "\ntime_trial_abort=",
                           "\nbike=", "\nbike_texture=", "\nstability=", "\nleveling=", "\nrider_mass_distribution=",
                           "\nvideo_mode=", "\nserver_name=", "\nserver_name_hist15=", "\nground_detail=",
                           "\nmap_scale=", "\nthrottle_key="};
    size_t at = 0;
    for (const char *key : order) {
        // Searching from the previous hit is what checks the order: a key written too early is not
        // found.
        size_t found = text.find(key, at);
        ASSERT_NE(std::string::npos, found) << key;
        at = found;
    }
    // skip_key is missing because its binding was emptied. use_fbo is a key the reader still
    // accepts but the writer does not produce.
    EXPECT_EQ(std::string::npos, text.find("skip_key="));
    EXPECT_EQ(std::string::npos, text.find("use_fbo="));
    EXPECT_EQ(std::string::npos, text.find("ground_texture_distance="));
}

TEST_F(Config, SetupBlockReadsBackThroughTheSetupReader)
{
    vfile *file = vfile_open(user.file("block").c_str(), "wb");
    ASSERT_NE(nullptr, file);
    front_brake_choice.current = 0;
    suspension_sliders[suspension_fork_preload].value = 12.5;
    ui_text_entry_set(&name_entry, "Block Rider");
    setup_write_block(file);
    vfile_close(file);
    std::string text = read_bytes(user.file("block"));
    EXPECT_EQ(57, std::count(text.begin(), text.end(), '\n'));

    // Changed after the write, so the checks at the end pass only if the reader restores the
    // values.
    front_brake_choice.current = 1;
    suspension_sliders[suspension_fork_preload].value = 50;
    ui_text_entry_set(&name_entry, "x");
    size_t start = 0;
    // Relies on the block ending in a newline: after the last line start equals the text's size
    // and the loop stops.
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        std::string line = text.substr(start, end - start);
        size_t equals = line.find('=');
        EXPECT_EQ(1, setup_read_key(line.substr(0, equals).c_str(), line.substr(equals + 1).c_str())) << line;
        start = end + 1;
    }
    EXPECT_EQ(0, front_brake_choice.current);
    EXPECT_EQ(12.5, suspension_sliders[suspension_fork_preload].value);
    EXPECT_STREQ("Block Rider", name_entry.buffer);
    // xres belongs to the configuration but not to a setup, so the setup reader answers 0 for it,
    // against 1 for each key of the block.
    EXPECT_EQ(0, setup_read_key("xres", "800"));
}

// A folder that refuses the new file keeps the old configuration byte for byte (a
// folder in the temporary file's place refuses it even to root).
TEST_F(Config, AFailedWriteKeepsTheOldFileAndSaysSo)
{
    write_bytes(config_path, "xres=1234\n");
    mkdir((config_path + ".part").c_str(), 0755);
    EXPECT_FALSE(config_write());
    EXPECT_EQ("xres=1234\n", read_bytes(config_path));
    EXPECT_TRUE(console_has("Can't write 'config'"));
    rmdir((config_path + ".part").c_str());
}

}  // namespace
