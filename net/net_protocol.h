// The race-server protocol on the client's side: the datagrams it sends, the password
// proof, the rider text, reliable receipt and the handling of every server datagram.
#pragma once

#include "net/net_socket.h"

#include <stdint.h>

enum {
    net_rider_text_room = 982,        // in a client-info datagram
    net_reliable_rider_room = 465,    // in a reliable body 3
    net_state_record_bytes = 47,
    net_incoming_window = 1024,       // how far ahead a reliable message is kept
};

void net_put_u32(unsigned char *out, uint32_t value);
uint32_t net_get_u32(const unsigned char *in);

// Each sends its datagram to the server and says so on the console; 1 when sent.
int send_connect(void);
int send_client_info(void);
int send_bike_ack(void);
int send_own_state(void);
// A fixed datagram of the client step: kind, own slot, token, then value (13 bytes) or
// nothing (9 bytes, value_count 0). Failures shown as "sendto error (...)".
int net_send_short(int kind, int value_count, uint32_t value);
// Sends bytes to the server; "Not connected to server" without a socket.
int net_send_to_server(const unsigned char *bytes, int length);

// The four digest bytes of the password and token, as the datagram carries them.
uint32_t net_password_proof(const char *password, uint32_t token);

// The own rider text into destination (room bytes, a NUL after it); its length.
int build_rider_text(char *destination, int room);
void parse_rider_text(int slot, const char *text);

// One datagram as received: refused unless it comes from the server's address.
// sender null: taken as the server's (tests).
void net_dispatch_datagram(const unsigned char *bytes, int length, const net_address *sender);
// One in-order reliable message from the server (the whole datagram, NUL after it).
void handle_reliable_body(const unsigned char *datagram, int length);
// Clears the once-a-second latch of the short-datagram message (tests).
void net_protocol_reset_messages(void);
