// The configuration file: one "key=value" line per setting, keys in a fixed order, the
// twenty bindings last. Nearly every setting is a widget record, so one table row names
// a key, the value's form and the record; the reader and the writer both walk the rows.
//
// Reading takes each line up to its first "=": the key is matched exactly (no blanks
// trimmed, case-sensitive), the value keeps everything but trailing CR and LF. A value
// that does not fit its form leaves the setting as it was; a later line for the same
// setting wins. The `bike` line refills Bike Graphics and the `stability` line runs the
// stability preset, so the writer puts `bike_texture` after `bike` and the fifteen
// advanced stability values after `stability`.
//
// Writing goes to "config.part" in the per-user folder, renamed over "config" only once
// every byte is out, so a crash or a full disk keeps the old file whole.
#include "game/config.h"
#include "core/alloc.h"
#include "core/console.h"
#include "core/search_roots.h"
#include "core/string_pool.h"
#include "core/vfile.h"
#include "game/bindings.h"
#include "game/settings.h"
#include "game/startup.h"
#include "game/track_list.h"

#include <stdio.h>
#include <string.h>

// The form tells apply_row and write_rows what type the row's untyped pointer really has: an int,
// a slider, a choice or a text entry. A new form needs a case in both switches; neither has a
// default, so a form without a case would be passed over silently.
enum { form_int, form_slider, form_choice, form_entry };

// A row owns nothing: it points at a global, so the reader and writer work on the live setting and
// not on a copy.
struct config_row {
    const char *key;
    int form;
    void *setting;
};

// The window size stays within what a window can be opened with.
enum { largest_window_side = 16384 };

// The conversion to void * drops the type, so the compiler does not object to a slider given to
// CHOICE_ROW; the setting would then be used through the wrong struct. The macro has to agree with
// the variable's type.
#define INT_ROW(key, variable) {key, form_int, &variable}
#define SLIDER_ROW(key, slider) {key, form_slider, &slider}
#define CHOICE_ROW(key, choice) {key, form_choice, &choice}
#define ENTRY_ROW(key, entry) {key, form_entry, &entry}

// The rows before the gates (track comes between spy and record).
static const config_row head_rows[] = {
    INT_ROW("xres", xres),           INT_ROW("yres", yres),
    INT_ROW("draw_fps", draw_fps),   INT_ROW("draw_time", draw_time),
    INT_ROW("draw_ping", draw_ping), INT_ROW("draw_speed", draw_speed),
    INT_ROW("spy", spy),
};
// The tables are cut where write_settings puts lines that no row can describe. The track line goes
// before this one, and the numbered slot lines go between it and after_gate_rows.
static const config_row race_rows[] = {
    CHOICE_ROW("record", record_demo_choice),
    CHOICE_ROW("skill", robot_skill_choice),
    SLIDER_ROW("minutes", minutes_slider),
    SLIDER_ROW("laps", laps_slider),
};
// The whole setup block is written between this table and server_rows.
static const config_row after_gate_rows[] = {
    SLIDER_ROW("ghost_fade_distance", ghost_fade_slider),
    CHOICE_ROW("time_trial_abort", backup_aborts_choice),
};
// The numbered server history lines follow this table in the file.
static const config_row server_rows[] = {
    CHOICE_ROW("video_mode", video_mode_choice),
    ENTRY_ROW("server_name", server_entry),
};
// The last table. map_scale and the bindings come after it and are handled by hand, since a
// clamped float and a binding are not among the row forms.
static const config_row graphics_rows[] = {
    SLIDER_ROW("ground_detail", ground_detail_slider),
    SLIDER_ROW("ground_texture_detail", ground_texture_levels_slider),
    CHOICE_ROW("ground_texture_dim", ground_texture_resolution_choice),
    CHOICE_ROW("ground_mipmaps", ground_mipmaps_choice),
    CHOICE_ROW("texture_compress", compress_textures_choice),
    CHOICE_ROW("render_texture", terrain_method_choice),
    CHOICE_ROW("use_shader", use_shaders_choice),
    SLIDER_ROW("roost_density", roost_density_slider),
    CHOICE_ROW("lens_flare", lens_flare_choice),
    CHOICE_ROW("reflections", reflections_choice),
    CHOICE_ROW("hide_rider", hide_rider_choice),
    CHOICE_ROW("rigid_camera", rigid_camera_choice),
    SLIDER_ROW("model_detail", model_detail_slider),
    SLIDER_ROW("model_texture_detail", model_texture_detail_slider),
    SLIDER_ROW("fov", fov_slider),
    SLIDER_ROW("first_person_height", first_person_height_slider),
    SLIDER_ROW("first_person_angle", first_person_angle_slider),
    SLIDER_ROW("third_person_height", third_person_height_slider),
    SLIDER_ROW("third_person_distance", third_person_distance_slider),
    SLIDER_ROW("volume", volume_slider),
    SLIDER_ROW("comp_volume", competitor_volume_slider),
    CHOICE_ROW("playback_mode", playback_mode_choice),
    INT_ROW("billboard_optimize_lookahead", billboard_optimize_lookahead),
    INT_ROW("message_lines", message_lines),
    INT_ROW("demo_backups", demo_backups),
};

