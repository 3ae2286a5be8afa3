/*
 * Runs the socket calls against real sockets on the loopback address and checks both what they
 * return and what they leave in net_last_error. Addresses made by net_resolve go into net_bind and
 * net_send, and net_recv hands back the sender's. A failure is -1 plus a Winsock name in
 * net_last_error, while an empty socket gives -1 with that pointer null, so the pointer has to be
 * read before the next call changes it.
 */
#include "net/net_socket.h"

#include <arpa/inet.h>
#include <errno.h>
#include <gtest/gtest.h>
#include <string.h>
#include <string>
#include <unistd.h>

// net_resolve refuses port 0 in a text, so the text says 1 and the port is zeroed afterwards,
// which lets the system pick a free one. net_local_address then reports the port picked. The
// caller closes the handle.
static int bound_socket(net_address *where)
{
    int handle = net_open();
    EXPECT_GE(handle, 0);
    net_address any;
    EXPECT_EQ(net_resolve(&any, "127.0.0.1:1", 1), 1);
    any.address.sin_port = 0;
    EXPECT_EQ(net_bind(handle, &any), 1);
    EXPECT_EQ(net_local_address(handle, where), 1);
    return handle;
}

TEST(NetResolve, HostPortTexts)
{
    struct {
        const char *text;
        int resolves;
        int port;
    } cases[] = {
        {"127.0.0.1:4000", 1, 4000},
        {"127.0.0.1", 1, 19800},
        {"localhost:65535", 1, 65535},
        {"127.0.0.1:abc", 0, 0},  // looked up whole
        {"127.0.0.1:0", 0, 0},    // would wrap to another port
        {"127.0.0.1:65536", 0, 0},
        {"127.0.0.1:-5", 0, 0},
        {"no.such.host.invalid", 0, 0},
        {"", 0, 0},
    };
    for (const auto &c : cases) {
        net_address address;
        // The 0x55 filling shows that net_resolve itself sets length to 16, on failure too.
        memset(&address, 0x55, sizeof address);
        EXPECT_EQ(net_resolve(&address, c.text, 19800), c.resolves) << c.text;
        EXPECT_EQ(address.length, 16) << c.text;
        if (c.resolves) {
            EXPECT_EQ(ntohs(address.address.sin_port), c.port) << c.text;
            EXPECT_EQ(address.address.sin_addr.s_addr, htonl(INADDR_LOOPBACK)) << c.text;
        }
    }
}

TEST(NetSocket, SendReceiveEmptyAndOversized)
{
    net_address a_at, b_at, from;
    int a = bound_socket(&a_at), b = bound_socket(&b_at);
    unsigned char buffer[16];
    EXPECT_EQ(net_recv(b, buffer, sizeof buffer, &from), -1);
    EXPECT_EQ(net_last_error, nullptr);  // nothing waiting is no error

    EXPECT_EQ(net_send(a, "hello", 5, &b_at), 5);
    int got = -1;
    // The datagram may arrive a little after the send, so this tries up to 1000 times with a
    // millisecond between tries.
    for (int i = 0; i < 1000 && got < 0; i++) {
        got = net_recv(b, buffer, sizeof buffer, &from);
        if (got < 0)
            usleep(1000);
    }
    ASSERT_EQ(got, 5);
    EXPECT_EQ(memcmp(buffer, "hello", 5), 0);
    EXPECT_EQ(from.length, 16);
    EXPECT_TRUE(net_same_address(&from, &a_at));
    EXPECT_FALSE(net_same_address(&from, &b_at));

    // Longer than the buffer: refused as a whole, named as the protocol names it.
    std::string big(40, 'x');
    EXPECT_EQ(net_send(a, big.data(), (int)big.size(), &b_at), 40);
    got = -1;
    // A refused datagram gives -1 just as an empty socket does, so the loop must also stop on
    // net_last_error, or a further receive could replace the error.
    for (int i = 0; i < 1000 && got < 0 && !net_last_error; i++) {
        got = net_recv(b, buffer, sizeof buffer, &from);
        if (got < 0 && !net_last_error)
            usleep(1000);
    }
    EXPECT_EQ(got, -1);
    ASSERT_NE(net_last_error, nullptr);
    EXPECT_STREQ(net_last_error, "WSAEMSGSIZE");
    EXPECT_EQ(net_close(a), 0);
    EXPECT_EQ(net_close(b), 0);
    // A closed socket fails with its name.
    EXPECT_EQ(net_send(a, "x", 1, &b_at), -1);
    EXPECT_STREQ(net_last_error, "WSAEBADF");
    net_shutdown();
}

TEST(NetErrorName, CodesAndErrnoValues)
{
    // A code without a name gives its decimal digits, so 10072 becomes "10072". The two null rows
    // give no text at all.
    struct {
        int code;
        const char *name;
    } codes[] = {
        {10054, "WSAECONNRESET"}, {11001, "WSAHOST_NOT_FOUND"}, {11031, "WSA_QOS_RESERVED_PETYPE"},
        {6, "WSA_INVALID_HANDLE"}, {997, "WSA_IO_PENDING"}, {10112, "WSAEREFUSED"},
        {10004, nullptr}, {10035, nullptr}, {10072, "10072"}, {12345, "12345"}, {-1, "-1"},
    };
    for (const auto &c : codes) {
        const char *name = net_error_name_of_code(c.code);
        if (c.name)
            EXPECT_STREQ(name, c.name) << c.code;
        else
            EXPECT_EQ(name, nullptr) << c.code;
    }
    struct {
        int error;
        const char *name;
    } errnos[] = {
        {ECONNREFUSED, "WSAECONNREFUSED"}, {EMSGSIZE, "WSAEMSGSIZE"}, {ENOTSOCK, "WSAENOTSOCK"},
        {EINTR, nullptr}, {EAGAIN, nullptr}, {ENOEXEC, nullptr},
    };
    for (const auto &c : errnos) {
        // net_error_name reads errno, so nothing may run between these two lines. The EINTR row
        // follows rows with names, so its null shows that an old name is cleared.
        errno = c.error;
        net_error_name();
        if (c.name)
            EXPECT_STREQ(net_last_error, c.name) << c.error;
        else if (c.error == ENOEXEC)
            EXPECT_STREQ(net_last_error, std::to_string(ENOEXEC).c_str());  // no counterpart: its number
        else
            EXPECT_EQ(net_last_error, nullptr) << c.error;
    }
}
