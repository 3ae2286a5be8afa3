// Every setting of the game as a static widget record with its label, its options or
// range and step, and its compiled-in default; the globals the configuration file
// keeps beside them; and the two presets. Start-up then sets the Bike, runs the
// stability preset at the Stability value and applies the Compatibility graphics preset
// before the configuration is read, so those compiled-in values are seldom what a
// player sees first. After the configuration and the command line, derive_graphics_values
// hands the renderers the numbers they work with.
#include "game/settings.h"
#include "assets/model_draw.h"
#include "assets/texture_manager.h"
#include "world/terrain_field.h"

#include <math.h>
#include <stdio.h>

static const char *const no_yes[] = {"No", "Yes"};
// The position in the list is the code a gate's choice stores: gate_setup fills in 0, 1 and 2.
static const char *const lineup_options[] = {"Empty", "Human", "Robot", "Robot (2 stroke)", "Robot (4 stroke)"};
static const char *const brake_options[] = {"Normal", "Antilock"};
static const char *const skill_options[] = {"Novice", "Amateur", "Expert"};
static const char *const wheelie_options[] = {"No", "Yes", "Front Only"};
static const char *const playback_options[] = {"Playback Only", "Race Against"};
// Option i must stay 32 << i, since derive_graphics_values computes the size from the index and
// never reads the text.
static const char *const resolution_options[] = {"32x32", "64x64", "128x128", "256x256", "512x512", "1024x1024"};
static const char *const compress_options[] = {"No", "Yes", "Always"};
// graphics_presets refers to these by index, so a new method put in the middle would change what
// the presets select.
static const char *const terrain_method_options[] = {"Software", "Hardware/Copy", "Hardware/Direct", "Shaders/Copy",
                                                     "Shaders/Direct"};
static const char *const video_mode_options[] = {"Default Fullscreen", "Windowed"};
// The Bike choice's models, as the catalogue names them, and each model's graphics prefix.
static const char *const bike_options[] = {
    "450nxf(2018)", "trf450(2018)", "hc450(2018)", "gx450f(2018)", "sqz450(2018)", "vz450f(2018)",
    "450nxf(2017)", "trf450(2017)", "hc450(2017)", "gx450f(2017)", "sqz450(2017)", "vz450f(2017)",
    "450nxf(2016)", "trf450(2016)", "gx450f(2016)", "sqz450(2016)", "vz450f(2016)", "450nxf(2013)",
    "trf450(2013)", "gx450f(2013)", "sqz450(2013)", "vz450f(2013)", "450nxf(2011)", "trf450(2011)",
    "gx450f(2011)", "sqz450(2011)", "vz450f(2011)", "350nxf(2017)", "350nxf(2013)", "350nxf(2011)",
    "250nx(2012)", "tr250(2007)", "gx250(2006)", "sq250(2008)", "vz250(2012)", "250nxf(2018)", "trf250(2018)",
    "hc250(2018)", "gx250f(2018)", "sqz250(2018)", "vz250f(2018)", "250nxf(2017)", "trf250(2017)",
    "hc250(2017)", "gx250f(2017)", "sqz250(2017)", "vz250f(2017)", "250nxf(2016)", "trf250(2016)",
    "gx250f(2016)", "sqz250(2016)", "vz250f(2016)", "250nxf(2013)", "trf250(2013)", "gx250f(2013)",
    "sqz250(2013)", "vz250f(2013)", "250nxf(2009)", "trf250(2009)", "gx250f(2009)", "sqz250(2009)",
    "vz250f(2009)", "trf250(2008)", "gx250f(2008)", "sqz250(2008)", "vz250f(2008)", "trf250(2007)",
    "gx250f(2007)", "sqz250(2007)", "vz250f(2007)", "vz250f_se(2006)", "125nx", "tr125", "gx125", "sq125",
    "vz125", "rs50tr", "rs50gx", "rs50sq", "rs50vz"};
