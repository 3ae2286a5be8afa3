// The file index: one sorted list of every stored file that can serve a game-data name.
// It is built once, on the first game-data open or file_list, and kept for the run.
//
// Loose files come first: each root is scanned recursively and every regular file below
// it becomes an entry whose lookup name is its path after the root and whose precedence
// is the root's position. A folder reached again through a symbolic link while it is
// already being scanned is skipped, so a link loop cannot make the scan endless.
//
// Then archives: every loose entry whose name ends in ".saf" (and is longer than that),
// in sorted order, takes the next archive number, counted from the number of roots,
// whether or not it can be read; its members become entries with that number as their
// precedence. So of two archives holding one name, the one whose own name sorts first
// wins, and "zzzz.saf" loses to all. A .saf archive is a text header of lines
// "<size> <name>\n" ended by "-\n", then the members' bytes back to back in header
// order. A header that is cut short, has a line of 1024 characters or more, a line that
// does not start with a number, a negative size, or sizes that run past the archive's
// end drops the whole archive: none of its members stays.
//
// The index is sorted by lookup name with A-Z folded to a-z (bytes compared as signed),
// then by precedence, so the first entry of a name is the one that serves it.
#include "core/file_index.h"
#include "core/alloc.h"
#include "core/heap_sort.h"
#include "core/scram.h"
#include "core/search_roots.h"
#include "core/vfile.h"

#include <dirent.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

enum { archive_line_size = 1024, deepest_folder = 64 };

static growable_array file_index;
static int index_built;
static const char **distinct_names;
static const char *no_names[1] = {NULL};

struct folder_ancestor {
    dev_t device;
    ino_t inode;
    const folder_ancestor *parent;
};

static char fold_case(char c)
{
    return c >= 'A' && c <= 'Z' ? (char)(c - 'A' + 'a') : c;
}

int file_index_compare_names(const char *a, const char *b)
{
    for (;; a++, b++) {
        int x = (signed char)fold_case(*a), y = (signed char)fold_case(*b);
        if (x != y)
            return x - y;
        if (!x)
            return 0;
    }
}

static int file_index_compare(const void *first, const void *second)
{
    const file_index_entry *a = (const file_index_entry *)first, *b = (const file_index_entry *)second;
    int by_name = file_index_compare_names(a->lookup_name, b->lookup_name);
    if (by_name)
        return by_name;
    return a->precedence < b->precedence ? -1 : a->precedence > b->precedence;
}

static file_index_entry *entry_at(int position)
{
    return (file_index_entry *)growable_array_at(&file_index, position);
}

static int append_entry(char *owned_text, const char *container, const char *lookup_name, long size,
                        int precedence)
{
    file_index_entry entry = {owned_text, container, lookup_name, 0, size, precedence};
    if (growable_array_append(&file_index, &entry))
        return 1;
    tracked_free(owned_text);
    return 0;
}

static void scan_root_folder(const char *folder, size_t root_length, int precedence,
                             const folder_ancestor *ancestors, int depth)
{
    DIR *directory = opendir(folder);
    if (!directory)
        return;
    struct dirent *item;
    while ((item = readdir(directory)) != NULL) {
        if (strcmp(item->d_name, ".") == 0 || strcmp(item->d_name, "..") == 0)
            continue;
        char *path = join_path(folder, item->d_name);
        struct stat status;
        if (!path || stat(path, &status) != 0) {
            tracked_free(path);
            continue;
        }
        if (S_ISDIR(status.st_mode)) {
            int seen = depth >= deepest_folder;
            for (const folder_ancestor *up = ancestors; up && !seen; up = up->parent)
                seen = up->device == status.st_dev && up->inode == status.st_ino;
            char *inner = seen ? NULL : join_path(path, "/");
            if (inner) {
                folder_ancestor here = {status.st_dev, status.st_ino, ancestors};
                scan_root_folder(inner, root_length, precedence, &here, depth + 1);
            }
            tracked_free(inner);
            tracked_free(path);
        } else if (S_ISREG(status.st_mode) && strlen(path) > root_length) {
            append_entry(path, path, path + root_length, (long)status.st_size, precedence);
        } else {
            tracked_free(path);
        }
    }
    closedir(directory);
}

static void drop_members_from(int first_member)
{
    for (int i = first_member; i < file_index.count; i++)
        tracked_free(entry_at(i)->owned_text);
    file_index.count = first_member;
}

static char *collapsed_copy(const char *name)
{
    char *copy = (char *)tracked_malloc(strlen(name) + 1);
    if (!copy)
        return NULL;
    size_t out = 0;
    for (const char *c = name; *c; c++)
        if (!(*c == '/' && out > 0 && copy[out - 1] == '/'))
            copy[out++] = *c;
    copy[out] = 0;
    return copy;
}

