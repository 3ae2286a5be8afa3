/*
 * Checks the datagrams byte by byte in both directions, and what each one does to the client, the
 * rider tables and the demo. The fixture swaps the game's services for small fakes that count or
 * record their calls. Datagrams reach the client in two ways: through the socket and a step, which
 * also tests the sender's address and brings out the replies, or straight into the dispatcher,
 * which leaves the clock alone. Most tests first go through join, announcement and start, since
 * later datagrams count only for the race they name.
 */
#include "net_fixture.h"

#include "core/string_pool.h"
#include "sim/bike_contacts.h"
#include "world/erosion_messages.h"

// Twenty different bytes. The same array serves as the loaded track's digest and as the announced
// one, so they agree unless a test alters a copy.
static const unsigned char track_digest[20] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
static int races_started;
static std::vector<std::string> demo_records;
static int recording;

static void start_online_race(const int *, int, int, int)
{
    races_started++;
}
static int loaded_digest(unsigned char out[20])
{
    memcpy(out, track_digest, 20);
    return 1;
}
static int is_recording(void)
{
    return recording;
}
static void write_record(int type, const void *data, int length)
{
    // Type and data become one string such as "2:m0", so kind, content and order can be compared
    // together.
    demo_records.push_back(std::to_string(type) + ":" + std::string((const char *)data, (size_t)length));
}
static void own_rider(net_own_rider *out)
{
    *out = {"tr125", "@gear/red.png", "@gfx/blue.png", "", "@helmet/x.png", "7", "Ann"};
}

struct protocol : client_fixture {
    void SetUp() override
    {
        // Must come first: the base puts the game's own services back and would overwrite the
        // fakes set below.
        client_fixture::SetUp();
        net_services.find_track = pebble_only;
        net_services.start_online_race = start_online_race;
        net_services.loaded_track_digest = loaded_digest;
        net_services.demo_recording = is_recording;
        net_services.demo_write_record = write_record;
        net_services.own_rider = own_rider;
        races_started = 0;
        recording = 0;
        demo_records.clear();
    }
    static bytes announce(uint32_t race, const std::string &folder = "pebble")
    {
        // After the kind byte come the race, its length in ticks (three minutes at 128 a second,
        // 23040), 2 laps and another number, then the digest from byte 17 on and the folder name
        // up to the end.
        return cat({{4}, u32(race), u32(128 * 60 * 3), u32(2), u32(640), bytes(track_digest, track_digest + 20),
                    text(folder)});
    }
    // Takes the joined client to state 9 (started) in race 5, own slot 4.
    void start(uint32_t grid = 0)
    {
        join();
        to_client(announce(5));
        // The announcement has to be taken in before the start, which names the same race.
        step(100.02);
        to_client(cat({{8}, u32(5), u32(grid), text("tr125\n7\nAnn")}));
        step(100.03);
        received();
    }
    static bytes reliable(uint32_t sequence, int kind, const bytes &body)
    {
        // The server's form has no slot and token, so the kind is at byte 5. In the client's form
        // it is at byte 13.
        return cat({{17}, u32(sequence), {(unsigned char)kind}, body});
    }
    void dispatch(const bytes &datagram)
    {
        // No sender address is passed, so the check against foreign senders plays no part on this
        // way in.
        net_dispatch_datagram(datagram.data(), (int)datagram.size(), nullptr);
    }
};