// Runs parallel to bike_options, one prefix for each model at the same index; an entry added to
// one list needs one at the same place in the other. Several models share a prefix, as the rs50
// models do with the 125s.
static const char *const bike_prefixes[] = {
    "450nxfv2016-", "trf450v2017-", "hc450v2016-", "gx450fv2016-", "sqz450v2018-", "vz450fv2014-",
    "450nxfv2016-", "trf450v2017-", "hc450v2016-", "gx450fv2016-", "sqz450-", "vz450fv2014-", "450nxfv2016-",
    "trf450v2013-", "gx450fv2016-", "sqz450-", "vz450fv2014-", "450nxfv2013-", "trf450v2013-", "gx450f-",
    "sqz450-", "vz450f-", "450nxf-", "trf450-", "gx450f-", "sqz450-", "vz450f-", "350nxfv2016-",
    "350nxfv2013-", "350nxf-", "250nx-", "tr250-", "gx250-", "sq250-", "vz250-", "250nxfv2016-",
    "trf250v2018-", "hc250v2016-", "gx250fv2017-", "sqz250v2010-", "vz250fv2014-", "250nxfv2016-",
    "trf250v2014-", "hc250v2016-", "gx250fv2017-", "sqz250v2010-", "vz250fv2014-", "250nxfv2016-",
    "trf250v2014-", "gx250fv2013-", "sqz250v2010-", "vz250fv2014-", "250nxfv2013-", "trf250v2010-",
    "gx250fv2013-", "sqz250v2010-", "vz250fv2010-", "250nxf-", "trf250-", "gx250f-", "sqz250-", "vz250f-",
    "trf250-", "gx250f-", "sqz250-", "vz250f-", "trf250-", "gx250f-", "sqz250-", "vz250f-", "vz250f_se-",
    "125nx-", "tr125-", "gx125-", "sq125-", "vz125-", "tr125-", "gx125-", "sq125-", "vz125-"};
static const char *const default_only[] = {"default"};

// Expands to two initialisers, the array and its length. The length comes from sizeof, so the
// argument must be a real array and not a pointer.
#define OPTIONS(list) list, (int)(sizeof list / sizeof list[0])
#define CHOICE(label, list, current) {label, OPTIONS(list), current, {0, 0, 0, 0}}
// Mind the order: value, step, minimum, maximum. The trailing zeros are the widget's empty rect
// and its remaining fields.
#define SLIDER(label, value, step, min, max) {label, value, step, min, max, {0, 0, 0, 0}, 0, 0}

// The option count is 0 although a list is given, so no entry is valid until the widget is given
// real options. current is a track index, which series_start_next_event overwrites.
choice_widget track_choice = {"Track", default_only, 0, 0, {0, 0, 0, 0}};
choice_widget record_demo_choice = CHOICE("Record Demo", no_yes, 0);
choice_widget robot_skill_choice = CHOICE("Robot Skill", skill_options, 0);
slider_widget minutes_slider = SLIDER("Minutes", 0, 1, 0, 60);
slider_widget laps_slider = SLIDER("Laps", 5, 1, 0, 50);
// Left zeroed here; gate_setup fills it in during static initialisation, so code running before
// that constructor would see empty widgets.
choice_widget gate_choices[gate_count];
slider_widget ghost_fade_slider = SLIDER("Ghost Fade Distance", 10, 1, 0, 40);
choice_widget backup_aborts_choice = CHOICE("Backing Up Aborts Attempt", no_yes, 1);
choice_widget playback_mode_choice = CHOICE("Playback Mode", playback_options, 0);

