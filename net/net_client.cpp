// The client's state and its step. The fixed-step loop calls net_client_step once per
// 1/128 s: it opens the socket when a server is requested, drains every waiting datagram
// (through the simulated network when one is set), streams a file part, resends the
// head of the outgoing reliable queue and sends the datagram of the current state.
//
// Only the head of the outgoing queue is ever on the wire; the rest wait until it is
// acknowledged. The state datagram goes out once a second (every step while racing),
// and a state change made by the server sets the send time to 0 so the new state
// speaks on the same step. Offline, erode_send applies its own messages; online it
// hands them to net_send_erosion, and they come back through the server like
// everyone else's.
#include "net/net_client.h"

#include "core/alloc.h"
#include "core/console.h"
#include "core/random.h"
#include "core/vfile.h"
#include "net/net_protocol.h"
#include "sim/tick_links.h"
#include "platform/tova_log.h"

#include <math.h>
#include <stdio.h>
#include <string.h>
#include <sys/random.h>

static net_client_state offline_client(void)
{
    net_client_state offline;
    memset(&offline, 0, sizeof offline);
    offline.socket = -1;
    offline.own_slot = net_no_slot;
    offline.grid_index = net_no_slot;
    offline.last_rider_index = net_no_slot;
    offline.off_course_bias = 10.0f;
    offline.off_course_scale = 1.5f;
    return offline;
}

net_client_state net_client = offline_client();
net_rider_tables_record net_rider_tables;
net_game_services net_services;
const char *requested_server;

struct fake_datagram {
    double arrival_time;
    unsigned char data[net_receive_size + 1];
    int length;
    net_address sender;
};

static fake_datagram fake_pool[net_fake_slots];
static fake_datagram *fake_queue[net_fake_slots];
static int fake_count = -1;  // -1 until the queue's pointers are set up

reliable_message *reliable_message_new(void)
{
    reliable_message *message = (reliable_message *)xmalloc(sizeof(reliable_message));
    memset(message, 0, sizeof *message);
    message->sequence = net_client.outgoing_sequence++;
    message->payload[0] = net_kind_reliable;
    net_put_u32(message->payload + 1, (uint32_t)net_client.own_slot);
    net_put_u32(message->payload + 5, net_client.token);
    net_put_u32(message->payload + 9, message->sequence);
    message->payload_length = net_reliable_header_bytes;
    reliable_message **end = &net_client.outgoing_head;
    while (*end)
        end = &(*end)->next;
    *end = message;
    return message;
}

int net_queue_reliable(int body_kind, const void *body, int length)
{
    if (net_client.socket < 0) {
        console_print("Not connected to server");
        return 0;
    }
    if (length < 0 || net_reliable_header_bytes + 1 + length > net_reliable_payload_max)
        return 0;
    reliable_message *message = reliable_message_new();
    message->payload[net_reliable_header_bytes] = (unsigned char)body_kind;
    memcpy(message->payload + net_reliable_header_bytes + 1, body, (size_t)length);
    message->payload_length += 1 + length;
    return 1;
}

static double client_now(void)
{
    return net_services.game_clock ? net_services.game_clock() : console_front_end.game_time;
}

void net_client_reset(void)
{
    if (net_client.socket >= 0)
        net_close(net_client.socket);
    while (net_client.outgoing_head) {
        reliable_message *next = net_client.outgoing_head->next;
        tracked_free(net_client.outgoing_head);
        net_client.outgoing_head = next;
    }
    while (net_client.incoming_head) {
        incoming_message *next = net_client.incoming_head->next;
        tracked_free(net_client.incoming_head);
        net_client.incoming_head = next;
    }
    if (net_client.transfer_file)
        vfile_close(net_client.transfer_file);
    const char *password = net_client.password;
    double fake_lag = net_client.fake_lag;
    int fake_loss = net_client.fake_loss;
    net_client = offline_client();
    net_client.password = password;
    net_client.fake_lag = fake_lag;
    net_client.fake_loss = fake_loss;
    memset(crash_penalty_ticks, 0, sizeof crash_penalty_ticks);
    if (fake_count > 0)
        fake_count = 0;
}