// The setup block; `bike` and `stability` have rows too but are read by rules of their own.
static const config_row setup_rows[] = {
    CHOICE_ROW("bike", bike_choice),
    ENTRY_ROW("name", name_entry),
    ENTRY_ROW("number", number_entry),
    CHOICE_ROW("rider_texture", riding_gear_choice),
    CHOICE_ROW("head_texture", helmet_choice),
    CHOICE_ROW("bike_texture", bike_graphics_choice),
    CHOICE_ROW("wheel_texture", wheel_graphics_choice),
    SLIDER_ROW("stability", stability_slider),
    SLIDER_ROW("leveling", stability_sliders[stability_leveling]),
    SLIDER_ROW("roll_damping", stability_sliders[stability_roll_damping]),
    SLIDER_ROW("roll_limit_angle", stability_sliders[stability_roll_limit_angle]),
    SLIDER_ROW("roll_limit_factor", stability_sliders[stability_roll_limit_factor]),
    SLIDER_ROW("steering_damping", stability_sliders[stability_steering_damping]),
    SLIDER_ROW("steering_strength", stability_sliders[stability_steering_strength]),
    SLIDER_ROW("max_steering_force", stability_sliders[stability_max_steering_force]),
    SLIDER_ROW("direct_steering", stability_sliders[stability_direct_steering]),
    SLIDER_ROW("slow_damping_speed", stability_sliders[stability_slow_damping_speed]),
    SLIDER_ROW("slow_damping_factor", stability_sliders[stability_slow_damping_factor]),
    SLIDER_ROW("land_damping_falloff", stability_sliders[stability_land_damping_falloff]),
    SLIDER_ROW("land_damping_factor", stability_sliders[stability_land_damping_factor]),
    SLIDER_ROW("full_lock_speed", stability_sliders[stability_full_lock_speed]),
    SLIDER_ROW("restricted_lock_speed", stability_sliders[stability_restricted_lock_speed]),
    SLIDER_ROW("restricted_lock", stability_sliders[stability_restricted_lock]),
    CHOICE_ROW("arcade", arcade_choice),
    CHOICE_ROW("front_brake", front_brake_choice),
    CHOICE_ROW("rear_brake", rear_brake_choice),
    CHOICE_ROW("stop_wheelies", stop_wheelies_choice),
    CHOICE_ROW("auto_shift", auto_shift_choice),
    CHOICE_ROW("auto_dab", auto_dab_choice),
    CHOICE_ROW("auto_align", auto_align_choice),
    CHOICE_ROW("sticky_dab", sticky_dab_choice),
    CHOICE_ROW("reverse_steering", reverse_steering_choice),
    CHOICE_ROW("lean_indicator", lean_indicator_choice),
    SLIDER_ROW("auto_clutch_rpms", auto_clutch_slider),
    SLIDER_ROW("brake_torque", front_brake_torque_slider),
    SLIDER_ROW("rear_brake_torque", rear_brake_torque_slider),
    SLIDER_ROW("max_dab_speed", max_dab_speed_slider),
    SLIDER_ROW("front_sprocket_adjustment", suspension_sliders[suspension_front_sprocket]),
    SLIDER_ROW("rear_sprocket_adjustment", suspension_sliders[suspension_rear_sprocket]),
    SLIDER_ROW("fork_compression_adjustment", suspension_sliders[suspension_fork_compression]),
    SLIDER_ROW("fork_slow_compression_adjustment", suspension_sliders[suspension_fork_slow_compression]),
    SLIDER_ROW("fork_rebound_adjustment", suspension_sliders[suspension_fork_rebound]),
    SLIDER_ROW("fork_slow_rebound_adjustment", suspension_sliders[suspension_fork_slow_rebound]),
    SLIDER_ROW("fork_spring_rate_adjustment", suspension_sliders[suspension_fork_spring_rate]),
    SLIDER_ROW("fork_preload_adjustment", suspension_sliders[suspension_fork_preload]),
    SLIDER_ROW("fork_oil_level_adjustment", suspension_sliders[suspension_fork_oil_level]),
    SLIDER_ROW("shock_compression_adjustment", suspension_sliders[suspension_shock_compression]),
    SLIDER_ROW("shock_slow_compression_adjustment", suspension_sliders[suspension_shock_slow_compression]),
    SLIDER_ROW("shock_rebound_adjustment", suspension_sliders[suspension_shock_rebound]),
    SLIDER_ROW("shock_slow_rebound_adjustment", suspension_sliders[suspension_shock_slow_rebound]),
    SLIDER_ROW("shock_spring_rate_adjustment", suspension_sliders[suspension_shock_spring_rate]),
    SLIDER_ROW("shock_preload_adjustment", suspension_sliders[suspension_shock_preload]),
    SLIDER_ROW("rider_yspring", suspension_sliders[suspension_rider_yspring]),
    SLIDER_ROW("rider_ydamping", suspension_sliders[suspension_rider_ydamping]),
    SLIDER_ROW("rider_zspring", suspension_sliders[suspension_rider_zspring]),
    SLIDER_ROW("rider_zdamping", suspension_sliders[suspension_rider_zdamping]),
    SLIDER_ROW("rider_mass_distribution", suspension_sliders[suspension_rider_mass_distribution]),
};

