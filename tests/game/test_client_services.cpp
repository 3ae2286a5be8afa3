// What the game tells the network client: the rider description waits while the player
// is on the chooser or Bike Setup, where it may still change, and goes out on any other
// page or with no menu at all.
#include "game/menu.h"
#include "net/net_client.h"
#include "net/net_socket.h"
#include "sim/tick_links.h"

#include <gtest/gtest.h>
#include <string.h>

TEST(ClientServices, RiderTextWaitsWhileTheRiderPagesAreShown)
{
    static int tick = 1;  // never a state tick: no own state goes out
    net_services = net_game_services();
    tick_links_default();
    tick_links.current_tick = &tick;
    menu_install();
    struct {
        int page;
        bool sent;
    } cases[] = {{menu_bike_setup, false}, {menu_chooser, false}, {menu_suspension, true},
                 {menu_main, true},        {menu_none, true}};
    for (const auto &c : cases) {
        net_client_reset();
        net_client_request("127.0.0.1:9");
        net_client.socket = net_open();
        ASSERT_GE(net_client.socket, 0);
        ASSERT_TRUE(net_resolve(&net_client.server_address, "127.0.0.1:9", 9));
        net_client.client_state = client_racing;
        net_client.own_slot = 0;
        net_client.info_changed = 1;
        menu_page_id = c.page;
        net_client_step();
        const reliable_message *head = net_client.outgoing_head;
        bool sent = head && head->payload[net_reliable_header_bytes] == 3;
        EXPECT_EQ(sent, c.sent) << "page " << c.page;
        EXPECT_EQ(net_client.info_changed, c.sent ? 0 : 1) << "page " << c.page;
    }
    net_client_reset();
    menu_page_id = menu_none;
    net_services = net_game_services();
    tick_links_default();
}
