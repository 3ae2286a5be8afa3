// The network's hot paths on 127.0.0.1: one client step draining eight full state
// datagrams (160 riders), and one server poll for 32 racing riders.
#include "net/net_client.h"
#include "net/net_protocol.h"
#include "server/race_server.h"
#include "sim/tick_links.h"

#include <benchmark/benchmark.h>
#include <string.h>
#include <vector>

// Both ends of each connection live in one thread and talk over loopback sockets. The client
// benchmark plays the server itself, sending hand-built state datagrams before each
// net_client_step; the server benchmark connects 32 sockets to a real race_server, then sends one
// state from each before a poll. Sending and draining happen with the timer paused, so the figures
// cover the receiving side. The client half works through the global net_client and tick_links,
// which it resets when done.
static int open_local(net_address *at)
{
    int handle = net_open();
    net_resolve(at, "127.0.0.1:1", 1);
    // Port 0 lets the system pick a free port; net_local_address then reads the chosen one back
    // into the caller's address.
    at->address.sin_port = 0;
    net_bind(handle, at);
    net_local_address(handle, at);
    return handle;
}

// Empties a socket's queue, discarding the datagrams, until net_recv returns a negative value.
static void drain(int handle)
{
    unsigned char buffer[2048];
    net_address from;
    while (net_recv(handle, buffer, sizeof buffer, &from) >= 0)
        ;
}

static void BM_ClientStepEightStateDatagrams(benchmark::State &state)
{
    static bike_record *bikes[tick_rider_slots];
    static int kinds[tick_rider_slots];
    static unsigned char fake_bike[8];
    static int tick;
    for (int i = 0; i < tick_rider_slots; i++) {
        // Slot 0 is the client's own slot and has no bike; the others only get a non-null pointer.
        bikes[i] = i == 0 ? NULL : (bike_record *)fake_bike;
        kinds[i] = 1;
    }
    tick_links_default();
    tick_links.rider_slots = bikes;
    tick_links.rider_slot_kind = kinds;
    tick_links.current_tick = &tick;
    net_client_reset();
    net_address server_at, client_at;
    int server = open_local(&server_at);
    net_client.socket = open_local(&client_at);
    net_client.server_address = server_at;
    snprintf(net_client.server_request, sizeof net_client.server_request, "127.0.0.1");
    net_client.own_slot = 0;
    net_client.race_number = 1;
    net_client.client_state = client_racing;
    net_client.last_server_tick = 1;
    uint32_t server_tick = 2;
    std::vector<unsigned char> datagram(17 + 21 * 47);
    for (auto _ : state) {
        state.PauseTiming();
        // Ticks must advance past last_server_tick, which starts at 1, so the first batch carries
        // tick 6 and each later one is 4 newer.
        server_tick += 4;
        for (int d = 0; d < 8; d++) {
            datagram[0] = 11;
            net_put_u32(&datagram[1], 1);
            net_put_u32(&datagram[5], server_tick);
            net_put_u32(&datagram[9], 0);
            net_put_u32(&datagram[13], 20);
            for (int r = 0; r < 20; r++) {
                unsigned char *record = &datagram[17 + r * 47];
                int slot = 1 + d * 20 + r;
                // Eight datagrams of 20 records starting at slot 1 would end at slot 160 (1 + 140
                // + 19), so the last record is held to 159 and that slot is sent twice.
                record[0] = (unsigned char)(slot < 160 ? slot : 159);
                record[1] = record[2] = record[3] = 0;
                net_put_u32(record + 4, server_tick);
            }
            net_send(server, datagram.data(), 17 + 20 * 47, &client_at);
        }
        // Removes whatever the client sent in its previous step, so it does not pile up.
        drain(server);
        state.ResumeTiming();
        net_client_step();
    }
    net_client_reset();
    net_close(server);
    tick_links_default();
}
BENCHMARK(BM_ClientStepEightStateDatagrams);

static void BM_ServerPollThirtyTwoRiders(benchmark::State &state)
{
    race_server_config config;
    memset(&config, 0, sizeof config);
    config.bind = "127.0.0.1";
    config.track = "pebble";
    race_server *server = race_server_create(&config);
    const net_address *server_at = race_server_address(server);
    enum { riders = 32 };
    int sockets[riders];
    uint32_t slots[riders], tokens[riders];
    double now = 1.0;
    for (int i = 0; i < riders; i++) {
        net_address at;
        sockets[i] = open_local(&at);
        unsigned char connect[21] = {0};
        net_put_u32(connect + 9, 29);
        net_send(sockets[i], connect, sizeof connect, server_at);
        race_server_poll(server, now);
        unsigned char answer[64];
        net_address from;
        // The server runs in this same thread, so it has to be polled until the 13-byte answer
        // arrives; answers of other sizes are dropped. The slot and token in it are needed for the
        // state datagrams later.
        while (net_recv(sockets[i], answer, sizeof answer, &from) != 13)
            race_server_poll(server, now);
        slots[i] = net_get_u32(answer + 1);
        tokens[i] = net_get_u32(answer + 5);
    }
    uint32_t tick = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < riders; i++)
            drain(sockets[i]);
        // Four ticks go with the 4 / 128 s added to the clock below, keeping rider ticks and
        // server time in step.
        tick += 4;
        for (int i = 0; i < riders; i++) {
            unsigned char own[60] = {11};
            net_put_u32(own + 1, slots[i]);
            net_put_u32(own + 5, tokens[i]);
            net_put_u32(own + 9, race_server_race(server));
            net_put_u32(own + 17, tick);
            net_send(sockets[i], own, sizeof own, server_at);
        }
        now += 4.0 / 128;
        state.ResumeTiming();
        race_server_poll(server, now);
    }
    for (int handle : sockets)
        net_close(handle);
    race_server_destroy(server);
}
BENCHMARK(BM_ServerPollThirtyTwoRiders);
