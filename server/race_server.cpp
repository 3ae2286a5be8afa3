// The race server. Its reading and writing of datagrams is its own, made from the wire
// tables and not shared with the client, so a slip on either side fails an exchange in
// the tests instead of cancelling out.
//
// A rider slot is taken by a connect (kind 0) and from then on the server takes that
// slot's datagrams only from the address that connected, with the token it was given.
// A slot not heard from for race_server_silence_seconds is freed as if its rider had
// left, and a server that stops sends every rider the leave datagram.
// Every answer follows the client's request: client info gets the race announcement,
// the track acknowledgement the other riders' descriptions in slot order, the bike
// acknowledgement the start once it names the last of them, "started" and own states the
// time signal. Racing riders get the others' states every fourth server tick.
//
// The server tick counts 1/128 s from the announcement of the race and is never 0.
// Reliable messages run both ways with the client's rules: every copy acknowledged, a
// window of 1024 ahead, only the head of each rider's queue on the wire, resent every
// 0.5 s. Uploads go into a temporary file in the upload folder and are renamed into
// place by "namefile"; an existing file is never replaced.
#include "server/race_server.h"

#include "core/alloc.h"
#include "core/console.h"
#include "core/rmd160.h"

#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

// Runs races for clients over one UDP socket, with the state in a race_server that holds a fixed
// table of rider slots. race_server_poll drives it: waiting datagrams go through client_datagram
// to the code for their kind, then silent riders are dropped, reliable messages resent and states
// sent out. Plain answers leave at once through send_bytes, while reliable messages wait in the
// rider's queue for the resend step. Times are taken from the latest poll's now, so calls made
// between polls work with that value. An event list records what happened for the caller to read.
enum {
    wire_size = 1023,
    state_bytes = 39,
    // Slot number and two zero bytes (4), tick (4), then the 39 state bytes.
    record_bytes = 47,
    // (1023 - 17) / 47 gives 21 records, and 17 + 21 * 47 is 1004 bytes.
    records_per_datagram = (wire_size - 17) / record_bytes,
    upload_limit = 16 * 1024 * 1024,
    upload_name_max = 461,
    ghost_ring = 128,
    // Two seconds at 128 ticks a second. The ring has to span more than this: 128 samples 4 ticks
    // apart reach back 508 ticks.
    ghost_delay_ticks = 256,
    version = 29,
};

// A reliable message waiting for its acknowledgement, stored as the finished datagram so that a
// resend is a plain send.
struct server_message {
    server_message *next;
    uint32_t sequence;
    int length;
    double resend_time;
    unsigned char bytes[wire_size];
};

// A reliable message that arrived ahead of its turn. It keeps the whole datagram, because
// handle_body reads at offsets from the datagram's start.
struct held_message {
    held_message *next;
    uint32_t sequence;
    int length;
    unsigned char bytes[wire_size + 1];
};

struct ghost_sample {
    uint32_t tick;
    unsigned char state[state_bytes];
};

// One row of the rider table; its index is the rider's number on the wire, and all zero means
// free. The queues and the upload file belong to the slot, so clearing a used one by memset alone
// would leak them.
struct rider_slot {
    int used;
    int is_ghost;
    net_address address;
    uint32_t token;
    char text[wire_size + 1];  // rider text, "" until client info
    char name[128];
    int has_state;
    uint32_t state_tick;
    uint32_t client_tick;  // T of its last own state: the echo
    unsigned char state[state_bytes];
    int started;  // sent "started" or states in the current race
    double heard_time;  // the newest datagram taken from it
    // The next sequence to give out and the next one wanted from the client; both start at 0.
    uint32_t out_sequence, in_expected;
    server_message *out_head;
    held_message *in_head;
    FILE *upload;
    char upload_path[1024];
    long upload_bytes;
};

struct race_server {
    race_server_config config;
    char track[256], password[256], uploads[1024], redirect[128];
    int socket;
    net_address address;
    rider_slot slots[race_server_slots];
    // Starts at 1 and goes up at a restart, so that late datagrams from an earlier race can be
    // told apart and dropped.
    uint32_t race;
    double race_start, now;
    int clock_started;
    uint32_t last_states_tick;
    int ghost_slot;
    int ghost_source;  // the first slot to send states in this race, -1 none yet
    ghost_sample ghost[ghost_ring];
    int ghost_count;
    char *events[race_server_event_max];
    int event_count;
};

// Low byte first whatever the host's byte order: 0x0102 becomes 2, 1, 0, 0.
static void put32(unsigned char *at, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        at[i] = (unsigned char)(v >> (8 * i));
}

static uint32_t get32(const unsigned char *at)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; i--)
        v = v << 8 | at[i];
    return v;
}

// Appends one line, cut to 599 characters. When the list is full the oldest line is freed and the
// others move down, so an event's index isn't stable.
static void add_event(race_server *server, const char *format, ...) __attribute__((format(printf, 2, 3)));
static void add_event(race_server *server, const char *format, ...)
{
    char text[600];
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    if (server->event_count == race_server_event_max) {
        tracked_free(server->events[0]);
        memmove(server->events, server->events + 1, sizeof server->events[0] * (race_server_event_max - 1));
        server->event_count--;
    }
    server->events[server->event_count++] = xstrdup(text);
}

