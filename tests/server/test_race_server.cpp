// The client against the race server through real sockets on 127.0.0.1, both on one fake
// clock: each step is 1/128 s, the server polled before the client steps.
#include "../net/net_fixture.h"

#include "core/string_pool.h"
#include "core/vfile.h"
#include "server/race_server.h"
#include "sim/bike_contacts.h"

#include <stdio.h>
#include <sys/stat.h>

// Runs the client and the race server in one process and checks what each does with the other's
// datagrams. The fixture swaps the client's services for stubs with known answers, and run_until
// alternates server polls with client steps until a condition holds. Results are read from three
// places: the server's event list, the client's console and the history vector that add_state
// fills. raw_rider and join_by_hand add a second rider whose bytes the test writes itself.
// Settings in config have to be made before open_server, which hands them to the new server.
static const unsigned char digest[20] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0};
// Slot and tick of each state the client passed on, in order of arrival. It is file-wide because
// the stub that fills it gets no context argument, so SetUp clears it for each test.
static std::vector<std::pair<int, uint32_t>> history;

// Returns the same 20 bytes that SetUp puts in config.track_digest, so the track the client holds
// and the one the server runs agree.
static int loaded_digest(unsigned char out[20])
{
    memcpy(out, digest, 20);
    return 1;
}
// The last two fields, 7 and Ann, are the number and the name. The name is what the server puts
// before this client's chat, as in "Ann: hello".
static void own_rider(net_own_rider *out)
{
    *out = {"tr125", "", "", "", "", "7", "Ann"};
}
// The packed state is ignored. The tests ask only which slot was heard at which tick.
static void add_state(int slot, const packed_rider_state *, uint32_t tick)
{
    history.push_back({slot, tick});
}

// Adds a server and a full table of bikes to client_fixture. The server is not created in SetUp,
// so a test can still change config first.
struct against_server : client_fixture {
    race_server *server = nullptr;
    race_server_config config;
    bike_record *bikes[tick_rider_slots];
    int kinds[tick_rider_slots];
    // Lends a non-null address to the slots and nothing more. With only 8 bytes behind it, no test
    // may lead the client to read it as a whole bike_record.
    alignas(8) unsigned char fake_bike[8];

    void SetUp() override
    {
        // The base goes first, so nothing it sets can replace the stubs installed below.
        client_fixture::SetUp();
        net_services.find_track = pebble_only;
        net_services.loaded_track_digest = loaded_digest;
        net_services.own_rider = own_rider;
        net_services.add_state_to_history = add_state;
        history.clear();
        // Zeroing leaves the password, redirect and uploads pointers null and the ghost off. Tests
        // then set only the options they need.
        memset(&config, 0, sizeof config);
        config.bind = "127.0.0.1";
        config.track = "pebble";
        memcpy(config.track_digest, digest, 20);
        config.laps = 2;
        // Every slot holds a history-driven bike, as far as the client can tell.
        for (int i = 0; i < tick_rider_slots; i++) {
            bikes[i] = (bike_record *)fake_bike;
            kinds[i] = 1;
        }
        bikes[0] = nullptr;  // the client's own slot: no bike to pack here
        // These pointers lead into the fixture object itself, so they hold only as long as the
        // current test runs.
        tick_links.rider_slots = bikes;
        tick_links.rider_slot_kind = kinds;
    }
    void TearDown() override
    {
        race_server_destroy(server);
        client_fixture::TearDown();
    }
    void open_server()
    {
        server = race_server_create(&config);
        ASSERT_NE(server, nullptr);
    }
    std::string address() const
    {
        // The text is read back from the running server because config.bind names no port.
        char text[64];
        net_address_text(race_server_address(server), text, sizeof text);
        return text;
    }
    // Runs both sides until the predicate holds or the steps run out; 1 when it held.
    template <typename F> bool run_until(F done, int steps = 2000)
    {
        // The condition is tested before each step, so one that already holds costs no time. The
        // default of 2000 steps is 2000 / 128, about 15.6 s on the fake clock.
        for (int i = 0; i < steps; i++) {
            if (done())
                return true;
            now += 1.0 / 128;
            tick++;
            race_server_poll(server, now);
            net_client_step();
            // Real time has to pass for datagrams to cross the loopback, though the fake clock
            // does not notice it. The first step (i = 0) also pauses, so even run_steps(2) gives a
            // datagram one pause before its second poll.
            if (i % 16 == 0)
                usleep(100);
        }
        // The loop has not tested the result of its last step, so it is tested here.
        return done();
    }
    void run_steps(int steps)
    {
        // A condition that never holds makes run_until use up all the steps.
        run_until([] { return false; }, steps);
    }
    bool has_event(const std::string &event) const
    {
        const char *const *events;
        // Whole strings are compared, so "upload track.zip" does not match "upload kept
        // track.zip". An old event still in the list matches too, so a repeated wait needs a
        // different text.
        int count = race_server_events(server, &events);
        for (int i = 0; i < count; i++)
            if (event == events[i])
                return true;
        return false;
    }
    void join_and_race()
    {
        open_server();
        net_client_request(address().c_str());
        ASSERT_TRUE(run_until([] { return net_client.client_state == client_racing; }));
    }
};

