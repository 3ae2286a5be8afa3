// What the simulation tick reads and calls of the layers above it: the race session and
// its rider slots, the running order, the network client's state, and the race, history
// and demo services of the front end. The simulation includes none of their headers:
// at start-up the game points these links at its own records and installs its services.
// Until it does, every link points at an empty default of the tick's own (no race, no
// riders, offline) and every service has the least body that keeps the tick sound.
#pragma once

#include <stdint.h>

struct bike_record;

enum { tick_rider_slots = 160, tick_no_slot = 160 };

struct tick_links_record {
    // The race session.
    int *current_tick;
    const int *gate_drop_tick;
    const int *single_rider;       // a time trial: one rider against the ghost
    bike_record **rider_slots;     // tick_rider_slots entries; the ghost restart changes them
    int *rider_slot_kind;          // 0 local player, 1 history-driven, 2 robot
    const int *followed_slot;      // the slot the HUD follows
    const int *running_order_rows;
    // The network client.
    const int *net_socket;         // -1 offline
    const int *own_slot;           // tick_no_slot: none
    const int *participation;      // tick_no_slot while the own rider takes no part
    const float *off_course_bias;  // seconds
    const uint32_t *newest_state_tick;  // per slot, the tick of the newest state received
};
extern tick_links_record tick_links;
void tick_links_default(void);

// One rider of the ghost demo: the texts of its rider description.
struct demo_rider_info {
    char model[64];
    char gear_texture[256], graphics_texture[256], wheels_texture[256], helmet_texture[256];
    char number[8];
};

struct tick_services_record {
    // Race progress and standings.
    void (*apply_history_to_rider)(int slot, int tick);
    int (*bike_lap_number)(bike_record *bike);
    int (*bike_gate_position)(bike_record *bike);
    int (*bike_gate_tick)(const bike_record *bike, int position);
    void (*bike_reset_gate_position)(bike_record *bike, int position);
    int (*bike_check_race_end)(bike_record *bike);
    int (*section_too_slow)(bike_record *bike, int position);
    void (*update_standings)(void);
    // Demos: recording, playback and the ghost.
    void (*demo_record_tick)(int force);
    void (*demo_play_tick)(void);
    void (*demo_play_close)(void);  // closes the playback and forgets its riders
    void (*demo_record_stop)(void);
    void (*demo_record_start)(void);
    int (*demo_play_open)(void);    // opens the track's fastest lap as the ghost
    int (*demo_rider_count)(void);
    int (*demo_rider)(int index, demo_rider_info *out);  // 1 when the rider is known
    void (*demo_map_rider)(int index, int slot);
    // Grows the crossing list to position + 1 entries (new ones -1) and stores the tick.
    void (*bike_store_gate_tick)(bike_record *bike, int position, int tick);
};
extern tick_services_record tick_services;
// The least services: the race rules answered from the bike record and the track's lap
// structure (no standings), no history and no demo.
void tick_services_default(void);
