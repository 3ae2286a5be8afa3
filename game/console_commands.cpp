// Console lines. A line whose first character is neither "/" nor "\" is chat: at most
// one line every two seconds of game clock, sent as one reliable chat message (kind
// 19) of at most 480 payload bytes. Otherwise the text after that first character is
// matched against the command table in order, and the first entry that matches runs:
// an exact entry wants the text to be the word; a prefix entry wants it to start with
// the word and hands over what follows; a word entry skips blanks first, wants a blank
// or the end after the word, and hands over the rest after its blanks. Every result is
// said through console_print.
//
// Names that reach files stay under their folders ("@setups/", "@keycam/",
// "@outgoing/"); a recording's save name is a plain file name. Numbers that are not
// finite are refused, and the message-line count stays within the ring.
#include "game/console_commands.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include "core/console.h"
#include "core/file_index.h"
#include "core/vfile.h"
#include "game/bike_setup.h"
#include "game/camera_keyframes.h"
#include "game/cameras.h"
#include "game/config.h"
#include "game/demo_files.h"
#include "game/frame_loop.h"
#include "game/race_session.h"
#include "game/settings.h"
#include "game/track_info.h"
#include "net/net_client.h"
#include "sim/bike_control.h"
#include "sim/engine_description.h"
#include "sim/simulate_tick.h"
#include "world/terrain_field.h"
#include "world/track.h"
#include "game/hud.h"

// The game clock, in seconds, when a chat line last passed the rate limit.
double chat_last_time;

// chat_payload_max covers the whole payload, including the kind byte and whatever a new message
// already holds, and not only the text.
enum { chat_kind = 19, chat_payload_max = 480, send_file_kind = 24 };
// match_command has no case for match_word: its default branch handles it, so a fourth kind of
// match would need its own case.
enum { match_exact, match_prefix, match_word };

static int is_blank(char c)
{
    return c == ' ' || c == '\t';
}

static const char *skip_blanks(const char *text)
{
    while (is_blank(*text))
        text++;
    return text;
}

// Null when the followed index is out of range or its slot is empty. A non-null result also tells
// the caller that followed_slot can be used as an index into the rider arrays.
static bike_record *followed_bike(void)
{
    return followed_slot >= 0 && followed_slot < rider_slot_count ? rider_slots[followed_slot] : NULL;
}

// Reports the state after the flip and returns 1, which the small wrappers below pass on. They
// exist because the command table needs functions that take just an argument.
static int toggle(int *flag, const char *name)
{
    *flag = !*flag;
    console_printf(*flag ? "%.60s ON" : "%.60s OFF", name);
    return 1;
}

static int chat(const char *line)
{
    // The limit itself is still refused: after a line at 10.0, one at 12.0 is turned down and one
    // at 12.1 goes through. Only this refusal returns 0; a missing connection returns 1.
    if (game_clock <= chat_last_time + 2) {
        console_print("No one likes a spammer");
        return 0;
    }
    // Set before the connection is checked, so a line typed while offline also starts the
    // two-second wait.
    chat_last_time = game_clock;
    if (net_client.socket < 0) {
        console_print("Not connected to server");
        return 1;
    }
    reliable_message *message = reliable_message_new();
    // Writing starts after what the new message already holds, and payload_length is advanced at
    // the end to cover the added bytes.
    unsigned char *out = message->payload + message->payload_length;
    // The extra 1 is the kind byte. If the message started with 8 bytes, room would be 480 - 8 - 1
    // = 471, and longer text would be cut there without a message.
    size_t room = chat_payload_max - message->payload_length - 1, length = strlen(line);
    out[0] = chat_kind;
    // No terminating zero is copied; the end of the text follows from payload_length alone.
    memcpy(out + 1, line, length < room ? length : room);
    message->payload_length += 1 + (int)(length < room ? length : room);
    return 1;
}

