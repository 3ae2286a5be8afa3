// The console page's command and chat line, the history of the lines entered, and its
// scroll offset into the message ring. Enter runs the line (game/console_commands).
#pragma once

#include "game/ui_widgets.h"

extern text_entry_widget console_entry;  // "> ", 119 characters, insert mode
extern int console_scroll;               // lines back from the newest, 0..950
enum { console_history_lines = 100, console_history_size = 120, console_scroll_max = 950 };
// Line 0 is the line being edited; 1 and up the earlier lines, newest first.
extern char console_history[console_history_lines][console_history_size];
extern int console_history_count;  // lines in use with line 0: 1..100
extern int console_history_pos;    // the line the entry shows

void console_key(unsigned code);

enum { console_page_rows = 50 };
// The ring line shown in row 0..49 of the page: the newest at the bottom at scroll 0.
int console_page_line(int row);
