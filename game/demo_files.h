// Demo files: recording the riders' states to a file, playing one back, and the
// time-trial ghost.
#pragma once

struct vfile;

// The recording being made: its file (null when none) and the name "namedemo" gave it,
// under which it is saved at its stop (empty: none).
struct demo_recording_record {
    vfile *file;
    char save_name[1024];
};
extern demo_recording_record demo_recording;

// Opens the recording and writes its header; nothing is recorded when it cannot open.
void demo_record_start(void);
void demo_record_stop(void);
// One tick of recording; force writes at once.
void demo_record_tick(int force);
// 1 when a demo is open for playback.
int demo_play_open(void);
void demo_play_tick(void);
// Closes the playback and forgets its riders.
void demo_play_close(void);