// Tries again after an interrupted call and after a 0, so a token given out differs from the 0 of
// a cleared slot or a version refusal.
static uint32_t random_u32(void)
{
    uint32_t value = 0;
    while (getrandom(&value, sizeof value, 0) != (ssize_t)sizeof value || value == 0)
        ;
    return value;
}

// The added 1 keeps the tick off 0: it is 1 at the start and 65 half a second later.
static uint32_t server_tick(const race_server *server)
{
    double elapsed = server->now - server->race_start;
    return (uint32_t)(elapsed > 0 ? elapsed * 128.0 : 0) + 1;
}

static void send_bytes(race_server *server, const rider_slot *rider, const unsigned char *bytes, int length)
{
    net_send(server->socket, bytes, length, &rider->address);
}

// Builds the datagram (17, sequence, kind, body) and appends it; resend_heads does the sending. A
// ghost has no client to acknowledge, so it is skipped. A body over 1017 bytes is dropped before
// it uses up a sequence number, since a gap would hold up the messages behind it.
static void queue_reliable(race_server *server, rider_slot *rider, int kind, const void *body, int length)
{
    if (rider->is_ghost || length < 0 || 6 + length > wire_size)
        return;
    server_message *message = (server_message *)xmalloc(sizeof(server_message));
    memset(message, 0, sizeof *message);
    message->sequence = rider->out_sequence++;
    message->bytes[0] = 17;
    put32(message->bytes + 1, message->sequence);
    message->bytes[5] = (unsigned char)kind;
    memcpy(message->bytes + 6, body, (size_t)length);
    message->length = 6 + length;
    server_message **end = &rider->out_head;
    while (*end)
        end = &(*end)->next;
    *end = message;
}

// Queues one copy per rider, numbered in that rider's own sequence; an except of -1 leaves nobody
// out.
static void reliable_to_all(race_server *server, int except, int kind, const void *body, int length)
{
    for (int slot = 0; slot < race_server_slots; slot++)
        if (server->slots[slot].used && slot != except)
            queue_reliable(server, &server->slots[slot], kind, body, length);
}

static void close_upload(rider_slot *rider, int remove_file)
{
    if (rider->upload) {
        fclose(rider->upload);
        if (remove_file)
            unlink(rider->upload_path);
    }
    rider->upload = NULL;
    rider->upload_bytes = 0;
}

// Releases what the slot owns, then zeroes it, address and token included. Anything still to be
// sent to the rider must go out before this call.
static void free_slot(rider_slot *rider)
{
    close_upload(rider, 1);
    while (rider->out_head) {
        server_message *next = rider->out_head->next;
        tracked_free(rider->out_head);
        rider->out_head = next;
    }
    while (rider->in_head) {
        held_message *next = rider->in_head->next;
        tracked_free(rider->in_head);
        rider->in_head = next;
    }
    memset(rider, 0, sizeof *rider);
}

// The time limit goes out in ticks: 5 minutes become 5 * 60 * 128 = 38400. The track name holds at
// most 255 characters, so it fits behind the 37 bytes in front of it.
static void send_announcement(race_server *server, rider_slot *rider)
{
    unsigned char out[wire_size];
    out[0] = 4;
    put32(out + 1, server->race);
    put32(out + 5, (uint32_t)server->config.minutes * 60u * 128u);
    put32(out + 9, (uint32_t)server->config.laps);
    put32(out + 13, 640);
    memcpy(out + 17, server->config.track_digest, 20);
    int length = snprintf((char *)out + 37, wire_size - 37, "%s", server->track);
    send_bytes(server, rider, out, 37 + length);
}

// Datagrams 6 and 8: kind, race, a number, then a rider text cut to what fits.
static void send_rider_text(race_server *server, const rider_slot *rider, int kind, uint32_t number,
                            const char *text)
{
    unsigned char out[wire_size];
    out[0] = (unsigned char)kind;
    put32(out + 1, server->race);
    put32(out + 5, number);
    int length = snprintf((char *)out + 9, wire_size - 9, "%s", text);
    // snprintf returns the length the uncut text would have had, so it is capped before it serves
    // as a size.
    if (length > wire_size - 9)
        length = wire_size - 9;
    send_bytes(server, rider, out, 9 + length);
}

// The other riders' descriptions above the given slot, in slot order.
static void send_riders_above(race_server *server, rider_slot *rider, int self, int above)
{
    for (int slot = above + 1; slot < race_server_slots; slot++) {
        const rider_slot *other = &server->slots[slot];
        if (slot != self && other->used && other->text[0])
            send_rider_text(server, rider, 6, (uint32_t)slot, other->text);
    }
}