// Walks one client through a whole session and compares each reply in full. The order matters, as
// each answer moves the client to the state the next one needs.
TEST_F(protocol, GoldenBytesOfEveryClientDatagram)
{
    net_client.password = "secret";
    net_client_request(server_text().c_str());
    step(100.0);
    std::vector<bytes> got = received();
    ASSERT_EQ(got.size(), 1u);
    // The nonce differs from run to run, so it is taken from the client and then expected both
    // here and again in datagram 3.
    bytes nonce = u32(net_client.nonce);
    EXPECT_EQ(got[0], cat({{0, 1, 0, 0, 0}, u32(0), u32(29), nonce, u32(0)}));
    EXPECT_TRUE(console_has("Contacting server"));

    to_client(cat({{2}, u32(4), u32(0x12345678), u32(6)}));
    step(100.01);
    got = received();
    ASSERT_EQ(got.size(), 1u);
    // The proof: RIPEMD-160 of "secret" and the token bytes is dc 6f 87 5c ...
    bytes rider = text("tr125|@gear/red.png|@gfx/blue.png||@helmet/x.png\n7\nAnn");
    // The proof is the digest's first four bytes as one number, sent lowest byte first, so they
    // appear reversed. The fourth texture is empty, but its separator stays so that the helmet
    // remains fifth.
    EXPECT_EQ(got[0], cat({{3}, u32(4), u32(0x12345678), {0x5c, 0x87, 0x6f, 0xdc}, u32(0), nonce, bytes(20, 0),
                           rider}));
    EXPECT_TRUE(console_has("Sending client info"));

    to_client(announce(5));
    step(100.02);
    // The step comes only 0.01 s after the last one: a change of state sends at once and does not
    // wait for the one-second repeat.
    EXPECT_EQ(received(), std::vector<bytes>{cat({{5}, u32(4), u32(0x12345678), u32(5)})});
    EXPECT_TRUE(console_has("Sending track acknowledgment"));

    to_client(cat({{6}, u32(5), u32(2), text("cr250\n12\nBo")}));
    step(100.03);
    EXPECT_EQ(received(), std::vector<bytes>{cat({{7}, u32(4), u32(0x12345678), u32(5), u32(2)})});
    EXPECT_TRUE(console_has("Sending bike acknowledgment 2"));

    to_client(cat({{8}, u32(5), u32(1), text("tr125\n7\nAnn")}));
    step(100.04);
    EXPECT_EQ(received(), std::vector<bytes>{cat({{9}, u32(4), u32(0x12345678), u32(5)})});
    EXPECT_EQ(races_started, 1);

    // A reliable message from the server is acknowledged with 18.
    to_client(reliable(0, 19, text("hi")));
    step(100.05);
    EXPECT_EQ(received(), std::vector<bytes>{cat({{18}, u32(4), u32(0x12345678), u32(0)})});

    // Our own reliable body 19 goes out as 17 with its sequence.
    ASSERT_EQ(net_queue_reliable(19, "yo", 2), 1);
    step(100.06);
    EXPECT_EQ(received(), std::vector<bytes>{cat({{17}, u32(4), u32(0x12345678), u32(0), {19}, text("yo")})});
    // Without this acknowledgement the message would be resent and turn up among the replies
    // checked next.
    to_client(cat({{18}, u32(0)}));

    to_client(cat({{14}, u32(6)}));
    step(100.07);  // the change to 14 keeps the send time
    EXPECT_TRUE(received(20).empty());
    // More than a second after the last state datagram at 100.04, so the restart reply is now due.
    step(101.1);
    EXPECT_EQ(received(), std::vector<bytes>{cat({{14}, u32(4), u32(0x12345678), u32(6)})});
    EXPECT_TRUE(console_has("Sending restart"));

    // A text of kind 16 makes the client leave, which it announces with 15.
    to_client(cat({{16}, text("Kicked")}));
    step(101.2);
    EXPECT_EQ(received(), std::vector<bytes>{cat({{15}, u32(4), u32(0x12345678)})});
    EXPECT_TRUE(console_has("Kicked"));
    EXPECT_TRUE(console_has("Disconnecting"));
}