// "vz250f(2017)", the model start-up selects.
choice_widget bike_choice = CHOICE("Bike", bike_options, 46);
static char name_buffer[64] = "Sam Holeshot";
static char number_buffer[4] = "999";
// The limit of 63 is one less than the buffer, leaving room for the terminating null; the number
// and server entries keep the same relation.
text_entry_widget name_entry = {"Name", 63, name_buffer, 0, 1, {0, 0, 0, 0}};
// The points series page reads this buffer each time it draws, so the player's row shows the
// number as it stands now.
text_entry_widget number_entry = {"Number", 3, number_buffer, 0, 0, {0, 0, 0, 0}};
choice_widget riding_gear_choice = CHOICE("Riding Gear", default_only, 0);
choice_widget helmet_choice = CHOICE("Helmet", default_only, 0);
choice_widget bike_graphics_choice = CHOICE("Bike Graphics", default_only, 0);
choice_widget wheel_graphics_choice = CHOICE("Wheel Graphics", default_only, 0);
slider_widget stability_slider = SLIDER("Stability", 100, 1, 0, 100);
// The order must match the rows of stability_presets, which are applied by position and not by
// label. The values here fit no single column of that table: a Restricted Lock Angle of 7.5, for
// example, occurs only between two of them.
slider_widget stability_sliders[stability_slider_count] = {
    SLIDER("Leveling", 20, 1, 0, 100),
    SLIDER("Roll Damping", 60, 1, 0, 100),
    SLIDER("Roll Limit Angle", 45, 1, 0, 180),
    SLIDER("Roll Limit Factor", 10, 1, 0, 64),
    SLIDER("Steering Damping", 45, 1, 0, 100),
    SLIDER("Steering Strength", 75, 1, 0, 100),
    SLIDER("Max Steering Force", 400, 5, 0, 1000),
    SLIDER("Direct Steering", 1, 0.125, 0, 1),
    SLIDER("Slow Damping Speed", 40, 1, 0, 100),
    SLIDER("Slow Damping Factor", 2, 0.25, 1, 10),
    SLIDER("Landing Damping Falloff", 0.25, 0.0625, 0, 0.5),
    SLIDER("Landing Damping Factor", 2, 0.25, 1, 3),
    SLIDER("Full Lock Speed", 10, 1, 1, 100),
    SLIDER("Restricted Lock Speed", 50, 1, 1, 100),
    SLIDER("Restricted Lock Angle", 7.5, 0.125, 0, 45),
};
choice_widget arcade_choice = CHOICE("Arcade Physics", no_yes, 1);
choice_widget front_brake_choice = CHOICE("Front Brake", brake_options, 1);
choice_widget rear_brake_choice = CHOICE("Rear Brake", brake_options, 0);
choice_widget stop_wheelies_choice = CHOICE("Stop Wheelies", wheelie_options, 1);
choice_widget auto_shift_choice = CHOICE("Automatic Shifting", no_yes, 1);
choice_widget auto_dab_choice = CHOICE("Dab When Stopped", no_yes, 1);
choice_widget auto_align_choice = CHOICE("Realign After Fall", no_yes, 1);
choice_widget sticky_dab_choice = CHOICE("Sticky Sit/Dab", no_yes, 0);
choice_widget reverse_steering_choice = CHOICE("Reversed Steering", no_yes, 1);
choice_widget lean_indicator_choice = CHOICE("Lean Indicator", no_yes, 1);
slider_widget auto_clutch_slider = SLIDER("Auto Clutch RPMs", 5000, 100, 0, 5000);
slider_widget front_brake_torque_slider = SLIDER("Braking Torque (Front)", 500, 10, 0, 500);
slider_widget rear_brake_torque_slider = SLIDER("Braking Torque (Rear)", 250, 10, 0, 500);
slider_widget max_dab_speed_slider = SLIDER("Max Dab Speed (MPH)", 60, 1, 5, 60);
slider_widget suspension_sliders[suspension_slider_count] = {
    SLIDER("Fork High Speed Compression Damping", 50, 1, 0, 100),
    SLIDER("Fork Low Speed Compression Damping", 50, 1, 0, 100),
    SLIDER("Fork High Speed Rebound Damping", 50, 1, 0, 100),
    SLIDER("Fork Low Speed Rebound Damping", 50, 1, 0, 100),
    SLIDER("Fork Spring Rate", 50, 1, 0, 100),
    SLIDER("Fork Preload", 50, 1, 0, 100),
    SLIDER("Fork Oil Level", 50, 1, 0, 100),
    SLIDER("Shock High Speed Compression Damping", 75, 1, 0, 100),
    SLIDER("Shock Low Speed Compression Damping", 50, 1, 0, 100),
    SLIDER("Shock High Speed Rebound Damping", 75, 1, 0, 100),
    SLIDER("Shock Low Speed Rebound Damping", 50, 1, 0, 100),
    SLIDER("Shock Spring Rate", 50, 1, 0, 100),
    SLIDER("Shock Preload", 50, 1, 0, 100),
    SLIDER("Countershaft Sprocket", 0, 1, -2, 2),
    SLIDER("Rear Sprocket", 0, 1, -2, 2),
    SLIDER("Rider Vertical Spring", 50, 1, 0, 100),
    SLIDER("Rider Vertical Damping", 50, 1, 0, 100),
    SLIDER("Rider Forward Spring", 50, 1, 0, 100),
    SLIDER("Rider Forward Damping", 50, 1, 0, 100),
    SLIDER("Rider Mass Distribution", 0.33, 0.01, 0.33, 0.5),
};