TEST_F(against_server, JoinRaceTalkRestartLeave)
{
    join_and_race();
    EXPECT_EQ(net_client.own_slot, 0);
    EXPECT_EQ(net_client.grid_index, 0);
    EXPECT_TRUE(has_event("join 0"));
    EXPECT_TRUE(console_has("2 laps"));
    // The first signal set T; from then on the estimate follows the server.
    run_steps(64);
    // A difference of 4 ticks is 1/32 s.
    EXPECT_LE(std::abs(net_client.server_tick - tick), 4);

    // The length counts the five letters without a terminator. The text comes back with the
    // rider's name in front, while the server's event carries the slot number and the bare text.
    net_queue_reliable(19, "hello", 5);
    ASSERT_TRUE(run_until([] { return console_has("Ann: hello"); }));
    EXPECT_TRUE(has_event("chat 0 hello"));
    race_server_chat(server, "welcome");
    race_server_command(server, -1, "knockout 128 256");
    race_server_command(server, 0, "no_arcade");
    // The wait is for the last of three sends. The checks below count on the chat and the knockout
    // command having arrived before it.
    ASSERT_TRUE(run_until([] { return net_client.no_arcade == 1; }));
    EXPECT_TRUE(console_has("welcome"));
    // Two numbers serve the whole table: entry 0 takes the first, 128, and entry 15 shows that the
    // last, 256, is carried on to the later entries.
    EXPECT_EQ(crash_penalty_ticks[0], 128);
    EXPECT_EQ(crash_penalty_ticks[15], 256);

    // Erosion returns once, for the sender too.
    unsigned char erosion[4 + 8] = {1, 0, 0, 0};
    net_queue_reliable(27, erosion, sizeof erosion);
    ASSERT_TRUE(run_until([] { return net_client.outgoing_head == nullptr; }));

    race_server_restart(server);
    // The client is still racing when the restart is asked for, so waiting for client_racing alone
    // would succeed at once. Seeing client_restarting first proves that a new race began.
    ASSERT_TRUE(run_until([] { return net_client.client_state == client_restarting; }));
    ASSERT_TRUE(run_until([] { return net_client.client_state == client_racing; }));
    EXPECT_EQ(net_client.race_number, 2u);

    net_client.client_state = client_leaving;
    net_client.last_state_send_time = 0;
    ASSERT_TRUE(run_until([] { return net_client.socket < 0; }));
    EXPECT_TRUE(console_has("Disconnecting"));
    EXPECT_TRUE(console_has("Disconnected"));
    EXPECT_TRUE(has_event("leave 0"));
    EXPECT_EQ(race_server_rider_count(server), 0);
}

