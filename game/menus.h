// The menu pages as the loops see them: the shown page and its cursor, the flags the
// loops keep for them, and the calls that draw a page and hand it keys. The pages
// themselves come later; until then a page draws nothing and takes no key.
#pragma once

enum { menu_main = 0, menu_console = 16, menu_none = -1 };

extern int menu_page_id;       // -1 none
extern int menu_cursor;
extern int menu_drag_active;   // 1 while the left mouse button is held
extern int menu_page_changed;  // the page changed since the previous event
extern int server_requested;   // a server was asked for on the Multiplayer page

// "--rotate-lineup": slots the gates' lineup moves on after a New Race start.
extern int rotate_lineup;

void draw_menu(void);
void menu_key(unsigned code);
void menu_hover(void);
// Leaves a joined server: sends the leave datagram and returns the client to offline.
void leave_server(void);