choice_widget video_mode_choice = CHOICE("Video Mode", video_mode_options, 0);
static char server_buffer[128] = "localhost";
text_entry_widget server_entry = {"Server", 127, server_buffer, 0, 1, {0, 0, 0, 0}};
// From here on, the settings that appear in graphics_presets are overwritten when a preset is
// applied, and the renderers see the new values only after derive_graphics_values has run.
slider_widget ground_detail_slider = SLIDER("Ground Geometric Detail", 50, 1, 0, 100);
slider_widget ground_texture_levels_slider = SLIDER("Ground Texture Levels", 9, 1, 0, 10);
choice_widget ground_texture_resolution_choice = CHOICE("Ground Texture Resolution", resolution_options, 2);
choice_widget ground_mipmaps_choice = CHOICE("Enable Ground Mipmaps", no_yes, 1);
choice_widget compress_textures_choice = CHOICE("Compress Textures", compress_options, 1);
// Index 2 is Hardware/Direct.
choice_widget terrain_method_choice = CHOICE("Terrain Rendering Method", terrain_method_options, 2);
choice_widget use_shaders_choice = CHOICE("Use Shader Programs", no_yes, 1);
choice_widget use_fbo_choice = CHOICE("Use Framebuffer Objects", no_yes, 1);
slider_widget model_detail_slider = SLIDER("Model Geometric Detail", 50, 1, 0, 100);
slider_widget model_texture_detail_slider = SLIDER("Model Texture Detail", 9, 1, 0, 10);
slider_widget roost_density_slider = SLIDER("Roost Density", 250, 10, 0, 1000);
choice_widget lens_flare_choice = CHOICE("Enable Lens Flares", no_yes, 1);
choice_widget reflections_choice = CHOICE("Enable Reflections", no_yes, 1);
choice_widget hide_rider_choice = CHOICE("Hide 1st Person Rider", no_yes, 0);
choice_widget rigid_camera_choice = CHOICE("Rigid 3rd person camera", no_yes, 0);
slider_widget fov_slider = SLIDER("Field Of View", 110, 1, 10, 170);
slider_widget first_person_height_slider = SLIDER("1st Person Height", 0, 0.03125, 0, 1);
slider_widget first_person_angle_slider = SLIDER("1st Person Angle", 0, 1, 0, 40);
slider_widget third_person_height_slider = SLIDER("3rd Person Height", 5, 1, 0, 20);
slider_widget third_person_distance_slider = SLIDER("3rd Person Distance", 10, 1, 5, 40);
slider_widget volume_slider = SLIDER("Volume", 10, 1, 0, 10);
slider_widget competitor_volume_slider = SLIDER("Competitor Volume", 8, 1, 0, 10);

int xres = 640, yres = 480;
int draw_fps, draw_time, draw_ping = 1, draw_speed;
int spy;
const char *config_track_name = "rabbithill";
int billboard_optimize_lookahead = 8;
int message_lines = 5;
int demo_backups;
float map_scale = 1.0f;
char server_name_history[server_history_slots][server_history_size];

// The gates are numbered in their labels; 18, 19, 21, 22 and 23 hold robots, 20 the player.
static char gate_labels[gate_count][8];
// The constructor of the single static object below fills in the gates before main runs, because
// their labels are made at run time and cannot stand in a plain initialiser.
static struct gate_setup {
    gate_setup()
    {
        for (int n = 0; n < gate_count; n++) {
            // The widget is given the label's address, so the text lives in a static array. Eight
            // bytes hold up to "Gate 99"; snprintf would cut a longer number.
            snprintf(gate_labels[n], sizeof gate_labels[n], "Gate %d", n + 1);
            // n counts from 0 and the labels from 1, so n == 19 is Gate 20. The codes are
            // positions in lineup_options: 2 Robot, 1 Human, 0 Empty.
            int code = (n == 17 || n == 18 || n == 20 || n == 21 || n == 22) ? 2 : n == 19 ? 1 : 0;
            gate_choices[n] = choice_widget{gate_labels[n], OPTIONS(lineup_options), code, {0, 0, 0, 0}};
        }
    }
} gate_setup_once;