// A second rider speaks by hand, so the server's codec is checked byte by byte.
struct raw_rider {
    int socket;
    net_address server;
    // Both stay 0 until the server's answer to the connect has been read. head() puts them in
    // front of the later datagrams.
    uint32_t slot = 0, token = 0;
    raw_rider(const net_address *at)
    {
        socket = net_open();
        net_address any;
        // Resolving fills in the family and the loopback address. The port is then set to 0 so
        // that the system picks a free one, which gives every raw_rider an address of its own.
        net_resolve(&any, "127.0.0.1:1", 1);
        any.address.sin_port = 0;
        net_bind(socket, &any);
        server = *at;
    }
    // The object owns its socket, and a copy would close it a second time, so pass it by pointer.
    ~raw_rider() { net_close(socket); }
    void send(const bytes &datagram) { net_send(socket, datagram.data(), (int)datagram.size(), &server); }
    std::vector<bytes> take()
    {
        std::vector<bytes> out;
        unsigned char buffer[2048];
        net_address from;
        int got;
        // Empties the socket in order of arrival until net_recv returns a negative number. Nothing
        // is acknowledged here, unlike in a rider that answers kind 17 with kind 18.
        while ((got = net_recv(socket, buffer, sizeof buffer, &from)) >= 0)
            out.push_back(bytes(buffer, buffer + got));
        return out;
    }
    bytes head() { return cat({u32(slot), u32(token)}); }
};

// Connects a hand-made rider, taking its slot and token from the answer, and describes
// it as Bo when asked to.
static void join_by_hand(against_server *test, raw_rider *rider, bool describe)
{
    // A connect is 21 bytes: the kind, four zero bytes and four numbers. 29 is the version the
    // server accepts, and 77 is sent again in the description below.
    rider->send(cat({{0, 0, 0, 0, 0}, u32(0), u32(29), u32(77), u32(0)}));
    test->run_steps(4);
    std::vector<bytes> got = rider->take();
    ASSERT_FALSE(got.empty());
    // The answer holds the slot at byte 1 and the token at byte 5. Only the first datagram is
    // read, so this has to be the first take after the connect.
    rider->slot = net_get_u32(&got[0][1]);
    rider->token = net_get_u32(&got[0][5]);
    if (describe) {
        rider->send(cat({{3}, rider->head(), u32(0), u32(0), u32(77), bytes(20, 0), text("cr250\n3\nBo")}));
        test->run_steps(4);
    }
}

TEST_F(against_server, StatesEveryFourTicksAndTheGhost)
{
    config.ghost = 1;
    join_and_race();
    raw_rider other(race_server_address(server));
    other.send(cat({{0, 0, 0, 0, 0}, u32(0), u32(29), u32(77), u32(0)}));
    run_steps(4);
    std::vector<bytes> got = other.take();
    ASSERT_FALSE(got.empty());
    ASSERT_EQ(got[0].size(), 13u);
    ASSERT_EQ(got[0][0], 2);
    other.slot = net_get_u32(&got[0][1]);
    other.token = net_get_u32(&got[0][5]);
    EXPECT_EQ(net_get_u32(&got[0][9]), 6u);
    other.send(cat({{3}, other.head(), u32(0), u32(0), u32(77), bytes(20, 0), text("cr250\n3\nBo")}));
    run_steps(4);
    got = other.take();
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got[0][0], 4);
    // The 20 digest bytes start at 17, so the track name starts at 37 and runs to the end of the
    // datagram.
    EXPECT_EQ(std::string(got[0].begin() + 37, got[0].end()), "pebble");
    EXPECT_EQ(bytes(got[0].begin() + 17, got[0].begin() + 37), bytes(digest, digest + 20));
    // Own states of the hand-made rider reach the client as records.
    uint32_t race = net_client.race_number;
    // Ten states, at ticks 4 to 40. Each is 21 bytes of head and numbers plus 39 bytes of state,
    // 60 in all.
    for (uint32_t t = 4; t <= 40; t += 4)
        other.send(cat({{11}, other.head(), u32(race), u32(0), u32(t), bytes(39, (unsigned char)t)}));
    auto heard = [&](int slot, uint32_t t) {
        for (auto &h : history)
            if (h.first == slot && h.second == t)
                return true;
        return false;
    };
    ASSERT_TRUE(run_until([&] { return heard((int)other.slot, 40); }));
    // The ghost, in a slot of its own, replays them two seconds (256 ticks) later.
    ASSERT_TRUE(run_until([&] { return heard(159, 40 + 256); }, 128 * 4));
    // Any one of the replays at ticks 260, 264 and 268 is enough, so the check does not depend on
    // every early state getting through.
    EXPECT_TRUE(heard(159, 4 + 256) || heard(159, 8 + 256) || heard(159, 12 + 256));
    // Hostile datagrams: none may take or disturb a slot.
    bytes cases[] = {
        {},
        {3},
        cat({{3}, u32(160), u32(other.token)}),
        cat({{3}, u32(0xFFFFFFFFu), u32(other.token), bytes(40, 0)}),
        cat({{15}, u32(other.slot), u32(other.token + 1)}),  // wrong token
        cat({{17}, u32(other.slot), u32(other.token), u32(0)}),  // one byte short
        cat({{7}, other.head(), u32(race)}),                     // short
        cat({{0}, bytes(19, 0)}),                                 // short connect
    };
    for (const bytes &c : cases)
        other.send(c);
    // A second raw_rider has its own port, so this checks that the server ties a slot to the
    // sender's address as well as to its token.
    raw_rider stranger(race_server_address(server));
    stranger.send(cat({{15}, other.head()}));  // the right slot and token from another port
    run_steps(8);
    // The client and the hand-made rider make two. The ghost holds slot 159 but is not counted.
    EXPECT_EQ(race_server_rider_count(server), 2);
    EXPECT_FALSE(has_event("leave " + std::to_string(other.slot)));
    EXPECT_GE(net_client.socket, 0);
}

