// The settings' records: the setters, the stability preset, the graphics presets and the
// values derived from the graphics settings for the renderers.
#include "assets/model_draw.h"
#include "assets/texture_manager.h"
#include "game/settings.h"
#include "world/terrain_field.h"

#include <gtest/gtest.h>
#include <string.h>

namespace {

// Drives the settings the way text input and presets do, then reads back the widgets and the
// globals the renderers use. Setters return 1 when they take a text and 0 when they refuse it. The
// preset tests work on shared sliders, so each ends by applying a preset again. Derived values are
// checked after a call to derive_graphics_values, which turns slider positions into renderer
// numbers.
TEST(Settings, SliderSetReadsNumbersClampsAndRefusesTheRest)
{
    // The slider starts at 10 with a range of 0 to 45, so 75 is taken as 45 and -3 as 0, while
    // refused text leaves 10. An overflowing 1e999 is refused like inf, not clamped to 45.
    struct {
        const char *text;
        int taken;
        double value;
    } cases[] = {
        {"22.5", 1, 22.5}, {"75", 1, 45},   {"-3", 1, 0},  {"7 ", 1, 7},     {"abc", 0, 10},
        {"", 0, 10},       {"nan", 0, 10},  {"inf", 0, 10}, {"-inf", 0, 10}, {"1e999", 0, 10},
    };
    for (const auto &c : cases) {
        // A new slider for each case, so that a value left at 10 proves the refusal.
        slider_widget slider = {"Test", 10, 0.125, 0, 45, {0, 0, 0, 0}, 0, 0};
        EXPECT_EQ(c.taken, ui_slider_set(&slider, c.text)) << c.text;
        EXPECT_DOUBLE_EQ(c.value, slider.value) << c.text;
    }
}

TEST(Settings, ChoiceAndTextEntrySetters)
{
    // A copy, so the selection of the shared widget stays as it was.
    choice_widget skill = robot_skill_choice;
    EXPECT_EQ(1, ui_choice_set(&skill, "Expert"));
    EXPECT_EQ(2, skill.current);
    // Option names match by case, and a refused name keeps the earlier choice.
    EXPECT_EQ(0, ui_choice_set(&skill, "expert"));
    EXPECT_EQ(2, skill.current);

    char buffer[4] = "999";
    // Room for three characters and the terminator: 12345 is accepted but cut to 123.
    text_entry_widget number = {"Number", 3, buffer, 3, 0, {0, 0, 0, 0}};
    EXPECT_EQ(1, ui_text_entry_set(&number, "12345"));
    EXPECT_STREQ("123", buffer);
    EXPECT_EQ(1, ui_text_entry_set(&number, "7"));
    // Compares all four bytes, since a string comparison would miss the old 23 left behind the new
    // terminator.
    EXPECT_EQ(0, memcmp(buffer, "7\0\0\0", 4));
}

TEST(Settings, StabilityPresetInterpolatesTheTable)
{
    // From 40 to 50 roll damping climbs from 60 to 65 and the restricted lock falls from 10 to
    // 7.5, both within segment 2. Out of range input is clamped: 200 gives the row of 100, and -5
    // that of 0.
    struct {
        int stability, segment;
        double roll_damping, roll_limit_factor, slow_factor, falloff, restricted_lock, direct;
    } cases[] = {
        {40, 2, 60, 10, 1.5, 0.25, 10, 1},
        {50, 2, 65, 21, 1.75, 0.25, 7.5, 1},
        {100, 4, 80, 32, 2, 0.25, 1, 0.125},
        {0, 0, 40, 0, 1, 0, 45, 1},
        {200, 4, 80, 32, 2, 0.25, 1, 0.125},
        {-5, 0, 40, 0, 1, 0, 45, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stability);
        EXPECT_EQ(c.segment, apply_stability_preset(c.stability));
        EXPECT_NEAR(c.roll_damping, stability_sliders[stability_roll_damping].value, 1e-4);
        EXPECT_NEAR(c.roll_limit_factor, stability_sliders[stability_roll_limit_factor].value, 1e-4);
        EXPECT_NEAR(c.slow_factor, stability_sliders[stability_slow_damping_factor].value, 1e-5);
        EXPECT_NEAR(c.falloff, stability_sliders[stability_land_damping_falloff].value, 1e-6);
        EXPECT_NEAR(c.restricted_lock, stability_sliders[stability_restricted_lock].value, 1e-4);
        EXPECT_NEAR(c.direct, stability_sliders[stability_direct_steering].value, 1e-6);
    }
    // Replaces the values that the last case, -5, left in the shared sliders.
    apply_stability_preset(100);
}

// The Compatibility preset is what start-up puts in place, and the renderers' numbers
// follow from it; a ground detail of 0 counts as 1 rather than dividing by zero.
TEST(Settings, DerivedGraphicsValues)
{
    // Fixes the settings that the cases below don't vary, such as the texture size and the roost
    // density.
    apply_graphics_preset(0);
    EXPECT_STREQ("Software", terrain_method_choice.options[terrain_method_choice.current]);
    EXPECT_STREQ("64x64", ground_texture_resolution_choice.options[ground_texture_resolution_choice.current]);
    EXPECT_EQ(1000, roost_density_slider.value);
    // Texture reductions are the levels short of 10, never below 0: 9 gives 1, 12 gives 0, and the
    // half level missing at 9.5 is dropped. The scale fits the cube of (100 - model detail) / 50,
    // so 20 gives 1.6 cubed, or 4.096.
    struct {
        double ground_detail, levels, model_detail, texture_detail;
        float terrain_detail;
        int reduction;
        float scale, bias;
        int texture_reduction;
    } cases[] = {
        {70, 9, 50, 9, 0.125f / 70, 1, 1.0f, 0, 1},
        {0, 0, 0, 0, 0.125f, 10, 8.0f, 50, 10},
        {100, 10, 100, 10, 0.00125f, 0, 0.0f, 0, 0},
        {1, 12, 20, 9.5, 0.125f, 0, 4.096f, 25, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.ground_detail);
        ground_detail_slider.value = c.ground_detail;
        ground_texture_levels_slider.value = c.levels;
        model_detail_slider.value = c.model_detail;
        model_texture_detail_slider.value = c.texture_detail;
        derive_graphics_values();
        EXPECT_FLOAT_EQ(c.terrain_detail, terrain_front_end.ground_detail);
        EXPECT_EQ(c.reduction, terrain_front_end.ground_texture_detail);
        EXPECT_EQ(64, terrain_front_end.ground_texture_size);
        EXPECT_FLOAT_EQ(c.scale, lod_scale);
        EXPECT_FLOAT_EQ(c.bias, lod_bias);
        EXPECT_EQ(c.texture_reduction, texture_detail);
        EXPECT_EQ(0, texture_compression);
        EXPECT_EQ(1000, roost_frequency);
        EXPECT_EQ(1, reflections_enabled);
    }
    // Sliders first, then the values derived from them, so the last case's numbers don't stay in
    // the renderers' globals.
    apply_graphics_preset(0);
    derive_graphics_values();
}

}  // namespace
