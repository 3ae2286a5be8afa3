// Everything on the wire as the client sees it. Integers are unsigned 32-bit
// little-endian, written byte by byte; texts run to the end of their datagram.
//
// A datagram is taken only from the server's address and port and only when it is at
// least as long as the fields its kind reads; anything else is dropped, and a short one
// is reported at most once a second. It is copied into a buffer of 1023 bytes plus a
// terminator, so a text that runs to the end is always ended. Every count, slot and
// index read from a datagram is checked against the tables it indexes.
//
// Reliable messages from the server carry a sequence E counts up to: each copy is
// acknowledged at once; the expected one is handled along with any queued ones that
// follow it; later ones up to E + 1024 wait in a sorted queue; anything further ahead
// is dropped unacknowledged, so a broken or hostile server cannot grow the queue
// without bound.
#include "net/net_protocol.h"

#include "core/alloc.h"
#include "core/console.h"
#include "core/rmd160.h"
#include "core/string_pool.h"
#include "core/text_escapes.h"
#include "core/vfile.h"
#include "net/net_client.h"
#include "sim/bike_control.h"
#include "sim/bike_record.h"
#include "sim/packed_state.h"
#include "sim/tick_links.h"
#include "world/erosion_messages.h"

#include <ctype.h>
#include <locale.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// Builds the client's outgoing datagrams and turns each incoming one into changes to net_client,
// the rider tables and the running race. net_dispatch_datagram is the entry for received bytes: it
// filters by sender, kind and length, then acts only if the connection state and race number fit.
// A race moves from contact through client info, track announcement, rider descriptions and start
// to the first server tick, which makes the client racing; a restart goes back to the
// announcement. Reliable datagrams pass through receive_reliable, which puts them in order before
// handle_reliable_body runs them. Values from higher layers come through net_services, with a
// fallback wherever a service is null.
static double short_reported_time = -1e9;
// Targets for the erode level and reload flag while net_services supplies no pointers, so
// run_command can write through a valid pointer either way.
static int own_erode_level, own_force_reload;

// Shifting and masking give the same bytes on any host, and out needs no alignment: 0x01020304 is
// stored as 04 03 02 01.
void net_put_u32(unsigned char *out, uint32_t value)
{
    out[0] = (unsigned char)(value & 0xFF);
    out[1] = (unsigned char)((value >> 8) & 0xFF);
    out[2] = (unsigned char)((value >> 16) & 0xFF);
    out[3] = (unsigned char)((value >> 24) & 0xFF);
}

// Each byte is widened before its shift, because a plain unsigned char would become a signed int
// and a top byte of 128 or more would not fit after a shift by 24.
uint32_t net_get_u32(const unsigned char *in)
{
    return (uint32_t)in[0] | (uint32_t)in[1] << 8 | (uint32_t)in[2] << 16 | (uint32_t)in[3] << 24;
}

static double client_now(void)
{
    return net_services.game_clock ? net_services.game_clock() : console_front_end.game_time;
}

static int *erode_level_value(void)
{
    return net_services.erode_level ? net_services.erode_level : &own_erode_level;
}

static int local_tick(void)
{
    return *tick_links.current_tick;
}

// Gives NULL for an empty slot and for any number outside the table, including net_no_slot (160),
// so callers need only one test.
static bike_record *slot_bike(int slot)
{
    return slot >= 0 && slot < net_rider_slots ? tick_links.rider_slots[slot] : NULL;
}

// Also demands that demo_write_record is set, so callers that get 1 may call it without a null
// check of their own.
static int demo_recording(void)
{
    return net_services.demo_recording && net_services.demo_recording() && net_services.demo_write_record;
}

// Sets the last report far in the past, so the next short datagram is reported at once even when
// the clock starts near zero.
void net_protocol_reset_messages(void)
{
    short_reported_time = -1e9;
}

// Chat and server texts keep their colour codes and lose every other escape sequence.
static void print_foreign_text(const char *text, const char *suffix)
{
    char clean[net_receive_size + 2];
    text_strip_escapes(text, clean, sizeof clean);
    // The foreign text is passed as an argument, not as the format, so a percent sign in a chat
    // line is printed as it stands.
    console_printf("%s%s", clean, suffix);
}

