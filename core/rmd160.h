// RIPEMD-160 digests, for recognising files and data by content.
#pragma once

#include <nettle/ripemd160.h>
#include <stddef.h>

struct rmd160_context {
    struct ripemd160_ctx state;
    unsigned char digest[20];  // written by rmd160_final
};

void rmd160_init(rmd160_context *context);
void rmd160_update(rmd160_context *context, const void *data, size_t length);
void rmd160_final(rmd160_context *context);
// Feeds the decoded bytes of a file (any name vfile_open takes); one that does not open
// adds nothing. 1 when the file was read whole, 0 when it does not open or is damaged.
int rmd160_update_file(rmd160_context *context, const char *name);
// 1 when the 40 hexadecimal digits (either case) spell the digest, else 0.
int rmd160_matches_hex(const char *hex, const unsigned char digest[20]);
// Writes the digest as 40 lower-case digits and a terminating zero.
void rmd160_to_hex(const unsigned char digest[20], char out[41]);
