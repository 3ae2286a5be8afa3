// The multiplayer client's state as the rest of the program reads it. Until the client
// itself exists only the offline values live here, with the outgoing reliable queue and
// both ends of the erosion relay: offline, erode_send applies its own messages, and
// online it hands them to net_send_erosion, and they come back through the server like
// everyone else's.
#include "net/net_client.h"
#include "core/alloc.h"
#include "platform/tova_log.h"
#include "world/erosion_messages.h"

#include <string.h>

net_client_state net_client = {-1, net_no_slot, 0, 0, net_no_slot, {0}, 10.0f, NULL, 0};
const char *requested_server;
const char *net_password;
double net_fake_lag;
int net_fake_loss;

static void put_u32(unsigned char *out, uint32_t value)
{
    out[0] = (unsigned char)(value & 0xFF);
    out[1] = (unsigned char)((value >> 8) & 0xFF);
    out[2] = (unsigned char)((value >> 16) & 0xFF);
    out[3] = (unsigned char)((value >> 24) & 0xFF);
}

vfile *transfer_file;
char transfer_name[1024];

reliable_message *reliable_message_new(void)
{
    reliable_message *message = (reliable_message *)xmalloc(sizeof(reliable_message));
    memset(message, 0, sizeof *message);
    message->sequence = net_client.outgoing_sequence++;
    message->payload[0] = net_kind_reliable;
    put_u32(message->payload + 1, (uint32_t)net_client.own_slot);
    put_u32(message->payload + 5, net_client.token);
    put_u32(message->payload + 9, message->sequence);
    message->payload_length = net_reliable_header_bytes;
    reliable_message **end = &net_client.outgoing_head;
    while (*end)
        end = &(*end)->next;
    *end = message;
    return message;
}

void net_client_step(void)
{
}

void net_client_reset(void)
{
    while (net_client.outgoing_head) {
        reliable_message *next = net_client.outgoing_head->next;
        tracked_free(net_client.outgoing_head);
        net_client.outgoing_head = next;
    }
    memset(&net_client, 0, sizeof net_client);
    net_client.socket = -1;
    net_client.own_slot = net_no_slot;
    net_client.grid_index = net_no_slot;
    net_client.off_course_bias = 10.0f;
    memset(crash_penalty_ticks, 0, sizeof crash_penalty_ticks);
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
    put_u32(out + 1, net_client.race_number);
    memcpy(out + 5, bytes, (size_t)length);
    message->payload_length += 5 + length;
    return 1;
}

int net_handle_erosion_body(const unsigned char *body, int length)
{
    if (length < 5 || body[0] != net_body_erosion)
        return 0;
    uint32_t race = (uint32_t)body[1] | (uint32_t)body[2] << 8 | (uint32_t)body[3] << 16 | (uint32_t)body[4] << 24;
    if (race != net_client.race_number)
        return 0;
    erode_receive(body + 5, length - 5);
    return 1;
}
