// Demo files: recording the riders' states to a file, playing one back, and the
// time-trial ghost.
#pragma once

#include <stdint.h>

struct vfile;

enum { demo_rider_slots = 160, demo_line_bytes = 1023, demo_entry_bytes = 44, demo_format_version = 6 };

// Record types of a version-6 file.
enum { demo_states_record = 1, demo_text_record = 2, demo_erode_level_record = 3, demo_erode_data_record = 5 };

// One demo rider as its header describes it (pooled texts, null when absent) and the
// slot the session gave it (-1 none).
struct demo_rider_entry {
    const char *model, *number, *name;
    const char *gear_texture, *graphics_texture, *wheels_texture, *helmet_texture;
    int slot;
};
extern demo_rider_entry demo_rider_tables[demo_rider_slots];

// Positions are 64-bit: a length word can give any 32-bit length.
struct demo_playback_record {
    vfile *file;
    int version;
    int rider_count;
    uint32_t previous_length;
    int64_t read_position;     // the next record's offset
    int64_t records_start;     // the header's length
    int next_record_tick;
    int first_record_tick;     // -1 until the first state record
    int tick_offset;           // added to every state tick: the ghost's shift
    int64_t applied_erosion_position;
    int ended;                 // a record ran past the end of the file
    const char *track;         // the demo's track folder (pooled)
};
extern demo_playback_record demo_playback;

struct demo_recording_record {
    vfile *file;
    uint32_t previous_length;
    char save_name[256];  // "namedemo": empty when none
    char path[600];       // where the recording goes once it stops
    char temporary[610];  // what is written meanwhile
    int rotate_backups;
};
extern demo_recording_record demo_recording;
// The chosen demo's game-data name ("@demos/x.vkdemo"); null: the default or the ghost.
extern const char *demo_file_name;

// Opens the recording and writes its header; nothing is recorded when it cannot open.
void demo_record_start(void);
// Closes the recording: the backups move on, the file takes its place, then the save name.
void demo_record_stop(void);
// One tick of recording; force samples and writes at once.
void demo_record_tick(int force);
// A record of the type at the current tick, when a recording is open.
void demo_write_record(int type, const void *payload, int length);
// 1 when a demo is open for playback.
int demo_play_open(void);
void demo_play_tick(void);
// Closes the playback and forgets its riders.
void demo_play_close(void);
// The playing demo's format version, 0 while none plays.
int demo_playback_version(void);
// For the session: the next demo rider not yet placed goes into the slot. 1 with its
// model, number, name and textures (gear, helmet, graphics, wheels), 0 when none remain.
int demo_place_next_rider(int slot, const char **model, const char **number, const char **name,
                          const char *textures[4]);
// Hands the simulation tick the demo services the ghost restart and the world step use,
// and the network client the history and the demo records it writes.
void demo_services_install(void);