// The slot a client has to acknowledge before it gets its start, -1 when there is nobody to wait
// for. The conditions must match those in send_riders_above, or a client could wait for a
// description that isn't sent.
static int last_other_rider(const race_server *server, int self)
{
    int last = -1;
    for (int slot = 0; slot < race_server_slots; slot++)
        if (slot != self && server->slots[slot].used && server->slots[slot].text[0])
            last = slot;
    return last;
}

// The grid place is the number of taken slots below this one: with 0 and 2 taken, slot 5 gets
// place 2. The ghost and riders without a text yet count too.
static void send_start(race_server *server, rider_slot *rider, int self)
{
    int grid = 0;
    for (int slot = 0; slot < self; slot++)
        grid += server->slots[slot].used;
    send_rider_text(server, rider, 8, (uint32_t)grid, rider->text);
}

static void send_time(race_server *server, rider_slot *rider)
{
    unsigned char out[13];
    out[0] = 10;
    put32(out + 1, server->race);
    put32(out + 5, server_tick(server));
    put32(out + 9, rider->client_tick);
    send_bytes(server, rider, out, sizeof out);
}

// Hashes the password followed by the token and reads the first four digest bytes as a number,
// highest byte first: 12 34 56 78 gives 0x12345678. The token makes the proof differ between
// connections that use the same password.
static uint32_t proof_of(const char *password, uint32_t token)
{
    rmd160_context context;
    unsigned char token_bytes[4];
    put32(token_bytes, token);
    rmd160_init(&context);
    rmd160_update(&context, password, strlen(password));
    rmd160_update(&context, token_bytes, 4);
    rmd160_final(&context);
    const unsigned char wire[4] = {context.digest[3], context.digest[2], context.digest[1], context.digest[0]};
    return get32(wire);
}

// The notice is sent once and isn't repeated. It goes before free_slot because the address is in
// the slot; callers must not use the slot's contents afterwards.
static void kick(race_server *server, int slot, const char *reason)
{
    rider_slot *rider = &server->slots[slot];
    unsigned char out[wire_size];
    out[0] = 16;
    int length = snprintf((char *)out + 1, wire_size - 1, "%s", reason);
    send_bytes(server, rider, out, 1 + length);
    add_event(server, "kick %d", slot);
    free_slot(rider);
}

// The name is the third line of the text: "a\nb\nRay\nc" gives "Ray". With fewer than two line
// breaks it is empty.
static void set_name(rider_slot *rider)
{
    const char *second = strchr(rider->text, '\n');
    const char *name = second ? strchr(second + 1, '\n') : NULL;
    snprintf(rider->name, sizeof rider->name, "%s", name ? name + 1 : "");
    char *end = strchr(rider->name, '\n');
    if (end)
        *end = 0;
}

// An upload name as the client's console allows it, and no hidden file.
static int upload_name_ok(const char *name)
{
    size_t length = strlen(name);
    // With a leading dot refused, a name can't match a temporary upload either, as those begin
    // with ".upload-".
    if (length == 0 || length > upload_name_max || name[0] == '.' || strstr(name, ".."))
        return 0;
    for (const char *c = name; *c; c++)
        if ((unsigned char)*c < 32 || *c == '/' || *c == '\\' || *c == ':' || *c == 127)
            return 0;
    return 1;
}

// Compares RIPEMD-160 digests, reading 4096 bytes at a time. A file that can't be opened makes the
// answer no.
static int same_content(const char *a, const char *b)
{
    rmd160_context first, second;
    rmd160_init(&first);
    rmd160_init(&second);
    FILE *files[2] = {fopen(a, "rb"), fopen(b, "rb")};
    rmd160_context *contexts[2] = {&first, &second};
    for (int i = 0; i < 2; i++) {
        if (!files[i])
            continue;
        unsigned char buffer[4096];
        size_t got;
        while ((got = fread(buffer, 1, sizeof buffer, files[i])) > 0)
            rmd160_update(contexts[i], buffer, got);
        fclose(files[i]);
    }
    rmd160_final(&first);
    rmd160_final(&second);
    return files[0] && files[1] && memcmp(first.digest, second.digest, 20) == 0;
}

static void command_reply(race_server *server, rider_slot *rider, const char *text)
{
    queue_reliable(server, rider, 24, text, (int)strlen(text));
}

static void chat_to(race_server *server, rider_slot *rider, const char *text)
{
    queue_reliable(server, rider, 19, text, (int)strlen(text));
}

