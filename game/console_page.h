// The console page's command and chat line and its scroll offset into the message ring.
// The line editor that runs commands and sends chat comes with the console commands;
// until then a key only edits the line.
#pragma once

#include "game/ui_widgets.h"

extern text_entry_widget console_entry;  // "> ", 119 characters, insert mode
extern int console_scroll;               // lines back from the newest, 0: the newest shown

void console_key(unsigned code);

enum { console_page_rows = 50 };
// The ring line shown in row 0..49 of the page: the newest at the bottom at scroll 0.
int console_page_line(int row);
