// A track is any folder that holds a height field in one of its four stored forms
// (plain, gzip-compressed, scrambled, compressed then scrambled), so a folder that holds
// two forms is listed twice. Its display name is the first line of its "desc" file, up
// to a carriage return, line feed or zero byte, or the folder itself without one. The
// list is sorted by display name, compared without regard to case, and sorted stably:
// tracks whose names compare equal keep the order of the file list. The two arrays are
// always in the same order, and the names array is the Track choice's options.
//
// Demos are the names under "demos/" ending ".vkdemo", in file-list order; each is shown
// by its last component up to its last dot.
#include "game/track_list.h"
#include "core/alloc.h"
#include "core/console.h"
#include "core/growable_array.h"
#include "core/vfile.h"
#include "game/settings.h"
#include "platform/tova_log.h"
#include "assets/texture_manager.h"
#include "world/track_loader.h"

#include <algorithm>
#include <ctype.h>
#include <stdio.h>
#include <string.h>
#include <string>
#include <vector>

track_list_record track_list;
demo_list_record demo_list;
const char *playback_row_names[playback_rows];
int playback_page;

static int ends_with(const char *text, const char *end)
{
    size_t n = strlen(text), m = strlen(end);
    return n >= m && strcmp(text + n - m, end) == 0;
}

static char *copy_range(const char *from, size_t length)
{
    char *copy = (char *)xmalloc(length + 1);
    memcpy(copy, from, length);
    copy[length] = 0;
    return copy;
}

// The first line of "@folder/desc", or a copy of the folder when there is none.
static char *read_display_name(const char *folder)
{
    std::string name = std::string("@") + folder + "/desc";
    vfile *desc = vfile_open(name.c_str(), "rb");
    if (!desc)
        return xstrdup(folder);
    std::string line;
    for (int c = vfile_getc(desc); c != EOF && c != '\r' && c != '\n' && c != 0; c = vfile_getc(desc))
        line += (char)c;
    vfile_close(desc);
    return copy_range(line.data(), line.size());
}

// Greater when a sorts after b: lower-cased characters up to the first difference or
// the end of a.
static int name_greater(const char *a, const char *b)
{
    for (;; a++, b++) {
        int x = tolower((unsigned char)*a), y = tolower((unsigned char)*b);
        if (x != y)
            return x > y;
        if (!*a)
            return 0;
    }
}

static void free_names(char **names, int count);

// The Track choice never keeps options that are about to be freed.
static void release_track_choice(void)
{
    static const char *const none[] = {"default"};
    if (track_choice.options == track_list.names) {
        track_choice.options = none;
        track_choice.option_count = 1;
        track_choice.current = 0;
    }
}

static int is_height_field(const char *name)
{
    static const char *const forms[] = {"/terrain.hf", "/terrain.hf.gz", "/terrain.hf.scram", "/terrain.hf.gz.scram"};
    for (const char *form : forms)
        if (ends_with(name, form))
            return 1;
    return 0;
}

static int is_demo(const char *name)
{
    return strncmp(name, "demos/", 6) == 0 && ends_with(name, ".vkdemo");
}

// The names of the file list that are wanted, in its order.
static std::vector<const char *> collect(const char *const *files, int (*wanted)(const char *))
{
    growable_array found;
    if (!growable_array_init(&found, (int)sizeof(const char *)))
        fatal_out_of_memory();
    for (const char *const *f = files; f && *f; f++)
        if (wanted(*f) && !growable_array_append(&found, f))
            fatal_out_of_memory();
    std::vector<const char *> names;
    for (int i = 0; i < found.count; i++)
        names.push_back(*(const char **)growable_array_at(&found, i));
    growable_array_free(&found);
    return names;
}

static char **new_text_array(int count)
{
    return count > 0 ? (char **)xmalloc((size_t)count * sizeof(char *)) : NULL;
}