// "@<folder>/" and the argument without its outer blanks, cut to 1023 characters; 0
// when the result would leave its folder.
static int folder_file(const char *folder, const char *argument, char out[1024])
{
    // Only the outer blanks go: "@setups/" with "  my bike " gives "@setups/my bike".
    argument = skip_blanks(argument);
    int length = (int)strlen(argument);
    while (length > 0 && is_blank(argument[length - 1]))
        length--;
    snprintf(out, 1024, "%s%.*s", folder, length, argument);
    // The check is made on the finished name, after joining and cutting, so it judges the very
    // text that would be opened. Callers must not use out when this returns 0.
    return game_data_name_acceptable(out);
}

static int cmd_save_track_info(const char *)
{
    save_track_info();
    return 1;
}

static int cmd_render_stats(const char *)
{
    hud_reset_render_maxima();
    return 1;
}

static int cmd_spy(const char *) { return toggle(&spy, "Spy mode"); }
static int cmd_graph(const char *) { return toggle(&telemetry_on, "Suspension graph"); }
static int cmd_keycam(const char *) { return toggle(&keycam_mode, "Keycam mode"); }
static int cmd_fps(const char *) { return toggle(&draw_fps, "FPS display"); }
static int cmd_time(const char *) { return toggle(&draw_time, "Time display"); }
static int cmd_ping(const char *) { return toggle(&draw_ping, "Ping display"); }
static int cmd_speed(const char *) { return toggle(&draw_speed, "Speed display"); }

static int cmd_bbopt(const char *argument)
{
    // Text that is not a number leaves the variable alone, so the bare command simply reports the
    // present value.
    sscanf(argument, "%d", &billboard_optimize_lookahead);
    console_printf("Billboard optimization window is now %d", billboard_optimize_lookahead);
    return 1;
}

static int cmd_pipe(const char *argument)
{
    bike_record *bike = followed_bike();
    if (!bike)
        return 0;
    const char *bike_class = bike_class_name(bike);
    int four_stroke = bike_class && (strcmp(bike_class, "250f") == 0 || strcmp(bike_class, "450f") == 0);
    // The defaults depend on the class: "250f" and "450f" get one set, and other classes, or none,
    // the second.
    float length = four_stroke ? 5.0f : 1.75f, spread = four_stroke ? 0.91820717f : 0.3f;
    float gain = four_stroke ? -0.85f : -0.75f;
    int first_tap = 0, last_tap = 15;
    // sscanf fills from the left and stops at the first misfit, so leading arguments replace
    // defaults and the rest stay. "/pipe 4 0.5" changes length and spread but keeps the gain and
    // taps 0 to 15.
    sscanf(argument, "%f %f %f %d %d", &length, &spread, &gain, &first_tap, &last_tap);
    set_pipe_taps(&engine_sounds[followed_slot].description, length, spread, gain, first_tap, last_tap);
    console_print("Pipe updated");
    return 1;
}

static int cmd_namedemo(const char *argument)
{
    if (race_session.single_rider || !demo_recording.file) {
        console_print("Not currently recording a demo");
        return 1;
    }
    argument = skip_blanks(argument);
    // Only the first word counts; text after a blank is ignored.
    size_t length = 0;
    while (argument[length] && !is_blank(argument[length]))
        length++;
    // The 8 is the seven characters of ".vkdemo" plus the terminating zero. It is counted even if
    // the name already ends in the suffix.
    if (length + 8 > sizeof demo_recording.save_name) {
        console_print("Name too long");
        return 1;
    }
    // The recording is renamed to this name at its stop: a path would fail there and
    // leave the next race to write over the named file.
    if (memchr(argument, '/', length) || (length == 2 && argument[0] == '.' && argument[1] == '.')) {
        console_print("Bad demo name");
        return 1;
    }
    static const char suffix[] = ".vkdemo";
    // The length test comes first, so the comparison cannot start before the argument. "heat1" is
    // saved as "heat1.vkdemo", and "heat1.vkdemo" stays as it is.
    int has_suffix = length >= 7 && memcmp(argument + length - 7, suffix, 7) == 0;
    snprintf(demo_recording.save_name, sizeof demo_recording.save_name, "%.*s%s", (int)length, argument,
             has_suffix ? "" : suffix);
    console_print("Demo name updated");
    return 1;
}