int net_send_erosion(const unsigned char *bytes, int length)
{
    if (net_client.socket < 0)
        return 0;
    if (length < 0 || 5 + length > net_reliable_payload_max - net_reliable_header_bytes) {
        tova_log("Erode message of %d bytes is too long to send\n", length);
        return 1;
    }
    reliable_message *message = reliable_message_new();
    unsigned char *out = message->payload + message->payload_length;
    out[0] = net_body_erosion;
    net_put_u32(out + 1, net_client.race_number);
    memcpy(out + 5, bytes, (size_t)length);
    message->payload_length += 5 + length;
    return 1;
}

int net_client_send_file(vfile *file, const char *name)
{
    if (strlen(name) > net_file_name_max) {
        console_print("Filename too long");
        vfile_close(file);
        return 0;
    }
    if (!net_queue_reliable(24, "sendfile", 8)) {
        vfile_close(file);
        return 0;
    }
    if (net_client.transfer_file)
        vfile_close(net_client.transfer_file);
    net_client.transfer_file = file;
    net_client.transfer_running = 0;
    snprintf(net_client.name_file_text, sizeof net_client.name_file_text, "namefile %s", name);
    return 1;
}

void net_client_request(const char *server)
{
    snprintf(net_client.server_request, sizeof net_client.server_request, "%s", server ? server : "");
}

void net_client_fake_network(int lag_ms, int loss_percent)
{
    double lag = lag_ms / 1000.0;
    net_client.fake_lag = lag < 0 ? 0 : lag > 1.0 ? 1.0 : lag;
    net_client.fake_loss = loss_percent < 0 ? 0 : loss_percent > 100 ? 100 : loss_percent;
}

void net_client_leave(void)
{
    if (net_client.socket >= 0)
        net_send_short(15, 0, 0);
    net_client_reset();
}

void net_client_shutdown(void)
{
    net_client_leave();
    net_shutdown();
}

// The redirect nonce must not be guessable from outside, so it comes from the system.
static uint32_t fresh_nonce(void)
{
    uint32_t nonce = 0;
    if (getrandom(&nonce, sizeof nonce, 0) != (ssize_t)sizeof nonce)
        nonce = (uint32_t)(fmod(client_now(), 1.0) * 1000000.0) * 1103515245u + 12345u;
    return nonce;
}

static int open_connection(double now)
{
    if (net_services.shapes_verified && !net_services.shapes_verified()) {
        console_print("Fixed file mismatch\n");
        net_client.server_request[0] = 0;
        return 0;
    }
    if (!net_resolve(&net_client.server_address, net_client.server_request, net_default_port)) {
        console_print("Can't resolve address\n");
        net_client.server_request[0] = 0;
        return 0;
    }
    net_client.socket = net_open();
    if (net_client.socket < 0) {
        console_print("Can't create socket\n");
        net_client.server_request[0] = 0;
        return 0;
    }
    net_client.client_state = client_contacting;
    net_client.last_state_send_time = now;
    net_client.nonce = fresh_nonce();
    send_connect();
    return 1;
}

static int fake_network_on(void)
{
    return net_client.fake_lag > 0.0 || net_client.fake_loss > 0;
}

// One datagram through the simulated network into out; its length, or -1 when none is due.
static int fake_receive(unsigned char *out, net_address *from, double now)
{
    if (fake_count < 0) {
        for (int i = 0; i < net_fake_slots; i++)
            fake_queue[i] = &fake_pool[i];
        fake_count = 0;
    }
    int threshold = net_client.fake_loss * 32768 / 100;
    while (fake_count < net_fake_slots) {
        fake_datagram *slot = fake_queue[fake_count];
        int length = net_recv(net_client.socket, slot->data, net_receive_size, &slot->sender);
        if (length < 0)
            break;
        slot->length = length;
        slot->arrival_time = now;
        if (rand15_next() >= threshold)
            fake_count++;
    }
    if (fake_count == 0 || !(fake_queue[0]->arrival_time + net_client.fake_lag < now))
        return -1;
    fake_datagram *first = fake_queue[0];
    int length = first->length < net_receive_size ? first->length : net_receive_size;
    memcpy(out, first->data, (size_t)length);
    *from = first->sender;
    memmove(fake_queue, fake_queue + 1, sizeof fake_queue[0] * (size_t)(fake_count - 1));
    fake_queue[--fake_count] = first;
    return length;
}

