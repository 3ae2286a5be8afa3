// The Multiplayer page: the Server address, joining and leaving, the restart request
// and, while racing on a server, the riders there with their ping. The page never
// connects itself: Connect hands the address to the client, which connects in its next
// step; leaving a race sets the client's leaving state and the client says goodbye.
//
// The Server history keeps the 16 most recent addresses, entry 0 the newest, and changes
// only on Connect. "page up" and "page down" browse it; the browse position is -1 while
// the player is not browsing.
//
// Other riders' names, numbers and models come from the server: they are cut to the
// fields the protocol gives them and lose every escape sequence but the colour codes
// before they are drawn.
#include "assets/text_draw.h"
#include "core/console.h"
#include "core/text_escapes.h"
#include "game/menu.h"
#include "game/settings.h"
#include "net/net_client.h"
#include "net/net_protocol.h"

#include <GL/gl.h>

#include <stdio.h>
#include <string.h>

int server_history_position = -1;

static button_widget connect_button = {"Connect", {0, 0, 0, 0}};
static button_widget restart_button = {"Request Restart", {0, 0, 0, 0}};

ui_rect *const multiplayer_hover[] = {&back_button.rect, &connect_button.rect, &restart_button.rect,
                                      &server_entry.rect, NULL};

static int socket_open(void)
{
    return net_client.socket >= 0;
}

int multiplayer_rider_rows(int slots[net_rider_slots])
{
    if (!socket_open() || net_client.client_state != client_racing)
        return 0;
    int count = 0;
    for (int slot = 0; slot < net_rider_slots; slot++)
        if (net_rider_tables.lineup[slot] == 5 || net_rider_tables.lineup[slot] == 1)
            slots[count++] = slot;
    return count;
}

void multiplayer_display_text(const char *text, int field, char *out, int out_size)
{
    char cut[256];
    if (field > (int)sizeof cut - 1)
        field = (int)sizeof cut - 1;
    snprintf(cut, (size_t)field + 1, "%s", text ? text : "");
    text_strip_escapes(cut, out, (size_t)out_size);
}

// The protocol's room for a rider's name, number and model.
enum { name_field = 63, number_field = 3, model_field = 31 };

static void centred(float left, float right, const char *text)
{
    draw_text_centred(1, 1, 1, 1, left, right, text);
}

static void draw_rider_list(void)
{
    int slots[net_rider_slots];
    int count = multiplayer_rider_rows(slots);
    if (!count && !(socket_open() && net_client.client_state == client_racing))
        return;
    // A text stands on its row's line, so each band covers 0..1 above it.
    ui_fill_rect(0, 0, 0, 0.25f, 0.5f, 1, 39.5f, 0);
    centred(0.5f, 4, "Slot");
    centred(4, 8, "Ping");
    centred(8, 12, "No.");
    centred(12, 20, "Bike");
    centred(20, 39.5f, "Name");
    for (int row = 0; row < count; row++) {
        int slot = slots[row];
        glTranslatef(0, -1, 0);
        if (row % 2 == 1)
            ui_fill_rect(1, 1, 1, 0.25f, 0.5f, 1, 39.5f, 0);
        char text[256];
        snprintf(text, sizeof text, "%d", slot);
        centred(0.5f, 4, text);
        snprintf(text, sizeof text, "%d", (int)(net_rider_tables.lag[slot] * (1.0 / 128) * 1000));
        centred(4, 8, text);
        multiplayer_display_text(net_rider_tables.number[slot], number_field, text, sizeof text);
        centred(8, 12, text);
        multiplayer_display_text(net_rider_tables.model[slot], model_field, text, sizeof text);
        centred(12, 20, text);
        multiplayer_display_text(net_rider_tables.name[slot], name_field, text, sizeof text);
        glPushMatrix();
        glTranslatef(20, 0, 0);
        draw_text_shadowed(1, 1, 1, 1, text);
        glPopMatrix();
    }
}