int build_track_list(const char *const *files)
{
    release_track_choice();
    free_names(track_list.folders, track_list.count);
    free_names(track_list.names, track_list.count);
    track_list = track_list_record{NULL, NULL, 0};
    std::vector<const char *> found = collect(files, is_height_field);
    int count = (int)found.size();
    track_list.folders = new_text_array(count);
    track_list.names = new_text_array(count);
    for (int i = 0; i < count; i++) {
        const char *file = found[(size_t)i];
        track_list.folders[i] = copy_range(file, (size_t)(strrchr(file, '/') - file));
        track_list.names[i] = read_display_name(track_list.folders[i]);
    }
    track_list.count = count;

    std::vector<int> order((size_t)count);
    for (int i = 0; i < count; i++)
        order[(size_t)i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [](int a, int b) { return name_greater(track_list.names[b], track_list.names[a]) != 0; });
    std::vector<char *> folders(track_list.folders, track_list.folders + count);
    std::vector<char *> names(track_list.names, track_list.names + count);
    for (int i = 0; i < count; i++) {
        track_list.folders[i] = folders[(size_t)order[(size_t)i]];
        track_list.names[i] = names[(size_t)order[(size_t)i]];
    }
    if (count > 0) {
        track_choice.options = track_list.names;
        track_choice.option_count = count;
        if (track_choice.current >= count)
            track_choice.current = 0;
    }
    if (debug_level >= 1)
        for (int i = 0; i < count; i++)
            tova_log("%s -> %s\n", track_list.folders[i], track_list.names[i]);
    return count;
}

void build_demo_list(const char *const *files)
{
    free_names(demo_list.file_names, demo_list.count);
    free_names(demo_list.display_names, demo_list.count);
    demo_list = demo_list_record{NULL, NULL, 0};
    std::vector<const char *> found = collect(files, is_demo);
    int count = (int)found.size();
    demo_list.file_names = new_text_array(count);
    demo_list.display_names = new_text_array(count);
    for (int i = 0; i < count; i++) {
        const char *file = found[(size_t)i];
        demo_list.file_names[i] = xstrdup(file);
        const char *slash = strrchr(file, '/');
        const char *start = slash ? slash + 1 : file;
        const char *dot = strrchr(start, '.');
        demo_list.display_names[i] = copy_range(start, dot ? (size_t)(dot - start) : strlen(start));
        if (debug_level >= 1)
            tova_log("%s -> %s\n", demo_list.file_names[i], demo_list.display_names[i]);
    }
    demo_list.count = count;
    playback_page = 0;
    for (int row = 0; row < playback_rows; row++)
        playback_row_names[row] = row < count ? demo_list.display_names[row] : NULL;
}

int track_list_find(const char *folder)
{
    for (int i = 0; folder && i < track_list.count; i++)
        if (strcmp(track_list.folders[i], folder) == 0)
            return i;
    return -1;
}

void select_track(const char *folder)
{
    int i = track_list_find(folder);
    if (i >= 0)
        ui_choice_set(&track_choice, track_list.names[i]);
}

const char *track_display_name(const char *folder)
{
    int i = track_list_find(folder);
    return i >= 0 ? track_list.names[i] : NULL;
}

const char *chosen_track_folder(void)
{
    int i = track_choice.current;
    return track_choice.options == track_list.names && i >= 0 && i < track_list.count ? track_list.folders[i] : NULL;
}

int track_folder_acceptable(const char *folder)
{
    if (!track_folder_name_is_safe(folder)) {
        console_printf("Refused track folder name '%.200s'\n", folder ? folder : "");
        return 0;
    }
    if (track_list.count > 0 && track_list_find(folder) < 0) {
        console_printf("Unknown track '%.200s'\n", folder);
        return 0;
    }
    return 1;
}

static void free_names(char **names, int count)
{
    for (int i = 0; i < count; i++)
        tracked_free(names[i]);
    tracked_free(names);
}

void free_track_and_demo_lists(void)
{
    release_track_choice();
    free_names(track_list.folders, track_list.count);
    free_names(track_list.names, track_list.count);
    track_list = track_list_record{NULL, NULL, 0};
    free_names(demo_list.file_names, demo_list.count);
    free_names(demo_list.display_names, demo_list.count);
    demo_list = demo_list_record{NULL, NULL, 0};
    for (const char *&row : playback_row_names)
        row = NULL;
}
