// Demo files. A demo is a text header (format line, track folder, one description per
// rider, each line at most 1023 bytes with its line feed) and then records. Version 6
// records carry a length word XORed with the previous record's length, the tick they
// were written at, a type and the payload; state records hold 44-byte entries (demo
// rider index, tick, 39-byte state). Versions 4 and 5 are read only: one frame per tick
// of 26- or 39-byte states, riders in header order.
//
// Recording samples the locally simulated riders into the state history every fourth
// tick and writes what the history holds unwritten every sixteenth. It writes into a
// temporary file beside the final one; only the stop moves the older recordings on,
// renames the new one into place and then applies the save name, so a crash while
// racing leaves every earlier demo whole.
//
// Playback reads records up to half a second ahead of the race tick (fixed frames up to
// eight ticks ahead) into the state history. Everything read from the file is checked
// before use: the header's rider count against the 160 tables, its track folder against
// the track list, the entries' rider indices, and every payload against the end of the
// file; positions are kept in 64 bits, since a length word can name any 32-bit length.
#include "game/demo_files.h"
#include "core/console.h"
#include "core/string_pool.h"
#include "core/vfile.h"
#include "game/race_session.h"
#include "game/settings.h"
#include "game/state_history.h"
#include "game/track_list.h"
#include "net/net_client.h"
#include "sim/bike_control.h"
#include "sim/engine_description.h"
#include "sim/packed_state.h"
#include "sim/simulate_tick.h"
#include "sim/tick_links.h"
#include "world/erosion_messages.h"
#include "world/track.h"

#include <stdio.h>
#include <string.h>

demo_rider_entry demo_rider_tables[demo_rider_slots];
demo_playback_record demo_playback;
demo_recording_record demo_recording;
const char *demo_file_name;

enum { erosion_level_max = 102400, default_gate_drop_tick = 1792 };

static int demo_riders_placed;
static int fixed_frames_started;

static void put_le32(unsigned char *out, uint32_t value)
{
    for (int i = 0; i < 4; i++)
        out[i] = (unsigned char)(value >> (8 * i));
}

static uint32_t get_le32(const unsigned char *in)
{
    return in[0] | (uint32_t)in[1] << 8 | (uint32_t)in[2] << 16 | (uint32_t)in[3] << 24;
}

static int is_online(void)
{
    return net_client.socket >= 0;
}

// Offline the riders simulated here; online every rider, the own one while it races.
static int slot_is_recorded(int slot)
{
    if (!rider_slots[slot])
        return 0;
    int kind = rider_slot_kind[slot];
    if (!is_online())
        return kind == 0 || kind == 2;
    return kind == 1 || kind == 2 || (kind == 0 && net_client.grid_index != rider_slot_count);
}

static int track_file(char *out, size_t size, const char *file)
{
    const char *folder = track_state.track_folder ? track_state.track_folder : "";
    return (size_t)snprintf(out, size, "@%s/%s", folder, file) < size;
}

// ---- Recording ----

void demo_record_start(void)
{
    demo_record_stop();
    demo_recording_record *r = &demo_recording;
    r->rotate_backups = !race_session.single_rider;
    if (r->rotate_backups)
        snprintf(r->path, sizeof r->path, "@demos/default.vkdemo");
    else if (!track_file(r->path, sizeof r->path, "lastlap.vkdemo"))
        return;
    snprintf(r->temporary, sizeof r->temporary, "%.599s.part", r->path);
    r->file = vfile_open(r->temporary, "wb");
    if (!r->file)
        return;
    int count = 0;
    for (int slot = 0; slot < rider_slot_count; slot++)
        count += slot_is_recorded(slot);
    vfile_printf(r->file, "VK%02d %d %d %d %d\n", demo_format_version, count, race_session.time_limit,
                 race_session.laps, race_session.gate_drop_tick);
    vfile_printf(r->file, "%s\n", track_state.track_folder ? track_state.track_folder : "");
    for (int slot = 0; slot < rider_slot_count; slot++) {
        if (!slot_is_recorded(slot))
            continue;
        const bike_record *bike = rider_slots[slot];
        const char *texts[] = {bike_name(bike),
                               bike_gear_texture_name(bike),
                               bike_graphics_texture_name(bike),
                               bike_wheels_texture_name(bike),
                               bike_helmet_texture_name(bike),
                               bike_number(bike),
                               rider_names[slot]};
        if (is_online()) {
            // Online the textures are those the server announced for the slot.
            texts[1] = net_rider_tables.gear_texture[slot];
            texts[2] = net_rider_tables.graphics_texture[slot];
            texts[3] = net_rider_tables.wheels_texture[slot];
            texts[4] = net_rider_tables.helmet_texture[slot];
        }
        for (const char *&text : texts)
            if (!text)
                text = "";
        vfile_printf(r->file, "%.200s|%.200s|%.200s|%.200s|%.200s\n%.3s\n%.200s\n\n", texts[0], texts[1], texts[2],
                     texts[3], texts[4], texts[5], texts[6]);
    }
    r->previous_length = 0;
}