// An upload takes three commands: sendfile opens a temporary file, sendpart adds to it and
// namefile puts it in place. They come as reliable messages, once and in order, which is why a
// part needs no offset. The body has no terminator, hence the comparisons by length.
static void upload_command(race_server *server, rider_slot *rider, int slot, const unsigned char *body, int length)
{
    if (length == 8 && memcmp(body, "sendfile", 8) == 0) {
        // A new start throws away an upload left half done.
        close_upload(rider, 1);
        if (!server->uploads[0]) {
            command_reply(server, rider, "senddenied");
            return;
        }
        // The folder is cut to 900 characters so that the XXXXXX, which mkstemp replaces, still
        // fits in the buffer. Temporary file and target share a folder because link can't cross
        // file systems.
        snprintf(rider->upload_path, sizeof rider->upload_path, "%.900s/.upload-%d-XXXXXX", server->uploads, slot);
        int fd = mkstemp(rider->upload_path);
        rider->upload = fd >= 0 ? fdopen(fd, "wb") : NULL;
        command_reply(server, rider, rider->upload ? "sendready" : "senddenied");
        return;
    }
    if (length >= 10 && memcmp(body, "sendpart -", 10) == 0) {
        // Parts still on their way after a refusal end here without an answer.
        if (!rider->upload)
            return;
        long part = length - 10;
        // The limit is on the sum: with 16777000 bytes written, a part of 300 would pass 16777216
        // and ends the upload.
        if (rider->upload_bytes + part > upload_limit ||
            fwrite(body + 10, 1, (size_t)part, rider->upload) != (size_t)part) {
            close_upload(rider, 1);
            command_reply(server, rider, "senddenied");
            return;
        }
        rider->upload_bytes += part;
        add_event(server, "part %d %ld", slot, part);
        return;
    }
    if (length >= 9 && memcmp(body, "namefile ", 9) == 0) {
        if (!rider->upload)
            return;
        char name[wire_size + 1];
        snprintf(name, sizeof name, "%.*s", length - 9, (const char *)body + 9);
        // The flush comes first so that a failed write, on a full disk for instance, shows before
        // the file gets its name. The length test catches a zero byte inside the name, which would
        // have cut it short.
        if (fflush(rider->upload) != 0 || !upload_name_ok(name) || (int)strlen(name) != length - 9) {
            close_upload(rider, 1);
            chat_to(server, rider, "Upload refused: bad file name");
            return;
        }
        fclose(rider->upload);
        // From here on close_upload no longer sees the file, so the paths below unlink it
        // themselves.
        rider->upload = NULL;
        char target[2048];
        snprintf(target, sizeof target, "%s/%s", server->uploads, name);
        struct stat info;
        if (stat(target, &info) == 0) {
            if (!same_content(target, rider->upload_path)) {
                char text[600];
                snprintf(text, sizeof text, "File '%.400s' already exists with other content: kept", name);
                chat_to(server, rider, text);
                add_event(server, "upload refused %s", name);
            } else {
                add_event(server, "upload kept %s", name);
            }
            unlink(rider->upload_path);
            return;
        }
        // link() fails when the target appeared meanwhile, so nothing is ever replaced.
        if (link(rider->upload_path, target) == 0)
            add_event(server, "upload %s", name);
        // After a successful link this removes the temporary name, and the file lives on under its
        // new one.
        unlink(rider->upload_path);
        rider->upload_bytes = 0;
    }
}

// Acts on one reliable message; receive_reliable calls it in sequence order. The message's own
// kind is at byte 13, behind the datagram's kind, slot, token and sequence. At least 14 bytes are
// required, so body_length can be 0 but not negative.
static void handle_body(race_server *server, int slot, const unsigned char *bytes, int length)
{
    rider_slot *rider = &server->slots[slot];
    int kind = bytes[13];
    const unsigned char *body = bytes + 14;
    int body_length = length - 14;
    if (kind == 19) {
        char text[wire_size + 200];
        // The longest case is 127 characters of name, 2 of separator and 1009 of body. That fits
        // in text, so n is the true length before the cut to 466.
        int n = snprintf(text, sizeof text, "%s: %.*s", rider->name, body_length, (const char *)body);
        if (n > 466)
            n = 466;
        reliable_to_all(server, -1, 19, text, n);
        add_event(server, "chat %d %.*s", slot, body_length, (const char *)body);
    } else if (kind == 27) {
        if (body_length >= 4)
            reliable_to_all(server, -1, 27, body, body_length);
    } else if (kind == 21) {
        if (body_length < 12 || get32(body) != server->race)
            return;
        // The client's 12 bytes are the race and two numbers. The relayed form puts a 1 and the
        // sender's slot between them, 20 bytes in total, and skips the sender.
        unsigned char out[20];
        memcpy(out, body, 4);
        put32(out + 4, 1);
        put32(out + 8, (uint32_t)slot);
        memcpy(out + 12, body + 4, 8);
        reliable_to_all(server, slot, 21, out, sizeof out);
        add_event(server, "gate %d %u %u", slot, get32(body + 4), get32(body + 8));
    } else if (kind == 3) {
        snprintf(rider->text, sizeof rider->text, "%.*s", body_length, (const char *)body);
        set_name(rider);
    } else if (kind == 24) {
        upload_command(server, rider, slot, body, body_length);
    }
}

