// Scrambled files: data stored AES-256 encrypted behind a 64-byte header and decrypted
// block by block as it is read. The key comes from the header and the key material
// setting; the layer below vfile reads them, and tools write them.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

struct scram_stream;

enum { scram_header_size = 64 };

// The default key material the game data is scrambled with.
extern const char scram_default_material[];
// The key material (a setting); null restores the default. The text is copied.
void scram_set_material(const char *material);

// Opens a stream over a file positioned at the start of the header; at most
// file_bytes bytes (header included) are read from the file. Null on failure.
scram_stream *scram_open(FILE *file, uint32_t file_bytes);
// Plain bytes delivered, 0 to count.
size_t scram_read(scram_stream *stream, void *buffer, size_t count);
// Clears the key and frees the stream; the file stays open.
void scram_close(scram_stream *stream);

// The scrambled form of plain bytes with the current material and a 32-byte salt,
// in a tracked block (*out_length bytes), for tools and tests. 1, or 0.
int scram_encode(const void *plain, uint32_t length, const unsigned char salt[32], unsigned char **out,
                 size_t *out_length);