// The backups move on one place: 01 to 02, 00 to 01, the newest to 00.
static void rotate_backups(void)
{
    int k = demo_backups < 0 ? 0 : demo_backups > 100 ? 100 : demo_backups;
    char from[64], to[64];
    for (int i = k - 2; i >= 0; i--) {
        snprintf(from, sizeof from, "@demos/default%02d.vkdemo", i);
        snprintf(to, sizeof to, "@demos/default%02d.vkdemo", i + 1);
        vfile_rename(from, to);
    }
    if (demo_backups > 0)
        vfile_rename("@demos/default.vkdemo", "@demos/default00.vkdemo");
}

void demo_record_stop(void)
{
    demo_recording_record *r = &demo_recording;
    if (!r->file)
        return;
    int closed = !vfile_error(r->file) && vfile_end(r->file) == 0;
    vfile_close(r->file);
    r->file = NULL;
    if (!closed) {
        console_printf("Can't write demo '%.512s'\n", r->path);
        vfile_remove(r->temporary);
        return;
    }
    if (r->rotate_backups)
        rotate_backups();
    if (!vfile_rename(r->temporary, r->path))
        console_printf("Can't write demo '%.512s'\n", r->path);
    if (r->save_name[0]) {
        char to[300];
        snprintf(to, sizeof to, "@demos/%.255s", r->save_name);
        vfile_rename("@demos/default.vkdemo", to);
        r->save_name[0] = 0;
    }
}

void demo_write_record(int type, const void *payload, int length)
{
    demo_recording_record *r = &demo_recording;
    if (!r->file || length < 0)
        return;
    unsigned char head[9];
    put_le32(head, (uint32_t)length ^ r->previous_length);
    put_le32(head + 4, (uint32_t)race_session.current_tick);
    head[8] = (unsigned char)type;
    vfile_write(r->file, head, sizeof head);
    if (length > 0)
        vfile_write(r->file, payload, (size_t)length);
    r->previous_length = (uint32_t)length;
}

void demo_record_tick(int force)
{
    demo_recording_record *r = &demo_recording;
    if (!r->file)
        return;
    int tick = race_session.current_tick;
    if (force || tick % 4 == 0)
        for (int slot = 0; slot < rider_slot_count; slot++)
            if (rider_slots[slot] && (rider_slot_kind[slot] == 0 || rider_slot_kind[slot] == 2)) {
                packed_rider_state state;
                pack_bike_state(rider_slots[slot], &state);
                add_state_to_history(slot, state.bytes, tick);
            }
    if (!force && tick % 16 != 0)
        return;
    int total = 0;
    for (int slot = 0; slot < rider_slot_count; slot++)
        if (slot_is_recorded(slot))
            total += history_unwritten(slot);
    if (total == 0)
        return;
    static unsigned char payload[demo_rider_slots * history_entries * demo_entry_bytes];
    int at = 0, d = 0;
    for (int slot = 0; slot < rider_slot_count; slot++) {
        if (!slot_is_recorded(slot))
            continue;
        int n = history_unwritten(slot);
        int head = history_head(slot);
        for (int k = n - 1; k >= 0; k--) {
            int index = (head - k + history_entries) % history_entries;
            unsigned char *entry = payload + at;
            entry[0] = (unsigned char)d;
            put_le32(entry + 1, (uint32_t)history_entry_tick(slot, index));
            memcpy(entry + 5, history_entry_state(slot, index), history_state_bytes);
            at += demo_entry_bytes;
        }
        history_mark_written(slot);
        d++;
    }
    demo_write_record(demo_states_record, payload, at);
    vfile_flush(r->file);
}