// Returns 1 only when net_send accepted the datagram. A failed send is reported only if
// net_last_error holds a text; otherwise the caller just sees 0.
int net_send_to_server(const unsigned char *bytes, int length)
{
    if (net_client.socket < 0) {
        console_print("Not connected to server");
        return 0;
    }
    if (net_send(net_client.socket, bytes, length, &net_client.server_address) < 0) {
        if (net_last_error)
            console_printf("sendto error (%.100s)", net_last_error);
        return 0;
    }
    return 1;
}

// Fills bytes 1 to 8, the slot and then the token, and leaves byte 0 for the kind. The buffer must
// hold at least 9 bytes.
static void put_slot_token(unsigned char *out)
{
    net_put_u32(out + 1, (uint32_t)net_client.own_slot);
    net_put_u32(out + 5, net_client.token);
}

// Sends 9 bytes, or 13 when value_count is nonzero. The value is written into the buffer in both
// cases but goes out only with the longer form; receive_reliable uses that form to acknowledge a
// sequence.
int net_send_short(int kind, int value_count, uint32_t value)
{
    unsigned char out[13];
    out[0] = (unsigned char)kind;
    put_slot_token(out);
    net_put_u32(out + 9, value);
    return net_send_to_server(out, value_count ? 13 : 9);
}

// The kind is 0, already set by the zeroed buffer, as are the slot and token fields, since neither
// has been assigned yet. The nonce at byte 13 is what a redirect (kind 25) must repeat to be
// obeyed.
int send_connect(void)
{
    unsigned char out[21] = {0};
    out[1] = net_client.password ? 1 : 0;
    net_put_u32(out + 9, net_protocol_version);
    net_put_u32(out + 13, net_client.nonce);
    if (!net_send_to_server(out, sizeof out))
        return 0;
    console_print("Contacting server\n");
    return 1;
}

// Hashes the password followed by the token's four wire bytes and keeps the first four digest
// bytes, so the same password gives a different proof for another token. The password must not be
// null; send_client_info checks that first.
uint32_t net_password_proof(const char *password, uint32_t token)
{
    rmd160_context context;
    unsigned char token_bytes[4];
    net_put_u32(token_bytes, token);
    rmd160_init(&context);
    rmd160_update(&context, password, strlen(password));
    rmd160_update(&context, token_bytes, 4);
    rmd160_final(&context);
    // Little-endian on the wire: digest bytes 3, 2, 1, 0 in that order.
    return (uint32_t)context.digest[0] << 24 | (uint32_t)context.digest[1] << 16 |
           (uint32_t)context.digest[2] << 8 | (uint32_t)context.digest[3];
}

// The fixed part is 41 bytes and the rider text follows it. The buffer starts zeroed, so the proof
// field at byte 9 stays 0 without a password and the fields not written here go out as zeros. The
// text is sent without its terminator; the datagram's length ends it.
int send_client_info(void)
{
    unsigned char out[41 + net_rider_text_room + 1] = {0};
    out[0] = 3;
    put_slot_token(out);
    if (net_client.password)
        net_put_u32(out + 9, net_password_proof(net_client.password, net_client.token));
    net_put_u32(out + 17, net_client.nonce);
    int length = build_rider_text((char *)out + 41, net_rider_text_room);
    net_client.info_changed = 0;
    if (!net_send_to_server(out, 41 + length))
        return 0;
    console_print("Sending client info\n");
    return 1;
}

// Reports the highest rider slot taken so far, which case 6 of net_dispatch_datagram keeps, or 160
// when none has been announced since the track was.
int send_bike_ack(void)
{
    unsigned char out[17];
    out[0] = 7;
    put_slot_token(out);
    net_put_u32(out + 9, net_client.race_number);
    net_put_u32(out + 13, (uint32_t)net_client.last_rider_index);
    if (!net_send_to_server(out, sizeof out))
        return 0;
    console_printf("Sending bike acknowledgment %d\n", net_client.last_rider_index);
    return 1;
}