TEST_F(protocol, StartAndTickRules)
{
    start(3);
    EXPECT_EQ(net_client.client_state, client_started);
    EXPECT_EQ(net_client.grid_index, 3);
    EXPECT_EQ(net_rider_tables.lineup[4], 1);
    tick = 50;
    // The fields are race, server tick and echo. The first signal moves the local tick from 50 to
    // the server's 1000 and starts the racing state.
    dispatch(cat({{10}, u32(5), u32(1000), u32(0)}));  // first signal sets T
    EXPECT_EQ(tick, 1000);
    EXPECT_EQ(net_client.server_tick, 1000);
    EXPECT_EQ(net_client.client_state, client_racing);
    EXPECT_TRUE(console_has("3 minutes + 2 laps"));
    tick = 1010;
    // 990 is behind the known 1000, so neither clock moves. The echo 1002 is still used: 1010 -
    // 1002 gives a lag of 8.
    dispatch(cat({{10}, u32(5), u32(990), u32(1002)}));  // older: S stays, lag from the echo
    EXPECT_EQ(net_client.server_tick, 1000);
    EXPECT_EQ(tick, 1010);
    EXPECT_EQ(net_rider_tables.lag[4], 8u);
    // Datagram 11 carries a tick and an echo as well, here with no rider states. An echo of 0
    // means there is nothing to measure.
    dispatch(cat({{11}, u32(5), u32(1020), u32(0), u32(0)}));  // echo 0: lag kept
    EXPECT_EQ(net_client.server_tick, 1020);
    EXPECT_EQ(net_rider_tables.lag[4], 8u);
    // The tick 5000 would be newer, so only the race number can be what stops it.
    dispatch(cat({{10}, u32(4), u32(5000), u32(0)}));  // another race
    EXPECT_EQ(net_client.server_tick, 1020);
}

TEST_F(protocol, TrackAndVersionRefusals)
{
    // The first answer has both a bad slot and a version of 0. The version is judged first, so the
    // client leaves with a message. With version 6 the same slot 160 would just be ignored.
    struct {
        bytes answer;
        const char *words;
    } cases[] = {
        {cat({{2}, u32(160), u32(0), u32(0)}), "Server version does not match client version"},
        {announce(5, "nowhere"), "Can't find track 'nowhere'"},
    };
    for (const auto &c : cases) {
        console_clear();
        net_client_reset();
        // Datagram 2 answers a client that is still contacting, while the announcement needs one
        // that has joined, hence the two ways to prepare.
        if (c.answer[0] == 2) {
            net_client_request(server_text().c_str());
            step(100.0);
            received();
        } else {
            join();
        }
        to_client(c.answer);
        step(100.5);
        EXPECT_TRUE(console_has(c.words)) << c.words;
        EXPECT_EQ(net_client.client_state, client_leaving);
    }
    // A digest mismatch after the start.
    net_client_reset();
    join();
    bytes other = announce(5);
    // Byte 17 is the first of the digest, after the kind and four numbers.
    other[17] ^= 0xFF;
    to_client(other);
    step(100.02);
    // The mismatch is looked for after the start datagram, once the announcement has been accepted
    // by its folder name.
    to_client(cat({{8}, u32(5), u32(0), text("x")}));
    step(100.03);
    EXPECT_TRUE(console_has("Client track modified - does not match server's track (pebble)"));
    EXPECT_EQ(net_client.client_state, client_leaving);
    // Full.
    dispatch({1});
    EXPECT_TRUE(console_has("Server is full"));
}

