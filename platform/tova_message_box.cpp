// Message boxes. The text always goes to standard error and the log; a window is shown
// only when a display is there and the platform option "message-box" is not "no", so a
// run without a display, or a test, never waits for a click.
#include "platform/tova_message_box.h"
#include "platform/tova_log.h"
#include "platform/tova_options.h"

#include <SDL.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int display_present(void)
{
    const char *x11 = getenv("DISPLAY");
    const char *wayland = getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}

int tova_message_box(const char *title, const char *format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    fprintf(stderr, "%s: %s", title, text);
    if (text[0] && text[strlen(text) - 1] != '\n')
        fputc('\n', stderr);
    tova_log("%s: %s\n", title, text);
    if (display_present() && tova_option_bool("message-box", 1))
        SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title, text, NULL);
    return 1;
}