// Sends on every fourth local tick only (1000, 1004, 1008). A 0 can mean that nothing was due,
// that the own rider has no bike or takes no part, or that the send failed, so it is not an error
// by itself.
int send_own_state(void)
{
    int tick = local_tick();
    bike_record *bike = net_client.own_slot != net_no_slot ? slot_bike(net_client.own_slot) : NULL;
    if (net_client.grid_index == net_no_slot || !bike || tick % 4 != 0)
        return 0;
    unsigned char out[21 + packed_state_bytes];
    out[0] = 11;
    put_slot_token(out);
    net_put_u32(out + 9, net_client.race_number);
    // Two clocks travel together: the newest server tick seen here, then the local tick the packed
    // state belongs to.
    net_put_u32(out + 13, net_client.last_server_tick);
    net_put_u32(out + 17, (uint32_t)tick);
    packed_rider_state state;
    pack_bike_state(bike, &state);
    memcpy(out + 21, state.bytes, packed_state_bytes);
    return net_send_to_server(out, sizeof out);
}

// Rider texts.

static void copy_text(char *out, int room, const char *text)
{
    snprintf(out, (size_t)room, "%s", text ? text : "");
}

// Writes "model|gear|graphics|wheels|helmet", the number and the name on three lines, the form
// parse_rider_text reads back. If that does not fit, the four texture names are dropped and only
// model, number and name remain. The result is always terminated and the returned length leaves
// the terminator out, so room must be at least 1.
int build_rider_text(char *destination, int room)
{
    net_own_rider own = {"", "", "", "", "", "", ""};
    if (net_services.own_rider)
        net_services.own_rider(&own);
    const char *texts[7] = {own.model, own.gear, own.graphics, own.wheels, own.helmet, own.number, own.name};
    // Starts at 6 for the separators of the long form, four bars and two newlines. The later test
    // is strictly less than room, which leaves one byte for the terminator.
    size_t total = 6;
    for (const char *&text : texts) {
        if (!text)
            text = "";
        total += strlen(text);
    }
    int length;
    if (total < (size_t)room)
        length = snprintf(destination, (size_t)room, "%s|%s|%s|%s|%s\n%s\n%s", texts[0], texts[1], texts[2],
                          texts[3], texts[4], texts[5], texts[6]);
    else
        length = snprintf(destination, (size_t)room, "%s\n%s\n%s", texts[0], texts[5], texts[6]);
    // A name too long even for the short form is cut to the room.
    if (length >= room)
        length = room - 1;
    if (length < 0)
        length = 0;
    destination[length] = 0;
    return length;
}

// Another rider's texture must be a game-data name ("@...") that stays inside the roots.
static const char *texture_name(const char *text)
{
    // Refuses two dots anywhere in the name, not only as a path step, so "@a..b" gives NULL as
    // well.
    if (text[0] != '@' || strstr(text, ".."))
        return NULL;
    return intern_string(text);
}

// Splits a private copy in place and stores the pieces in the slot's table entries. Parts absent
// from the text leave their entries as they were, so the short form from build_rider_text sets
// model, number and name but no texture.
void parse_rider_text(int slot, const char *text)
{
    if (slot < 0 || slot >= net_rider_slots)
        return;
    char copy[net_receive_size + 1];
    copy_text(copy, sizeof copy, text);
    // The lines are cut off before the bars are looked for; otherwise the helmet, the last field,
    // would carry the number and name along with it.
    char *number = strchr(copy, '\n');
    char *name = NULL;
    if (number) {
        *number++ = 0;
        name = strchr(number, '\n');
        if (name) {
            *name++ = 0;
            char *end = strchr(name, '\n');
            if (end)
                *end = 0;
        }
        // Clearing all four bytes and copying at most three keeps the number terminated, since
        // strncpy adds no terminator to a longer one: "1234" is stored as "123".
        memset(net_rider_tables.number[slot], 0, sizeof net_rider_tables.number[slot]);
        strncpy(net_rider_tables.number[slot], number, 3);
        if (name)
            net_rider_tables.name[slot] = intern_string(name);
    }
    // The order must match the long form in build_rider_text: model, gear, graphics, wheels,
    // helmet.
    const char **fields[5] = {&net_rider_tables.model[slot], &net_rider_tables.gear_texture[slot],
                              &net_rider_tables.graphics_texture[slot], &net_rider_tables.wheels_texture[slot],
                              &net_rider_tables.helmet_texture[slot]};
    char *field = copy;
    for (int i = 0; i < 5 && field; i++) {
        char *bar = strchr(field, '|');
        if (bar)
            *bar = 0;
        *fields[i] = i == 0 ? intern_string(field) : texture_name(field);
        field = bar ? bar + 1 : NULL;
    }
}

