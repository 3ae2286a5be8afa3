// A race server for LAN races and for testing the client against: one UDP socket, up to
// 160 riders, one track, races that restart on request. It has no thread and no clock
// of its own: race_server_poll drains the socket, answers, and sends what is due at the
// time the caller gives.
#pragma once

#include "net/net_socket.h"

#include <stdint.h>

enum { race_server_slots = 160, race_server_event_max = 256 };
// A rider not heard from for this long is dropped as if it had left.
#define race_server_silence_seconds 30.0

struct race_server_config {
    int port;               // 0 picks a free one
    const char *bind;       // "0.0.0.0" when null
    const char *track;      // folder name announced to clients
    unsigned char track_digest[20];
    int laps;
    int minutes;            // time limit, 0 none
    const char *password;   // null: none; never logged
    const char *uploads;    // folder for uploaded files, null: uploads refused
    int ghost;              // 1: a ghost rider replays the first rider to send states, 2 s late
    const char *redirect;   // non-null: every connect is sent there instead
    int max_riders;         // 0: 160
};

struct race_server;

// Null (with the reason logged) when the socket cannot be opened or bound.
race_server *race_server_create(const race_server_config *config);
// Tells every rider the server is gone (datagram 15), then frees it.
void race_server_destroy(race_server *server);
void race_server_poll(race_server *server, double now);
// The address the server listens on.
const net_address *race_server_address(const race_server *server);
int race_server_rider_count(const race_server *server);
uint32_t race_server_race(const race_server *server);

// What the operator or a test can do.
void race_server_command(race_server *server, int slot, const char *command);  // body 24; -1: all
void race_server_chat(race_server *server, const char *text);                   // body 19 to all
void race_server_kick(race_server *server, int slot, const char *reason);       // datagram 16
void race_server_restart(race_server *server);
// The events so far ("join 0 Ann", "chat 0 hi", "gate 0 3 700", "part 0 256",
// "upload x.trk", "leave 0", "timeout 0"), oldest first; the count, at most race_server_event_max (older ones are dropped).
int race_server_events(const race_server *server, const char *const **out);
