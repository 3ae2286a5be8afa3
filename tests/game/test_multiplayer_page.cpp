// The Multiplayer page driven by keys against the client's record: the Server history
// and its browsing, Connect in each client state, the restart datagram on a loopback
// socket, which riders the list shows, and other riders' hostile texts.
#include "core/console.h"
#include "game/menu.h"
#include "game/settings.h"
#include "game/startup.h"
#include "net/net_client.h"
#include "net/net_socket.h"
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <string.h>
#include <string>

namespace {

unsigned code_of(int which)
{
    return 1000 + which;
}

class Multiplayer : public ::testing::Test {
  protected:
    void SetUp() override
    {
        for (int i = 0; i < fixed_input_count; i++)
            fixed_input_codes[i] = code_of(i);
        net_client_reset();
        memset(server_name_history, 0, sizeof server_name_history);
        memset(&net_rider_tables, 0, sizeof net_rider_tables);
        server_history_position = -1;
        menu_page_changed = 0;
        menu_page_id = menu_multiplayer;
        ui_text_entry_set(&server_entry, "");
    }
    void TearDown() override
    {
        net_client_reset();
        menu_page_id = menu_none;
    }
    void connect(const char *server)
    {
        ui_text_entry_set(&server_entry, server);
        menu_page_id = menu_multiplayer;
        menu_cursor = 1;
        menu_key(code_of(key_enter));
    }
    void browse(int which)
    {
        menu_cursor = 3;
        menu_key(code_of(which));
    }
};

TEST_F(Multiplayer, ConnectRemembersEachAddressOnceAndHandsItToTheClient)
{
    connect("a.example:19800");
    EXPECT_EQ(menu_page_id, menu_none);
    EXPECT_STREQ(net_client.server_request, "a.example:19800");
    connect("a.example:19800");
    EXPECT_STREQ(server_name_history[0], "a.example:19800");
    EXPECT_STREQ(server_name_history[1], "");
    connect("b.example");
    EXPECT_STREQ(server_name_history[0], "b.example");
    EXPECT_STREQ(server_name_history[1], "a.example:19800");
}

TEST_F(Multiplayer, PageUpAndDownBrowseTheHistory)
{
    snprintf(server_name_history[0], server_history_size, "A");
    snprintf(server_name_history[1], server_history_size, "B");
    ui_text_entry_set(&server_entry, "typed");
    const char *shown[] = {"A", "B", "B"};
    for (const char *expected : shown) {
        browse(key_page_up);
        EXPECT_STREQ(server_entry.buffer, expected);
    }
    browse(key_page_down);
    EXPECT_STREQ(server_entry.buffer, "A");
    browse(key_page_down);
    EXPECT_STREQ(server_entry.buffer, "A");
    EXPECT_EQ(server_history_position, -1);
    EXPECT_LE(server_entry.cursor, 1);
}

TEST_F(Multiplayer, ConnectWhileRacingLeavesAndAtFirstContactResets)
{
    net_client.socket = net_open();
    ASSERT_GE(net_client.socket, 0);
    net_client.client_state = client_racing;
    menu_cursor = 1;
    menu_key(code_of(key_enter));
    EXPECT_EQ(net_client.client_state, client_leaving);
    EXPECT_EQ(menu_page_id, menu_multiplayer);

    net_client.client_state = client_contacting;
    int before = console_count("Disconnected");
    menu_key(code_of(key_enter));
    EXPECT_EQ(console_count("Disconnected"), before + 1);
    EXPECT_EQ(net_client.socket, -1);
    EXPECT_EQ(menu_page_id, menu_multiplayer);
}

TEST_F(Multiplayer, RequestRestartSendsItsThirteenBytes)
{
    int server = net_open();
    net_address here;
    ASSERT_TRUE(net_resolve(&here, "127.0.0.1:1", 1));
    here.address.sin_port = 0;
    ASSERT_TRUE(net_bind(server, &here));
    ASSERT_TRUE(net_local_address(server, &here));
    net_client.socket = net_open();
    net_client.server_address = here;
    net_client.client_state = client_racing;
    net_client.own_slot = 7;
    net_client.token = 0x01020304;
    menu_cursor = 2;
    menu_key(code_of(key_enter));
    EXPECT_EQ(menu_page_id, menu_none);
    unsigned char got[64];
    net_address from;
    int length = -1;
    for (int tries = 0; tries < 1000 && length < 0; tries++)
        length = net_recv(server, got, sizeof got, &from);
    const unsigned char expected[13] = {13, 7, 0, 0, 0, 4, 3, 2, 1, 1, 0, 0, 0};
    ASSERT_EQ(length, 13);
    EXPECT_EQ(memcmp(got, expected, 13), 0);
    net_close(server);
}

TEST_F(Multiplayer, TheRiderListShowsOnlyWhileRacing)
{
    net_rider_tables.lineup[3] = 5;
    net_rider_tables.lineup[9] = 1;
    net_rider_tables.lineup[12] = 2;
    int slots[160];
    EXPECT_EQ(multiplayer_rider_rows(slots), 0);
    net_client.socket = net_open();
    net_client.client_state = client_receiving_riders;
    EXPECT_EQ(multiplayer_rider_rows(slots), 0);
    net_client.client_state = client_racing;
    ASSERT_EQ(multiplayer_rider_rows(slots), 2);
    EXPECT_EQ(slots[0], 3);
    EXPECT_EQ(slots[1], 9);
}

TEST_F(Multiplayer, OtherRidersTextsAreCutAndLoseTheirEscapes)
{
    std::string name(300, 'n');
    char out[256];
    multiplayer_display_text(name.c_str(), 63, out, sizeof out);
    EXPECT_EQ(strlen(out), 63u);
    multiplayer_display_text("\x1b[31mRed\x1b]0;title\x07\x1b[2J!", 63, out, sizeof out);
    EXPECT_STREQ(out, "\x1b[31mRed!");
    multiplayer_display_text(NULL, 3, out, sizeof out);
    EXPECT_STREQ(out, "");
    // The address entry takes at most its 127 characters, typed or set.
    menu_cursor = 3;
    for (int i = 0; i < 300; i++)
        menu_key('s');
    EXPECT_EQ(strlen(server_entry.buffer), 127u);
    connect(std::string(300, 's').c_str());
    EXPECT_EQ(strlen(server_entry.buffer), 127u);
    EXPECT_EQ(strlen(net_client.server_request), 127u);
    snprintf(server_name_history[1], server_history_size, "%s", std::string(200, 'h').c_str());
    server_history_position = 0;
    browse(key_page_up);
    EXPECT_EQ(strlen(server_entry.buffer), 127u);
}

}  // namespace
