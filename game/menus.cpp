// Least bodies of the menu pages: the shown page is kept, nothing is drawn, no key is
// taken. Leaving a server returns the client to its offline values.
#include "game/menus.h"
#include "net/net_client.h"

int menu_page_id;
int menu_cursor;
int menu_drag_active;
int menu_page_changed;
int server_requested;
int rotate_lineup;

void draw_menu(void)
{
}

void menu_key(unsigned code)
{
}

void menu_hover(void)
{
}

void leave_server(void)
{
    if (net_client.socket >= 0)
        net_client_reset();
}