// The prefix for the selected bike: index 46, the compiled-in model, gives "vz250fv2014-". An
// index outside the table gives an empty string, so callers never get NULL. The result is static
// text and must not be freed.
const char *bike_graphics_prefix(void)
{
    int i = bike_choice.current;
    return i >= 0 && i < (int)(sizeof bike_prefixes / sizeof bike_prefixes[0]) ? bike_prefixes[i] : "";
}

// One row per advanced stability slider: its value at Stability 0, 20, 40, 60, 80, 100.
static const float stability_presets[stability_slider_count][6] = {
    {20, 20, 20, 20, 20, 20},       // Leveling
    {40, 50, 60, 70, 75, 80},       // Roll Damping
    {90, 45, 45, 45, 45, 45},       // Roll Limit Angle
    {0, 5, 10, 32, 32, 32},         // Roll Limit Factor
    {45, 45, 45, 45, 50, 60},       // Steering Damping
    {75, 75, 75, 75, 75, 75},       // Steering Strength
    {400, 400, 400, 400, 400, 400}, // Max Steering Force
    {1, 1, 1, 1, 1, 0.125f},        // Direct Steering
    {40, 40, 40, 40, 40, 40},       // Slow Damping Speed
    {1, 1, 1.5f, 2, 2, 2},          // Slow Damping Factor
    {0, 0.125f, 0.25f, 0.25f, 0.25f, 0.25f},  // Landing Damping Falloff
    {1, 1.5f, 2, 2, 2, 2},          // Landing Damping Factor
    {10, 10, 10, 10, 10, 10},       // Full Lock Speed
    {50, 50, 50, 50, 50, 50},       // Restricted Lock Speed
    {45, 15, 10, 5, 2.5f, 1},       // Restricted Lock Angle
};

// Sets every advanced stability slider by linear interpolation between the two neighbouring preset
// columns, replacing values the player set by hand. Returns the index of the lower column, 0 to 4,
// so 100 returns 4 and not 5.
int apply_stability_preset(int stability)
{
    // Turns 0 to 100 into 0 to 5, one unit for each 20 points of Stability; values outside the
    // range are clamped to the ends.
    float t = (float)stability * 5 * 0.01f;
    t = t < 0 ? 0 : t > 5 ? 5 : t;
    int i = (int)floorf(t);
    // Capped at 4 because r[i + 1] is read below. At Stability 100, t is 5, so i is 4 and f is 1,
    // which yields the last column exactly.
    i = i < 0 ? 0 : i > 4 ? 4 : i;
    float f = t - (float)i;
    for (int s = 0; s < stability_slider_count; s++) {
        const float *r = stability_presets[s];
        // At Stability 50, t is 2.5, so the Restricted Lock Angle is halfway between 10 and 5, or
        // 7.5, and the Roll Limit Factor is 10 + 22 x 0.5 = 21. Results are not rounded to the
        // slider's step: Stability 1 gives a Roll Damping of about 40.5.
        stability_sliders[s].value = r[i] + (r[i + 1] - r[i]) * f;
    }
    return i;
}

