// The command line is parsed once, after the configuration has been read and the
// graphics values derived, so an option beats both. Each argument is offered to every
// option in the table's order; the first that takes it applies its value. An argument
// no option takes is the file argument, unless it begins with "-" before "--" (a bad
// option) or a file was given already.
//
// Numbers: a strict option with no readable number (or a value missing, or a number that
// is not finite) ends the run with its "Bad arg for" line; a lenient one keeps the
// variable; atoi takes the leading integer. Clamps apply to the number read.
#include "game/options.h"
#include "assets/model_draw.h"
#include "assets/texture_manager.h"
#include "game/cameras.h"
#include "game/demo_seek.h"
#include "game/frame_loop.h"
#include "game/hud.h"
#include "game/menu.h"
#include "game/race_session.h"
#include "game/settings.h"
#include "game/startup.h"
#include "net/net_client.h"
#include "platform/tova_log.h"
#include "sim/bike_roost.h"
#include "sim/racing_lines.h"
#include "world/ground_compose.h"
#include "world/terrain_field.h"

#include <math.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// Turns the argument list into settings and an options_outcome. options_parse walks the arguments
// with a cursor; match_option takes an option and its value off it, apply_option stores the value
// by the row's kind or passes it to apply_special, and what is left goes to take_file_argument.
// Some integers pass through option variables that are loaded from the settings before each
// argument and checked on the way back. Failures gather as text and an exit status in the outcome,
// which ends the walk. Several results point straight into argv, so it must outlive them.
enum {
    kind_flag,          // sets *target to the row's number
    kind_int_strict,    // "%d", clamped to low..high
    kind_float_strict,  // "%f", stored as float
    kind_int_lenient,   // "%d", unchanged without a number
    kind_atoi,
    kind_special,       // handled by name in apply_special
};

// For a flag, low is the number stored and high is not looked at; for a strict integer they are
// the clamp range. Special rows use them only where apply_special clamps with them, and the other
// kinds ignore them. A flag row without a target stands for --open-home.
struct option_row {
    const char *name;
    int kind;
    int *target;  // flags and integers
    double low, high;
};

// Working copies of settings. They let a number be read first and judged afterwards in
// store_into_settings, so a refused one never reaches the setting.
static int ground_texture_reduction_option, texture_reduction_option, width_option, height_option;
static int colour_bits_option, depth_bits_option;
static double unused_number;

// Names match whole or up to an "=", so "--debug" does not catch a longer name and the order of
// rows decides nothing between them. Where two rows share a target, such as --learn and --nolearn,
// the later argument wins. At least one row must take a value, since match_option notices "--"
// only for such rows.
static const option_row option_table[] = {
    {"--fugly", kind_flag, &flat_shading, 1, 0},
    {"--nosound", kind_flag, &no_sound, 1, 0},
    {"--novertexarrays", kind_flag, &no_vertex_arrays, 1, 0},
    {"--learn", kind_flag, &line_learning, 1, 0},
    {"--nolearn", kind_flag, &line_learning, 0, 0},
    {"--nommx", kind_special, NULL, 0, 0},
    {"--debug", kind_flag, &debug_level, 1, 0},
    {"--super-debug", kind_flag, &debug_level, 2, 0},
    {"--practice", kind_flag, &practice_robots, 1, 0},
    {"--warp", kind_flag, &warp, 1, 0},
    {"--texture-detail", kind_int_strict, &texture_reduction_option, 0, 4},
    {"--ground-texture-detail", kind_int_strict, &ground_texture_reduction_option, 0, 4},
    {"--roostfrequency", kind_int_strict, &roost_frequency, 0, 1000},
    {"--erode", kind_special, NULL, 0, 100},
    {"--detail", kind_special, NULL, 0, 0},
    {"--max-detail-distance", kind_special, NULL, 0, 0},
    {"--lod-scale", kind_special, NULL, 1e-6, 1e6},
    {"--lod-bias", kind_special, NULL, 0, 0},
    {"--lock-fps", kind_special, NULL, 0, 0},
    {"--fake-lag", kind_special, NULL, 0, 0},
    {"--fake-loss", kind_int_strict, &net_fake_loss, 0, 100},
    {"--record-audio", kind_special, NULL, 0, 0},
    {"--record-video", kind_flag, &record_video, 1, 0},
    {"--rotate-lineup", kind_int_lenient, &rotate_lineup_count, 0, 0},
    {"--editor", kind_flag, &editor_enabled, 1, 0},
    {"--hidden-pause", kind_flag, &show_pause_text, 0, 0},
    {"--hidden-hud", kind_flag, &show_hud, 0, 0},
    {"--bikes", kind_special, NULL, 0, 0},
    {"--width", kind_int_lenient, &width_option, 0, 0},
    {"--height", kind_int_lenient, &height_option, 0, 0},
    {"--depth", kind_atoi, &colour_bits_option, 0, 0},
    {"--zdepth", kind_atoi, &depth_bits_option, 0, 0},
    {"--draw-fps", kind_atoi, &draw_fps, 0, 0},
    {"--draw-time", kind_atoi, &draw_time, 0, 0},
    {"--draw-ping", kind_atoi, &draw_ping, 0, 0},
    {"--draw-speed", kind_atoi, &draw_speed, 0, 0},
    {"--draw-render-stats", kind_atoi, &draw_render_stats, 0, 0},
    {"--accurate-skip", kind_flag, &accurate_skip, 1, 0},
    {"--track", kind_special, NULL, 0, 0},
    {"--connect", kind_special, NULL, 0, 0},
    {"--password", kind_special, NULL, 0, 0},
    {"--chase-center", kind_special, NULL, 0, 0},
    {"--open-home", kind_flag, NULL, 0, 0},
    {"--glfinish", kind_flag, &gl_finish_per_frame, 1, 0},
    {"--print-orientation", kind_flag, &print_orientation, 1, 0},
};