void draw_multiplayer_page(void)
{
    ui_point cursor, scale;
    menu_page_start("Multiplayer", &back_button, &cursor, &scale);
    connect_button.label = socket_open() ? "Disconnect" : "Connect";
    ui_translate(&cursor, &scale, 0, -1.375f);
    ui_button(&connect_button, menu_cursor == 1, &cursor, &scale, ui_button_width, 0);
    ui_translate(&cursor, &scale, 0, -1.375f);
    ui_button(&restart_button, menu_cursor == 2, &cursor, &scale, ui_button_width, 0);
    ui_translate(&cursor, &scale, 5.3333335f, -2.875f);
    ui_text_entry(&server_entry, menu_cursor == 3, &cursor, &scale, 32, 0, 0.1875f);
    ui_translate(&cursor, &scale, 1.3333335f - 5.3333335f, -2.375f);
    glPushMatrix();
    draw_rider_list();
    glPopMatrix();
    ui_end();
}

static void close_menu(void)
{
    menu_cursor = 0;
    menu_page_id = menu_none;
}

static void remember_server(const char *text)
{
    if (!text[0] || strcmp(text, server_name_history[0]) == 0)
        return;
    memmove(server_name_history[1], server_name_history[0], sizeof server_name_history[0] * (server_history_slots - 1));
    snprintf(server_name_history[0], server_history_size, "%s", text);
}

static void connect_pressed(void)
{
    if (socket_open() && net_client.client_state != client_contacting) {
        net_client.client_state = client_leaving;
        return;
    }
    if (socket_open()) {
        console_print("Disconnected\n");
        net_client_reset();
        return;
    }
    remember_server(server_entry.buffer);
    server_history_position = -1;
    net_client_request(server_entry.buffer);
    server_requested = 1;
    close_menu();
}

static void restart_pressed(void)
{
    if (socket_open() && net_client.client_state == client_racing) {
        unsigned char out[13];
        out[0] = 13;
        net_put_u32(out + 1, (uint32_t)net_client.own_slot);
        net_put_u32(out + 5, net_client.token);
        net_put_u32(out + 9, 1);
        if (net_send(net_client.socket, out, sizeof out, &net_client.server_address) < 0 && net_last_error)
            console_printf("sendto error (%.100s)", net_last_error);
        else
            console_print("Requesting restart\n");
    }
    close_menu();
}

static void show_history_entry(int position)
{
    snprintf(server_entry.buffer, (size_t)server_entry.max_length + 1, "%s", server_name_history[position]);
}

static void browse_history(unsigned key)
{
    if (ui_key_is(key, key_page_up)) {
        int p = server_history_position + 1 < server_history_slots - 1 ? server_history_position + 1
                                                                       : server_history_slots - 1;
        if (p == 0 && server_name_history[0][0] && strcmp(server_name_history[0], server_entry.buffer) == 0)
            p = 1;
        if (!server_name_history[p][0])
            p--;
        else
            show_history_entry(p);
        server_history_position = p;
    } else if (ui_key_is(key, key_page_down)) {
        if (server_history_position == 0) {
            server_history_position = -1;
        } else if (server_history_position > 0) {
            server_history_position--;
            show_history_entry(server_history_position);
        }
    } else {
        return;
    }
    int length = (int)strlen(server_entry.buffer);
    if (server_entry.cursor > length)
        server_entry.cursor = length;
}

void multiplayer_key(unsigned key)
{
    menu_navigate(key, 3);
    switch (menu_cursor) {
    case 0:
        if (ui_button_pressed(&back_button, key)) {
            menu_cursor = 0;
            menu_page_id = menu_main;
        }
        break;
    case 1:
        if (ui_button_pressed(&connect_button, key))
            connect_pressed();
        break;
    case 2:
        if (ui_button_pressed(&restart_button, key))
            restart_pressed();
        break;
    default:
        browse_history(key);
        ui_text_entry_key(&server_entry, key);
        break;
    }
}
