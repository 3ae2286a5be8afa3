/*
 * Checks the client's connection life and its reliable queue by stepping it on a fake clock
 * against a bare socket. The usual path is a request, a step that sends, a read that also learns
 * the client's address, a hand-built answer and another step that takes it in. Because answers go
 * to the learned address, a test must read from the client before it can reply. The client is one
 * global object, so tests reset it to get back to a known offline state.
 */
#include "net/net_client.h"

#include "core/vfile.h"
#include "net_fixture.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <vector>

TEST(ReliableMessages, HeaderSequenceAndQueueOrder)
{
    net_client_reset();
    EXPECT_EQ(net_client.socket, -1);
    EXPECT_EQ(net_client.own_slot, net_no_slot);
    EXPECT_EQ(net_client.grid_index, net_no_slot);
    EXPECT_FLOAT_EQ(net_client.off_course_bias, 10.0f);
    // Slot and token have differing bytes, so a swapped byte order would show in the header below.
    net_client.own_slot = 0x0102;
    net_client.token = 0xA0B0C0D0u;
    reliable_message *first = reliable_message_new();
    reliable_message *second = reliable_message_new();
    EXPECT_EQ(net_client.outgoing_head, first);
    EXPECT_EQ(first->next, second);
    EXPECT_EQ(second->next, nullptr);
    EXPECT_EQ(first->resend_time, 0.0);
    ASSERT_EQ(second->payload_length, net_reliable_header_bytes);
    // The 13 header bytes are the kind 17, then slot, token and sequence as four bytes each,
    // lowest byte first: 0x0102 becomes 2, 1, 0, 0.
    EXPECT_EQ(bytes(second->payload, second->payload + 13),
              (bytes{17, 0x02, 0x01, 0, 0, 0xD0, 0xC0, 0xB0, 0xA0, 1, 0, 0, 0}));
    EXPECT_EQ(first->sequence, 0u);
    EXPECT_EQ(second->sequence, 1u);
    // Back offline: the queue is freed and every value is its offline one.
    net_client_reset();
    EXPECT_EQ(net_client.outgoing_head, nullptr);
    EXPECT_EQ(net_client.own_slot, net_no_slot);
    // Numbering starts again at 0 after a reset. The reset that follows frees this message.
    EXPECT_EQ(reliable_message_new()->sequence, 0u);
    net_client_reset();
}


struct client_step : client_fixture {};

TEST_F(client_step, ConnectFailuresClearTheRequest)
{
    // The three failures are a name that doesn't resolve, a port above 65535 and a failed check of
    // the shapes. Each must report itself, leave no socket and drop the request, or the next step
    // would try again.
    struct {
        const char *request;
        int shapes;
        const char *words;
    } cases[] = {
        {"no.such.host.invalid", 1, "Can't resolve address"},
        {"127.0.0.1:70000", 1, "Can't resolve address"},
        {"127.0.0.1", 0, "Fixed file mismatch"},
    };
    // Static, because a lambda without captures can reach no ordinary local.
    static int shapes;
    net_services.shapes_verified = [] { return shapes; };
    for (const auto &c : cases) {
        console_clear();
        shapes = c.shapes;
        net_client_request(c.request);
        step(100.0);
        EXPECT_TRUE(console_has(c.words)) << c.request;
        EXPECT_EQ(net_client.socket, -1) << c.request;
        EXPECT_STREQ(net_client.server_request, "") << c.request;
    }
}

TEST_F(client_step, ConnectRepeatsEverySecondAndNoncesDiffer)
{
    net_client_request(server_text().c_str());
    step(100.0);
    uint32_t first = net_client.nonce;
    EXPECT_EQ(received().size(), 1u);
    // Half a second is too early for a repeat, while the full second below brings exactly one.
    step(100.5);
    EXPECT_TRUE(received(20).empty());
    step(101.0);
    EXPECT_EQ(received().size(), 1u);
    net_client_reset();
    net_client_request(server_text().c_str());
    step(100.0);  // the same clock: the nonce must not follow it
    EXPECT_NE(net_client.nonce, first);
}

TEST_F(client_step, Redirects)
{
    net_client_request(server_text().c_str());
    step(100.0);
    received();
    // The nonce ties a redirect to this very request. With a wrong one the request and the socket
    // stay as they are.
    to_client(cat({{25}, u32(net_client.nonce + 1), text("10.0.0.1:5")}));
    step(100.1);
    EXPECT_STREQ(net_client.server_request, server_text().c_str());
    EXPECT_GE(net_client.socket, 0);
    // With the right nonce the new address replaces the request and the socket is closed, leaving
    // the connecting to the following step.
    to_client(cat({{25}, u32(net_client.nonce), text("127.0.0.1:7")}));
    step(100.2);
    EXPECT_STREQ(net_client.server_request, "127.0.0.1:7");
    EXPECT_EQ(net_client.socket, -1);
    step(100.3);  // the next step connects there
    EXPECT_GE(net_client.socket, 0);
    EXPECT_EQ(ntohs(net_client.server_address.address.sin_port), 7);
}