// Past this a window side cannot be opened; bit depths keep their default outside 1..32.
enum { largest_window_side = 16384, largest_bit_depth = 32 };
static const char connect_prefix[] = "varnakmotor:";

// Returns 1 and moves the cursor past what it took. A null value pointer asks for a flag, which
// must match exactly, so "--warp=1" is not taken. Otherwise both "--width 800" and "--width=800"
// are read, and *value is NULL when the option is the last argument. The returned text is part of
// argv, not a copy.
int match_option(option_cursor *cursor, const char *name, const char **value)
{
    if (cursor->remaining <= 0 || cursor->ended)
        return 0;
    const char *argument = cursor->next[0];
    if (!value) {
        if (strcmp(argument, name) != 0)
            return 0;
        cursor->next++;
        cursor->remaining--;
        return 1;
    }
    // Takes the "--" but reports no match. With ended set, the remaining rows and all later
    // arguments fail at the first test, so everything after it is treated as a file.
    if (strcmp(argument, "--") == 0) {
        cursor->next++;
        cursor->remaining--;
        cursor->ended = 1;
        return 0;
    }
    size_t length = strlen(name);
    if (strcmp(argument, name) == 0) {
        cursor->next++;
        cursor->remaining--;
        *value = NULL;
        // The next argument is the value whatever it begins with, which lets "--lod-bias -1" work.
        if (cursor->remaining > 0) {
            *value = cursor->next[0];
            cursor->next++;
            cursor->remaining--;
        }
        return 1;
    }
    if (strncmp(argument, name, length) == 0 && argument[length] == '=') {
        *value = argument + length + 1;
        cursor->next++;
        cursor->remaining--;
        return 1;
    }
    return 0;
}

// The format attribute has the compiler check the arguments against the format, and in this
// position it needs a declaration apart from the definition.
static void add_message(options_outcome *outcome, const char *format, ...) __attribute__((format(printf, 2, 3)));
static void add_message(options_outcome *outcome, const char *format, ...)
{
    // Appends after the text already there, so messages must start as an empty string, which the
    // memset in options_parse sees to. Text that does not fit is cut off.
    size_t used = strlen(outcome->messages);
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(outcome->messages + used, sizeof outcome->messages - used, format, arguments);
    va_end(arguments);
}

// Setting the status also stops the loop in options_parse, so arguments after a bad one are not
// read.
static void bad_arg(options_outcome *outcome, const char *name)
{
    add_message(outcome, "Bad arg for %s\n", name);
    outcome->exit_status = 1;
}

// Reads as float, so "nan" and "inf" are parsed but then refused by isfinite. Text after the
// number is ignored: "2.5x" gives 2.5. On failure *number keeps its value.
static int read_finite(const char *value, double *number)
{
    float read;
    if (!value || sscanf(value, "%f", &read) != 1 || !isfinite(read))
        return 0;
    *number = read;
    return 1;
}

static double clamp_to(double v, double low, double high)
{
    return v < low ? low : v > high ? high : v;
}

