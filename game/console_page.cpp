// The console line and its history. Enter hands the line to console_execute; a used
// line becomes history line 1 and the older lines move up one place, the oldest
// dropping out when all 100 are in use. Up and down walk the history, keeping what was
// typed into the line they leave; page up and down scroll the message list.
#include "game/console_page.h"

#include <stdio.h>
#include <string.h>

#include "core/console.h"
#include "game/console_commands.h"

static char console_line[120];
text_entry_widget console_entry = {"> ", 119, console_line, 0, 1, {0, 0, 0, 0}};
int console_scroll;
char console_history[console_history_lines][console_history_size];
int console_history_count = 1;
int console_history_pos;

static void show_history_line(int position)
{
    snprintf(console_history[console_history_pos], console_history_size, "%s", console_entry.buffer);
    console_history_pos = position;
    ui_text_entry_set(&console_entry, console_history[position]);
    console_entry.cursor = (int)strlen(console_entry.buffer);
}

static void enter_line(void)
{
    if (!console_execute(console_entry.buffer))
        return;
    snprintf(console_history[0], console_history_size, "%s", console_entry.buffer);
    console_history_count = console_history_count + 1 < console_history_lines ? console_history_count + 1
                                                                              : console_history_lines;
    for (int k = console_history_count - 2; k >= 0; k--)
        memcpy(console_history[k + 1], console_history[k], console_history_size);
    console_history[0][0] = 0;
    console_history_pos = 0;
    ui_text_entry_set(&console_entry, "");
    console_entry.cursor = 0;
}

void console_key(unsigned code)
{
    if (ui_key_is_enter(code))
        enter_line();
    else if (ui_key_is(code, key_up))
        show_history_line(console_history_pos + 1 < console_history_count ? console_history_pos + 1
                                                                          : console_history_count - 1);
    else if (ui_key_is(code, key_down))
        show_history_line(console_history_pos > 0 ? console_history_pos - 1 : 0);
    else if (ui_key_is(code, key_page_up))
        console_scroll = console_scroll < console_scroll_max ? console_scroll + 1 : console_scroll_max;
    else if (ui_key_is(code, key_page_down))
        console_scroll = console_scroll > 0 ? console_scroll - 1 : 0;
    else
        ui_text_entry_key(&console_entry, code);
}

int console_page_line(int row)
{
    int line = (console_ring.write_index + row - console_scroll - console_page_rows) % console_ring_lines;
    return (line + console_ring_lines) % console_ring_lines;
}