// Delivers reliable messages once and in order. The expected one is handled at once, followed by
// held ones that now continue the sequence; later ones are stored sorted. With 5 expected, 7 and 6
// are held, and 5 then releases 6 and 7.
static void receive_reliable(race_server *server, int slot, const unsigned char *bytes, int length)
{
    rider_slot *rider = &server->slots[slot];
    uint32_t sequence = get32(bytes + 9);
    // The signed difference survives the wrap of the counter: with 0xFFFFFFFE expected, sequence 2
    // is 4 ahead.
    int32_t ahead = (int32_t)(sequence - rider->in_expected);
    if (ahead > 1024)
        return;
    // Old copies are acknowledged again, since the first acknowledgement may have been lost and
    // the client would go on resending.
    unsigned char ack[5] = {18};
    put32(ack + 1, sequence);
    send_bytes(server, rider, ack, sizeof ack);
    if (ahead < 0)
        return;
    if (ahead > 0) {
        held_message **place = &rider->in_head;
        while (*place && (int32_t)((*place)->sequence - sequence) < 0)
            place = &(*place)->next;
        if (*place && (*place)->sequence == sequence)
            return;
        held_message *held = (held_message *)xmalloc(sizeof(held_message));
        held->sequence = sequence;
        held->length = length;
        memcpy(held->bytes, bytes, (size_t)length);
        held->next = *place;
        *place = held;
        return;
    }
    rider->in_expected++;
    handle_body(server, slot, bytes, length);
    while (rider->used && rider->in_head && rider->in_head->sequence == rider->in_expected) {
        // Unlinked before it is handled but freed after, as handle_body reads its bytes in
        // between.
        held_message *next = rider->in_head;
        rider->in_head = next->next;
        rider->in_expected++;
        handle_body(server, slot, next->bytes, next->length);
        tracked_free(next);
    }
}

// Answers with a redirect (25), a refusal (1) or a slot and token (2). A new slot is taken after
// the redirect, version and rider limit tests have passed.
static void connect_request(race_server *server, const unsigned char *bytes, int length, const net_address *from)
{
    if (length < 21)
        return;
    unsigned char out[wire_size];
    if (server->redirect[0]) {
        out[0] = 25;
        memcpy(out + 1, bytes + 13, 4);
        int n = snprintf((char *)out + 5, wire_size - 5, "%s", server->redirect);
        net_send(server->socket, out, 5 + n, from);
        return;
    }
    int slot = -1;
    // A client whose answer was lost connects again from the same address. It gets the slot and
    // token it already has, not a second slot.
    for (int i = 0; i < race_server_slots && slot < 0; i++)
        if (server->slots[i].used && !server->slots[i].is_ghost && net_same_address(&server->slots[i].address, from))
            slot = i;
    if (get32(bytes + 9) != version) {
        out[0] = 2;
        // One past the last valid slot, so this kind 2 can be told from an acceptance.
        put32(out + 1, race_server_slots);
        put32(out + 5, 0);
        put32(out + 9, 0);
        net_send(server->socket, out, 13, from);
        return;
    }
    if (slot < 0) {
        int riders = race_server_rider_count(server);
        // A max_riders of 0 or less means the size of the table. The ghost isn't counted as a
        // rider but does fill a slot, so the table can be full below the limit.
        int limit = server->config.max_riders > 0 ? server->config.max_riders : race_server_slots;
        for (int i = 0; i < race_server_slots && slot < 0 && riders < limit; i++)
            if (!server->slots[i].used)
                slot = i;
        if (slot < 0) {
            out[0] = 1;
            net_send(server->socket, out, 1, from);
            return;
        }
        rider_slot *rider = &server->slots[slot];
        memset(rider, 0, sizeof *rider);
        rider->used = 1;
        rider->address = *from;
        rider->token = random_u32();
        rider->heard_time = server->now;
        char where[32];
        net_address_text(from, where, sizeof where);
        add_event(server, "join %d", slot);
        console_printf("Rider %d joined from %s\n", slot, where);
    }
    out[0] = 2;
    put32(out + 1, (uint32_t)slot);
    put32(out + 5, server->slots[slot].token);
    put32(out + 9, 6);
    net_send(server->socket, out, 13, from);
}

// The shortest length the handlers can read, 0 for kinds the server doesn't take. Kind, slot and
// token make 9 bytes, one more number makes 13, and a reliable message's own kind makes 14. A kind
// that reads further needs a larger number here.
static int minimum_client_length(int kind)
{
    switch (kind) {
    case 3: return 41;
    case 5: case 9: case 13: case 14: case 18: return 13;
    case 7: return 17;
    case 11: return 21 + state_bytes;
    case 15: return 9;
    case 17: return 14;
    default: return 0;
    }
}

// ghost_count runs on past the ring's size and the remainder picks the place: at a count of 130,
// place 2 is overwritten.
static void ghost_remember(race_server *server, uint32_t tick, const unsigned char *state)
{
    ghost_sample *sample = &server->ghost[server->ghost_count++ % ghost_ring];
    sample->tick = tick;
    memcpy(sample->state, state, state_bytes);
}