// Moves the entries down by one, dropping the oldest, and puts the text in entry 0. Empty text and
// a repeat of the newest entry change nothing, but an older duplicate stays: B, A with A added
// becomes A, B, A. The ranges overlap, hence memmove.
static void push_server_history(const char *text)
{
    if (!text[0] || strcmp(text, server_name_history[0]) == 0)
        return;
    memmove(server_name_history[1], server_name_history[0], (server_history_slots - 1) * server_history_size);
    snprintf(server_name_history[0], server_history_size, "%s", text);
}

static void connect_to(const char *value)
{
    // sizeof counts the closing zero, so one is taken off to get the length of the prefix. The
    // prefix followed by "host" leaves "host".
    if (strncmp(value, connect_prefix, sizeof connect_prefix - 1) == 0)
        value += sizeof connect_prefix - 1;
    ui_text_entry_set(&server_entry, value);
    // The history gets the text as the entry field holds it, while requested_server keeps pointing
    // into the argument.
    push_server_history(server_entry.buffer);
    requested_server = value;
}

// The options whose value is not one number into one integer.
static void apply_special(const option_row *row, const char *value, options_outcome *outcome)
{
    const char *name = row->name;
    double number = 0;
    // Must come before the test for a missing value, because this option is matched as a flag and
    // its value is always NULL.
    if (strcmp(name, "--nommx") == 0) {
        if (simd_available)
            tova_log("Ignoring MMX\n");
        simd_available = 0;
        return;
    }
    // It still takes the next argument as its value, so "--bikes 3" does not leave a 3 to be read
    // as a file. The message does not end the run.
    if (strcmp(name, "--bikes") == 0) {
        add_message(outcome, "--bikes doesn't do anything anymore\n");
        return;
    }
    if (!value) {
        bad_arg(outcome, name);
        return;
    }
    if (strcmp(name, "--record-audio") == 0) {
        record_audio_name = value;
    } else if (strcmp(name, "--track") == 0) {
        requested_track = value;
    } else if (strcmp(name, "--connect") == 0) {
        connect_to(value);
    } else if (strcmp(name, "--password") == 0) {
        net_password = value;
    } else if (strcmp(name, "--chase-center") == 0) {
        float x, y, z;
        // Reads into locals first, so the chase centre changes only when all three numbers are
        // there and finite; "1,2" is refused.
        if (sscanf(value, "%f,%f,%f", &x, &y, &z) != 3 || !isfinite(x) || !isfinite(y) || !isfinite(z)) {
            bad_arg(outcome, name);
            return;
        }
        chase_centre[0] = x;
        chase_centre[1] = y;
        chase_centre[2] = z;
    } else if (!read_finite(value, &number)) {
        // Every option below this point needs one finite number. A successful read makes the
        // condition false, and the chain goes on with number filled in.
        bad_arg(outcome, name);
    } else if (strcmp(name, "--erode") == 0) {
        // Stored in units of 1/1024 and clamped before scaling: 0.5 gives 512, and 250 is held to
        // 100 and gives 102400.
        erode_option = (int)floor(clamp_to(number, row->low, row->high) * 1024);
    } else if (strcmp(name, "--detail") == 0) {
        terrain_front_end.ground_detail = (float)number;
    } else if (strcmp(name, "--max-detail-distance") == 0) {
        unused_number = number;
    } else if (strcmp(name, "--lod-scale") == 0) {
        // The lower limit keeps the scale above zero.
        lod_scale = (float)clamp_to(number, row->low, row->high);
    } else if (strcmp(name, "--lod-bias") == 0) {
        lod_bias = (float)number;
    } else if (strcmp(name, "--lock-fps") == 0) {
        // Below one frame a second a frame would run 128 steps and more, without bound.
        if (number > 0 && number < 1)
            bad_arg(outcome, name);
        else
            lock_fps = number;
    } else if (strcmp(name, "--fake-lag") == 0) {
        // The option is in thousandths and the result is held to 0..1: 250 gives 0.25 and 5000
        // gives 1.
        net_fake_lag = clamp_to(number * 0.001, 0, 1);
    }
}