// ---- Opening ----

static void clear_rider_tables(void)
{
    for (demo_rider_entry &rider : demo_rider_tables) {
        memset(&rider, 0, sizeof rider);
        rider.slot = -1;
    }
    demo_riders_placed = 0;
}

// One header line of at most 1023 bytes ending in a line feed: its length, or 0. The
// feed is removed from the text.
static int read_header_line(vfile *file, char text[demo_line_bytes + 1])
{
    int n = 0;
    for (;;) {
        int c = vfile_getc(file);
        if (c < 0 || n >= demo_line_bytes)
            return 0;
        if (c == '\n') {
            text[n] = 0;
            return n + 1;
        }
        text[n++] = (char)c;
    }
}

static const char *pooled_or_null(const char *text, size_t length)
{
    if (length == 0)
        return NULL;
    char copy[demo_line_bytes + 1];
    memcpy(copy, text, length);
    copy[length] = 0;
    return intern_string(copy);
}

// Up to five "|"-separated fields: model, gear, graphics, wheels, helmet.
static void read_description_fields(demo_rider_entry *rider, const char *line)
{
    const char **fields[] = {&rider->model, &rider->gear_texture, &rider->graphics_texture, &rider->wheels_texture,
                             &rider->helmet_texture};
    const char *p = line;
    for (int f = 0; f < 5 && p; f++) {
        const char *bar = strchr(p, '|');
        size_t length = bar ? (size_t)(bar - p) : strlen(p);
        *fields[f] = pooled_or_null(p, length);
        p = bar ? bar + 1 : NULL;
    }
}

static int read_rider(vfile *file, int version, demo_rider_entry *rider, int64_t *length)
{
    char line[demo_line_bytes + 1];
    int n = read_header_line(file, line);
    if (!n)
        return 0;
    *length += n;
    read_description_fields(rider, line);
    if (!(n = read_header_line(file, line)))
        return 0;
    *length += n;
    if (strlen(line) > 3)
        line[3] = 0;  // a number has at most three characters
    rider->number = intern_string(line);
    if (version < 6)
        return 1;
    if (!(n = read_header_line(file, line)))
        return 0;
    *length += n;
    rider->name = pooled_or_null(line, strlen(line));
    do {
        if (!(n = read_header_line(file, line)))
            return 0;
        *length += n;
    } while (line[0]);
    return 1;
}

static int refuse_demo(vfile *file, const char *name)
{
    vfile_close(file);
    if (!race_session.single_rider)
        console_printf("Can't play demo '%.512s'\n", name);
    demo_playback.track = NULL;
    demo_playback.rider_count = 0;
    clear_rider_tables();
    return 0;
}

int demo_play_open(void)
{
    demo_play_close();
    clear_rider_tables();
    demo_playback.track = NULL;
    demo_playback.rider_count = 0;
    char name[600];
    if (demo_file_name)
        snprintf(name, sizeof name, "%s", demo_file_name);
    else if (!race_session.single_rider)
        snprintf(name, sizeof name, "@demos/default.vkdemo");
    else if (!track_file(name, sizeof name, "fastlap.vkdemo"))
        return 0;
    vfile *file = vfile_open(name, "rb");
    if (!file) {
        if (!race_session.single_rider)
            console_printf("Can't play demo '%.512s'\n", name);
        return 0;
    }
    char line[demo_line_bytes + 1];
    int64_t length = read_header_line(file, line);
    int version = 0, count = 0, time_limit = 0, laps = race_session.laps, gate_drop = default_gate_drop_tick;
    int numbers = length ? sscanf(line, "VK%d %d %d %d %d", &version, &count, &time_limit, &laps, &gate_drop) : 0;
    if (numbers < 3 || version < 4 || version > 6)
        return refuse_demo(file, name);
    if (count < 0 || count > demo_rider_slots) {
        console_printf("Demo '%.512s' has %d riders\n", name, count);
        return refuse_demo(file, name);
    }
    int n = read_header_line(file, line);
    if (!n || !track_folder_acceptable(line))
        return refuse_demo(file, name);
    length += n;
    const char *track = intern_string(line);
    for (int i = 0; i < count; i++)
        if (!read_rider(file, version, &demo_rider_tables[i], &length))
            return refuse_demo(file, name);
    demo_playback_record *p = &demo_playback;
    p->file = file;
    p->version = version;
    p->rider_count = count;
    p->previous_length = 0;
    p->read_position = p->records_start = length;
    p->first_record_tick = -1;
    p->next_record_tick = 1;
    p->tick_offset = 0;
    p->applied_erosion_position = 0;
    p->ended = 0;
    p->track = track;
    fixed_frames_started = 0;
    race_session.gate_drop_tick = gate_drop;
    race_session.time_limit = time_limit;
    race_session.laps = laps;
    history_rearm_slot_message();
    return 1;
}