// Places the ghost once, in the highest free slot, while riders get the lowest. It copies the
// first two lines of the source's text and adds its own name: "a\nb\nRay" becomes "a\nb\nGhost".
// With a full table nothing is placed, and a later client info tries again.
static void start_ghost(race_server *server, const rider_slot *source)
{
    if (!server->config.ghost || server->ghost_slot >= 0)
        return;
    for (int slot = race_server_slots - 1; slot >= 0; slot--) {
        rider_slot *ghost = &server->slots[slot];
        if (ghost->used)
            continue;
        memset(ghost, 0, sizeof *ghost);
        ghost->used = 1;
        ghost->is_ghost = 1;
        const char *name_line = strchr(source->text, '\n');
        const char *name_end = name_line ? strchr(name_line + 1, '\n') : NULL;
        snprintf(ghost->text, sizeof ghost->text, "%.*s\nGhost", name_end ? (int)(name_end - source->text) : 0,
                 source->text);
        server->ghost_slot = slot;
        return;
    }
}

// Everything but a connect must name a taken slot and match both its token and its address; what
// fails is dropped without an answer. heard_time moves after those tests, so a stray datagram
// doesn't keep a slot alive.
static void client_datagram(race_server *server, const unsigned char *bytes, int length, const net_address *from)
{
    int kind = bytes[0];
    if (kind == 0) {
        connect_request(server, bytes, length, from);
        return;
    }
    int need = minimum_client_length(kind);
    if (!need || length < need)
        return;
    uint32_t slot = get32(bytes + 1);
    if (slot >= race_server_slots)
        return;
    rider_slot *rider = &server->slots[slot];
    if (!rider->used || rider->is_ghost || rider->token != get32(bytes + 5) ||
        !net_same_address(&rider->address, from))
        return;
    rider->heard_time = server->now;
    // The race number for kinds 5, 7, 9, 11 and 14, the sequence for 18. A kind 15 may have just 9
    // bytes, hence the length test.
    uint32_t value = length >= 13 ? get32(bytes + 9) : 0;
    switch (kind) {
    case 3:
        if (server->password[0] && get32(bytes + 9) != proof_of(server->password, rider->token)) {
            kick(server, (int)slot, "Wrong password");
            // The slot has been cleared by kick, so the steps below must not run.
            return;
        }
        snprintf(rider->text, sizeof rider->text, "%.*s", length - 41, (const char *)bytes + 41);
        set_name(rider);
        // The ghost's description comes from slot 0, whoever sent this client info. It is placed
        // before the announcement goes out, so the track acknowledgement that follows finds it
        // among the riders to describe.
        if (server->slots[0].used && !server->slots[0].is_ghost && server->slots[0].text[0])
            start_ghost(server, &server->slots[0]);
        send_announcement(server, rider);
        break;
    case 5:
        if (value != server->race)
            break;
        if (last_other_rider(server, (int)slot) < 0)
            send_start(server, rider, (int)slot);
        else
            send_riders_above(server, rider, (int)slot, -1);
        break;
    case 7: {
        if (value != server->race)
            break;
        // The client names a slot whose description it has. With others in 1, 3 and 5, a 3 brings
        // the description of 5 and a 5 brings the start.
        int acknowledged = (int)get32(bytes + 13), last = last_other_rider(server, (int)slot);
        if (acknowledged >= last)
            send_start(server, rider, (int)slot);
        else
            send_riders_above(server, rider, (int)slot, acknowledged);
        break;
    }
    case 9:
        if (value == server->race) {
            rider->started = 1;
            send_time(server, rider);
        }
        break;
    case 11: {
        if (value != server->race)
            break;
        rider->started = 1;
        uint32_t tick = get32(bytes + 17);
        // The echo follows the state that arrived last, while the stored state follows the highest
        // tick, so a datagram overtaken on its way doesn't pull the rider back.
        rider->client_tick = tick;
        if (!rider->has_state || tick > rider->state_tick) {
            rider->has_state = 1;
            rider->state_tick = tick;
            memcpy(rider->state, bytes + 21, state_bytes);
            if (server->ghost_slot >= 0 && server->ghost_source < 0)
                server->ghost_source = (int)slot;
            if (server->ghost_slot >= 0 && (int)slot == server->ghost_source)
                ghost_remember(server, tick, rider->state);
        }
        break;
    }
    case 13:
        race_server_restart(server);
        break;
    case 14:
        // This is the client's reply to the restart notice; one that names an earlier race gets
        // nothing.
        if (value == server->race)
            send_announcement(server, rider);
        break;
    case 15: {
        unsigned char out[1] = {15};
        // Sent before free_slot wipes the address. A repeated leave finds the slot free and gets
        // no answer.
        send_bytes(server, rider, out, 1);
        add_event(server, "leave %u", slot);
        console_printf("Rider %u left\n", slot);
        free_slot(rider);
        break;
    }
    case 17:
        receive_reliable(server, (int)slot, bytes, length);
        break;
    case 18:
        // An acknowledgement for another sequence is a late copy and changes nothing. The message
        // that moves up has a resend_time of 0, so resend_heads sends it later in the same poll.
        if (rider->out_head && rider->out_head->sequence == value) {
            server_message *head = rider->out_head;
            rider->out_head = head->next;
            tracked_free(head);
        }
        break;
    }
}

