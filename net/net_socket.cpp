// Sockets over POSIX. The console and the server print socket errors by the names the
// race-server protocol has always used (the Winsock constants), so errno and resolver
// codes are mapped to those codes first and then named; a code with no counterpart is
// printed as its number. An interrupted call and an empty non-blocking socket are not
// errors and leave no name. Nothing here logs: callers decide what to show.
// No start-up is needed on POSIX, so net_shutdown has nothing to clean up.
#include "net/net_socket.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

const char *net_last_error;
// One buffer serves every unnamed code, so a returned number text holds only until the next code
// without a name overwrites it.
static char unnamed_error[32];

struct code_name {
    int code;
    const char *name;
};

static const code_name winsock_names[] = {
    {6, "WSA_INVALID_HANDLE"}, {8, "WSA_NOT_ENOUGH_MEMORY"}, {87, "WSA_INVALID_PARAMETER"},
    {995, "WSA_OPERATION_ABORTED"}, {996, "WSA_IO_INCOMPLETE"}, {997, "WSA_IO_PENDING"},
    {10009, "WSAEBADF"}, {10013, "WSAEACCES"}, {10014, "WSAEFAULT"}, {10022, "WSAEINVAL"},
    {10024, "WSAEMFILE"}, {10036, "WSAEINPROGRESS"}, {10037, "WSAEALREADY"},
    {10038, "WSAENOTSOCK"}, {10039, "WSAEDESTADDRREQ"}, {10040, "WSAEMSGSIZE"},
    {10041, "WSAEPROTOTYPE"}, {10042, "WSAENOPROTOOPT"}, {10043, "WSAEPROTONOSUPPORT"},
    {10044, "WSAESOCKTNOSUPPORT"}, {10045, "WSAEOPNOTSUPP"}, {10046, "WSAEPFNOSUPPORT"},
    {10047, "WSAEAFNOSUPPORT"}, {10048, "WSAEADDRINUSE"}, {10049, "WSAEADDRNOTAVAIL"},
    {10050, "WSAENETDOWN"}, {10051, "WSAENETUNREACH"}, {10052, "WSAENETRESET"},
    {10053, "WSAECONNABORTED"}, {10054, "WSAECONNRESET"}, {10055, "WSAENOBUFS"},
    {10056, "WSAEISCONN"}, {10057, "WSAENOTCONN"}, {10058, "WSAESHUTDOWN"},
    {10059, "WSAETOOMANYREFS"}, {10060, "WSAETIMEDOUT"}, {10061, "WSAECONNREFUSED"},
    {10062, "WSAELOOP"}, {10063, "WSAENAMETOOLONG"}, {10064, "WSAEHOSTDOWN"},
    {10065, "WSAEHOSTUNREACH"}, {10066, "WSAENOTEMPTY"}, {10067, "WSAEPROCLIM"},
    {10068, "WSAEUSERS"}, {10069, "WSAEDQUOT"}, {10070, "WSAESTALE"}, {10071, "WSAEREMOTE"},
    {10091, "WSASYSNOTREADY"}, {10092, "WSAVERNOTSUPPORTED"}, {10093, "WSANOTINITIALISED"},
    {10101, "WSAEDISCON"}, {10102, "WSAENOMORE"}, {10103, "WSAECANCELLED"},
    {10104, "WSAEINVALIDPROCTABLE"}, {10105, "WSAEINVALIDPROVIDER"},
    {10106, "WSAEPROVIDERFAILEDINIT"}, {10107, "WSASYSCALLFAILURE"},
    {10108, "WSASERVICE_NOT_FOUND"}, {10109, "WSATYPE_NOT_FOUND"}, {10110, "WSA_E_NO_MORE"},
    {10111, "WSA_E_CANCELLED"}, {10112, "WSAEREFUSED"},
    {11001, "WSAHOST_NOT_FOUND"}, {11002, "WSATRY_AGAIN"}, {11003, "WSANO_RECOVERY"},
    {11004, "WSANO_DATA"}, {11005, "WSA_QOS_RECEIVERS"}, {11006, "WSA_QOS_SENDERS"},
    {11007, "WSA_QOS_NO_SENDERS"}, {11008, "WSA_QOS_NO_RECEIVERS"},
    {11009, "WSA_QOS_REQUEST_CONFIRMED"}, {11010, "WSA_QOS_ADMISSION_FAILURE"},
    {11011, "WSA_QOS_POLICY_FAILURE"}, {11012, "WSA_QOS_BAD_STYLE"},
    {11013, "WSA_QOS_BAD_OBJECT"}, {11014, "WSA_QOS_TRAFFIC_CTRL_ERROR"},
    {11015, "WSA_QOS_GENERIC_ERROR"}, {11016, "WSA_QOS_ESERVICETYPE"},
    {11017, "WSA_QOS_EFLOWSPEC"}, {11018, "WSA_QOS_EPROVSPECBUF"},
    {11019, "WSA_QOS_EFILTERSTYLE"}, {11020, "WSA_QOS_EFILTERTYPE"},
    {11021, "WSA_QOS_EFILTERCOUNT"}, {11022, "WSA_QOS_EOBJLENGTH"},
    {11023, "WSA_QOS_EFLOWCOUNT"}, {11024, "WSA_QOS_EUNKOWNPSOBJ"},
    {11025, "WSA_QOS_EPOLICYOBJ"}, {11026, "WSA_QOS_EFLOWDESC"},
    {11027, "WSA_QOS_EPSFLOWSPEC"}, {11028, "WSA_QOS_EPSFILTERSPEC"},
    {11029, "WSA_QOS_ESDMODEOBJ"}, {11030, "WSA_QOS_ESHAPERATEOBJ"},
    {11031, "WSA_QOS_RESERVED_PETYPE"},
};