static int cmd_camangle(const char *argument)
{
    if (!followed_bike())
        return 0;
    float yaw, pitch;
    // Both angles must parse and be finite before the camera is touched, so a bad line leaves the
    // view as it was.
    if (sscanf(argument, "%f %f", &yaw, &pitch) != 2 || !isfinite(yaw) || !isfinite(pitch)) {
        console_print("Usage: camangle <yaw> <pitch>");
        return 1;
    }
    // Typed in degrees, stored in radians: 90 becomes about 1.5708.
    free_camera.yaw = yaw * (float)M_PI / 180;
    free_camera.pitch = pitch * (float)M_PI / 180;
    // Rates left over from earlier movement would turn the camera away from the angles just set.
    free_camera.spare[0] = free_camera.spare[1] = 0;  // the turning rates
    console_print("Camera aimed");
    return 1;
}

static int cmd_fov(const char *argument)
{
    console_print(ui_slider_set(&fov_slider, skip_blanks(argument)) ? "fov set" : "Usage: fov <degrees>");
    return 1;
}

static int cmd_fpshist(const char *)
{
    char line[256];
    int used = 0;
    for (int i = 0; i < 8; i++) {
        // The labels halve from 128 down to 1. An entry takes at most 16 characters ("128=", an
        // 11-character int and a blank), so eight fit easily in the 256 bytes.
        used += snprintf(line + used, sizeof line - used, "%d=%d ", 128 >> i, fps_histogram[i]);
        // Showing a count clears it, so each call covers the frames since the previous one.
        fps_histogram[i] = 0;
    }
    console_print(line);
    return 1;
}

static int cmd_force_reload(const char *)
{
    force_reload = 1;
    console_print("Track will be reloaded on next restart");
    return 1;
}

// Reading a setup changes only the settings; this carries them over to the followed bike. Slots of
// a kind other than 0 are left alone.
static void reapply_setup(void)
{
    bike_record *bike = followed_bike();
    if (bike && rider_slot_kind[followed_slot] == 0)
        apply_bike_setup(bike);
}

static int cmd_readsetup(const char *argument)
{
    char name[1024], line[1024];
    // The name is opened only after folder_file has accepted it; a refused name and a missing file
    // give the same message.
    vfile *file = folder_file("@setups/", argument, name) ? vfile_open(name, "rb") : NULL;
    if (!file) {
        console_print("Error reading setup");
    } else {
        // The result of setup_read_key is ignored, so lines with other keys do nothing: a setup
        // file cannot change the window size, for example.
        while (vfile_gets(file, line, sizeof line)) {
            char *value = config_split_line(line);
            if (value)
                setup_read_key(line, value);
        }
        vfile_close(file);
        console_print("Setup updated");
    }
    // A connected client sends the rider's description again, read or not.
    net_client.info_changed = 1;
    reapply_setup();
    return 1;
}

// The unused pointer belongs to the callback's shape. setup_write_block reports no result, so this
// returns 1 regardless.
static int write_setup(vfile *file, void *)
{
    setup_write_block(file);
    return 1;
}

static int cmd_writesetup(const char *argument)
{
    char name[1024];
    // A refused name stops the && before anything is written.
    int ok = folder_file("@setups/", argument, name) && vfile_write_replacing(name, write_setup, NULL);
    console_print(ok ? "Setup written" : "Error writing setup");
    return 1;
}

static int cmd_addkey(const char *)
{
    keyframe_add();
    console_print("Keyframe added");
    return 1;
}

static int cmd_deletekey(const char *)
{
    keyframe_delete_nearest();
    console_print("Keyframe deleted");
    return 1;
}

static int cmd_clearkeys(const char *)
{
    // Only the count is reset; the array's storage is not released here.
    camera_keyframes.count = 0;
    console_print("Keyframes cleared");
    return 1;
}