// The ghost's state: the first rider's from two seconds ago, told as now.
static int ghost_state(race_server *server, uint32_t now_tick, unsigned char *state, uint32_t *tick)
{
    int best = -1;
    // Until the ring has gone round, places past ghost_count are unused or left from the race
    // before, so they are not searched.
    int kept = server->ghost_count < ghost_ring ? server->ghost_count : ghost_ring;
    for (int i = 0; i < kept; i++) {
        const ghost_sample *sample = &server->ghost[i];
        // Picks the newest sample that is at least 256 ticks old: at tick 1000, the latest one at
        // or below 744.
        if (sample->tick + ghost_delay_ticks <= now_tick && (best < 0 || sample->tick > server->ghost[best].tick))
            best = i;
    }
    if (best < 0)
        return 0;
    memcpy(state, server->ghost[best].state, state_bytes);
    *tick = server->ghost[best].tick + ghost_delay_ticks;
    return 1;
}

static void send_states(race_server *server)
{
    uint32_t tick = server_tick(server);
    // Ticks fall into groups of four and a group gets one send, at most 32 a second. Polls can
    // skip ticks, so a test for multiples of four would miss some.
    if (tick / 4 == server->last_states_tick / 4)
        return;
    server->last_states_tick = tick;
    static unsigned char records[race_server_slots][record_bytes];
    int count = 0;
    for (int slot = 0; slot < race_server_slots; slot++) {
        rider_slot *rider = &server->slots[slot];
        // count is never above slot here, so the record is inside the table. A slot that is passed
        // over leaves its record to the next one.
        unsigned char *record = records[count];
        uint32_t state_tick;
        if (rider->is_ghost) {
            if (!ghost_state(server, tick, record + 8, &state_tick))
                continue;
        } else if (rider->used && rider->has_state) {
            state_tick = rider->state_tick;
            memcpy(record + 8, rider->state, state_bytes);
        } else {
            continue;
        }
        record[0] = (unsigned char)slot;
        record[1] = (unsigned char)(slot >> 8);
        record[2] = record[3] = 0;
        put32(record + 4, state_tick);
        count++;
    }
    for (int slot = 0; slot < race_server_slots; slot++) {
        rider_slot *rider = &server->slots[slot];
        if (!rider->used || rider->is_ghost || !rider->started)
            continue;
        int first = 0;
        // Runs at least once, so a rider alone still gets the server's tick and its echo, with 0
        // records. first moves past the rider's own record as well, or the loop wouldn't end.
        do {
            unsigned char out[wire_size];
            int n = 0;
            for (int i = first; i < count && n < records_per_datagram; i++, first++) {
                int record_slot = records[i][0] | records[i][1] << 8;
                if (record_slot == slot)
                    continue;
                memcpy(out + 17 + n * record_bytes, records[i], record_bytes);
                n++;
            }
            out[0] = 11;
            put32(out + 1, server->race);
            put32(out + 5, tick);
            put32(out + 9, rider->client_tick);
            put32(out + 13, (uint32_t)n);
            send_bytes(server, rider, out, 17 + n * record_bytes);
        } while (first < count);
    }
}

// A rider that stopped talking (a crashed client, a lost link) would hold its slot for
// ever: after race_server_silence_seconds it is dropped as if it had left.
static void drop_silent_riders(race_server *server)
{
    for (int slot = 0; slot < race_server_slots; slot++) {
        rider_slot *rider = &server->slots[slot];
        // The ghost sends nothing and its heard_time stays 0, so without the exception it would be
        // dropped.
        if (!rider->used || rider->is_ghost || server->now - rider->heard_time < race_server_silence_seconds)
            continue;
        add_event(server, "timeout %d", slot);
        console_printf("Rider %d dropped after %d s of silence\n", slot, (int)race_server_silence_seconds);
        free_slot(rider);
    }
}

// Makes a message's first send as well as the repeats. With one message per rider on the wire, the
// next one leaves after the acknowledgement of the one before.
static void resend_heads(race_server *server)
{
    for (int slot = 0; slot < race_server_slots; slot++) {
        rider_slot *rider = &server->slots[slot];
        server_message *head = rider->out_head;
        if (rider->used && head && head->resend_time <= server->now) {
            head->resend_time = server->now + 0.5;
            send_bytes(server, rider, head->bytes, head->length);
        }
    }
}

