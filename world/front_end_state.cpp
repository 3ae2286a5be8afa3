// The front-end state the world reads. The track list keeps its own copies of the names.
//
// Track folder names arrive from outside the program (demo headers, the command line)
// and become parts of file names, so they are checked before any file is opened: a name
// that climbs out of the data folders, starts at the file system's root or carries
// control characters is never a track folder.
#include "world/front_end_state.h"
#include "core/alloc.h"
#include "core/console.h"

#include <stdio.h>
#include <string.h>

track_list_record track_list;
tova_window *game_window;
unsigned title_texture;
const char *terrain_rendering_method = "Hardware/Direct";

int track_folder_name_is_safe(const char *folder)
{
    if (!folder || !folder[0] || strlen(folder) >= 256)
        return 0;
    if (folder[0] == '/' || folder[0] == '\\')
        return 0;
    for (const char *c = folder; *c; c++)
        if ((unsigned char)*c < 32 || *c == 127 || *c == ':' || *c == '\\')
            return 0;
    // A ".." part anywhere: between separators or at either end.
    for (const char *part = folder; *part;) {
        size_t length = strcspn(part, "/");
        if (length == 2 && part[0] == '.' && part[1] == '.')
            return 0;
        part += length;
        if (*part == '/')
            part++;
    }
    return 1;
}

int track_folder_acceptable(const char *folder)
{
    char message[400];
    if (!track_folder_name_is_safe(folder)) {
        snprintf(message, sizeof message, "Refused track folder name '%.200s'\n", folder ? folder : "");
        console_print(message);
        return 0;
    }
    if (track_list.count > 0 && track_list_find(folder) < 0) {
        snprintf(message, sizeof message, "Unknown track '%.200s'\n", folder);
        console_print(message);
        return 0;
    }
    return 1;
}

int track_list_add(const char *folder, const char *display_name)
{
    if (!track_folder_name_is_safe(folder)) {
        char message[400];
        snprintf(message, sizeof message, "Refused track folder name '%.200s'\n", folder ? folder : "");
        console_print(message);
        return 0;
    }
    if (track_list.count == track_list.capacity) {
        int capacity = track_list.capacity ? track_list.capacity * 2 : 16;
        track_list_entry *grown =
            (track_list_entry *)tracked_realloc(track_list.entries, (size_t)capacity * sizeof(track_list_entry));
        if (!grown)
            fatal_out_of_memory();
        track_list.entries = grown;
        track_list.capacity = capacity;
    }
    track_list_entry *entry = &track_list.entries[track_list.count++];
    entry->folder = xstrdup(folder);
    entry->display_name = xstrdup(display_name ? display_name : folder);
    return 1;
}

int track_list_find(const char *folder)
{
    if (!folder)
        return -1;
    for (int i = 0; i < track_list.count; i++)
        if (strcmp(track_list.entries[i].folder, folder) == 0)
            return i;
    return -1;
}

void track_list_clear(void)
{
    for (int i = 0; i < track_list.count; i++) {
        tracked_free(track_list.entries[i].folder);
        tracked_free(track_list.entries[i].display_name);
    }
    tracked_free(track_list.entries);
    track_list = track_list_record{NULL, 0, 0};
}

int terrain_method_from_choice(const char *choice)
{
    static const struct {
        const char *name;
        int method;
    } methods[] = {
        {"Software", 1}, {"Hardware/Copy", 2}, {"Hardware/Direct", 3}, {"Shaders/Copy", 2}, {"Shaders/Direct", 3},
    };
    for (const auto &m : methods)
        if (choice && strcmp(choice, m.name) == 0)
            return m.method;
    return 3;
}