// Server commands (reliable body 24).

static int word_at(const char *text, const char *word)
{
    while (*text == ' ' || *text == '\t')
        text++;
    size_t n = strlen(word);
    return strncmp(text, word, n) == 0 && (text[n] == 0 || text[n] == ' ' || text[n] == '\t');
}

// Skips the same blanks as word_at and then the word's length without comparing, so call it only
// after word_at matched; on a shorter text it would step past the end.
static const char *after_word(const char *text, const char *word)
{
    while (*text == ' ' || *text == '\t')
        text++;
    return text + strlen(word);
}

// The pattern holds the command's name as well as the %f, so one call both recognises the command
// and reads its value. It returns 0 and leaves out alone when either fails. Under a locale with a
// decimal comma, "12.5" would be read as 12.
static int read_float_c(const char *text, const char *pattern, float *out)
{
    // Numbers from the server are in the C locale whatever the player's is.
    locale_t c_locale = newlocale(LC_NUMERIC_MASK, "C", (locale_t)0);
    locale_t previous = c_locale ? uselocale(c_locale) : (locale_t)0;
    int read = sscanf(text, pattern, out);
    if (c_locale) {
        // The previous locale is put back before the C one is freed, because a locale still in use
        // by the thread must not be freed.
        uselocale(previous);
        freelocale(c_locale);
    }
    return read == 1;
}

// Closes the file if one is open and clears its pointer, so a second call does no harm. The
// "namefile" text is emptied too, leaving nothing to send at the end.
static void close_transfer(void)
{
    if (net_client.transfer_file)
        vfile_close(net_client.transfer_file);
    net_client.transfer_file = NULL;
    net_client.transfer_running = 0;
    net_client.name_file_text[0] = 0;
}

// Tries each command in turn and ignores a text that matches none. The commands without arguments
// need an exact match, so trailing characters make them unknown.
static void run_command(const char *text)
{
    float value;
    if (strcmp(text, "no_arcade") == 0) {
        net_client.no_arcade = 1;
        if (net_services.arcade_setting && net_services.arcade_setting())
            console_print("Arcade physics disabled");
        for (int slot = 0; slot < net_rider_slots; slot++)
            if (tick_links.rider_slots[slot] && tick_links.rider_slot_kind[slot] == 0)
                bike_set_arcade(tick_links.rider_slots[slot], 0);
    } else if (read_float_c(text, "off_course_bias %f", &value)) {
        net_client.off_course_bias = value;
    } else if (read_float_c(text, "off_course_scale %f", &value)) {
        net_client.off_course_scale = value;
    } else if (word_at(text, "knockout")) {
        const char *cursor = after_word(text, "knockout");
        long previous = 0;
        // Fills the whole table even from a short list, by repeating the last number read:
        // "knockout 10 20" gives 10, 20, 20 and so on. With no numbers at all, each entry becomes
        // 0.
        for (int i = 0; i < crash_penalty_entries; i++) {
            char *end;
            long read = strtol(cursor, &end, 10);
            if (end != cursor) {
                previous = read;
                cursor = end;
            }
            // Both limits are applied while the value is still a long, so the cast to 32 bits
            // cannot wrap, and the limited value is the one repeated for missing entries.
            if (previous < 0)
                previous = 0;
            if (previous > crash_penalty_max_ticks)
                previous = crash_penalty_max_ticks;
            crash_penalty_ticks[i] = (int32_t)previous;
        }
    } else if (word_at(text, "erode")) {
        int race, level;
        if (sscanf(after_word(text, "erode"), "%d %d", &race, &level) != 2) {
            console_print("Malformed erode command received");
            return;
        }
        // A command meant for another race is dropped without a message, since reliable messages
        // can arrive after the race number has moved on.
        if ((uint32_t)race != net_client.race_number)
            return;
        int *erode_level = erode_level_value();
        // Both branches leave the level equal to the one received. The difference is the demo:
        // going from -1 to 0 is not recorded, while other commands are, even when the level stays
        // the same.
        if (*erode_level == -1 && level == 0) {
            *erode_level = 0;
        } else {
            *erode_level = level;
            if (demo_recording()) {
                char record[32];
                int length = snprintf(record, sizeof record, "erode %d", level);
                net_services.demo_write_record(3, record, length);
            }
        }
        if (*erode_level >= 1)
            *(net_services.force_reload ? net_services.force_reload : &own_force_reload) = 1;
    } else if (strcmp(text, "sendready") == 0) {
        net_client.transfer_running = 1;
    } else if (word_at(text, "senddenied")) {
        console_print("Send file denied");
        close_transfer();
    }
}

