// A client on the fake game clock talking to a bare socket on 127.0.0.1 that plays the
// server: tests send it hand-built datagrams and read what the client sends back.
#pragma once

#include "core/console.h"
#include "core/string_pool.h"
#include "net/net_client.h"
#include "net/net_protocol.h"
#include "net/net_socket.h"
#include "sim/tick_links.h"
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <string.h>
#include <string>
#include <unistd.h>
#include <vector>

typedef std::vector<unsigned char> bytes;

inline bytes u32(uint32_t v)
{
    return {(unsigned char)v, (unsigned char)(v >> 8), (unsigned char)(v >> 16), (unsigned char)(v >> 24)};
}

inline bytes cat(std::initializer_list<bytes> parts)
{
    bytes out;
    for (const bytes &part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

inline bytes text(const std::string &s)
{
    return bytes(s.begin(), s.end());
}

// The track list of the tests: only "pebble".
inline const char *pebble_only(const char *folder)
{
    return strcmp(folder, "pebble") == 0 ? intern_string("pebble") : nullptr;
}

struct client_fixture : ::testing::Test {
    static double now;
    static int tick;
    static double clock() { return now; }
    int server = -1;
    net_address server_at, client_at;

    void SetUp() override
    {
        net_client_reset();
        net_client_fake_network(0, 0);
        net_client.password = nullptr;
        net_services = net_game_services();
        net_services.game_clock = clock;
        tick_links_default();
        tick_services_default();
        tick_links.current_tick = &tick;
        now = 100.0;
        tick = 0;
        console_clear();
        net_protocol_reset_messages();
        server = net_open();
        net_address any;
        net_resolve(&any, "127.0.0.1:1", 1);
        any.address.sin_port = 0;
        ASSERT_TRUE(net_bind(server, &any));
        net_local_address(server, &server_at);
        memset(&client_at, 0, sizeof client_at);
    }
    void TearDown() override
    {
        net_client_reset();
        net_services = net_game_services();
        tick_links_default();
        tick_services_default();
        net_close(server);
    }
    std::string server_text() const
    {
        return "127.0.0.1:" + std::to_string(ntohs(server_at.address.sin_port));
    }
    // Steps the client once at the given clock.
    void step(double at)
    {
        now = at;
        net_client_step();
    }
    // Everything the client has sent so far (waits briefly for the first one).
    std::vector<bytes> received(int wait_ms = 200)
    {
        std::vector<bytes> out;
        unsigned char buffer[2048];
        for (int waited = 0;; waited++) {
            net_address from;
            int got = net_recv(server, buffer, sizeof buffer, &from);
            if (got >= 0) {
                client_at = from;
                out.push_back(bytes(buffer, buffer + got));
                continue;
            }
            if (!out.empty() || waited >= wait_ms)
                return out;
            usleep(1000);
        }
    }
    void to_client(const bytes &datagram)
    {
        ASSERT_EQ(net_send(server, datagram.data(), (int)datagram.size(), &client_at), (int)datagram.size());
        usleep(2000);
    }
    // Connects and takes the client to state 3 with the given slot and token.
    void join(uint32_t slot = 4, uint32_t token = 0xA1B2C3D4)
    {
        net_client_request(server_text().c_str());
        step(100.0);
        ASSERT_FALSE(received().empty());
        to_client(cat({{2}, u32(slot), u32(token), u32(6)}));
        step(100.01);
        ASSERT_EQ(net_client.client_state, client_sending_info);
        received();
    }
};
inline double client_fixture::now;
inline int client_fixture::tick;