void demo_play_close(void)
{
    if (demo_playback.file)
        vfile_close(demo_playback.file);
    demo_playback.file = NULL;
    demo_playback.rider_count = 0;
}

int demo_playback_version(void)
{
    return demo_playback.file ? demo_playback.version : 0;
}

// ---- Playing ----

// Reads count bytes, or marks the file ended when they are not all there.
static int read_exact(void *buffer, size_t count)
{
    if (vfile_read(demo_playback.file, buffer, count) == count)
        return 1;
    demo_playback.ended = 1;
    return 0;
}

// Passes over count bytes; a payload running past the end reads as the end.
static int skip_bytes(uint64_t count)
{
    unsigned char scratch[4096];
    while (count > 0) {
        size_t part = count < sizeof scratch ? (size_t)count : sizeof scratch;
        if (!read_exact(scratch, part))
            return 0;
        count -= part;
    }
    return 1;
}

static void read_state_entries(uint32_t length)
{
    for (uint32_t done = 0; done < length; done += demo_entry_bytes) {
        unsigned char entry[demo_entry_bytes];
        if (!read_exact(entry, sizeof entry))
            return;
        int index = entry[0];
        if (index >= demo_rider_slots)
            continue;
        int tick = (int)get_le32(entry + 1);
        add_state_to_history(demo_rider_tables[index].slot, entry + 5, tick + demo_playback.tick_offset);
    }
}

// Up to 1023 bytes of a payload into text; 1 when that was all of it. The rest is passed
// over.
static int read_short_payload(uint32_t length, char text[demo_line_bytes + 1], int *taken)
{
    uint32_t n = length < (uint32_t)demo_line_bytes ? length : (uint32_t)demo_line_bytes;
    if (!read_exact(text, n))
        return -1;
    text[n] = 0;
    *taken = (int)n;
    if (length > n && !skip_bytes(length - n))
        return -1;
    return length == n;
}

static void apply_erode_level(const char *text)
{
    int level;
    if (sscanf(text, "erode %d", &level) != 1)
        return;
    erosion_level = level < 0 ? 0 : level > erosion_level_max ? erosion_level_max : level;
}

// One record: 1 when it was read whole.
static int play_record(void)
{
    demo_playback_record *p = &demo_playback;
    int64_t offset = p->read_position;
    unsigned char head[9];
    if (!read_exact(head, sizeof head))
        return 0;
    uint32_t length = get_le32(head) ^ p->previous_length;
    int tick = (int)get_le32(head + 4);
    int type = head[8];
    char text[demo_line_bytes + 1];
    int taken = 0;
    if (type == demo_states_record && length % demo_entry_bytes == 0) {
        if (p->first_record_tick == -1) {
            p->first_record_tick = tick;
            if (race_session.single_rider)
                p->tick_offset = race_session.current_tick - tick;
            else
                race_session.current_tick = tick;
        }
        read_state_entries(length);
    } else if (type == demo_text_record) {
        if (read_short_payload(length, text, &taken) >= 0)
            console_print(text);
    } else if (type == demo_erode_level_record) {
        if (read_short_payload(length, text, &taken) == 1)
            apply_erode_level(text);
    } else if (type == demo_erode_data_record) {
        if (read_short_payload(length, text, &taken) == 1 && p->applied_erosion_position < offset) {
            erode_receive((const unsigned char *)text, taken);
            p->applied_erosion_position = offset;
        }
    } else {
        skip_bytes(length);
    }
    if (p->ended)
        return 0;
    p->previous_length = length;
    p->read_position += 9 + (int64_t)length;
    if (p->first_record_tick != -1)
        p->next_record_tick = tick + p->tick_offset;
    return 1;
}

