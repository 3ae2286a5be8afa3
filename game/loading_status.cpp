// The status line draws a whole frame of the loading screen on every call, outside the
// frame loop, so it takes the window-state mutex through begin and end of frame exactly
// as a frame does. Input that arrives meanwhile is dropped, and every control row reads
// released afterwards; only a close request is kept, as quit_requested, so a player who
// closes the window during a load is not ignored. Texts are cut to 79 characters; the
// animated and "...done" forms cut to 64 first. The animated form redraws at most eight
// times a second, its first call always.
#include "game/loading_status.h"
#include "game/bindings.h"
#include "game/frame_loop.h"
#include "game/menu.h"
#include "game/settings.h"
#include "game/startup.h"
#include "platform/tova_log.h"
#include "platform/tova_window.h"
#include "world/loading_status.h"
#include "world/scene_render.h"
#include "world/views.h"

#include <stdio.h>
#include <string.h>

loading_status_state loading_status;

void loading_status_reset(void)
{
    memset(&loading_status, 0, sizeof loading_status);
}

static void copy_status(char *to, const char *text)
{
    snprintf(to, status_text_max + 1, "%s", text ? text : "");
}

void show_status(const char *text)
{
    unsigned code;
    int pressed;
    while (loop_services.poll_event(main_window, &code, &pressed))
        if (code == fixed_input_codes[12])
            quit_requested = 1;
    bindings_clear_values();
    menu_drag_active = 0;
    tova_frame *frame = loop_services.begin_frame(main_window);
    if (!frame)
        return;
    char shown[status_text_max + 1];
    copy_status(shown, text);
    setup_projection((float)frame->width, (float)frame->height, (float)fov_slider.value);
    draw_loading_background(shown);
    loop_services.end_frame(main_window);
    double now = loop_services.now();
    double gap = now - loading_status.finished_at;
    if (gap > loading_status.longest_gap) {
        loading_status.longest_gap = gap;
        memcpy(loading_status.longest_gap_text, loading_status.text, sizeof loading_status.text);
    }
    loading_status.finished_at = now;
    memcpy(loading_status.text, shown, sizeof shown);
}

static void status_log(const char *text)
{
    show_status(text);
    if (text && text[0])
        tova_log("%s\n", text);
    loading_status.dots = 0;
}

static void status_progress(const char *text)
{
    double now = loop_services.now();
    if (loading_status.last_progress != 0 && now - loading_status.last_progress <= 0.125)
        return;
    char animated[80];
    snprintf(animated, sizeof animated, "%.64s%s", text ? text : "", "..." + (3 - loading_status.dots));
    show_status(animated);
    loading_status.dots = (loading_status.dots + 1) % 4;
    loading_status.last_progress = now;
}

static void status_done(const char *text)
{
    char done[80];
    snprintf(done, sizeof done, "%.64s...done", text ? text : "");
    show_status(done);
}

void loading_status_install(void)
{
    loading_status_hooks hooks = {status_log, status_progress, status_done};
    loading_status_set_hooks(&hooks);
}