// Bytes 0 to 4 are the kind and sequence, byte 5 is the body kind and the body starts at 6. Texts
// are read up to their terminator, so the caller must pass a buffer with a NUL after the last
// byte, as both the dispatcher and the queue do.
void handle_reliable_body(const unsigned char *datagram, int length)
{
    if (length < 6)
        return;
    int kind = datagram[5];
    const unsigned char *body = datagram + 6;
    if (kind == 19) {
        print_foreign_text((const char *)body, "");
        if (demo_recording())
            net_services.demo_write_record(2, body, length - 6);
    } else if (kind == 21) {
        if (length < 14 || net_get_u32(datagram + 6) != net_client.race_number)
            return;
        uint32_t count = net_get_u32(datagram + 10);
        // Trusts the count only as far as whole 12-byte records fit: with a length of 40, records
        // end at 26 and 38, and a claimed third, ending at 50, is not read.
        for (uint32_t i = 0; i < count && 14 + (i + 1) * 12 <= (uint32_t)length; i++) {
            const unsigned char *record = datagram + 14 + i * 12;
            uint32_t slot = net_get_u32(record), index = net_get_u32(record + 4);
            bike_record *bike = slot < net_rider_slots ? tick_links.rider_slots[slot] : NULL;
            // An index far beyond any track would only grow the bike's list.
            if (!bike || (int)slot == net_client.own_slot || index > 65535)
                continue;
            if (net_services.bike_store_gate_tick)
                net_services.bike_store_gate_tick(bike, (int)index, (int)net_get_u32(record + 8));
            // The record names the gate just passed, so the bike's position becomes the one after
            // it: index 4 gives 5.
            tick_services.bike_reset_gate_position(bike, (int)index + 1);
        }
        // Runs once after all records, so the standings are worked out from the complete set of
        // new gate positions.
        tick_services.update_standings();
    } else if (kind == 24) {
        run_command((const char *)body);
    } else if (kind == net_body_erosion) {
        // Ten bytes are the kind, the sequence, the body kind and the race number; the erosion
        // message itself may be empty.
        if (length < 10)
            return;
        if (net_get_u32(datagram + 6) == net_client.race_number)
            erode_receive(datagram + 10, length - 10);
        if (demo_recording())
            net_services.demo_write_record(5, datagram + 10, length - 10);
    }
}

static void receive_reliable(const unsigned char *datagram, int length)
{
    uint32_t sequence = net_get_u32(datagram + 1);
    // The signed difference keeps the order right when the counter wraps: with 0xFFFFFFFF
    // expected, sequence 1 is 2 ahead, not far behind.
    int32_t ahead = (int32_t)(sequence - net_client.incoming_expected);
    if (ahead > net_incoming_window)
        return;
    // Old copies are acknowledged too, because the server may have missed the first acknowledgment
    // and would otherwise go on resending.
    net_send_short(18, 1, sequence);
    if (ahead < 0)
        return;
    if (ahead == 0) {
        // Counted before it is handled, so the expected sequence is already right for whatever the
        // handler sets off.
        net_client.incoming_expected++;
        handle_reliable_body(datagram, length);
        while (net_client.incoming_head &&
               (int32_t)(net_client.incoming_head->sequence - net_client.incoming_expected) <= 0) {
            incoming_message *next = net_client.incoming_head;
            // Unlinked before it is handled, so the queue no longer refers to this message when it
            // is freed below. The head is read afresh on each pass because a handler may change
            // the queue.
            net_client.incoming_head = next->next;
            net_client.incoming_expected++;
            handle_reliable_body(next->datagram, next->length);
            tracked_free(next);
            // Without a socket the connection is over, and whatever is still queued belongs to it
            // and must not be acted on.
            if (net_client.socket < 0)
                return;
        }
        return;
    }
    // Walks the link pointers instead of the nodes, so inserting at the head, in the middle or at
    // the end is the same assignment. A sequence already waiting is not stored twice.
    incoming_message **place = &net_client.incoming_head;
    while (*place && (int32_t)((*place)->sequence - sequence) < 0)
        place = &(*place)->next;
    if (*place && (*place)->sequence == sequence)
        return;
    incoming_message *kept = (incoming_message *)xmalloc(sizeof(incoming_message));
    kept->sequence = sequence;
    kept->length = length;
    memcpy(kept->datagram, datagram, (size_t)length);
    kept->datagram[length] = 0;
    kept->next = *place;
    *place = kept;
}

