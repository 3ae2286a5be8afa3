// Dispatch of the loading-screen status calls to the front end, or to the log alone.
#include "world/loading_status.h"
#include "platform/tova_log.h"

#include <stddef.h>

static loading_status_hooks installed;

void loading_status_set_hooks(const loading_status_hooks *hooks)
{
    installed = hooks ? *hooks : loading_status_hooks{NULL, NULL, NULL};
}

void show_status_log(const char *text)
{
    if (installed.log) {
        installed.log(text);
        return;
    }
    if (text && text[0])
        tova_log("%s\n", text);
}

void show_status_progress(const char *text)
{
    if (installed.progress)
        installed.progress(text);
}

void show_status_done(const char *text)
{
    if (installed.done) {
        installed.done(text);
        return;
    }
    tova_log("%.64s...done\n", text);
}