static void read_archive(const char *container, int number)
{
    FILE *archive = fopen(container, "rb");
    if (!archive)
        return;
    struct stat status;
    if (fstat(fileno(archive), &status) != 0 || !S_ISREG(status.st_mode)) {
        fclose(archive);
        return;
    }
    long archive_size = (long)status.st_size;
    int first_member = file_index.count;
    long header_length = 0;
    char line[archive_line_size];
    int complete = 0;
    for (;;) {
        if (!fgets(line, sizeof line, archive))
            break;
        size_t length = strlen(line);
        if (length == 0 || line[length - 1] != '\n')
            break;
        header_length += (long)length;
        if (strcmp(line, "-\n") == 0) {
            complete = 1;
            break;
        }
        line[length - 1] = 0;
        char *end;
        errno = 0;
        long size = strtol(line, &end, 10);
        if (end == line || errno == ERANGE || size < 0)
            break;
        char *name = collapsed_copy(*end ? end + 1 : end);
        if (!name || !append_entry(name, container, name, size, number)) {
            tracked_free(name);
            break;
        }
    }
    fclose(archive);
    long offset = header_length;
    for (int i = first_member; complete && i < file_index.count; i++) {
        file_index_entry *member = entry_at(i);
        if (member->size > archive_size - offset) {
            complete = 0;
            break;
        }
        member->data_offset = offset;
        offset += member->size;
    }
    if (!complete)
        drop_members_from(first_member);
}

static int ends_in_saf(const char *name)
{
    size_t length = strlen(name);
    return length > 4 && file_index_compare_names(name + length - 4, ".saf") == 0;
}

static int build_distinct_names(void)
{
    distinct_names = (const char **)tracked_malloc(sizeof(const char *) * ((size_t)file_index.count + 1));
    if (!distinct_names)
        return 0;
    int kept = 0;
    for (int i = 0; i < file_index.count; i++) {
        const char *name = entry_at(i)->lookup_name;
        if (kept == 0 || file_index_compare_names(distinct_names[kept - 1], name) != 0)
            distinct_names[kept++] = name;
    }
    distinct_names[kept] = NULL;
    return 1;
}

int build_file_index(void)
{
    if (index_built)
        return distinct_names != NULL;
    index_built = 1;
    if (!growable_array_init(&file_index, sizeof(file_index_entry)))
        return 0;
    int roots = 0;
    for (const char *root; (root = get_search_root(roots)) != NULL; roots++) {
        struct stat status;
        if (stat(root, &status) != 0 || !S_ISDIR(status.st_mode))
            continue;
        folder_ancestor top = {status.st_dev, status.st_ino, NULL};
        scan_root_folder(root, strlen(root), roots, &top, 0);
    }
    heap_sort(file_index.data, file_index.count, sizeof(file_index_entry), file_index_compare);
    int loose_count = file_index.count, number = roots;
    for (int i = 0; i < loose_count; i++) {
        const file_index_entry *entry = entry_at(i);
        if (ends_in_saf(entry->lookup_name))
            read_archive(entry->container, number++);
    }
    heap_sort(file_index.data, file_index.count, sizeof(file_index_entry), file_index_compare);
    return build_distinct_names();
}

const growable_array *file_index_get(void)
{
    return index_built ? &file_index : NULL;
}

int file_index_find(const growable_array *index, const char *name)
{
    if (!index || !name || index->count <= 0)
        return -1;
    int low = 0, high = index->count;  // the first entry not below name lies in [low, high]
    const file_index_entry *entries = (const file_index_entry *)index->data;
    while (low < high) {
        int middle = low + (high - low) / 2;
        if (file_index_compare_names(entries[middle].lookup_name, name) < 0)
            low = middle + 1;
        else
            high = middle;
    }
    return low < index->count && file_index_compare_names(entries[low].lookup_name, name) == 0 ? low : -1;
}

const file_index_entry *file_index_entry_at(int position)
{
    return index_built ? entry_at(position) : NULL;
}

int file_index_describe(int position, char *buffer, int size)
{
    const file_index_entry *entry = file_index_entry_at(position);
    if (!entry)
        return 0;
    if (buffer && size > 0)
        snprintf(buffer, (size_t)size, "%s -> %s", entry->lookup_name, entry->container);
    return 1;
}

const char *const *file_list(void)
{
    build_file_index();
    return distinct_names ? distinct_names : no_names;
}

void file_index_free(void)
{
    if (file_index.data) {
        for (int i = 0; i < file_index.count; i++)
            tracked_free(entry_at(i)->owned_text);
        growable_array_free(&file_index);
    }
    file_index.count = 0;
    tracked_free(distinct_names);
    distinct_names = NULL;
    index_built = 0;
}

void file_system_shutdown(void)
{
    file_index_free();
    search_roots_free();
    scram_set_material(NULL);
}
