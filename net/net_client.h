// The race-server client's connection state, as far as the world and the simulation
// read it, and the outgoing reliable-message queue the erosion relay writes into.
// Offline (no socket) every value here is its offline value.
#pragma once

#include "sim/bike_contacts.h"

#include <stdint.h>

enum {
    net_no_slot = 160,
    net_rider_slots = 160,
    net_reliable_payload_max = 484,
    net_reliable_header_bytes = 13,
    net_kind_reliable = 17,
    net_body_erosion = 27,
};

// One outgoing reliable message; the queue resends it until the server acknowledges it.
struct reliable_message {
    double resend_time;  // game clock seconds, 0.0 when new
    reliable_message *next;
    uint32_t sequence;
    int payload_length;
    unsigned char payload[net_reliable_payload_max];  // 13-byte header, kind byte, body
};

struct net_client_state {
    int socket;          // -1: offline
    int own_slot;        // 160: none
    uint32_t token;
    uint32_t race_number;  // prefixed to every erosion message sent
    int grid_index;      // participation: 160 while the own rider takes no part
    uint32_t newest_state_tick[net_rider_slots];
    float off_course_bias;  // seconds
    reliable_message *outgoing_head;
    uint32_t outgoing_sequence;
    int32_t server_tick;  // the estimate of the server's current tick, 0: none yet
};

extern net_client_state net_client;
// Run options, kept across resets: the server asked for with "--connect" (null: none),
// the password given to it (never logged nor saved), and the simulated lag (seconds,
// 0..1) and loss (percent).
extern const char *requested_server;
extern const char *net_password;
extern double net_fake_lag;
extern int net_fake_loss;
// The knockout table the server sets is the simulation's crash_penalty_ticks
// (sim/bike_contacts.h); reset clears it.

// The file being offered to the server with "sendfile" (null: none) and the text the
// transfer sends at its end ("namefile <name>"; empty while none).
struct vfile;
extern vfile *transfer_file;
extern char transfer_name[1024];

// A new zeroed message at the end of the outgoing queue with its 13-byte header written
// and length 13; the caller appends the kind byte and body. Out of memory is fatal.
reliable_message *reliable_message_new(void);
// Once per fixed step: the client's whole life (socket, datagrams, states). Offline
// there is nothing to do until the client is built.
void net_client_step(void);
// Frees the outgoing queue and returns every value to its offline one (socket -1).
void net_client_reset(void);
// Online, an erode message as a reliable erosion body (kind 27, the race number, the
// message) at the end of the outgoing queue, and 1 (also when it is too long to send,
// which is logged). Offline 0, and nothing is queued.
int net_send_erosion(const unsigned char *bytes, int length);
// A relayed reliable body starting at its kind byte: an erosion body (kind 27) of the
// current race goes to erode_receive; anything else is ignored. 1 when it was taken.
int net_handle_erosion_body(const unsigned char *body, int length);