static void show_race_length(void)
{
    if (net_client.time_limit_ticks) {
        // Ticks are divided by 128 for seconds and by 60 for minutes, then rounded to the nearest
        // minute: 38400 ticks give 5, and 42240, which is 5.5 minutes, gives 6.
        int minutes = (int)trunc(net_client.time_limit_ticks / 128.0 / 60.0 + 0.5);
        if (net_client.laps > 0)
            console_printf("%d minutes + %d laps", minutes, (int)net_client.laps);
        else
            console_printf("%d minutes", minutes);
    } else {
        console_printf("%d laps", (int)net_client.laps);
    }
}

// Called for tick datagrams and at the end of state datagrams. The first tick after an
// announcement, recognised by last_server_tick still being 0, also sets the local tick; later ones
// only raise the server's estimate, and an older tick arriving late changes nothing. The first
// call after the start also prints the race length and moves the client to racing.
static void apply_tick_rules(uint32_t server_tick)
{
    if (net_client.last_server_tick == 0)
        *tick_links.current_tick = (int)server_tick;
    if (server_tick > net_client.last_server_tick) {
        net_client.server_tick = (int32_t)server_tick;
        net_client.last_server_tick = server_tick;
    }
    if (net_client.client_state == client_started) {
        show_race_length();
        net_client.client_state = client_racing;
    }
}

// Lag is the local tick now minus the echoed one: at tick 1000 an echo of 984 gives 16. An echo of
// 0 counts as none and keeps the old value.
static void set_own_lag(uint32_t echo)
{
    if (echo && net_client.own_slot != net_no_slot)
        net_rider_tables.lag[net_client.own_slot] = (uint32_t)local_tick() - echo;
}

static void take_states(const unsigned char *datagram, int length)
{
    uint32_t count = net_get_u32(datagram + 13), echo = net_get_u32(datagram + 9);
    for (uint32_t i = 0; i < count; i++) {
        // Computed in 64 bits so that a huge count cannot wrap the product and pass the test.
        // Records before the cut have already been taken, but the return skips apply_tick_rules
        // for this datagram.
        if (17 + (uint64_t)(i + 1) * net_state_record_bytes > (uint64_t)length) {
            console_print("State packet too small");
            return;
        }
        const unsigned char *record = datagram + 17 + i * net_state_record_bytes;
        int slot = record[0] | record[1] << 8;
        uint32_t tick = net_get_u32(record + 4);
        // Only a strictly newer tick is taken, so repeated and late states are dropped for each
        // rider separately.
        if (slot < net_rider_slots && tick_links.rider_slots[slot] && tick_links.rider_slot_kind[slot] == 1 &&
            tick > net_client.newest_state_tick[slot]) {
            net_client.newest_state_tick[slot] = tick;
            net_rider_tables.lag[slot] = (uint32_t)(record[2] | record[3] << 8);
            if (net_services.add_state_to_history)
                net_services.add_state_to_history(slot, (const packed_rider_state *)(record + 8), tick);
        }
        set_own_lag(echo);
    }
    apply_tick_rules(net_get_u32(datagram + 5));
}