// Expands to two call arguments, the table and its row count. It needs the array itself: given a
// pointer, sizeof would measure the pointer and the count would be wrong.
#define ROWS(table) table, (int)(sizeof table / sizeof table[0])

// ---- Reading ----

static int read_int(const char *value, int *result)
{
    // Parsing goes into a local, so *result is untouched on failure. "%d" skips leading blanks and
    // stops at the first character that does not fit: "12abc" gives 12, while "abc" and an empty
    // value fail.
    int number;
    if (sscanf(value, "%d", &number) != 1)
        return 0;
    *result = number;
    return 1;
}

// The integers the program relies on staying in range keep their previous value, or
// are clamped, before anything uses them.
static void apply_int(int *setting, const char *value)
{
    int number;
    if (!read_int(value, &number))
        return;
    // The setting's address decides which range applies. A window side outside 0 to 16384 is
    // refused, not clamped: "xres=20000" leaves the previous width.
    if (setting == &xres || setting == &yres) {
        if (number < 0 || number > largest_window_side)
            return;
    } else if (setting == &message_lines) {
        // Unlike a window side, this count is pulled into range: -5 becomes 0, and a number above
        // console_ring_lines becomes console_ring_lines.
        number = number < 0 ? 0 : number > console_ring_lines ? console_ring_lines : number;
    }
    *setting = number;
}

static void apply_row(const config_row *row, const char *value)
{
    switch (row->form) {
    case form_int:
        apply_int((int *)row->setting, value);
        break;
    case form_slider:
        ui_slider_set((slider_widget *)row->setting, value);
        break;
    case form_choice:
        ui_choice_set((choice_widget *)row->setting, value);
        break;
    case form_entry:
        ui_text_entry_set((text_entry_widget *)row->setting, value);
        break;
    }
}

static int apply_from_rows(const config_row *rows, int count, const char *key, const char *value)
{
    for (int i = 0; i < count; i++)
        if (strcmp(rows[i].key, key) == 0) {
            // The key counts as found even if its value is refused, because 1 means "this key is
            // known here" and not "the setting changed". That stops the caller from trying the key
            // elsewhere.
            apply_row(&rows[i], value);
            return 1;
        }
    return 0;
}

// Used both for the configuration file and for the console's setup files, so a rule added here
// applies to both. The two special keys are tested before the table, whose rows for them would set
// the widget and skip the follow-up work.
int setup_read_key(const char *key, const char *value)
{
    if (strcmp(key, "bike") == 0) {
        // Four model names written without a year are brought to the present form: "trf250"
        // becomes "trf250(2008)". A name that already has the suffix does not equal an entry and
        // passes unchanged.
        static const char *const old_models[] = {"trf250", "gx250f", "sqz250", "vz250f"};
        // Declared outside the loop because value may point at it until ui_choice_set has run. The
        // loop goes on after a match, but the renamed text cannot equal a later entry.
        char renamed[32];
        for (const char *old : old_models)
            if (strcmp(value, old) == 0) {
                snprintf(renamed, sizeof renamed, "%s(2008)", old);
                value = renamed;
            }
        ui_choice_set(&bike_choice, value);
        // This has to follow the choice above, so that the graphics are refilled for the bike just
        // set and not for the previous one.
        refill_bike_graphics_choice();
        return 1;
    }
    if (strcmp(key, "stability") == 0) {
        ui_slider_set(&stability_slider, value);
        // The preset number comes from the slider, not from the text, so a refused value runs the
        // preset of the present position again. The cast drops a fraction: 2.7 would run preset 2.
        apply_stability_preset((int)stability_slider.value);
        return 1;
    }
    return apply_from_rows(ROWS(setup_rows), key, value);
}

