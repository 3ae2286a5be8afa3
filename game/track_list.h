// The tracks that can be raced and the demos that can be played back, found once at
// start-up among the names the file layer knows.
#pragma once

struct track_list_record {
    char **folders;  // each track's folder, as in "@" folder "/" file
    char **names;    // each track's display name; the Track choice's options
    int count;
};
extern track_list_record track_list;

struct demo_list_record {
    char **file_names;     // "demos/....vkdemo", in file-list order
    char **display_names;  // the last component without its extension
    int count;
};
extern demo_list_record demo_list;

enum { playback_rows = 20 };
// The Playback Race page's rows (page 0 at start-up) and its page number.
extern const char *playback_row_names[playback_rows];
extern int playback_page;

// Builds the track list from a null-terminated list of game-data names, reading each
// track's "desc", sorted by display name; makes the names the Track choice's options.
// The number of tracks (0: none found, and the list is empty).
int build_track_list(const char *const *files);
// Builds the demo list and fills the Playback Race page's first rows.
void build_demo_list(const char *const *files);
// Chooses the track whose folder is exactly folder; with none the choice stays.
void select_track(const char *folder);
// The first listed track with exactly this folder, or -1.
int track_list_find(const char *folder);
// The display name of a listed folder, or null.
const char *track_display_name(const char *folder);
// The folder of the Track choice's current track, or null.
const char *chosen_track_folder(void);
// A track folder name from outside is taken only when it is safe and, once the track
// list has entries, is one of them: 1, else 0 with a message naming it.
int track_folder_acceptable(const char *folder);
// Frees both lists and empties them.
void free_track_and_demo_lists(void);