// The twelve advanced graphics settings and their value in each preset (choices by index).
static const struct {
    // Each row sets exactly one of slider and choice and leaves the other NULL. The loops test
    // slider alone and then use choice unchecked, so a row with neither would dereference NULL.
    slider_widget *slider;
    choice_widget *choice;
    // One value for each preset, 0 to 3. For a choice it is an option index kept as a whole float
    // and cast back to int when used.
    float values[4];
} graphics_presets[] = {
    {&ground_detail_slider, NULL, {70, 50, 70, 90}},
    {&ground_texture_levels_slider, NULL, {9, 7, 9, 10}},
    {NULL, &ground_texture_resolution_choice, {1, 1, 2, 3}},
    {NULL, &ground_mipmaps_choice, {1, 1, 1, 1}},
    {NULL, &compress_textures_choice, {0, 1, 1, 0}},
    {NULL, &terrain_method_choice, {0, 2, 4, 4}},
    {NULL, &use_shaders_choice, {1, 0, 1, 1}},
    {&model_detail_slider, NULL, {50, 25, 50, 75}},
    {&model_texture_detail_slider, NULL, {9, 7, 9, 10}},
    {&roost_density_slider, NULL, {1000, 0, 1000, 1000}},
    {NULL, &lens_flare_choice, {1, 0, 1, 1}},
    {NULL, &reflections_choice, {1, 0, 1, 1}},
};

// Copies one column into the widgets. A number outside 0 to 3 changes nothing, which covers the -1
// that current_graphics_preset returns for custom settings. derive_graphics_values has to run
// afterwards for the change to reach the renderers.
void apply_graphics_preset(int preset)
{
    if (preset < 0 || preset > 3)
        return;
    for (const auto &row : graphics_presets) {
        if (row.slider)
            row.slider->value = row.values[preset];
        else
            row.choice->current = (int)row.values[preset];
    }
}

static double clamp_to(double v, double low, double high)
{
    return v < low ? low : v > high ? high : v;
}

// Reads the widgets and writes the renderers' globals, one way only, so it must be called again
// after any of these settings changes. Nothing here writes back to a widget, and calling it twice
// gives the same result.
void derive_graphics_values(void)
{
    // A detail of 0 would divide by zero: it counts as 1, the coarsest ground.
    double detail = ground_detail_slider.value;
    // More detail gives a smaller number: 50 gives 0.125 / 50 = 0.0025, and 100 gives 0.00125.
    terrain_front_end.ground_detail = (float)(0.125 / (detail == 0 ? 1.0 : detail));
    // The scale is turned round: 10 levels on the slider become 0 and 9 become 1. The clamp keeps
    // a value from outside the slider's range within 0 to 10.
    terrain_front_end.ground_texture_detail = (int)clamp_to(10 - ground_texture_levels_slider.value, 0, 10);
    // Index 2 gives 32 << 2 = 128. The index is not checked here, so it must already be a valid
    // option; a negative shift is undefined.
    terrain_front_end.ground_texture_size = 32 << ground_texture_resolution_choice.current;
    // Runs from 2 at detail 0 through 1 at detail 50 down to 0 at detail 100.
    double v = clamp_to(100 - model_detail_slider.value, 0, 100) * 0.02;
    // Above 1 the value is cubed, so low detail coarsens much faster: detail 25 gives 1.5 cubed,
    // 3.375, and detail 0 gives 8. Below 1 it stays linear, as with 0.5 for detail 75. Both parts
    // give 1 at detail 50, so there is no jump.
    lod_scale = (float)(v > 1 ? v * v * v : v);
    // 50 up to detail 10, then falling evenly to 0 at detail 30 and staying there; detail 20 gives
    // 25.
    lod_bias = (float)(50 - 50 * clamp_to((model_detail_slider.value - 10) * 0.05, 0, 1));
    // Turned round like the ground texture levels: 10 on the slider becomes 0.
    texture_detail = (int)clamp_to(10 - model_texture_detail_slider.value, 0, 10);
    texture_compression = compress_textures_choice.current;
    roost_frequency = (int)roost_density_slider.value;
    reflections_enabled = reflections_choice.current;
}

// Finds the preset the twelve settings match at this moment, or -1 when even one differs. Nothing
// remembers which preset was applied, so a player who changes a setting and then puts it back is
// on the preset again.
int current_graphics_preset(void)
{
    for (int preset = 0; preset < 4; preset++) {
        int same = 1;
        // Sliders are compared exactly, with no tolerance. That works because the table holds
        // whole numbers, which a float stores exactly and apply_graphics_preset copies unchanged.
        for (const auto &row : graphics_presets)
            if (row.slider ? row.slider->value != row.values[preset] : row.choice->current != (int)row.values[preset])
                same = 0;
        if (same)
            return preset;
    }
    return -1;
}
