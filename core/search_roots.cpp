// Root 0 is the per-user folder: $XDG_DATA_HOME/Varnak/, else ~/.local/share/Varnak/.
// The game-data root is VK_HOME when it is set and not empty (an empty one would make
// the whole file system a root); otherwise the data folder the build made, when it
// exists and the program runs from the build's folder; otherwise ../share/varnak beside
// the executable, as an installed program has it. A root that cannot be formed is left
// out and the next takes its position.
#include "core/search_roots.h"
#include "core/alloc.h"

#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#ifndef VK_BUILD_DATA_DIR
#define VK_BUILD_DATA_DIR ""
#endif
#ifndef VK_BUILD_BINARY_DIR
#define VK_BUILD_BINARY_DIR ""
#endif

enum { max_roots = 2 };

static char *search_roots[max_roots + 1];
static int root_count;
static int roots_built;

char *join_path(const char *first, const char *second)
{
    if (!first || !second)
        return NULL;
    size_t a = strlen(first), b = strlen(second);
    char *joined = (char *)tracked_malloc(a + b + 1);
    if (!joined)
        return NULL;
    size_t out = 0;
    for (size_t i = 0; i < a + b; i++) {
        char c = i < a ? first[i] : second[i - a];
        if (c == '\\')
            c = '/';
        if (c == '/' && out > 0 && joined[out - 1] == '/')
            continue;
        joined[out++] = c;
    }
    joined[out] = 0;
    return joined;
}

static int is_folder(const char *path)
{
    struct stat status;
    return stat(path, &status) == 0 && S_ISDIR(status.st_mode);
}

static char *user_root(void)
{
    const char *data_home = getenv("XDG_DATA_HOME");
    if (data_home && data_home[0] == '/')
        return join_path(data_home, "/Varnak/");
    const char *home = getenv("HOME");
    if (home && *home)
        return join_path(home, "/.local/share/Varnak/");
    return NULL;
}

// 1 when the executable lies inside the build's folder.
static int running_from_build(const char *executable)
{
    char build[PATH_MAX];
    if (!VK_BUILD_BINARY_DIR[0] || !realpath(VK_BUILD_BINARY_DIR, build))
        return 0;
    size_t length = strlen(build);
    return strncmp(executable, build, length) == 0 && executable[length] == '/';
}

static char *game_data_root(void)
{
    const char *vk_home = getenv("VK_HOME");
    if (vk_home && *vk_home)
        return join_path(vk_home, "/");
    char executable[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", executable, sizeof executable - 1);
    if (length <= 0 || length >= (ssize_t)sizeof executable - 1)
        return NULL;
    executable[length] = 0;
    if (VK_BUILD_DATA_DIR[0] && is_folder(VK_BUILD_DATA_DIR) && running_from_build(executable))
        return join_path(VK_BUILD_DATA_DIR, "/");
    char *slash = strrchr(executable, '/');
    if (!slash)
        return NULL;
    slash[1] = 0;
    return join_path(executable, "../share/varnak/");
}

static void build_roots(void)
{
    if (roots_built)
        return;
    roots_built = 1;
    root_count = 0;
    char *candidates[max_roots] = {user_root(), game_data_root()};
    for (char *root : candidates)
        if (root)
            search_roots[root_count++] = root;
    search_roots[root_count] = NULL;
}

const char *get_search_root(int index)
{
    build_roots();
    return index >= 0 && index < root_count ? search_roots[index] : NULL;
}

int search_root_count(void)
{
    build_roots();
    return root_count;
}

void search_roots_free(void)
{
    for (int i = 0; i < root_count; i++) {
        tracked_free(search_roots[i]);
        search_roots[i] = NULL;
    }
    root_count = 0;
    roots_built = 0;
}
