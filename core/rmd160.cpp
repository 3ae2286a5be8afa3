// RIPEMD-160 over nettle's implementation; the wrapper keeps the digest in the context
// the way callers expect to read it after rmd160_final.
#include "core/rmd160.h"
#include "core/vfile.h"

#include <stdio.h>

void rmd160_init(rmd160_context *context)
{
    ripemd160_init(&context->state);
}

void rmd160_update(rmd160_context *context, const void *data, size_t length)
{
    // nettle takes the length before the data; an empty piece never reaches it.
    if (length)
        ripemd160_update(&context->state, length, (const uint8_t *)data);
}

void rmd160_final(rmd160_context *context)
{
    // nettle also resets the state here, while the digest stays readable in the context.
    ripemd160_digest(&context->state, sizeof context->digest, context->digest);
}

// Neither starts nor finishes the digest, so several files can feed one context.
int rmd160_update_file(rmd160_context *context, const char *name)
{
    vfile *file = vfile_open(name, "rb");
    if (!file)
        return 0;
    unsigned char block[1024];
    size_t got;
    while ((got = vfile_read(file, block, sizeof block)) > 0)
        rmd160_update(context, block, got);
    // A read of 0 ends the loop at the end or on damage alike, so the error is asked for before
    // the close.
    int damaged = vfile_error(file);
    vfile_close(file);
    return !damaged;
}

static int hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

int rmd160_matches_hex(const char *hex, const unsigned char digest[20])
{
    for (int i = 0; i < 20; i++) {
        int high = hex_value(hex[2 * i]);
        // A bad first digit, such as the terminator of a short text, keeps the second from being
        // read. "a7" gives 10 * 16 + 7 = 167.
        int low = high < 0 ? -1 : hex_value(hex[2 * i + 1]);
        if (low < 0 || high * 16 + low != digest[i])
            return 0;
    }
    return 1;
}

void rmd160_to_hex(const unsigned char digest[20], char out[41])
{
    // Each pair's terminator is overwritten by the next pair; the last lands in out[40].
    for (int i = 0; i < 20; i++)
        snprintf(out + 2 * i, 3, "%02x", digest[i]);
}