// Copies the strings of the config, so the caller's need not outlive the call. track_digest has to
// be filled in beforehand, as it isn't worked out here.
race_server *race_server_create(const race_server_config *config)
{
    race_server *server = (race_server *)xmalloc(sizeof(race_server));
    memset(server, 0, sizeof *server);
    server->config = *config;
    snprintf(server->track, sizeof server->track, "%s", config->track ? config->track : "");
    snprintf(server->password, sizeof server->password, "%s", config->password ? config->password : "");
    snprintf(server->uploads, sizeof server->uploads, "%s", config->uploads ? config->uploads : "");
    snprintf(server->redirect, sizeof server->redirect, "%s", config->redirect ? config->redirect : "");
    // The copied struct still points at the caller's strings, so the pointers are turned to the
    // server's own copies. The password is read from server->password instead.
    server->config.track = server->track;
    server->config.password = NULL;
    server->config.uploads = server->uploads;
    server->config.redirect = server->redirect;
    server->ghost_slot = -1;
    server->ghost_source = -1;
    server->race = 1;
    const char *host = config->bind ? config->bind : "0.0.0.0";
    char where[300];
    snprintf(where, sizeof where, "%s:%d", host, config->port);
    // The host is resolved alone: port 0 (pick one) is no port a text may name.
    int bound = 0;
    server->socket = net_open();
    if (server->socket >= 0 && config->port >= 0 && config->port <= 65535 && !strchr(host, ':') &&
        net_resolve(&server->address, host, 1)) {
        server->address.address.sin_port = htons((uint16_t)config->port);
        // Reads the bound address back, so that race_server_address gives the real port when 0 was
        // asked for.
        bound = net_bind(server->socket, &server->address) && net_local_address(server->socket, &server->address);
    }
    if (!bound) {
        console_printf("Can't listen on %s (%s)\n", where, net_last_error ? net_last_error : "bad address");
        if (server->socket >= 0)
            net_close(server->socket);
        tracked_free(server);
        return NULL;
    }
    return server;
}

void race_server_destroy(race_server *server)
{
    if (!server)
        return;
    // Riders are told, so no client waits on a server that is gone.
    unsigned char leave[1] = {15};
    for (rider_slot &rider : server->slots) {
        if (rider.used && !rider.is_ghost)
            send_bytes(server, &rider, leave, sizeof leave);
        free_slot(&rider);
    }
    for (int i = 0; i < server->event_count; i++)
        tracked_free(server->events[i]);
    net_close(server->socket);
    tracked_free(server);
}

// now is in seconds and must not run backwards. Reading comes before the silence test, so
// datagrams that waited through a long pause between polls still keep their riders.
void race_server_poll(race_server *server, double now)
{
    server->now = now;
    if (!server->clock_started) {
        server->clock_started = 1;
        server->race_start = now;
    }
    unsigned char bytes[wire_size + 1];
    net_address from;
    // The bound stops a flood from holding up resends and states; what is left waits for the next
    // poll.
    for (int i = 0; i < 4096; i++) {
        int length = net_recv(server->socket, bytes, wire_size, &from);
        if (length < 0) {
            if (net_last_error && strcmp(net_last_error, "WSAEMSGSIZE") == 0)
                continue;
            break;
        }
        if (length > 0)
            client_datagram(server, bytes, length, &from);
    }
    drop_silent_riders(server);
    resend_heads(server);
    send_states(server);
}

const net_address *race_server_address(const race_server *server)
{
    return &server->address;
}

// Riders count from their connect on, so one that hasn't sent its client info yet is included.
int race_server_rider_count(const race_server *server)
{
    int count = 0;
    for (const rider_slot &rider : server->slots)
        count += rider.used && !rider.is_ghost;
    return count;
}

uint32_t race_server_race(const race_server *server)
{
    return server->race;
}

// A negative slot means everybody; a free slot or one out of range is ignored.
void race_server_command(race_server *server, int slot, const char *command)
{
    int length = (int)strlen(command);
    if (slot < 0)
        reliable_to_all(server, -1, 24, command, length);
    else if (slot < race_server_slots && server->slots[slot].used)
        queue_reliable(server, &server->slots[slot], 24, command, length);
}

void race_server_chat(race_server *server, const char *text)
{
    reliable_to_all(server, -1, 19, text, (int)strlen(text));
}

void race_server_kick(race_server *server, int slot, const char *reason)
{
    if (slot >= 0 && slot < race_server_slots && server->slots[slot].used && !server->slots[slot].is_ghost)
        kick(server, slot, reason);
}

// Starts the next race with the same riders: tokens, descriptions and reliable queues stay. Riders
// get a notice (14), and their reply to it brings the announcement.
void race_server_restart(race_server *server)
{
    server->race++;
    server->race_start = server->now;
    server->last_states_tick = 0;
    server->ghost_count = 0;
    server->ghost_source = -1;
    unsigned char out[5] = {14};
    put32(out + 1, server->race);
    for (rider_slot &rider : server->slots) {
        // Ticks start low again in the new race; with has_state kept, its states would be refused
        // as older than the last one.
        rider.has_state = 0;
        rider.started = 0;
        rider.client_tick = 0;
        if (rider.used && !rider.is_ghost)
            send_bytes(server, &rider, out, sizeof out);
    }
    add_event(server, "restart %u", server->race);
}

// Hands out the server's own list. A line stays valid until later events push it out or the server
// is destroyed.
int race_server_events(const race_server *server, const char *const **out)
{
    *out = server->events;
    return server->event_count;
}