// Stores the race's terms and clears what belonged to the previous race. An unknown track sends
// the client to leaving before the rider tables are touched.
static void announce_race(const unsigned char *datagram)
{
    net_client.race_number = net_get_u32(datagram + 1);
    net_client.time_limit_ticks = net_get_u32(datagram + 5);
    net_client.laps = net_get_u32(datagram + 9);
    net_client.gate_drop_tick = net_get_u32(datagram + 13);
    memcpy(net_client.track_digest, datagram + 17, 20);
    const char *folder = (const char *)datagram + 37;
    const char *found = net_services.find_track ? net_services.find_track(folder) : NULL;
    net_client.last_state_send_time = 0.0;
    if (!found) {
        char clean[net_receive_size + 1];
        text_strip_escapes(folder, clean, sizeof clean);
        console_printf("Can't find track '%.150s'\n", clean);
        net_client.client_state = client_leaving;
        return;
    }
    net_client.track_name = found;
    net_client.client_state = client_track_announced;
    memset(&net_rider_tables, 0, sizeof net_rider_tables);
    memset(net_client.newest_state_tick, 0, sizeof net_client.newest_state_tick);
    net_client.server_tick = 0;
    // Zero here makes apply_tick_rules adopt the new race's first tick as the local one; a value
    // left from the last race could also make the new, lower ticks look old.
    net_client.last_server_tick = 0;
    net_client.grid_index = net_no_slot;
    net_client.last_rider_index = net_no_slot;
    net_client.gate_position_sent = 0;
    if (net_services.clear_state_history)
        net_services.clear_state_history();
}

// The dispatcher calls this only with an own slot assigned, so own is a valid index. The own rider
// is entered as 1 in the lineup, where announced riders are 5.
static void start_race(const unsigned char *datagram)
{
    int own = net_client.own_slot;
    net_rider_tables.lineup[own] = 1;
    parse_rider_text(own, (const char *)datagram + 9);
    uint32_t grid = net_get_u32(datagram + 5);
    // Anything above 160 becomes 160, which means the own rider takes no part.
    net_client.grid_index = grid <= net_no_slot ? (int)grid : net_no_slot;
    if (net_services.start_online_race)
        net_services.start_online_race(net_rider_tables.lineup, (int)net_client.time_limit_ticks,
                                       (int)net_client.laps, (int)net_client.gate_drop_tick);
    net_client.client_state = client_started;
    net_client.last_state_send_time = 0.0;
    unsigned char loaded[20];
    // Checked after start_online_race, since the digest is that of the loaded track. No loaded
    // track counts as a mismatch; a null service skips the check.
    if (net_services.loaded_track_digest &&
        (!net_services.loaded_track_digest(loaded) || memcmp(loaded, net_client.track_digest, 20) != 0)) {
        console_printf("Client track modified - does not match server's track (%.100s)\n",
                       net_client.track_name ? net_client.track_name : "");
        net_client.client_state = client_leaving;
    }
}

// The host text is copied out first and the request made last, because net_client_reset clears the
// whole client state, the stored request included.
static void redirect(const unsigned char *datagram)
{
    char request[net_server_request_max + 1];
    snprintf(request, sizeof request, "%.127s", (const char *)datagram + 5);
    net_client_reset();
    net_client_request(request);
}

// The least length of each kind the client acts on; 0: never acted on.
static int minimum_length(int kind)
{
    // These count fixed fields only, so a text after them may be empty. Kind 4 has the kind byte,
    // four integers and a 20-byte digest: 1 + 16 + 20 = 37.
    switch (kind) {
    case 1: case 15: case 16: return 1;
    case 2: return 13;
    case 4: return 37;
    case 6: case 8: return 9;
    case 10: return 13;
    case 11: return 17;
    case 14: return 5;
    case 17: return 6;
    case 18: return 5;
    case 25: return 5;
    default: return 0;
    }
}