// Builds each candidate name and compares it, rather than parsing digits out of the key, so only
// the exact spelling the writer produces is accepted. With "slot%02d", "slot07" gives 7, while
// "slot7" and "slot007" give -1. The pattern must hold exactly one int conversion.
static int read_numbered_key(const char *key, const char *pattern, int count)
{
    char name[40];
    for (int n = 0; n < count; n++) {
        snprintf(name, sizeof name, pattern, n);
        if (strcmp(name, key) == 0)
            return n;
    }
    return -1;
}

// Gets only the keys that setup_read_key did not claim. A key that matches nothing here falls out
// at the end without a message, so an unknown line does not stop the rest of the file from
// loading.
static void read_program_key(const char *key, const char *value)
{
    // The || chain stops at the first table that knows the key, so a key should stand in one table
    // only.
    if (apply_from_rows(ROWS(head_rows), key, value) || apply_from_rows(ROWS(race_rows), key, value) ||
        apply_from_rows(ROWS(after_gate_rows), key, value) || apply_from_rows(ROWS(server_rows), key, value) ||
        apply_from_rows(ROWS(graphics_rows), key, value))
        return;
    if (strcmp(key, "track") == 0) {
        // value points into the caller's line buffer, which the next line overwrites, so the name
        // is kept through the string pool and not by this pointer.
        config_track_name = intern_string(value);
        return;
    }
    if (strcmp(key, "map_scale") == 0) {
        float scale;
        // scale == scale is false only for a NaN, which would also slip through the clamp below
        // because its comparisons are false. An infinity passes this test and is then clamped.
        if (sscanf(value, "%f", &scale) == 1 && scale == scale)
            map_scale = scale;
        // Runs even when the text was refused, so the scale ends within 0.125 to 8 either way:
        // "0.05" gives 0.125 and "20" gives 8.
        map_scale = map_scale < 0.125f ? 0.125f : map_scale > 8 ? 8 : map_scale;
        return;
    }
    // The key is recognised and its value dropped; write_settings has no line for it.
    if (strcmp(key, "ground_texture_distance") == 0)
        return;
    // This key is read but not written. Its choice is translated into the terrain method, which is
    // saved as render_texture; if a file holds both keys, the later line decides.
    if (strcmp(key, "use_fbo") == 0) {
        ui_choice_set(&use_fbo_choice, value);
        ui_choice_set(&terrain_method_choice, use_fbo_choice.current != 0 ? "Hardware/Direct" : "Hardware/Copy");
        return;
    }
    // binding_config_keys and control_bindings are parallel arrays: the same index must mean the
    // same control in both.
    for (int i = 0; i < binding_count; i++)
        if (strcmp(binding_config_keys[i], key) == 0) {
            binding_parse_value(&control_bindings[i], value);
            return;
        }
    int n = read_numbered_key(key, "slot%02d", gate_count);
    if (n >= 0) {
        ui_choice_set(&gate_choices[n], value);
        return;
    }
    // The Server entry holds 127 characters, so the history keeps as many.
    n = read_numbered_key(key, "server_name_hist%02d", server_history_slots);
    // The strict comparison leaves room for the terminating zero. A longer value is dropped whole,
    // not cut, and the slot keeps its text.
    if (n >= 0 && strlen(value) < server_history_size)
        strcpy(server_name_history[n], value);
}

// Nothing is copied: key and value both stay inside the caller's buffer, which must be writable
// and outlive their use. "name=a=b\r\n" becomes the key "name" and the value "a=b".
char *config_split_line(char *line)
{
    char *equals = strchr(line, '=');
    if (!equals)
        return NULL;
    *equals = 0;
    char *value = equals + 1;
    size_t length = strlen(value);
    // The length test stops the loop on a value made only of line ends: "name=\r\n" gives an empty
    // value, not null.
    while (length > 0 && (value[length - 1] == '\r' || value[length - 1] == '\n'))
        value[--length] = 0;
    return value;
}

void config_read(void)
{
    vfile *file = vfile_open("@config", "rb");
    if (!file)
        return;
    char line[1024];
    while (vfile_gets(file, line, sizeof line)) {
        char *value = config_split_line(line);
        // Blank lines and other text without "=" are passed over.
        if (!value)
            continue;
        // The setup block has first call on every key; the program's own tables see only what it
        // turns down.
        if (!setup_read_key(line, value))
            read_program_key(line, value);
    }
    vfile_close(file);
}