static int cmd_listkeys(const char *)
{
    // Ticks are shown as seconds at 128 to the second: tick 320 prints as 2.50.
    for (int i = 0; i < camera_keyframes.count; i++) {
        const camera_keyframe *k = (const camera_keyframe *)growable_array_at(&camera_keyframes, i);
        console_printf("pos = { %.2f, %.2f, %.2f }, rot = { %.2f, %.2f, %.2f, %.2f }, time = %.2f", k->position[0],
                       k->position[1], k->position[2], k->quaternion[0], k->quaternion[1], k->quaternion[2],
                       k->quaternion[3], k->tick / 128.0);
    }
    return 1;
}

static int cmd_readkeys(const char *argument)
{
    console_print(keyframes_read(argument) ? "Camera keys updated" : "Error reading camera keys");
    return 1;
}

static int cmd_writekeys(const char *argument)
{
    console_print(keyframes_write(argument) ? "Camera keys saved" : "Error saving camera keys");
    return 1;
}

static int cmd_sendfile(const char *)
{
    return 1;  // the table entry's line goes to console_send_file whole
}

static int cmd_listfiles(const char *pattern)
{
    char description[1024];
    // The index has no count here: the loop ends when file_index_describe returns 0. The pattern
    // may match anywhere in the description, in either case, and an empty one lists everything.
    for (int i = 0; file_index_describe(i, description, sizeof description); i++)
        if (!*pattern || strcasestr(description, pattern))
            console_print(description);
    return 1;
}

static int cmd_messagelines(const char *argument)
{
    int lines = message_lines;
    if (sscanf(argument, "%d", &lines) == 1)
        message_lines = lines < 0 ? 0 : lines > console_ring_lines ? console_ring_lines : lines;
    // The console holds its own copy of the limit, so both must be set together. A bare command
    // copies and reports the present value.
    console_front_end.message_lines = message_lines;
    console_printf("Maximum showing messages is now %d", message_lines);
    return 1;
}

static int cmd_demobackups(const char *argument)
{
    sscanf(argument, "%d", &demo_backups);
    console_printf("Now keeping %d demo backups", demo_backups);
    return 1;
}

static int cmd_mapscale(const char *argument)
{
    float scale;
    // The same 0.125 to 8 range as the configuration reader. A NaN is refused because the clamp's
    // comparisons would let it through; an infinity ends at a bound.
    if (sscanf(argument, "%f", &scale) == 1 && !isnan(scale))
        map_scale = scale < 0.125f ? 0.125f : scale > 8 ? 8 : scale;
    console_printf("Map scale set to %f", map_scale);
    return 1;
}

static int cmd_hfvol(const char *)
{
    const terrain_field *terrain = track_state.terrain;
    if (!terrain || !terrain->heights)
        return 1;
    // A plain sum of the n by n height samples, not scaled by cell size. The double keeps small
    // heights from being lost as the total grows.
    double sum = 0;
    for (long i = 0; i < (long)terrain->n * terrain->n; i++)
        sum += terrain->heights[i];
    console_printf("%f\n", sum);
    return 1;
}

struct console_command {
    const char *word;
    int match;
    // The argument points into the line being executed, so a command that needs it later must copy
    // it. The return value becomes that of console_execute.
    int (*run)(const char *argument);
};

// Order matters because prefix entries also accept longer words: "/pipeline" runs pipe with
// "line". A new command whose word begins with an existing prefix word has to stand above it.
static const console_command commands[] = {
    {"savetrackinfo", match_exact, cmd_save_track_info},
    {"renderstats", match_exact, cmd_render_stats},
    {"togglespy", match_exact, cmd_spy},
    {"togglegraph", match_exact, cmd_graph},
    {"bbopt", match_prefix, cmd_bbopt},
    {"pipe", match_prefix, cmd_pipe},
    {"namedemo", match_prefix, cmd_namedemo},
    {"camangle", match_prefix, cmd_camangle},
    {"fov", match_prefix, cmd_fov},
    {"fpshist", match_prefix, cmd_fpshist},
    {"forcereload", match_exact, cmd_force_reload},
    {"readsetup", match_prefix, cmd_readsetup},
    {"writesetup", match_prefix, cmd_writesetup},
    {"addkey", match_exact, cmd_addkey},
    {"deletekey", match_exact, cmd_deletekey},
    {"rmkey", match_exact, cmd_deletekey},
    {"clearkeys", match_exact, cmd_clearkeys},
    {"listkeys", match_exact, cmd_listkeys},
    {"readkeys", match_prefix, cmd_readkeys},
    {"writekeys", match_prefix, cmd_writekeys},
    {"togglekeycam", match_exact, cmd_keycam},
    {"togglefps", match_exact, cmd_fps},
    {"toggletime", match_exact, cmd_time},
    {"toggleping", match_exact, cmd_ping},
    {"togglespeed", match_exact, cmd_speed},
    {"sendfile", match_word, cmd_sendfile},
    {"listfiles", match_word, cmd_listfiles},
    {"messagelines", match_word, cmd_messagelines},
    {"demobackups", match_word, cmd_demobackups},
    {"mapscale", match_word, cmd_mapscale},
    {"hfvol", match_exact, cmd_hfvol},
};