// Each client kind one byte short of what the server reads, and reliable bodies that lie
// or run to the end, from a joined rider's own address with its own token.
TEST_F(against_server, HostileClientDatagramsPerKind)
{
    join_and_race();
    raw_rider other(race_server_address(server));
    join_by_hand(this, &other, true);
    uint32_t race = race_server_race(server);
    // The next reliable sequence number the client waits for. The end of the test compares against
    // it to count what was passed on.
    uint32_t expected_before = net_client.incoming_expected;
    auto reliable = [&](uint32_t sequence, int kind, const bytes &body) {
        return cat({{17}, other.head(), u32(sequence), {(unsigned char)kind}, body});
    };
    // A short row stops one byte before its kind is complete: kind 11 needs 60 bytes and gets 59.
    // The two rows that run to the end have a 14-byte head and 1009 bytes of body, 1023 in all.
    struct {
        const char *what;
        bytes datagram;
    } cases[] = {
        {"empty", {}},
        {"0 short", cat({{0}, bytes(19, 0)})},
        {"3 short", cat({{3}, other.head(), bytes(31, 0)})},
        {"5 short", cat({{5}, other.head(), bytes(3, 0)})},
        {"7 short", cat({{7}, other.head(), u32(race), bytes(3, 0)})},
        {"9 short", cat({{9}, other.head(), bytes(3, 0)})},
        {"11 short", cat({{11}, other.head(), u32(race), u32(0), u32(8), bytes(38, 1)})},
        {"13 short", cat({{13}, other.head(), bytes(3, 0)})},
        {"14 short", cat({{14}, other.head(), bytes(3, 0)})},
        {"15 short", cat({{15}, u32(other.slot), bytes(3, 0)})},
        {"17 short", cat({{17}, other.head(), u32(0)})},
        {"18 short", cat({{18}, other.head(), bytes(3, 0)})},
        {"slot 160", cat({{15}, u32(160), u32(other.token)})},
        {"slot 2^32-1", cat({{15}, u32(0xFFFFFFFFu), u32(other.token)})},
        {"unknown kind", cat({{99}, other.head(), u32(race)})},
        {"oversized", cat({{15}, other.head(), bytes(1100, 0)})},
        {"21 short", reliable(0, 21, cat({u32(race), bytes(7, 0)}))},
        {"21 gate index 2^31", reliable(1, 21, cat({u32(race), u32(0x80000000u), u32(5)}))},
        {"27 short", reliable(2, 27, {1, 0, 0})},
        {"19 to the end", reliable(3, 19, bytes(1023 - 14, 'a'))},
        {"3 to the end", reliable(4, 3, bytes(1023 - 14, 'b'))},
    };
    for (const auto &c : cases) {
        other.send(c.datagram);
        // Stepping after every row, instead of sending them all at once, lets a failure name the
        // row that caused it.
        run_steps(2);
        ASSERT_EQ(race_server_rider_count(server), 2) << c.what;
        EXPECT_EQ(race_server_race(server), race) << c.what;
    }
    run_steps(16);
    EXPECT_FALSE(has_event("leave " + std::to_string(other.slot)));
    for (auto &h : history)
        EXPECT_NE(h.first, (int)other.slot) << "a short state reached the client";
    // Only the gate report (the client leaves the index alone) and the chat, cut to what
    // one message carries, reached the client.
    EXPECT_TRUE(has_event("gate " + std::to_string(other.slot) + " 2147483648 5"));
    // Of the five reliable rows only two move this number on: the gate report and the chat.
    EXPECT_EQ(net_client.incoming_expected, expected_before + 2);
    EXPECT_TRUE(console_has("Bo: aaaa"));
    EXPECT_GE(net_client.socket, 0);
}

