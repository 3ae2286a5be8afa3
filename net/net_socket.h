// One non-blocking IPv4 UDP socket for the race-server client and the race server:
// resolving "host[:port]" texts, sending and receiving datagrams with their addresses,
// and the name of the last socket error in the words the console prints.
#pragma once

#include <netinet/in.h>

struct net_address {
    int length;  // 16 once resolved; the sender's length after a receive
    sockaddr_in address;
};

// Null, or the name of the last failed call's error ("WSAECONNRESET", or its number).
// Cleared at the start of every resolve, open, send and receive.
extern const char *net_last_error;

// 1 when the host resolves; a ":port" suffix that reads as a number replaces the
// default port (outside 1..65535 the text does not resolve).
int net_resolve(net_address *out, const char *text, int default_port);
// A non-blocking datagram socket, or -1.
int net_open(void);
int net_close(int socket);
// Bytes sent, or -1 with the error name set.
int net_send(int socket, const void *data, int length, const net_address *to);
// Bytes received, or -1: with no error name when nothing is waiting, with "WSAEMSGSIZE"
// when the datagram was longer than the buffer.
int net_recv(int socket, void *buffer, int size, net_address *from);
// Sets net_last_error from errno: null for an interrupted call or an empty socket.
void net_error_name(void);
// The error name of a Winsock-numbered code (null for 10004 and 10035).
const char *net_error_name_of_code(int code);
void net_shutdown(void);
// Binds the socket to an address (the race server's listening port; 0 picks one).
int net_bind(int socket, const net_address *address);
// The address a socket is bound to.
int net_local_address(int socket, net_address *out);
// 1 when two addresses name the same host and port.
int net_same_address(const net_address *a, const net_address *b);
// "a.b.c.d:port" into out (at least 24 bytes).
void net_address_text(const net_address *address, char *out, int size);