static void apply_option(const option_row *row, const char *value, options_outcome *outcome)
{
    int number;
    switch (row->kind) {
    case kind_flag:
        if (row->target)
            *row->target = (int)row->low;
        else
            outcome->open_home = 1;
        break;
    case kind_int_strict:
        // A number out of range is clamped, not refused: "--texture-detail 7" gives 4. Because
        // that option also sets the ground's reduction, --ground-texture-detail has an effect of
        // its own only when it comes later.
        if (!value || sscanf(value, "%d", &number) != 1)
            bad_arg(outcome, row->name);
        else
            *row->target = (int)clamp_to(number, row->low, row->high);
        // The model textures' reduction carries the ground's with it.
        if (row->target == &texture_reduction_option)
            ground_texture_reduction_option = texture_reduction_option;
        break;
    case kind_int_lenient:
        // A missing value still ends the run; only text without a number, as in "--width wide",
        // leaves the variable alone.
        if (!value)
            bad_arg(outcome, row->name);
        else if (sscanf(value, "%d", &number) == 1)
            *row->target = number;
        break;
    case kind_atoi:
        // Text without a number gives 0 here. For --depth and --zdepth that is outside the range
        // store_into_settings accepts, so the setting stays.
        if (!value)
            bad_arg(outcome, row->name);
        else
            *row->target = atoi(value);
        break;
    default:
        apply_special(row, value, outcome);
        break;
    }
}

// Takes the argument off the cursor before judging it, and returns 0 when the run must end. After
// a "--" a name may begin with "-".
static int take_file_argument(option_cursor *cursor, options_outcome *outcome)
{
    const char *argument = cursor->next[0];
    cursor->next++;
    cursor->remaining--;
    if (argument[0] == '-' && !cursor->ended) {
        add_message(outcome, "bad option '%.400s'\n", argument);
        return 0;
    }
    if (outcome->file) {
        add_message(outcome, "Too many files!\n");
        return 0;
    }
    outcome->file = argument;
    return 1;
}

// The option variables that stand for settings start from the settings, so an option
// that is not given, or gives no number, leaves them as they were.
static void start_from_settings(void)
{
    // Run again for each argument, so a value refused in the round before is forgotten: after
    // "--width 20000" the next round starts from xres once more.
    texture_reduction_option = texture_detail;
    ground_texture_reduction_option = terrain_front_end.ground_texture_detail;
    width_option = xres;
    height_option = yres;
    colour_bits_option = colour_bits;
    depth_bits_option = depth_bits;
}

// Sizes and depths outside their range are dropped, not clamped: a width of 20000 or -5 leaves
// xres as it was, while 0 is accepted. The texture reductions were clamped when read and are
// stored as they are.
static void store_into_settings(void)
{
    texture_detail = texture_reduction_option;
    terrain_front_end.ground_texture_detail = ground_texture_reduction_option;
    if (width_option >= 0 && width_option <= largest_window_side)
        xres = width_option;
    if (height_option >= 0 && height_option <= largest_window_side)
        yres = height_option;
    if (colour_bits_option >= 1 && colour_bits_option <= largest_bit_depth)
        colour_bits = colour_bits_option;
    if (depth_bits_option >= 1 && depth_bits_option <= largest_bit_depth)
        depth_bits = depth_bits_option;
}

void options_parse(int argc, char **argv, options_outcome *outcome)
{
    // Clears the text, the file and open_home together; a status of -1 then means that nothing has
    // asked for the run to end.
    memset(outcome, 0, sizeof *outcome);
    outcome->exit_status = -1;
    option_cursor cursor = {argc > 0 ? argc - 1 : 0, argv + 1, 0};
    // Ends at the first error or at --open-home, leaving the arguments after it unread.
    while (cursor.remaining > 0 && outcome->exit_status < 0 && !outcome->open_home) {
        start_from_settings();
        int matched = 0;
        for (const option_row &row : option_table) {
            const char *value = NULL;
            // --nommx is a special row but takes no value; treated like the others it would
            // swallow the next argument.
            int is_flag = row.kind == kind_flag || strcmp(row.name, "--nommx") == 0;
            if (match_option(&cursor, row.name, is_flag ? NULL : &value)) {
                apply_option(&row, value, outcome);
                matched = 1;
                break;
            }
        }
        // Done before the file argument is looked at, and in every round. When "--" was taken in
        // this round, the argument after it is handled in the same round, below.
        store_into_settings();
        // A "--" taken as the last argument ends the options and leaves nothing.
        if (!matched && cursor.remaining > 0 && !take_file_argument(&cursor, outcome))
            outcome->exit_status = 1;
    }
    if (outcome->open_home)
        outcome->exit_status = 0;
    // A server beats a track in whichever order the two options were given.
    if (requested_server)
        requested_track = NULL;
}