TEST_F(client_step, DisconnectResetsFully)
{
    join();
    // Puts one message in the outgoing queue, so that the null check after the disconnect proves
    // something. The datagram below does the same for the incoming queue: its sequence is 5 while
    // 0 is expected.
    net_queue_reliable(19, "x", 1);
    to_client({17, 5, 0, 0, 0, 19, 'q'});  // kept out of order
    step(100.5);
    ASSERT_NE(net_client.incoming_head, nullptr);
    to_client({15});
    step(100.6);
    EXPECT_TRUE(console_has("Disconnected"));
    EXPECT_EQ(net_client.socket, -1);
    EXPECT_EQ(net_client.own_slot, net_no_slot);
    EXPECT_EQ(net_client.outgoing_head, nullptr);
    EXPECT_EQ(net_client.incoming_head, nullptr);
    EXPECT_STREQ(net_client.server_request, "");
    // A full second after the disconnect, when a request still standing would have been sent
    // again.
    step(101.6);  // no reconnection
    EXPECT_EQ(net_client.socket, -1);
}

TEST_F(client_step, SimulatedLossAndLag)
{
    join();
    // The arguments are the lag in milliseconds and the loss in percent. At 100 percent none of
    // the 20 datagrams may get through, so the result does not depend on chance.
    net_client_fake_network(0, 100);
    for (int i = 0; i < 20; i++)
        to_client({1});
    step(100.5);
    EXPECT_FALSE(console_has("Server is full"));

    net_client_fake_network(200, 0);
    console_clear();
    to_client({1});
    step(100.6);  // arrives at 100.6
    to_client(cat({{16}, text("second")}));
    step(100.7);  // arrives at 100.7
    EXPECT_FALSE(console_has("Server is full"));
    // The lag counts from the step that read the datagram. The first has waited 0.21 s and is due,
    // the second only 0.11 s.
    step(100.81);
    EXPECT_TRUE(console_has("Server is full"));
    EXPECT_FALSE(console_has("second"));
    step(100.91);
    EXPECT_TRUE(console_has("second"));
    net_client_fake_network(0, 0);
}

TEST_F(client_step, FileGoesOutInPartsThenItsName)
{
    join();
    char path[] = "/tmp/vk_net_fileXXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    std::string content;
    // Since 7 is odd, the bytes run through all 256 values, zeros included, so a part handled as
    // text would be cut short.
    for (int i = 0; i < 600; i++)
        content += (char)(i * 7);
    ASSERT_EQ(write(fd, content.data(), content.size()), 600);
    close(fd);
    net_client.transfer_file = vfile_open(path, "rb");
    ASSERT_NE(net_client.transfer_file, nullptr);
    snprintf(net_client.name_file_text, sizeof net_client.name_file_text, "namefile track.zip");
    {
        // The server's go-ahead, as a reliable message with sequence 0. It is dispatched directly,
        // and the acknowledgement it causes is read and dropped below.
        bytes ready = cat({{17}, u32(0), {24}, text("sendready")});
        net_dispatch_datagram(ready.data(), (int)ready.size(), nullptr);
    }
    received();
    std::vector<bytes> bodies;
    double t = 101.0;
    // The limit of 40 steps ends the loop if the transfer stalls.
    for (int i = 0; i < 40 && bodies.size() < 4; i++, t += 0.125) {
        step(t);
        for (const bytes &d : received(5)) {
            if (d[0] != 17)
                continue;
            bodies.push_back(bytes(d.begin() + 13, d.end()));
            // Echoes the sequence from bytes 9 to 12. Only the head of the queue is sent, so
            // without this the same part would come again and the next would not.
            bytes ack = cat({{18}, bytes(d.begin() + 9, d.begin() + 13)});
            to_client(ack);
        }
    }
    unlink(path);
    ASSERT_EQ(bodies.size(), 4u);
    std::string joined;
    // 600 bytes make parts of 256, 256 and 88, each after the ten characters "sendpart -".
    for (int i = 0; i < 3; i++) {
        ASSERT_EQ(bodies[i][0], 24);
        std::string body(bodies[i].begin() + 1, bodies[i].end());
        ASSERT_EQ(body.substr(0, 10), "sendpart -");
        EXPECT_EQ(body.size() - 10, (size_t)(i < 2 ? 256 : 88));
        joined += body.substr(10);
    }
    EXPECT_EQ(joined, content);
    EXPECT_EQ(std::string(bodies[3].begin() + 1, bodies[3].end()), "namefile track.zip");
    EXPECT_EQ(net_client.transfer_file, nullptr);
}

TEST_F(client_step, SendFileNamesMustFitOneMessage)
{
    join();
    char path[] = "/tmp/vk_net_nameXXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    struct {
        // The longest name that fits makes 13 header bytes, 1 for the kind, 9 for "namefile " and
        // 461 for the name, 484 in all. One more letter is refused.
        size_t name_length;
        int queued;
    } cases[] = {{461, 1}, {462, 0}, {1013, 0}};
    for (const auto &c : cases) {
        // Empties the queue left by the previous case, so a non-null head can only come from this
        // one.
        net_client_reset();
        join();
        console_clear();
        std::string name(c.name_length, 'n');
        EXPECT_EQ(net_client_send_file(vfile_open(path, "rb"), name.c_str()), c.queued) << c.name_length;
        EXPECT_EQ(console_has("Filename too long"), !c.queued) << c.name_length;
        EXPECT_EQ(net_client.outgoing_head != nullptr, (bool)c.queued) << c.name_length;
        if (c.queued) {
            EXPECT_EQ(std::string(net_client.name_file_text), "namefile " + name);
            // The name message fits the payload.
            EXPECT_LE(net_reliable_header_bytes + 1 + (int)strlen(net_client.name_file_text),
                      (int)net_reliable_payload_max);
        }
    }
    unlink(path);
}
