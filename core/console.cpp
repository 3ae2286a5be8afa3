// The console ring holds 1000 lines of at most 127 characters. Each message raises the
// count of visible lines (up to the message_lines setting) and keeps them for 2 s on the
// game clock; after that one line retires every 5 s.
#include "core/console.h"
#include "core/alloc.h"
#include "core/text_escapes.h"
#include "platform/tova_log.h"

#include <string.h>

console_ring_state console_ring;
console_settings console_front_end = {0.0, 5};

static void print_clean(const char *text);

// Text that reaches the log (and through it a terminal) keeps its colour codes and
// loses every other escape sequence: messages carry other players' names and chat.
void console_print(const char *text)
{
    char small[1024];
    size_t size = strlen(text) + 1;
    char *clean = size <= sizeof small ? small : (char *)tracked_malloc(size);
    if (!clean) {
        clean = small;
        size = sizeof small;
    }
    text_strip_escapes(text, clean, size);
    print_clean(clean);
    if (clean != small)
        tracked_free(clean);
}

static void print_clean(const char *text)
{
    size_t length = strlen(text);
    const char *reset = strchr(text, 27) ? "\033[0m" : "";
    if (length > 0 && text[length - 1] == '\n')
        tova_log("%s%s", text, reset);
    else
        tova_log("%s%s\n", text, reset);

    char *line = console_ring.lines[console_ring.write_index];
    console_ring.write_index = (console_ring.write_index + 1) % console_ring_lines;
    memset(line, 0, console_line_size);
    memcpy(line, text, length < console_line_size - 1 ? length : console_line_size - 1);

    if (console_ring.visible_lines < console_front_end.message_lines)
        console_ring.visible_lines++;
    console_ring.expiry_time = console_front_end.game_time + 2.0;
}

void console_clear(void)
{
    memset(&console_ring, 0, sizeof console_ring);
}

void console_expire(double game_time)
{
    while (console_ring.visible_lines > 0 && game_time >= console_ring.expiry_time) {
        console_ring.visible_lines--;
        console_ring.expiry_time += 5.0;
    }
}
