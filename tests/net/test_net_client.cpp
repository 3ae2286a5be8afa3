#include "net/net_client.h"

#include <gtest/gtest.h>
#include <vector>

typedef std::vector<unsigned char> bytes;

TEST(ReliableMessages, HeaderSequenceAndQueueOrder)
{
    net_client_reset();
    EXPECT_EQ(net_client.socket, -1);
    EXPECT_EQ(net_client.own_slot, net_no_slot);
    EXPECT_EQ(net_client.grid_index, net_no_slot);
    EXPECT_FLOAT_EQ(net_client.off_course_bias, 10.0f);
    net_client.own_slot = 0x0102;
    net_client.token = 0xA0B0C0D0u;
    reliable_message *first = reliable_message_new();
    reliable_message *second = reliable_message_new();
    EXPECT_EQ(net_client.outgoing_head, first);
    EXPECT_EQ(first->next, second);
    EXPECT_EQ(second->next, nullptr);
    EXPECT_EQ(first->resend_time, 0.0);
    ASSERT_EQ(second->payload_length, net_reliable_header_bytes);
    EXPECT_EQ(bytes(second->payload, second->payload + 13),
              (bytes{17, 0x02, 0x01, 0, 0, 0xD0, 0xC0, 0xB0, 0xA0, 1, 0, 0, 0}));
    EXPECT_EQ(first->sequence, 0u);
    EXPECT_EQ(second->sequence, 1u);
    // Back offline: the queue is freed and every value is its offline one.
    net_client_reset();
    EXPECT_EQ(net_client.outgoing_head, nullptr);
    EXPECT_EQ(net_client.own_slot, net_no_slot);
    EXPECT_EQ(reliable_message_new()->sequence, 0u);
    net_client_reset();
}