// errno values and their Winsock codes; EINTR and EAGAIN map to the two unnamed codes.
static int winsock_code_of_errno(int error)
{
    // Several errno values may share one Winsock code, as EMFILE and ENFILE both give 10024.
    // EAGAIN and EWOULDBLOCK are the same number on Linux; the duplicate is harmless in a searched
    // list, where two equal switch cases would not compile.
    static const int pairs[][2] = {
        {EINTR, 10004}, {EAGAIN, 10035}, {EWOULDBLOCK, 10035}, {ENOMEM, 8},
        {EBADF, 10009}, {EACCES, 10013}, {EPERM, 10013}, {EFAULT, 10014}, {EINVAL, 10022},
        {EMFILE, 10024}, {ENFILE, 10024}, {EINPROGRESS, 10036}, {EALREADY, 10037},
        {ENOTSOCK, 10038}, {EDESTADDRREQ, 10039}, {EMSGSIZE, 10040}, {EPROTOTYPE, 10041},
        {ENOPROTOOPT, 10042}, {EPROTONOSUPPORT, 10043}, {ESOCKTNOSUPPORT, 10044},
        {EOPNOTSUPP, 10045}, {EPFNOSUPPORT, 10046}, {EAFNOSUPPORT, 10047},
        {EADDRINUSE, 10048}, {EADDRNOTAVAIL, 10049}, {ENETDOWN, 10050},
        {ENETUNREACH, 10051}, {ENETRESET, 10052}, {ECONNABORTED, 10053},
        {ECONNRESET, 10054}, {ENOBUFS, 10055}, {EISCONN, 10056}, {ENOTCONN, 10057},
        {ESHUTDOWN, 10058}, {ETOOMANYREFS, 10059}, {ETIMEDOUT, 10060},
        {ECONNREFUSED, 10061}, {ELOOP, 10062}, {ENAMETOOLONG, 10063}, {EHOSTDOWN, 10064},
        {EHOSTUNREACH, 10065}, {ENOTEMPTY, 10066}, {EUSERS, 10068}, {EDQUOT, 10069},
        {ESTALE, 10070}, {EREMOTE, 10071},
    };
    for (const auto &pair : pairs)
        if (pair[0] == error)
            return pair[1];
    return -1;
}

// The result is a literal from the table, null, or the shared buffer, so the caller must not free
// it. For example 10054 gives "WSAECONNRESET", while 12345 gives the text "12345".
const char *net_error_name_of_code(int code)
{
    if (code == 10004 || code == 10035)
        return NULL;
    for (const code_name &entry : winsock_names)
        if (entry.code == code)
            return entry.name;
    snprintf(unnamed_error, sizeof unnamed_error, "%d", code);
    return unnamed_error;
}

// Call it straight after the failing call, since a later library call may change errno. ECONNRESET
// becomes 10054 and then "WSAECONNRESET"; EAGAIN becomes 10035 and then null, which is how a
// caller tells an empty socket from a real failure.
void net_error_name(void)
{
    int error = errno;
    int code = winsock_code_of_errno(error);
    if (code < 0) {
        // With no Winsock counterpart, the number shown is the raw errno value, not a Winsock
        // code.
        snprintf(unnamed_error, sizeof unnamed_error, "%d", error);
        net_last_error = unnamed_error;
        return;
    }
    net_last_error = net_error_name_of_code(code);
}

// Any other resolver result counts as host not found, 11001, including a success that returned no
// address.
static int resolver_code(int result)
{
    switch (result) {
    case EAI_AGAIN: return 11002;
    case EAI_FAIL: return 11003;
    case EAI_MEMORY: return 8;
    default: return 11001;
    }
}

