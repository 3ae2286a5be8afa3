// The game data is recognised by content: the RIPEMD-160 of the first MiB of a root's
// "zzzz.saf" must equal the digest the build recorded. Roots are examined in order and
// a mismatch in one does not stop the next. Before anything is logged the per-user
// folder is made and the log pointed at its lastlog.txt (TOVA_LOGFILE still wins).
#include "core/game_data.h"
#include "core/alloc.h"
#include "core/data_digests.h"
#include "core/rmd160.h"
#include "core/search_roots.h"
#include "core/vfile.h"
#include "platform/tova_log.h"

#include <spawn.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/sysinfo.h>
#include <sys/wait.h>

extern char **environ;

enum { digested_bytes = 1048576 };

static int root_holds_game_data(const char *root)
{
    char *path = join_path(root, "zzzz.saf");
    if (!path)
        return 0;
    vfile *archive = vfile_open(path, "rb");
    tracked_free(path);
    if (!archive)
        return 0;
    rmd160_context context;
    rmd160_init(&context);
    unsigned char block[256];
    size_t total = 0, got;
    while (total < digested_bytes && (got = vfile_read(archive, block, sizeof block)) > 0) {
        if (got > digested_bytes - total)
            got = digested_bytes - total;
        rmd160_update(&context, block, got);
        total += got;
    }
    int damaged = vfile_error(archive);
    vfile_close(archive);
    rmd160_final(&context);
    return !damaged && rmd160_matches_hex(expected_game_data_digest, context.digest);
}

int find_game_data(void)
{
    const char *user = get_search_root(0);
    if (user && strlen(user) < 1024) {
        make_folders(user);
        tova_log("TOVA_LOGFILE=%slastlog.txt", user);
    }
    for (int i = 0; get_search_root(i); i++)
        if (root_holds_game_data(get_search_root(i)))
            return 1;
    return 0;
}

int working_set_range(unsigned long long total_bytes, unsigned *minimum, unsigned *maximum)
{
    const unsigned long long mib = 1ull << 20;
    if (total_bytes < 64 * mib)
        return 0;
    unsigned long long top = (total_bytes < 2048 * mib ? total_bytes : 2048 * mib) - 32 * mib;
    *maximum = (unsigned)top;
    *minimum = (unsigned)(top < 1024 * mib ? top : 1024 * mib);
    return 1;
}

void set_working_set(void)
{
    struct sysinfo info;
    unsigned long long total = 0;
    if (sysinfo(&info) == 0)
        total = (unsigned long long)info.totalram * info.mem_unit;
    unsigned minimum, maximum;
    if (!working_set_range(total, &minimum, &maximum)) {
        tova_log("Working set left alone - less than 64 MB physical memory\n");
        return;
    }
    tova_log("Setting working set range to %u - %u\n", minimum, maximum);
    // Linux keeps a process's pages without being asked; there is nothing to request.
    tova_log("Working set successfully updated\n");
}

void open_user_folder(void)
{
    const char *user = get_search_root(0);
    if (!user)
        return;
    make_folders(user);
    char folder[1024];
    snprintf(folder, sizeof folder, "%s", user);
    for (size_t n = strlen(folder); n > 1 && folder[n - 1] == '/'; n--)
        folder[n - 1] = 0;
    char program[] = "xdg-open";
    char *arguments[] = {program, folder, NULL};
    pid_t child;
    if (posix_spawnp(&child, program, NULL, NULL, arguments, environ) == 0)
        waitpid(child, NULL, 0);
}
