// What the world's track loader reads of the front end: the track list built at
// start-up, the game's window (handed to the editor) and the terrain-rendering choice.
// The front end fills these; until it does they hold their empty defaults.
#pragma once

struct tova_window;

struct track_list_entry {
    char *folder;        // the track's folder name
    char *display_name;  // first line of the folder's "desc"
};

// Entries in the order of the Track choice, grown by doubling.
struct track_list_record {
    track_list_entry *entries;
    int count;
    int capacity;
};
extern track_list_record track_list;

// Appends an entry (copies both texts): 1, or 0 with a message when the folder name is
// not a safe track folder name.
int track_list_add(const char *folder, const char *display_name);
// The first entry whose folder name equals folder exactly, or -1.
int track_list_find(const char *folder);
void track_list_clear(void);

// 1 when a name from outside (a demo header, a command line) may name a track folder:
// not empty, shorter than 256 characters, no "/" or "\" at its start, no ".." part, no
// ":" or control characters. Else 0.
int track_folder_name_is_safe(const char *folder);
// A track folder name from outside is taken only when it is safe and, once the track
// list has entries, is one of them: 1, else 0 with a message naming it.
int track_folder_acceptable(const char *folder);

extern tova_window *game_window;
// The texture of "!@title.png", loaded at start-up and drawn behind the loading status.
extern unsigned title_texture;

// The "Terrain Rendering Method" choice, and its texture method: Software 1,
// Hardware/Copy 2, Hardware/Direct 3, Shaders/Copy 2, Shaders/Direct 3 (others 3).
extern const char *terrain_rendering_method;
int terrain_method_from_choice(const char *choice);