// ---- Writing ----

static void write_rows(vfile *file, const config_row *rows, int count)
{
    for (int i = 0; i < count; i++) {
        const config_row *row = &rows[i];
        switch (row->form) {
        case form_int:
            vfile_printf(file, "%s=%d\n", row->key, *(const int *)row->setting);
            break;
        case form_slider:
            // "%f" keeps six decimals, so a finer part of the value is lost between one run and
            // the next.
            vfile_printf(file, "%s=%f\n", row->key, ((const slider_widget *)row->setting)->value);
            break;
        case form_choice: {
            const choice_widget *choice = (const choice_widget *)row->setting;
            // An index outside the option list, as with an empty list, writes the key with an
            // empty value instead of reading past the options.
            int current = choice->current;
            const char *text = current >= 0 && current < choice->option_count ? choice->options[current] : "";
            vfile_printf(file, "%s=%s\n", row->key, text);
            break;
        }
        case form_entry:
            vfile_printf(file, "%s=%s\n", row->key, ((const text_entry_widget *)row->setting)->buffer);
            break;
        }
    }
}

void setup_write_block(vfile *file)
{
    // Row order matters when the file is read back. If "leveling" stood above "stability", its
    // value would be read first and then overwritten by the preset that the stability line runs.
    write_rows(file, ROWS(setup_rows));
}

// Returns nothing, and the prints are not checked one by one: config_write asks the stream for its
// error flag afterwards.
static void write_settings(vfile *file)
{
    write_rows(file, ROWS(head_rows));
    // With no track chosen, the name read from the file goes back out, so it survives a run in
    // which nobody picked one. With neither, the line is "track=".
    const char *folder = chosen_track_folder();
    vfile_printf(file, "track=%s\n", folder ? folder : config_track_name ? config_track_name : "");
    write_rows(file, ROWS(race_rows));
    // The name format must stay the same as the pattern read_program_key passes to
    // read_numbered_key, or the reader would no longer find these lines. The same holds for the
    // history lines below.
    for (int n = 0; n < gate_count; n++)
        vfile_printf(file, "slot%02d=%s\n", n, gate_choices[n].options[gate_choices[n].current]);
    write_rows(file, ROWS(after_gate_rows));
    setup_write_block(file);
    write_rows(file, ROWS(server_rows));
    // The precision of 127 matches what the reader accepts. Empty slots are written too, so each
    // entry keeps its number.
    for (int n = 0; n < server_history_slots; n++)
        vfile_printf(file, "server_name_hist%02d=%.127s\n", n, server_name_history[n]);
    write_rows(file, ROWS(graphics_rows));
    vfile_printf(file, "map_scale=%f\n", map_scale);
    // "(k)" marks a key by name; an axis carries its range first, as in
    // "(-1.000000,1.000000)name". A binding with neither name gets no line, so reading the file
    // leaves that control as it was.
    for (int i = 0; i < binding_count; i++) {
        const control_binding *binding = &control_bindings[i];
        if (binding->key_name)
            vfile_printf(file, "%s=(k)%s\n", binding_config_keys[i], binding->key_name);
        else if (binding->axis_name)
            vfile_printf(file, "%s=(%f,%f)%s\n", binding_config_keys[i], binding->axis_min, binding->axis_max,
                         binding->axis_name);
    }
}

int config_write(void)
{
    const char *root = get_search_root(0);
    // Each step depends on the one before: without a root there is no path, without a path no
    // file, and without a file whole is 0 and the console message follows.
    char *temporary = root ? join_path(root, "config.part") : NULL;
    vfile *file = temporary ? vfile_open(temporary, "wb") : NULL;
    int whole = file != NULL;
    if (file) {
        write_settings(file);
        // ferror catches a print that failed earlier, and the flush forces out bytes still
        // buffered, where a full disk may first show itself.
        whole = !ferror(file->file) && vfile_flush(file) == 0;
        // vfile_end stands first so that the file is closed even when whole is already 0; the
        // other way round, && would skip the call. A failure while closing also counts.
        whole = vfile_end(file) == 0 && whole;
        tracked_free(file);
        // The rename waits until the file is closed and known to be complete. If it fails, whole
        // becomes 0 and the temporary file is removed below.
        whole = whole && vfile_rename("@config.part", "@config");
        if (!whole)
            remove(temporary);
    }
    tracked_free(temporary);
    if (!whole)
        console_print("Can't write 'config'\n");
    return whole;
}