TEST_F(against_server, SilentRidersAreDroppedTalkingOnesKept)
{
    join_and_race();  // with no bike of its own the racing client sends nothing more
    raw_rider other(race_server_address(server));
    join_by_hand(this, &other, false);
    double silent_from = now;
    // The server is polled with t directly and the client is never stepped, so slot 0 stays silent
    // while the other rider speaks every half second.
    for (double t = now; t < silent_from + race_server_silence_seconds + 1; t += 0.5) {
        other.send(cat({{9}, other.head(), u32(race_server_race(server))}));
        usleep(300);
        race_server_poll(server, t);
        other.take();
        // The count is not checked from one second before the limit onwards, so the test does not
        // depend on the exact poll at which the rider is dropped.
        if (t < silent_from + race_server_silence_seconds - 1) {
            ASSERT_EQ(race_server_rider_count(server), 2) << "at " << t - silent_from << " s";
        }
    }
    EXPECT_EQ(race_server_rider_count(server), 1);
    EXPECT_TRUE(has_event("timeout 0"));
    EXPECT_FALSE(has_event("timeout " + std::to_string(other.slot)));
    // The client takes no steps in the loop, so this line comes from the server, which prints to
    // the same console.
    EXPECT_TRUE(console_has("Rider 0 dropped after 30 s of silence"));
}

