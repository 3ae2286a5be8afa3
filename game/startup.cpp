// Start-up brings each subsystem up in a fixed order and shut-down takes them down in
// the reverse order the game relies on: the log is closed last but for the leak report.
// Steps of subsystems that are not here yet are absent, not faked.
#include "game/startup.h"
#include "core/alloc.h"
#include "core/console.h"
#include "core/game_data.h"
#include "core/vfile.h"
#include "core/string_pool.h"
#include "platform/tova_log.h"
#include "platform/tova_message_box.h"
#include "platform/tova_time.h"

#include <string.h>

static void shut_down(void)
{
    tova_log("%s\n", "Freeing memory (2)");
    string_pool_free();
    tova_log("%s\n", "Freeing file list");
    file_system_shutdown();
    tova_log(NULL);
    alloc_report_leaks();
    tova_sleep(1, 0);
}

int varnak_main(int argc, char **argv)
{
    if (argc == 2 && strcmp(argv[1], "--open-home") == 0) {
        open_user_folder();
        return 0;
    }
    console_clear();
    if (!find_game_data()) {
        tova_message_box("Problem starting Varnak", "Can't find game data\n");
        return 1;
    }
    tova_log("Varnak version %s\n", VARNAK_BUILD_LABEL);

    shut_down();
    return 0;
}