// The argument of text for the entry, or null when it does not match.
static const char *match_command(const console_command *command, const char *text)
{
    size_t length = strlen(command->word);
    switch (command->match) {
    case match_exact:
        // A match without an argument gives a pointer to the terminating zero, not null, since
        // null means no match.
        return strcmp(text, command->word) == 0 ? text + length : NULL;
    case match_prefix:
        // Blanks are left in place: "fov 90" hands over " 90" and "fov90" hands over "90", so
        // handlers skip them where they matter.
        return strncmp(text, command->word, length) == 0 ? text + length : NULL;
    default:
        text = skip_blanks(text);
        // The character after the word must be a blank or the end, so "mapscale2" does not match
        // while "mapscale  2" hands over "2".
        if (strncmp(text, command->word, length) != 0 || (text[length] && !is_blank(text[length])))
            return NULL;
        return skip_blanks(text + length);
    }
}

int console_execute(const char *line)
{
    if (line[0] != '/' && line[0] != '\\')
        return chat(line);
    for (const console_command &command : commands) {
        const char *argument = match_command(&command, line + 1);
        if (!argument)
            continue;
        // console_send_file finds the name by skipping the line's first word itself, so it needs
        // the whole line and not the argument. cmd_sendfile still runs afterwards and supplies the
        // return value.
        if (command.run == cmd_sendfile)
            console_send_file(line);
        return command.run(argument);
    }
    // An unknown command prints nothing here; the 0 is the only sign of it.
    return 0;
}

// Explicit ranges keep the answer independent of the locale. Blanks and slashes are not in the
// set, so a second word or a folder in the name is refused.
static int name_character_allowed(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.';
}

void console_send_file(const char *line)
{
    const char *name = line;
    while (*name && !is_blank(*name))
        name++;
    name = skip_blanks(name);
    for (const char *c = name; *c; c++)
        if (!name_character_allowed(*c)) {
            console_print("Filename may only contain alphanumeric characters, '_' or '.'");
            return;
        }
    if (strlen(name) > net_file_name_max) {
        console_print("Filename too long");
        return;
    }
    // The running transfer is dropped before the new file is opened, so it ends even if the open
    // below fails.
    if (net_client.transfer_file) {
        vfile_close(net_client.transfer_file);
        net_client.transfer_file = NULL;
        console_print("Stopping previous transfer");
    }
    // "@outgoing/" takes 10 characters and the terminating zero one more, so 16 spare bytes hold
    // the longest name allowed above.
    char path[net_file_name_max + 16];
    snprintf(path, sizeof path, "@outgoing/%s", name);
    // Only letters, digits, "_" and "." reach here: a ".." name is refused by the file
    // layer as a part that leaves the folder.
    vfile *file = vfile_open(path, "rb");
    if (!file) {
        console_print("Can't open file");
        return;
    }
    // Up to this point the file belongs to this function, so this exit closes it. Once it is
    // passed to net_client_send_file, it is not closed here.
    if (net_client.socket < 0) {
        console_print("Not connected to server");
        vfile_close(file);
        return;
    }
    // The client streams the parts once the server says "sendready".
    if (net_client_send_file(file, name))
        console_print("Sending file");
}