// Splits an optional port off the text, looks the host up and takes the first IPv4 address found.
// The call blocks until the resolver answers. A null text, a failed copy or a refused port returns
// 0 with net_last_error null; only a failed lookup sets a name.
int net_resolve(net_address *out, const char *text, int default_port)
{
    net_last_error = NULL;
    memset(out, 0, sizeof *out);
    out->length = (int)sizeof(sockaddr_in);
    if (!text)
        return 0;
    int port = default_port;
    // A private copy, because the port is cut off in place and the caller's text is const.
    char *host = strdup(text);
    if (!host)
        return 0;
    char *colon = strrchr(host, ':');
    if (colon) {
        int value;
        // The colon is cut only when a number follows: "host:2000" looks up "host" with port 2000,
        // while "host:abc" goes to the resolver whole, with the default port.
        if (sscanf(colon + 1, "%d", &value) == 1) {
            *colon = 0;
            port = value;
        }
    }
    // A port that does not fit would wrap to some other port: refuse it instead.
    if (port < 1 || port > 65535) {
        free(host);
        return 0;
    }
    addrinfo hints;
    memset(&hints, 0, sizeof hints);
    // Asking for IPv4 only is what makes the sockaddr_in cast below valid.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo *found = NULL;
    int result = getaddrinfo(host, NULL, &hints, &found);
    free(host);
    if (result != 0 || !found) {
        net_last_error = net_error_name_of_code(resolver_code(result));
        if (found)
            freeaddrinfo(found);
        return 0;
    }
    // The lookup was given no service, so its result carries no port; the port is stored here in
    // network byte order.
    out->address.sin_family = AF_INET;
    out->address.sin_port = htons((uint16_t)port);
    out->address.sin_addr = ((const sockaddr_in *)found->ai_addr)->sin_addr;
    freeaddrinfo(found);
    return 1;
}

int net_open(void)
{
    net_last_error = NULL;
    int handle = socket(AF_INET, SOCK_DGRAM, 0);
    if (handle < 0) {
        net_error_name();
        return -1;
    }
    int flags = fcntl(handle, F_GETFL, 0);
    if (flags < 0 || fcntl(handle, F_SETFL, flags | O_NONBLOCK) < 0) {
        // Named before close, which could overwrite errno.
        net_error_name();
        close(handle);
        return -1;
    }
    return handle;
}

int net_close(int handle)
{
    return close(handle);
}

int net_send(int handle, const void *data, int length, const net_address *to)
{
    net_last_error = NULL;
    ssize_t sent = sendto(handle, data, (size_t)length, 0, (const sockaddr *)&to->address,
                          (socklen_t)to->length);
    if (sent < 0) {
        net_error_name();
        return -1;
    }
    return (int)sent;
}

int net_recv(int handle, void *buffer, int size, net_address *from)
{
    net_last_error = NULL;
    socklen_t length = sizeof from->address;
    memset(&from->address, 0, sizeof from->address);
    // On Linux MSG_TRUNC makes recvfrom return the datagram's full length even when the buffer
    // holds less. With a 1024-byte buffer, a 1500-byte datagram gives 1500, which exceeds size and
    // is reported as an error instead of passing for a complete message. 0 is a valid result: an
    // empty datagram.
    ssize_t got = recvfrom(handle, buffer, (size_t)size, MSG_TRUNC, (sockaddr *)&from->address, &length);
    if (got < 0) {
        net_error_name();
        return -1;
    }
    from->length = (int)length;
    // The sender's address is already filled in here, but the buffer holds only the start of the
    // datagram and the rest is gone.
    if (got > size) {
        net_last_error = net_error_name_of_code(10040);
        return -1;
    }
    return (int)got;
}

void net_shutdown(void)
{
}

int net_bind(int handle, const net_address *address)
{
    net_last_error = NULL;
    if (bind(handle, (const sockaddr *)&address->address, (socklen_t)address->length) < 0) {
        net_error_name();
        return 0;
    }
    return 1;
}

// After a bind to port 0 this gives the port the system chose. Unlike net_bind, it leaves an older
// net_last_error in place on success.
int net_local_address(int handle, net_address *out)
{
    socklen_t length = sizeof out->address;
    memset(out, 0, sizeof *out);
    if (getsockname(handle, (sockaddr *)&out->address, &length) < 0) {
        net_error_name();
        return 0;
    }
    out->length = (int)length;
    return 1;
}

// Compares field by field, not with memcmp, so length and the padding in sockaddr_in play no part.
// Both ports are in network order and need no conversion.
int net_same_address(const net_address *a, const net_address *b)
{
    return a->address.sin_family == b->address.sin_family && a->address.sin_port == b->address.sin_port &&
           a->address.sin_addr.s_addr == b->address.sin_addr.s_addr;
}

void net_address_text(const net_address *address, char *out, int size)
{
    char host[INET_ADDRSTRLEN] = "?";
    inet_ntop(AF_INET, &address->address.sin_addr, host, sizeof host);
    snprintf(out, (size_t)size, "%s:%d", host, ntohs(address->address.sin_port));
}
