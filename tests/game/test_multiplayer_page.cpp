// The Multiplayer page driven by keys against the client's record: the Server history
// and its browsing, Connect in each client state, the restart datagram on a loopback
// socket, which riders the list shows, and other riders' hostile texts; the rider list
// drawn and read back.
#include "assets/fonts.h"
#include "core/console.h"
#include "core/vfile.h"
#include "game/frame_loop.h"
#include "game/menu.h"
#include "game/settings.h"
#include "game/startup.h"
#include "net/net_client.h"
#include "net/net_socket.h"
#include "support/gl_test.h"
#include "support/test_support.h"
#include "world/scene_render.h"

#include <gtest/gtest.h>
#include <string.h>
#include <string>

namespace {

// Presses menu keys on the Multiplayer page and checks what they do to the global client record,
// the address history and the window. SetUp puts the codes made here into fixed_input_codes, so
// menu_key(code_of(key_enter)) acts as that key. The first fixture needs no drawing: it clears the
// shared globals, sets menu_cursor to a row and presses a key. The second draws the page in a real
// window, with fonts loaded from the generated data, and judges the rider list by its pixels.
unsigned code_of(int which)
{
    return 1000 + which;
}

class Multiplayer : public ::testing::Test {
  protected:
    void SetUp() override
    {
        // The codes start at 1000, so they can't be mistaken for a typed character such as 's',
        // which a later test sends through the same menu_key.
        for (int i = 0; i < fixed_input_count; i++)
            fixed_input_codes[i] = code_of(i);
        net_client_reset();
        memset(server_name_history, 0, sizeof server_name_history);
        memset(&net_rider_tables, 0, sizeof net_rider_tables);
        // At -1 no history entry is selected, so the first page up lands on entry 0.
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
    // Types the address and presses Enter on row 1. The page is set again here because a
    // successful connect leaves menu_none behind, and a second call would otherwise press its key
    // with no page open.
    void connect(const char *server)
    {
        ui_text_entry_set(&server_entry, server);
        menu_page_id = menu_multiplayer;
        menu_cursor = 1;
        menu_key(code_of(key_enter));
    }
    // Row 3 is the address entry. The page keys are tried there because that is the row whose text
    // they replace.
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
    // The same address again must not take a second slot, so slot 1 stays empty. A new address
    // goes in front and pushes the older one down.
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
    // With two entries filled the position runs 0, 1, 1: the third page up finds slot 2 empty and
    // stays on "B". The two page downs then run 0, -1.
    const char *shown[] = {"A", "B", "B"};
    for (const char *expected : shown) {
        browse(key_page_up);
        EXPECT_STREQ(server_entry.buffer, expected);
    }
    browse(key_page_down);
    EXPECT_STREQ(server_entry.buffer, "A");
    browse(key_page_down);
    // Stepping down to -1 leaves the last text shown in place; the word "typed" doesn't come back.
    EXPECT_STREQ(server_entry.buffer, "A");
    EXPECT_EQ(server_history_position, -1);
    // The text shrank from five characters to one, so a cursor left at its old place would stand
    // past the end.
    EXPECT_LE(server_entry.cursor, 1);
}

TEST_F(Multiplayer, ConnectWhileRacingLeavesAndAtFirstContactResets)
{
    net_client.socket = net_open();
    ASSERT_GE(net_client.socket, 0);
    // In the racing state Enter on the Connect row starts leaving and keeps the page open. In the
    // contacting state it ends the attempt at once: the socket becomes -1 and the console gets its
    // message.
    net_client.client_state = client_racing;
    menu_cursor = 1;
    menu_key(code_of(key_enter));
    EXPECT_EQ(net_client.client_state, client_leaving);
    EXPECT_EQ(menu_page_id, menu_multiplayer);

    net_client.client_state = client_contacting;
    // Counted before and after, since the console may already hold the same message from earlier
    // work.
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
    // Port 0 lets the system pick a free port. net_local_address then reads the chosen one back
    // into the same record, which becomes the address the client sends to.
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
    // A negative length means nothing has arrived yet, so the socket is polled up to 1000 times
    // instead of once.
    for (int tries = 0; tries < 1000 && length < 0; tries++)
        length = net_recv(server, got, sizeof got, &from);
    // The byte 13, then three 32-bit values with their low byte first: slot 7, the token
    // 0x01020304 as 4 3 2 1, and 1. That makes 1 + 3 * 4 = 13 bytes.
    const unsigned char expected[13] = {13, 7, 0, 0, 0, 4, 3, 2, 1, 1, 0, 0, 0};
    ASSERT_EQ(length, 13);
    EXPECT_EQ(memcmp(got, expected, 13), 0);
    net_close(server);
}

TEST_F(Multiplayer, TheRiderListShowsOnlyWhileRacing)
{
    net_rider_tables.lineup[3] = 5;
    net_rider_tables.lineup[9] = 1;
    // A lineup value of 2 must be left out, as are the slots still at 0. Of the three slots set
    // here, 3 and 9 are listed, in slot order.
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
    // The colour sequence stays. The title sequence goes up to and including its bell character,
    // and so does the clear-screen one, leaving the plain "!" behind.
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
    // Starting from position 0, one page up lands on slot 1, where the long name was just put.
    server_history_position = 0;
    browse(key_page_up);
    EXPECT_EQ(strlen(server_entry.buffer), 127u);
}

const int width = 800, height = 600;

class MultiplayerDrawing : public gl_window_test<width, height> {
  protected:
    // Being a member, this is set before SetUp runs and lasts past TearDown, so the fonts are
    // looked up in the generated data throughout.
    scoped_env home{"VK_HOME", generated_data_dir().c_str()};
    void SetUp() override
    {
        for (int i = 0; i < fixed_input_count; i++)
            fixed_input_codes[i] = code_of(i);
        // Drops a file index built by an earlier test under another home before the fonts are
        // looked up.
        file_system_shutdown();
        load_fonts();
        net_client_reset();
        memset(&net_rider_tables, 0, sizeof net_rider_tables);
        menu_page_id = menu_multiplayer;
        menu_cursor = 0;
        ui_text_entry_set(&server_entry, "");
    }
    void TearDown() override
    {
        net_client_reset();
        memset(&net_rider_tables, 0, sizeof net_rider_tables);
        menu_page_id = menu_none;
        free_fonts();
        file_system_shutdown();
    }
    // The page over a mid-grey world.
    std::vector<uint8_t> draw(void)
    {
        tova_begin_frame(window);
        // The layout size is set by hand to match the window, so that positions in
        // server_entry.rect can be used as pixel positions.
        frame_size[0] = width;
        frame_size[1] = height;
        glClearColor(0.5f, 0.5f, 0.5f, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        setup_projection(width, height, 90);
        draw_multiplayer_page();
        std::vector<uint8_t> rgb = read_window_rgb(width, height);
        tova_end_frame(window);
        return rgb;
    }
    // Bright text pixels in rows y0..y1 (from the top) across the list's width.
    static int lit(const std::vector<uint8_t> &rgb, int y0, int y1)
    {
        // Row y1 itself is not counted. The grey background reads about 128, well under 200, so it
        // adds nothing to the sum.
        int n = 0;
        for (int y = y0; y < y1; y++)
            for (int x = 0; x < width; x++)
                n += window_rgb_at(rgb, width, height, x, y)[0] > 200;
        return n;
    }
};

// Three riders on the server: the list shows in the racing state only, one row each
// below the headings, and the second row has the light band.
TEST_F(MultiplayerDrawing, TheRiderListDrawsWhileRacingWithEverySecondRowShaded)
{
    static const char *const names[] = {"Ann", "Bo", "Cy"};
    const int slots[] = {3, 9, 12};
    for (int i = 0; i < 3; i++) {
        int slot = slots[i];
        // Uses both lineup values that the list accepts, 1 and 5.
        net_rider_tables.lineup[slot] = i == 1 ? 1 : 5;
        snprintf(net_rider_tables.number[slot], sizeof net_rider_tables.number[slot], "%d", 10 + i);
        net_rider_tables.model[slot] = "vz250f(2017)";
        net_rider_tables.name[slot] = names[i];
        net_rider_tables.lag[slot] = 13;
    }
    net_client.socket = net_open();
    ASSERT_GE(net_client.socket, 0);
    net_client.client_state = client_started;
    std::vector<uint8_t> started = draw();
    net_client.client_state = client_racing;
    std::vector<uint8_t> racing = draw();

    // The list starts 2.375 rows below the Server entry's row, headings first.
    double row = (server_entry.rect.y1 - server_entry.rect.y0);
    ASSERT_GT(row, 10);
    // Row 0 is the headings and rows 1 to 3 are the riders. With an entry at y 100 and rows 20
    // high, row 0 starts at 147 and row 1 at 167.
    auto row_top = [&](int r) { return (int)(server_entry.rect.y0 + (2.375 + r) * row); };
    for (int r = 0; r < 4; r++) {
        SCOPED_TRACE(r);
        // Two pixels are left off at both ends, so that text or a band edge of a neighbouring row
        // isn't counted.
        int y0 = row_top(r) + 2, y1 = row_top(r + 1) - 2;
        EXPECT_EQ(0, lit(started, y0, y1)) << "nothing listed before the race";
        EXPECT_GT(lit(racing, y0, y1), 20) << "headings, then one row per rider";
    }
    EXPECT_EQ(0, lit(racing, row_top(4) + 2, row_top(5) - 2)) << "no fourth rider";
    // Right of the names the bands show alone: the second rider's row is lighter.
    int x = server_entry.rect.x1 - (int)row;
    auto grey = [&](int r) { return (int)window_rgb_at(racing, width, height, x, (row_top(r) + row_top(r + 1)) / 2)[1]; };
    EXPECT_GT(grey(2), grey(1) + 15) << "the second row's band";
    EXPECT_GT(grey(2), grey(3) + 15);
    EXPECT_NEAR(grey(1), grey(3), 3);
    EXPECT_LT(grey(0), grey(1) - 10) << "the headings' dark band";
}

}  // namespace