static void play_records(void)
{
    demo_playback_record *p = &demo_playback;
    for (int n = 0; n < 128 && !p->ended && p->next_record_tick - 64 <= race_session.current_tick; n++)
        if (!play_record())
            return;
}

static void play_fixed_frames(void)
{
    demo_playback_record *p = &demo_playback;
    int size = p->version == 4 ? packed_state_v4_bytes : packed_state_bytes;
    if (p->next_record_tick - 8 > race_session.current_tick)
        return;
    if (!fixed_frames_started) {
        p->next_record_tick = race_session.current_tick;
        fixed_frames_started = 1;
    }
    int frame_tick;
    do {
        frame_tick = p->next_record_tick;
        int d = 0;
        for (int slot = 0; slot < rider_slot_count && d < p->rider_count; slot++) {
            if (!rider_slots[slot] || rider_slot_kind[slot] != 1)
                continue;
            unsigned char state[packed_state_bytes] = {0};
            int whole = vfile_read(p->file, state, (size_t)size) == (size_t)size;
            if (whole)
                add_state_to_history(slot, state, frame_tick);
            engine_sounds[slot].volume_scale = whole ? 1.0f : 0.0f;
            d++;
        }
        for (unsigned char state[packed_state_bytes]; d < p->rider_count; d++)
            vfile_read(p->file, state, (size_t)size);
        p->next_record_tick++;
    } while (frame_tick <= race_session.current_tick + 7);
}

void demo_play_tick(void)
{
    if (!demo_playback.file)
        return;
    if (demo_playback.version == 6)
        play_records();
    else
        play_fixed_frames();
}

int demo_place_next_rider(int slot, const char **model, const char **number, const char **name,
                          const char *textures[4])
{
    if (!demo_playback.file || demo_riders_placed >= demo_playback.rider_count)
        return 0;
    demo_rider_entry *rider = &demo_rider_tables[demo_riders_placed++];
    rider->slot = slot;
    *model = rider->model;
    *number = rider->number;
    *name = rider->name;
    textures[0] = rider->gear_texture;
    textures[1] = rider->helmet_texture;
    textures[2] = rider->graphics_texture;
    textures[3] = rider->wheels_texture;
    return 1;
}

// ---- The tick's view of the ghost ----

static int ghost_rider_count(void)
{
    return demo_playback.rider_count;
}

static void copy_text(char *out, size_t size, const char *text)
{
    snprintf(out, size, "%s", text ? text : "");
}

static int ghost_rider(int index, demo_rider_info *out)
{
    if (index < 0 || index >= demo_playback.rider_count)
        return 0;
    const demo_rider_entry *rider = &demo_rider_tables[index];
    copy_text(out->model, sizeof out->model, rider->model);
    copy_text(out->gear_texture, sizeof out->gear_texture, rider->gear_texture);
    copy_text(out->graphics_texture, sizeof out->graphics_texture, rider->graphics_texture);
    copy_text(out->wheels_texture, sizeof out->wheels_texture, rider->wheels_texture);
    copy_text(out->helmet_texture, sizeof out->helmet_texture, rider->helmet_texture);
    copy_text(out->number, sizeof out->number, rider->number);
    return 1;
}

static void ghost_map_rider(int index, int slot)
{
    if (index >= 0 && index < demo_rider_slots)
        demo_rider_tables[index].slot = slot;
}

// The network client's view: states by record, and whether a recording is open.
static void add_client_state(int slot, const packed_rider_state *state, uint32_t tick)
{
    add_state_to_history(slot, state->bytes, (int)tick);
}

static int recording_open(void)
{
    return demo_recording.file != NULL;
}

void demo_services_install(void)
{
    net_services.clear_state_history = clear_state_history;
    net_services.add_state_to_history = add_client_state;
    net_services.demo_recording = recording_open;
    net_services.demo_write_record = demo_write_record;
    tick_services.apply_history_to_rider = apply_history_to_rider;
    tick_services.demo_record_tick = demo_record_tick;
    tick_services.demo_play_tick = demo_play_tick;
    tick_services.demo_play_close = demo_play_close;
    tick_services.demo_record_stop = demo_record_stop;
    tick_services.demo_record_start = demo_record_start;
    tick_services.demo_play_open = demo_play_open;
    tick_services.demo_rider_count = ghost_rider_count;
    tick_services.demo_rider = ghost_rider;
    tick_services.demo_map_rider = ghost_map_rider;
}