TEST_F(against_server, RefusalsAndRedirects)
{
    // Wrong password: told so, then leaving.
    config.password = "right";
    open_server();
    net_client.password = "wrong";
    net_client_request(address().c_str());
    ASSERT_TRUE(run_until([] { return net_client.client_state == client_leaving; }));
    EXPECT_TRUE(console_has("Wrong password"));
    race_server_destroy(server);
    // TearDown destroys whatever this still points to, so it is cleared after each destroy made by
    // hand.
    server = nullptr;

    // The right one gets in.
    net_client_reset();
    open_server();
    net_client.password = "right";
    net_client_request(address().c_str());
    ASSERT_TRUE(run_until([] { return net_client.client_state == client_racing; }));
    net_client.password = nullptr;
    race_server_destroy(server);
    server = nullptr;

    // A full server; an unknown track.
    struct {
        const char *track;
        int max_riders;
        const char *words;
    } cases[] = {{"pebble", 1, "Server is full"}, {"nowhere", 0, "Can't find track 'nowhere'"}};
    for (const auto &c : cases) {
        net_client_reset();
        console_clear();
        config.password = nullptr;
        config.track = c.track;
        config.max_riders = c.max_riders;
        open_server();
        raw_rider first(race_server_address(server));
        // With one place on the server, this connect has to be sent before the client's request,
        // so that it is waiting first at the next poll.
        if (c.max_riders)
            first.send(cat({{0, 0, 0, 0, 0}, u32(0), u32(29), u32(1), u32(0)}));
        net_client_request(address().c_str());
        EXPECT_TRUE(run_until([&] { return console_has(c.words); }, 400)) << c.words;
        race_server_destroy(server);
        server = nullptr;
    }
    // A wrong version.
    config.track = "pebble";
    config.max_riders = 0;
    open_server();
    raw_rider old(race_server_address(server));
    old.send(cat({{0, 0, 0, 0, 0}, u32(0), u32(28), u32(1), u32(0)}));
    run_steps(4);
    std::vector<bytes> got = old.take();
    ASSERT_EQ(got.size(), 1u);
    // A refusal has the same 13-byte form as an acceptance, but with slot 160, one past the last
    // slot 159, and no token.
    EXPECT_EQ(got[0], cat({{2}, u32(160), u32(0), u32(0)}));
    EXPECT_EQ(race_server_rider_count(server), 0);
    race_server_destroy(server);
    server = nullptr;

    // A redirecting server sends the client on with its own nonce.
    net_client_reset();
    config.redirect = "127.0.0.1:9";
    open_server();
    net_client_request(address().c_str());
    // The client only has to take over the new address. Nothing needs to answer there.
    ASSERT_TRUE(run_until([] { return strcmp(net_client.server_request, "127.0.0.1:9") == 0; }, 400));
}

TEST_F(against_server, UploadsArriveWholeAndNeverReplace)
{
    temp_folder uploads;
    config.uploads = uploads.path.c_str();
    join_and_race();
    std::string content;
    // 600 bytes travel as parts of 256, 256 and 88, so both full parts and a shorter last one are
    // covered.
    for (int i = 0; i < 600; i++)
        content += (char)(i * 13 + 1);
    temp_folder source;
    // The order matters: the first send creates the file, the second finds equal content and the
    // third finds different content. The stored bytes have to equal the first content after each.
    struct {
        std::string content;
        const char *event;
    } sends[] = {{content, "upload track.zip"}, {content, "upload kept track.zip"},
                 {content + "x", "upload refused track.zip"}};
    for (const auto &s : sends) {
        write_bytes(source.file("f"), s.content);
        ASSERT_EQ(net_client_send_file(vfile_open(source.file("f").c_str(), "rb"), "track.zip"), 1);
        ASSERT_TRUE(run_until([&] { return has_event(s.event); }, 128 * 8)) << s.event;
        // Cleared by hand so that the next send starts with no transfer under way.
        net_client.transfer_running = 0;
        EXPECT_EQ(read_bytes(uploads.file("track.zip")), content) << s.event;
    }
    EXPECT_TRUE(run_until([] { return console_has("already exists"); }, 200));
    // Bad names are refused and leave nothing behind.
    for (const char *name : {"../evil", ".hidden", "a/b"}) {
        write_bytes(source.file("f"), "abc");
        ASSERT_EQ(net_client_send_file(vfile_open(source.file("f").c_str(), "rb"), name), 1);
        ASSERT_TRUE(run_until([] { return console_has("Upload refused: bad file name"); }, 128 * 4)) << name;
        // Every name waits for the same words, so without this the next wait would succeed at once
        // on the old line.
        console_clear();
        net_client.transfer_running = 0;
    }
    EXPECT_FALSE(file_exists(uploads.file(".hidden")));
    // uploads.path ends in a slash, so this looks one folder above the uploads folder.
    EXPECT_FALSE(file_exists(uploads.path + "../evil"));
}

TEST_F(against_server, UploadsDeniedWithoutAFolder)
{
    join_and_race();
    // config.uploads is still null from the zeroing in SetUp, so the server has nowhere to store a
    // file and turns the request down before any part is sent.
    net_queue_reliable(24, "sendfile", 8);
    ASSERT_TRUE(run_until([] { return console_has("Send file denied"); }, 400));
}
