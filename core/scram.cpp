// Scrambled files. A scrambled file is a 64-byte header followed by its data encrypted
// with AES-256 in blocks of 16 bytes, each block on its own; the last block is padded
// with zeros and the plain length says how many plain bytes there are. The plain block
// at plain offset p is the decrypted block with its first four bytes exclusive-ored with
// p as a 32-bit little-endian number, so equal blocks at different places differ.
//
// The header, by our own scheme:
//   bytes  0..31  salt, stored in the clear (any bytes; tools write a digest of the data)
//   bytes 32..47  the check block, AES-256 encrypted with the file's key; decrypted it
//                 holds the tag "enigma" (6 bytes), the plain length (32-bit little
//                 endian) and six zero bytes
//   bytes 48..63  reserved, written as zeros and not read
// The file's key is SHA-256 of the key material followed by the salt. The key material
// is a setting (scram_set_material) whose default is scram_default_material: it is not
// a secret, only what the game data is scrambled with, and a file made with other
// material fails its tag check and does not open.
//
// Reads never take more file bytes than the owner allows (an archive member's size), and
// a plain length of 0xFFFFFFFF, or one that does not fit the stream's signed 32-bit
// position, fails the open.
#include "core/scram.h"
#include "core/alloc.h"

#include <nettle/aes.h>
#include <nettle/sha2.h>
#include <string.h>

struct scram_stream {
    FILE *file;
    aes256_ctx cipher;
    unsigned char block[16];
    int32_t position;
    int32_t plain_length;
    uint32_t file_bytes_left;
};

static const char scram_tag[6] = {'e', 'n', 'i', 'g', 'm', 'a'};

const char scram_default_material[] = "Varnak game data, scrambled but not secret";

static char *material_setting;

void scram_set_material(const char *material)
{
    tracked_free(material_setting);
    material_setting = NULL;
    if (material) {
        size_t length = strlen(material);
        material_setting = (char *)tracked_malloc(length + 1);
        if (material_setting)
            memcpy(material_setting, material, length + 1);
    }
}

static const char *current_material(void)
{
    return material_setting ? material_setting : scram_default_material;
}

static void derive_key(const unsigned char *salt, unsigned char key[32])
{
    sha256_ctx hash;
    sha256_init(&hash);
    const char *material = current_material();
    sha256_update(&hash, strlen(material), (const uint8_t *)material);
    sha256_update(&hash, 32, salt);
    sha256_digest(&hash, 32, key);
}

static void wipe(void *memory, size_t size)
{
    volatile unsigned char *bytes = (volatile unsigned char *)memory;
    while (size--)
        *bytes++ = 0;
}

static void apply_position(unsigned char *block, uint32_t position)
{
    for (int i = 0; i < 4; i++)
        block[i] ^= (unsigned char)(position >> (8 * i));
}

static size_t read_file_bytes(scram_stream *stream, unsigned char *buffer, size_t count)
{
    if (count > stream->file_bytes_left)
        count = stream->file_bytes_left;
    size_t got = fread(buffer, 1, count, stream->file);
    stream->file_bytes_left -= (uint32_t)got;
    return got;
}

scram_stream *scram_open(FILE *file, uint32_t file_bytes)
{
    scram_stream *stream = (scram_stream *)tracked_malloc(sizeof *stream);
    if (!stream)
        return NULL;
    stream->file = file;
    stream->file_bytes_left = file_bytes;
    unsigned char header[scram_header_size];
    if (read_file_bytes(stream, header, sizeof header) != sizeof header) {
        perror("fread error");
        tracked_free(stream);
        return NULL;
    }
    unsigned char key[32], check[16];
    derive_key(header, key);
    aes256_set_decrypt_key(&stream->cipher, key);
    aes256_decrypt(&stream->cipher, 16, check, header + 32);
    wipe(key, sizeof key);
    uint32_t plain_length = check[6] | (uint32_t)check[7] << 8 | (uint32_t)check[8] << 16 | (uint32_t)check[9] << 24;
    if (memcmp(check, scram_tag, sizeof scram_tag) != 0 || plain_length == 0xFFFFFFFFu ||
        plain_length > 0x7FFFFFFFu) {
        scram_close(stream);
        return NULL;
    }
    stream->position = 0;
    stream->plain_length = (int32_t)plain_length;
    return stream;
}

static int decrypt_next_block(scram_stream *stream, unsigned char *block)
{
    if (read_file_bytes(stream, block, 16) != 16)
        return 0;
    aes256_decrypt(&stream->cipher, 16, block, block);
    apply_position(block, (uint32_t)stream->position);
    return 1;
}

size_t scram_read(scram_stream *stream, void *buffer, size_t count)
{
    unsigned char *out = (unsigned char *)buffer;
    size_t delivered = 0;
    while (delivered < count && stream->position < stream->plain_length && stream->position % 16 != 0)
        out[delivered++] = stream->block[stream->position++ % 16];
    while (count - delivered >= 16 && stream->plain_length - stream->position >= 16) {
        if (!decrypt_next_block(stream, out + delivered)) {
            stream->position = stream->plain_length;
            return delivered;
        }
        stream->position += 16;
        delivered += 16;
    }
    while (delivered < count && stream->position < stream->plain_length) {
        if (stream->position % 16 == 0 && !decrypt_next_block(stream, stream->block))
            break;
        out[delivered++] = stream->block[stream->position++ % 16];
    }
    return delivered;
}

void scram_close(scram_stream *stream)
{
    if (!stream)
        return;
    wipe(stream, sizeof *stream);
    tracked_free(stream);
}

int scram_encode(const void *plain, uint32_t length, const unsigned char salt[32], unsigned char **out,
                 size_t *out_length)
{
    if (length >= 0x7FFFFFF0u)
        return 0;
    size_t data_bytes = ((size_t)length + 15) / 16 * 16;
    unsigned char *scrambled = (unsigned char *)tracked_calloc(1, scram_header_size + data_bytes);
    if (!scrambled)
        return 0;
    unsigned char key[32];
    derive_key(salt, key);
    aes256_ctx cipher;
    aes256_set_encrypt_key(&cipher, key);
    wipe(key, sizeof key);

    memcpy(scrambled, salt, 32);
    unsigned char check[16] = {0};
    memcpy(check, scram_tag, sizeof scram_tag);
    for (int i = 0; i < 4; i++)
        check[6 + i] = (unsigned char)(length >> (8 * i));
    aes256_encrypt(&cipher, 16, scrambled + 32, check);

    const unsigned char *source = (const unsigned char *)plain;
    for (size_t offset = 0; offset < data_bytes; offset += 16) {
        unsigned char block[16] = {0};
        size_t take = length - offset < 16 ? length - offset : 16;
        memcpy(block, source + offset, take);
        apply_position(block, (uint32_t)offset);
        aes256_encrypt(&cipher, 16, scrambled + scram_header_size + offset, block);
    }
    wipe(&cipher, sizeof cipher);
    *out = scrambled;
    *out_length = scram_header_size + data_bytes;
    return 1;
}
