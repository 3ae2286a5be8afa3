// The console line's record and the least line editor: keys edit the line and nothing
// runs yet.
#include "game/console_page.h"
#include "core/console.h"

static char console_line[120];
text_entry_widget console_entry = {"> ", 119, console_line, 0, 1, {0, 0, 0, 0}};
int console_scroll;

void console_key(unsigned code)
{
    ui_text_entry_key(&console_entry, code);
}

int console_page_line(int row)
{
    int line = (console_ring.write_index + row - console_scroll - console_page_rows) % console_ring_lines;
    return (line + console_ring_lines) % console_ring_lines;
}