static void receive_all(double now)
{
    unsigned char datagram[net_receive_size + 1];
    net_address from;
    for (;;) {
        int length = fake_network_on() ? fake_receive(datagram, &from, now)
                                       : net_recv(net_client.socket, datagram, net_receive_size, &from);
        if (length < 0) {
            // An oversized datagram is dropped; the socket may hold more behind it.
            if (net_last_error && strcmp(net_last_error, "WSAEMSGSIZE") == 0) {
                console_printf("%s", net_last_error);
                continue;
            }
            break;
        }
        net_dispatch_datagram(datagram, length, &from);
        if (net_client.socket < 0)
            return;
    }
    if (net_last_error)
        console_printf("%s", net_last_error);
}

static void send_file_part(double now)
{
    if (!net_client.transfer_running || now < net_client.next_part_time || !net_client.transfer_file)
        return;
    net_client.next_part_time = now + 0.25;
    unsigned char body[10 + 256];
    memcpy(body, "sendpart -", 10);
    size_t read = vfile_read(net_client.transfer_file, body + 10, 256);
    if (read > 0) {
        net_queue_reliable(24, body, 10 + (int)read);
        return;
    }
    vfile_close(net_client.transfer_file);
    net_client.transfer_file = NULL;
    net_queue_reliable(24, net_client.name_file_text, (int)strlen(net_client.name_file_text));
}

static void resend_head(double now)
{
    reliable_message *head = net_client.outgoing_head;
    if (head && head->resend_time < now) {
        head->resend_time = now + 0.5;
        net_send_to_server(head->payload, head->payload_length);
    }
}

static void racing_step(void)
{
    bike_record *bike = net_client.own_slot != net_no_slot && net_client.grid_index != net_no_slot
                            ? tick_links.rider_slots[net_client.own_slot]
                            : NULL;
    if (bike) {
        int position = tick_services.bike_gate_position(bike);
        if (position != net_client.gate_position_sent && position > 0) {
            net_client.gate_position_sent = position;
            unsigned char body[12];
            net_put_u32(body, net_client.race_number);
            net_put_u32(body + 4, (uint32_t)(position - 1));
            net_put_u32(body + 8, (uint32_t)tick_services.bike_gate_tick(bike, position - 1));
            net_queue_reliable(21, body, sizeof body);
        }
    }
    send_own_state();
    if (net_client.info_changed && !(net_services.rider_pages_shown && net_services.rider_pages_shown())) {
        char text[net_reliable_rider_room + 1];
        int length = build_rider_text(text, net_reliable_rider_room);
        if (net_queue_reliable(3, text, length))
            net_client.info_changed = 0;
    }
}

static void state_datagram(double now)
{
    int state = net_client.client_state;
    if (state == client_racing) {
        racing_step();
        return;
    }
    if (now < net_client.last_state_send_time + 1.0)
        return;
    net_client.last_state_send_time = now;
    switch (state) {
    case client_contacting: send_connect(); break;
    case client_sending_info: send_client_info(); break;
    case client_track_announced:
        if (net_send_short(5, 1, net_client.race_number))
            console_print("Sending track acknowledgment\n");
        break;
    case client_receiving_riders: send_bike_ack(); break;
    case client_started: net_send_short(9, 1, net_client.race_number); break;
    case client_restarting:
        if (net_send_short(14, 1, net_client.race_number))
            console_print("Sending restart\n");
        break;
    case client_leaving:
        if (net_send_short(15, 0, 0))
            console_print("Disconnecting\n");
        break;
    }
}

void net_client_step(void)
{
    if (!net_client.server_request[0])
        return;
    double now = client_now();
    if (net_client.socket < 0 && !open_connection(now))
        return;
    if (net_client.server_tick > 0)
        net_client.server_tick++;
    receive_all(now);
    if (net_client.socket < 0)
        return;
    send_file_part(now);
    resend_head(now);
    state_datagram(now);
}