// Datagrams no server may hurt the client with: each is refused or handled safely.
TEST_F(protocol, HostileServerDatagrams)
{
    start();
    dispatch(cat({{10}, u32(5), u32(1000), u32(0)}));
    ASSERT_EQ(net_client.client_state, client_racing);
    // Most entries are cut below the fixed size of their kind. The lying counts promise far more
    // than follows, such as 2^32 - 1 states in 57 bytes. The reliable ones use sequences 0, 1 and
    // 2 in order, so they are handled at once and not put aside.
    struct {
        const char *what;
        bytes datagram;
    } cases[] = {
        {"empty", {}},
        {"2 short", {2, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
        {"4 short", bytes(36, 4)},
        {"6 short", {6, 5, 0, 0, 0, 1, 0, 0}},
        {"8 short", {8, 5, 0, 0, 0, 1, 0, 0}},
        {"10 short", {10, 5, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0}},
        {"11 short", bytes(16, 11)},
        {"11 lying count", cat({{11}, u32(5), u32(1001), u32(0), u32(0xFFFFFFFF), bytes(47 + 10, 0)})},
        {"14 short", {14, 9, 0, 0}},
        {"17 short", {17, 0, 0, 0, 0}},
        {"18 short", {18, 0, 0, 0}},
        {"25 short", {25, 0, 0, 0}},
        {"21 short", reliable(0, 21, {5, 0, 0, 0, 1, 0, 0})},
        {"21 lying count", reliable(1, 21, cat({u32(5), u32(1000000), u32(1), u32(0x80000000), u32(9)}))},
        {"27 short", reliable(2, 27, {5, 0, 0})},
        {"unknown kind", {99, 1, 2, 3}},
        {"text to the end", cat({{16}, bytes(1100, 'A')})},
    };
    for (const auto &c : cases) {
        // An earlier case may have set the client to leaving, as the long text does, so each one
        // starts from racing again.
        net_client.client_state = client_racing;
        dispatch(c.datagram);
        EXPECT_GE(net_client.socket, 0) << c.what;
        EXPECT_EQ(net_client.own_slot, 4) << c.what;
    }
    EXPECT_EQ(net_client.server_tick, 1000);  // the lying state count stopped the datagram
    EXPECT_TRUE(console_has("State packet too small"));
    // Dispatching does not move the fake clock, so all the short datagrams fall into the same
    // second and share one message.
    EXPECT_EQ(console_count("Short datagram refused"), 1);  // at most once a second

    // Slot 160 and 2^32-1 in datagram 2 are no slot: the client stays contacting.
    for (uint32_t slot : {160u, 0xFFFFFFFFu}) {
        net_client_reset();
        net_client_request(server_text().c_str());
        step(100.0);
        received();
        // The version 6 is the right one, which leaves the slot as the sole reason for refusal.
        to_client(cat({{2}, u32(slot), u32(1), u32(6)}));
        step(100.1);
        EXPECT_EQ(net_client.client_state, client_contacting) << slot;
        EXPECT_EQ(net_client.own_slot, net_no_slot) << slot;
    }
    // Grid index -1 is no part in the race.
    net_client_reset();
    // The four bytes are read as a signed number, so 2^32 - 1 arrives as -1. The start itself is
    // still accepted.
    start(0xFFFFFFFFu);
    EXPECT_EQ(net_client.grid_index, net_no_slot);

    // A foreign port: the same bytes from another socket are dropped.
    int stranger = net_open();
    net_address any;
    net_resolve(&any, "127.0.0.1:1", 1);
    // Port 0 lets the system choose a free port, so the stranger differs from the server in its
    // port alone.
    any.address.sin_port = 0;
    ASSERT_TRUE(net_bind(stranger, &any));
    bytes leave = {15};
    net_send(stranger, leave.data(), 1, &client_at);
    bytes kick = cat({{16}, text("Go away")});
    net_send(stranger, kick.data(), (int)kick.size(), &client_at);
    usleep(2000);
    // The datagrams must come in through the socket, because the sender's address is compared
    // there. Taken as the server's, the first would disconnect the client and the second would
    // show its text.
    step(100.2);
    EXPECT_GE(net_client.socket, 0);
    EXPECT_EQ(net_client.client_state, client_started);
    EXPECT_FALSE(console_has("Go away"));
    net_close(stranger);
}

static std::vector<std::string> handled_chat;

TEST_F(protocol, ReliableOrderDuplicatesAndWindow)
{
    start();
    // A chat message handled while recording leaves a demo record, so the records show the order
    // of delivery, which the order of arrival does not.
    recording = 1;
    // 2 comes early and has to wait, the second 0 is a duplicate, and 1 closes the gap and
    // releases 2.
    for (uint32_t sequence : {2u, 0u, 0u, 1u}) {
        to_client(reliable(sequence, 19, text("m" + std::to_string(sequence))));
    }
    step(100.1);
    std::vector<bytes> acks = received();
    ASSERT_EQ(acks.size(), 4u);  // every copy acknowledged
    // The replies follow the order of arrival. The duplicate is acknowledged too, or a server that
    // lost the first reply would go on resending it.
    for (size_t i = 0; i < acks.size(); i++)
        EXPECT_EQ(acks[i], cat({{18}, u32(4), u32(0xA1B2C3D4), u32(std::vector<uint32_t>{2, 0, 0, 1}[i])}));
    EXPECT_EQ(demo_records, (std::vector<std::string>{"2:m0", "2:m1", "2:m2"}));
    EXPECT_EQ(net_client.incoming_expected, 3u);

    // Within the window a later message waits; beyond it nothing is kept or acknowledged.
    to_client(reliable(3 + 1024, 19, text("far")));
    // 3 is expected, so 1027 is the last sequence kept and 1028 is one too far. Silence makes the
    // server send it again later.
    to_client(reliable(3 + 1025, 19, text("too far")));
    step(100.2);
    EXPECT_EQ(received(), std::vector<bytes>{cat({{18}, u32(4), u32(0xA1B2C3D4), u32(3 + 1024)})});
    ASSERT_NE(net_client.incoming_head, nullptr);
    EXPECT_EQ(net_client.incoming_head->sequence, 3u + 1024);
    EXPECT_EQ(net_client.incoming_head->next, nullptr);

    // An acknowledgement for a message that is not the head does nothing; the head is
    // resent every 0.5 s until its own arrives. (Racing: no state datagram once a second.)
    dispatch(cat({{10}, u32(5), u32(1000), u32(0)}));
    net_queue_reliable(19, "a", 1);
    net_queue_reliable(19, "b", 1);
    step(101.0);
    EXPECT_EQ(received().size(), 1u);
    // "a" has sequence 0 and "b" has 1. As "b" has not been sent yet, this must not remove either
    // of them.
    dispatch(cat({{18}, u32(1)}));
    step(101.3);
    EXPECT_TRUE(received(20).empty());
    // 0.6 s after the first sending, past the 0.5 s limit that the step at 101.3 had not reached.
    step(101.6);
    std::vector<bytes> resent = received();
    ASSERT_EQ(resent.size(), 1u);
    EXPECT_EQ(resent[0][13], 19);
    EXPECT_EQ(resent[0][14], 'a');
    dispatch(cat({{18}, u32(0)}));
    // With "a" gone, "b" becomes the head and goes out at once, without waiting for the resend
    // interval.
    step(101.7);
    resent = received();
    ASSERT_EQ(resent.size(), 1u);
    EXPECT_EQ(resent[0][14], 'b');
}

TEST_F(protocol, ServerCommands)
{
    start();
    int erode_level = -1, force_reload = 0;
    net_services.erode_level = &erode_level;
    net_services.force_reload = &force_reload;
    recording = 1;
    // The levels expected in a row are those after its command and carry over to the next. "erode
    // 5 2" names race 5 and level 2; it sets the reload flag and is recorded without the race.
    // Leading spaces are skipped, and "eroded" is another word and does nothing.
    struct {
        const char *command;
        int erode_level;
        int force_reload;
        const char *record;  // demo record written, or null
        const char *words;   // console words, or null
    } cases[] = {
        {"erode 5 0", 0, 0, nullptr, nullptr},  // -1 and 0: becomes 0, nothing recorded
        {"erode 4 3", 0, 0, nullptr, nullptr},  // another race
        {"erode 5", 0, 0, nullptr, "Malformed erode command received"},
        {"  erode 5 2", 2, 1, "3:erode 2", nullptr},
        {"eroded 5 9", 2, 1, nullptr, nullptr},
        {"senddenied", 2, 1, nullptr, "Send file denied"},
    };
    // One count runs through the whole test. A skipped or repeated number would leave the command
    // waiting or dropped.
    uint32_t sequence = 0;
    for (const auto &c : cases) {
        demo_records.clear();
        console_clear();
        dispatch(reliable(sequence++, 24, text(c.command)));
        EXPECT_EQ(erode_level, c.erode_level) << c.command;
        EXPECT_EQ(force_reload, c.force_reload) << c.command;
        EXPECT_EQ(demo_records, c.record ? std::vector<std::string>{c.record} : std::vector<std::string>{})
            << c.command;
        if (c.words)
            EXPECT_TRUE(console_has(c.words)) << c.command;
    }
    // The first number goes to entry 0 and the second to all the others. Values are clamped to
    // 0..460800, so -5 becomes 0 and 999999 the upper limit. Without numbers both are 0, and an
    // unreadable second one takes the first, as in 7 and 7.
    struct {
        const char *command;
        int32_t first, rest;
    } knockouts[] = {
        {"knockout 128 256", 128, 256}, {" knockout", 0, 0}, {"knockout -5 999999", 0, 460800},
        {"knockout 7 x", 7, 7},
    };
    for (const auto &k : knockouts) {
        dispatch(reliable(sequence++, 24, text(k.command)));
        EXPECT_EQ(crash_penalty_ticks[0], k.first) << k.command;
        for (int i = 1; i < crash_penalty_entries; i++)
            EXPECT_EQ(crash_penalty_ticks[i], k.rest) << k.command << " " << i;
    }
    dispatch(reliable(sequence++, 24, text("knockouts 1")));  // not the word
    // Still 7 from the last case above, so the longer word changed nothing.
    EXPECT_EQ(crash_penalty_ticks[0], 7);
    dispatch(reliable(sequence++, 24, text("off_course_bias 2.5")));
    dispatch(reliable(sequence++, 24, text("off_course_scale 0.25")));
    EXPECT_FLOAT_EQ(net_client.off_course_bias, 2.5f);
    EXPECT_FLOAT_EQ(net_client.off_course_scale, 0.25f);
    dispatch(reliable(sequence++, 24, text("no_arcade")));
    EXPECT_EQ(net_client.no_arcade, 1);
    dispatch(reliable(sequence++, 24, text("sendready")));
    EXPECT_EQ(net_client.transfer_running, 1);
    // Reset clears what the commands set.
    net_client_reset();
    EXPECT_EQ(crash_penalty_ticks[3], 0);
    EXPECT_FLOAT_EQ(net_client.off_course_scale, 1.5f);
    EXPECT_EQ(net_client.no_arcade, 0);
}

TEST_F(protocol, RiderTexts)
{
    // Texture fields are model, gear, two more and helmet. A field that is missing keeps the old
    // value, but one with ".." in its path is set to null. The number is cut to three characters,
    // "1234" to "123", and a fourth line is ignored.
    struct {
        const char *text;
        const char *model, *number, *name, *gear, *helmet;
    } cases[] = {
        {"tr125\n7\nAnn", "tr125", "7", "Ann", "@old/gear.png", "@old/helmet.png"},
        {"cr250|@g.png|@x.png|@w.png|@h.png\n1234\nBo\nextra", "cr250", "123", "Bo", "@g.png", "@h.png"},
        {"cr250|../../etc/passwd|@x.png|@w.png|@a/../../h.png\n9\nCy", "cr250", "9", "Cy", nullptr, nullptr},
        {"kx|@g2.png", "kx", "old", "Old", "@g2.png", "@old/helmet.png"},
        {"", "", "old", "Old", "@old/gear.png", "@old/helmet.png"},
    };
    for (const auto &c : cases) {
        // Known old values are put back for every case, so "kept" can be told from "cleared" and
        // from "replaced".
        strcpy(net_rider_tables.number[9], "old");
        net_rider_tables.name[9] = intern_string("Old");
        net_rider_tables.gear_texture[9] = intern_string("@old/gear.png");
        net_rider_tables.helmet_texture[9] = intern_string("@old/helmet.png");
        parse_rider_text(9, c.text);
        EXPECT_STREQ(net_rider_tables.model[9], c.model) << c.text;
        EXPECT_STREQ(net_rider_tables.number[9], c.number) << c.text;
        EXPECT_STREQ(net_rider_tables.name[9], c.name) << c.text;
        if (c.gear)
            EXPECT_STREQ(net_rider_tables.gear_texture[9], c.gear) << c.text;
        else
            EXPECT_EQ(net_rider_tables.gear_texture[9], nullptr) << c.text;
        if (c.helmet)
            EXPECT_STREQ(net_rider_tables.helmet_texture[9], c.helmet) << c.text;
        else
            EXPECT_EQ(net_rider_tables.helmet_texture[9], nullptr) << c.text;
    }
    // Built: the long form when it fits, the short one when it does not, and never
    // past the room.
    char out[64];
    // The long form has 48 characters before the first line break and 6 after it, 54 in all, which
    // fits in 64 with the terminator.
    EXPECT_EQ(build_rider_text(out, sizeof out), 54);
    EXPECT_STREQ(out, "tr125|@gear/red.png|@gfx/blue.png||@helmet/x.png\n7\nAnn");
    // 40 bytes can't hold the 54 characters, so the textures are dropped and the 11 of the short
    // form remain.
    EXPECT_EQ(build_rider_text(out, 40), 11);
    EXPECT_STREQ(out, "tr125\n7\nAnn");
    // Even the short form is too long for 8 bytes, so it is cut to 7 characters and the
    // terminator.
    EXPECT_EQ(build_rider_text(out, 8), 7);
    EXPECT_STREQ(out, "tr125\n7");
}

TEST_F(protocol, GateReportsOfOtherRiders)
{
    start();
    // Static, so that the lambdas below, which capture nothing, can reach it.
    static std::vector<std::string> calls;
    calls.clear();
    static bike_record *bikes[tick_rider_slots];
    static int kinds[tick_rider_slots];
    // Serves just as an address that isn't null. The fake services ignore the bike pointer, so no
    // real record is needed.
    alignas(8) static unsigned char fake_bike[1];
    memset(bikes, 0, sizeof bikes);
    // Riders 2 and 4 have bikes. 4 is the client's own slot, which shows that it is passed over
    // for that reason and not for lack of a bike.
    bikes[2] = bikes[4] = (bike_record *)fake_bike;
    tick_links.rider_slots = bikes;
    tick_links.rider_slot_kind = kinds;
    net_services.bike_store_gate_tick = [](bike_record *, int index, int t) {
        calls.push_back("store " + std::to_string(index) + " " + std::to_string(t));
    };
    tick_services.bike_reset_gate_position = [](bike_record *, int position) {
        calls.push_back("reset " + std::to_string(position));
    };
    tick_services.update_standings = [] { calls.push_back("standings"); };
    // After the race and the count come triples of slot, gate and tick. A bad triple is skipped
    // without ending the list, so the last one is still taken.
    dispatch(reliable(0, 21, cat({u32(5), u32(5), u32(2), u32(3), u32(700),  // taken
                                   u32(4), u32(3), u32(700),                  // own slot
                                   u32(7), u32(3), u32(700),                  // no bike
                                   u32(2), u32(0x80000000u), u32(1),          // index far past any track
                                   u32(2), u32(4), u32(800)}))); // taken
    // Gate 3 is stored at its tick and the rider then placed at position 4, one further. The
    // standings are updated once, after the whole list.
    EXPECT_EQ(calls, (std::vector<std::string>{"store 3 700", "reset 4", "store 4 800", "reset 5", "standings"}));
    calls.clear();
    dispatch(reliable(1, 21, cat({u32(4), u32(1), u32(2), u32(3), u32(700)})));  // another race
    EXPECT_TRUE(calls.empty());
}