// Works on a terminated copy and returns silently for a foreign sender or an unknown kind. A null
// sender skips the address check.
void net_dispatch_datagram(const unsigned char *bytes, int length, const net_address *sender)
{
    if (length <= 0)
        return;
    if (sender && !net_same_address(sender, &net_client.server_address))
        return;
    if (length > net_receive_size)
        length = net_receive_size;
    unsigned char datagram[net_receive_size + 1];
    memcpy(datagram, bytes, (size_t)length);
    datagram[length] = 0;
    int kind = datagram[0], need = minimum_length(kind);
    if (!need)
        return;
    if (length < need) {
        double now = client_now();
        if (now - short_reported_time >= 1.0) {
            short_reported_time = now;
            console_printf("Short datagram refused (kind %d, %d bytes)", kind, length);
        }
        return;
    }
    int state = net_client.client_state;
    int has_slot = net_client.own_slot != net_no_slot;
    // Bytes 1 to 4 are read once for all kinds, but are a race number only for some: for kind 18
    // they are the acknowledged sequence, and for kind 25 the nonce.
    uint32_t race = length >= 5 ? net_get_u32(datagram + 1) : 0;
    int race_equal = race == net_client.race_number;
    switch (kind) {
    case 1:
        console_print("Server is full\n");
        break;
    case 2: {
        // A second answer, arriving after the slot was taken, is ignored, so it cannot replace the
        // slot and token in use.
        if (state != client_contacting)
            break;
        uint32_t slot = net_get_u32(datagram + 1), status = net_get_u32(datagram + 9);
        if (status != 6) {
            console_print("Server version does not match client version\n");
            net_client.client_state = client_leaving;
            net_client.last_state_send_time = 0.0;
            break;
        }
        if (slot >= net_rider_slots)
            break;  // a slot past the tables is no slot at all
        net_client.own_slot = (int)slot;
        net_client.token = net_get_u32(datagram + 5);
        net_client.client_state = client_sending_info;
        net_client.last_state_send_time = 0.0;
        break;
    }
    case 4:
        // A fresh client has race number 0 and takes any race; after a restart only the number
        // stored by case 14 is accepted.
        if (has_slot && (state == client_sending_info || state == client_restarting) &&
            (net_client.race_number == 0 || race_equal))
            announce_race(datagram);
        break;
    case 6: {
        uint32_t slot = net_get_u32(datagram + 5);
        // Slots are taken in rising order only: after slot 12, another copy of 12 or a late 7 is
        // ignored, which lets send_bike_ack describe progress with a single number.
        if (has_slot && (state == client_track_announced || state == client_receiving_riders) && race_equal &&
            slot < net_rider_slots &&
            (net_client.last_rider_index == net_no_slot || (uint32_t)net_client.last_rider_index < slot)) {
            parse_rider_text((int)slot, (const char *)datagram + 9);
            net_rider_tables.lineup[slot] = 5;
            net_client.last_rider_index = (int)slot;
            net_client.client_state = client_receiving_riders;
            net_client.last_state_send_time = 0.0;
        }
        break;
    }
    case 8:
        if (has_slot && (state == client_track_announced || state == client_receiving_riders) && race_equal)
            start_race(datagram);
        break;
    case 10:
        if (has_slot && (state == client_started || state == client_racing) && race_equal) {
            set_own_lag(net_get_u32(datagram + 9));
            apply_tick_rules(net_get_u32(datagram + 5));
        }
        break;
    case 11:
        if (has_slot && (state == client_started || state == client_racing) && race_equal)
            take_states(datagram, length);
        break;
    case 14:
        // Only a higher number restarts, so a repeated or old notice has no effect. Storing it
        // here is what lets the following announcement (kind 4) through.
        if (has_slot && (state == client_started || state == client_racing) && race > net_client.race_number) {
            net_client.race_number = race;
            net_client.client_state = client_restarting;
        }
        break;
    case 15:
        console_print("Disconnected\n");
        net_client_reset();
        break;
    case 16:
        print_foreign_text((const char *)datagram + 1, "");
        net_client.client_state = client_leaving;
        net_client.last_state_send_time = 0.0;
        break;
    case 17:
        receive_reliable(datagram, length);
        break;
    case 18:
        // Only the head can be acknowledged, so messages leave the queue strictly in order and a
        // repeated acknowledgment matches nothing.
        if (net_client.outgoing_head && net_client.outgoing_head->sequence == race) {
            reliable_message *head = net_client.outgoing_head;
            net_client.outgoing_head = head->next;
            tracked_free(head);
        }
        break;
    case 25:
        if (state == client_contacting && race == net_client.nonce)
            redirect(datagram);
        break;
    }
}
