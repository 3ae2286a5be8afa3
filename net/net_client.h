// The race-server client: its connection state as the world, the simulation and the
// front end read it, the rider tables the server fills, both reliable-message queues,
// and the step that runs the whole client once per fixed step. Offline (no socket)
// every value here is its offline value.
//
// The client sits below the game: what it needs of the race, the demos, the menus and
// the settings it reaches through net_game_services, which the game fills at start-up.
// Every service left null does nothing (and a question left null gets the offline
// answer), so the client runs and is tested without the front end.
#pragma once

#include "net/net_socket.h"
#include "sim/bike_contacts.h"

#include <stdint.h>

struct packed_rider_state;
struct bike_record;
struct vfile;

enum {
    net_no_slot = 160,
    net_rider_slots = 160,
    net_reliable_payload_max = 484,
    net_reliable_header_bytes = 13,
    net_kind_reliable = 17,
    net_body_erosion = 27,
    net_default_port = 19800,
    net_protocol_version = 29,
    net_receive_size = 1023,     // the most one datagram may carry
    net_fake_slots = 1024,
    net_server_request_max = 127,
    net_file_name_max = 461,  // "namefile " and the name within one reliable body
};

// One outgoing reliable message; the queue resends it until the server acknowledges it.
struct reliable_message {
    double resend_time;  // game clock seconds, 0.0 when new
    reliable_message *next;
    uint32_t sequence;
    int payload_length;
    unsigned char payload[net_reliable_payload_max];  // 13-byte header, kind byte, body
};

// A server reliable message that arrived ahead of its turn.
struct incoming_message {
    uint32_t sequence;
    int length;
    incoming_message *next;
    unsigned char datagram[net_receive_size + 1];  // the whole datagram, NUL after it
};

enum {
    client_contacting = 0,
    client_sending_info = 3,
    client_track_announced = 5,
    client_receiving_riders = 7,
    client_started = 9,
    client_racing = 11,
    client_restarting = 14,
    client_leaving = 15,
};

struct net_client_state {
    int socket;          // -1: offline
    int own_slot;        // 160: none
    uint32_t token;
    uint32_t race_number;  // 0: none yet; prefixed to every erosion message sent
    int grid_index;      // participation: 160 while the own rider takes no part
    uint32_t newest_state_tick[net_rider_slots];  // per slot, the tick of its newest state
    float off_course_bias;  // seconds
    reliable_message *outgoing_head;
    uint32_t outgoing_sequence;
    int32_t server_tick;  // S, the estimate of the server's current tick, 0: none yet

    char server_request[net_server_request_max + 1];  // "" when none
    const char *password;                             // null: none
    net_address server_address;
    int client_state;
    uint32_t time_limit_ticks, laps, gate_drop_tick;
    unsigned char track_digest[20];
    const char *track_name;  // interned
    uint32_t nonce;
    uint32_t last_server_tick;  // L
    double last_state_send_time;
    int last_rider_index;       // 160: none announced yet
    int gate_position_sent;
    int info_changed;
    int no_arcade;
    float off_course_scale;
    incoming_message *incoming_head;
    uint32_t incoming_expected;  // E
    // File transfer.
    int transfer_running;
    vfile *transfer_file;
    double next_part_time;
    char name_file_text[512];  // "namefile " and the name; "" when none
    // The simulated network: lag in seconds (at most 1), loss in percent.
    double fake_lag;
    int fake_loss;
};

extern net_client_state net_client;
// The server asked for with "--connect" (null: none); start-up hands it to
// net_client_request. The password and the simulated lag and loss are the record's,
// kept across resets.
extern const char *requested_server;

struct net_rider_tables_record {
    int lineup[net_rider_slots];  // 5 announced, 1 the own slot
    const char *model[net_rider_slots];
    char number[net_rider_slots][4];
    const char *name[net_rider_slots];
    const char *gear_texture[net_rider_slots];
    const char *helmet_texture[net_rider_slots];
    const char *graphics_texture[net_rider_slots];
    const char *wheels_texture[net_rider_slots];
    uint32_t lag[net_rider_slots];  // ticks
};
extern net_rider_tables_record net_rider_tables;

// The own rider's description as the settings hold it (empty texts for none).
struct net_own_rider {
    const char *model, *gear, *graphics, *wheels, *helmet, *number, *name;
};

// What the client calls of the layers above it.
struct net_game_services {
    double (*game_clock)(void);                     // seconds; null: the console's clock
    int (*shapes_verified)(void);                   // null: verified
    const char *(*find_track)(const char *folder);  // interned folder, or null
    void (*start_online_race)(const int *lineup, int time_limit_ticks, int laps, int gate_drop_tick);
    int (*loaded_track_digest)(unsigned char out[20]);  // 1 when a track is loaded
    void (*clear_state_history)(void);
    void (*add_state_to_history)(int slot, const packed_rider_state *state, uint32_t tick);
    int (*demo_recording)(void);
    void (*demo_write_record)(int type, const void *bytes, int length);
    int (*arcade_setting)(void);
    int (*rider_pages_shown)(void);  // 1 while the chooser or Bike Setup is on screen
    void (*own_rider)(net_own_rider *out);
    void (*bike_store_gate_tick)(bike_record *bike, int index, int tick);
    int *erode_level;   // null: the client's own
    int *force_reload;  // null: the client's own
};
extern net_game_services net_services;

// The file being offered to the server with "sendfile" (null: none) and the text the
// transfer sends at its end ("namefile <name>"; empty while none).
struct vfile;
extern vfile *transfer_file;
extern char transfer_name[1024];

// A new zeroed message at the end of the outgoing queue with its 13-byte header written
// and length 13; the caller appends the kind byte and body. Out of memory is fatal.
reliable_message *reliable_message_new(void);
// A reliable message with the kind byte and body; 0 (nothing queued) when the body does
// not fit or there is no socket ("Not connected to server").
int net_queue_reliable(int body_kind, const void *body, int length);
// Once per fixed step: the client's whole life (socket, datagrams, states).
void net_client_step(void);
// Closes the socket, frees both queues, clears the request and returns every value to
// its offline one. The simulated network's settings stay.
void net_client_reset(void);
// Starts sending an open file to the server under a name (the console's send-file
// command): queues "sendfile" and remembers "namefile <name>"; the parts follow once the
// server answers "sendready". 0, with the file closed, when the name cannot fit in a
// message ("Filename too long") or there is no connection.
int net_client_send_file(vfile *file, const char *name);
// Asks for a server ("host[:port]"): the next step connects.
void net_client_request(const char *server);
// The simulated network: lag in milliseconds (at most 1000), loss in percent.
void net_client_fake_network(int lag_ms, int loss_percent);
// Leaving for a local race: a leave datagram when connected, then the full reset.
void net_client_leave(void);
// Program shut-down: net_client_leave, then the socket layer shut down.
void net_client_shutdown(void);
// Online, an erode message as a reliable erosion body (kind 27, the race number, the
// message) at the end of the outgoing queue, and 1 (also when it is too long to send,
// which is logged). Offline 0, and nothing is queued.
int net_send_erosion(const unsigned char *bytes, int length);
