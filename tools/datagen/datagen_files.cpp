// File writing, archive packing and digests shared by every generator.
#include "core/alloc.h"
#include "core/rmd160.h"
#include "core/scram.h"
#include "tools/datagen/datagen.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <zlib.h>

// Turns byte buffers built in memory into files under the data folder, and packs them into
// archives, gzip streams or scrambled form on the way. The packers only return new buffers, so a
// caller can nest them and pass the result to the file writer. Failures end the process with
// status 1 instead of being returned, so callers have no error to check.
static void make_folders_for(const std::string &path)
{
    // The search starts at 1 to skip a leading "/", and the part after the last slash is left
    // alone as the file name: "out/tt/statues" makes "out", then "out/tt".
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        std::string folder = path.substr(0, slash);
        if (mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) {
            fprintf(stderr, "vk_datagen: can't make folder %s\n", folder.c_str());
            exit(1);
        }
    }
}

void datagen_write_file(datagen_output *out, const std::string &relative_path, const byte_buffer &data)
{
    std::string path = out->data_dir + relative_path;
    make_folders_for(path);
    // The bytes go to a ".part" file that is renamed only after a successful close, so a failed
    // write leaves no partial file under the final name.
    std::string temporary = path + ".part";
    FILE *file = fopen(temporary.c_str(), "wb");
    if (!file || fwrite(data.data(), 1, data.size(), file) != data.size() || fclose(file) != 0 ||
        rename(temporary.c_str(), path.c_str()) != 0) {
        fprintf(stderr, "vk_datagen: can't write %s\n", path.c_str());
        exit(1);
    }
}

byte_buffer datagen_text_bytes(const std::string &text)
{
    return byte_buffer(text.begin(), text.end());
}

void datagen_write_text(datagen_output *out, const std::string &relative_path, const std::string &text)
{
    datagen_write_file(out, relative_path, datagen_text_bytes(text));
}

// Offsets aren't stored, so both loops must keep the same order: members "a" (3 bytes) and "b" (5
// bytes) give "3 a\n5 b\n-\n" and then 8 bytes, "b" starting 3 bytes in.
byte_buffer saf_pack(const std::vector<saf_member> &members)
{
    std::string header;
    for (const saf_member &member : members)
        header += std::to_string(member.data.size()) + " " + member.name + "\n";
    header += "-\n";
    byte_buffer packed(header.begin(), header.end());
    for (const saf_member &member : members)
        packed.insert(packed.end(), member.data.begin(), member.data.end());
    return packed;
}

std::string datagen_digest_hex(const byte_buffer &data, size_t max_bytes)
{
    rmd160_context context;
    rmd160_init(&context);
    rmd160_update(&context, data.data(), data.size() < max_bytes ? data.size() : max_bytes);
    rmd160_final(&context);
    char hex[41];
    rmd160_to_hex(context.digest, hex);
    return hex;
}

// Lowest byte first whatever the host's byte order: 0x01020304 is stored as 04 03 02 01.
static void append_little_endian(byte_buffer *out, uint32_t value)
{
    for (int i = 0; i < 4; i++)
        out->push_back((unsigned char)(value >> (8 * i)));
}

byte_buffer gzip_pack(const byte_buffer &data, const std::string &stored_name)
{
    // Header: magic, deflate, flags, no time stamp, best compression, Unix.
    const unsigned char header[10] = {0x1F, 0x8B, 8, (unsigned char)(stored_name.empty() ? 0 : 8), 0, 0, 0, 0, 2, 3};
    byte_buffer out(header, header + sizeof header);
    for (char c : stored_name)
        out.push_back((unsigned char)c);
    if (!stored_name.empty())
        out.push_back(0);
    z_stream stream;
    memset(&stream, 0, sizeof stream);
    // Negative window bits ask zlib for raw deflate data without its own wrapper, since the gzip
    // header and trailer are written by hand here.
    if (deflateInit2(&stream, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        fprintf(stderr, "vk_datagen: can't start deflate\n");
        exit(1);
    }
    // Sized for the worst case, so that a single Z_FINISH call can complete the stream.
    byte_buffer packed(deflateBound(&stream, data.size()) + 16);
    stream.next_in = (Bytef *)data.data();
    stream.avail_in = (uInt)data.size();
    stream.next_out = packed.data();
    stream.avail_out = (uInt)packed.size();
    if (deflate(&stream, Z_FINISH) != Z_STREAM_END) {
        fprintf(stderr, "vk_datagen: deflate failed\n");
        exit(1);
    }
    packed.resize(stream.total_out);
    deflateEnd(&stream);
    out.insert(out.end(), packed.begin(), packed.end());
    // The trailer holds the CRC and length of the uncompressed bytes, not of the packed ones.
    append_little_endian(&out, (uint32_t)crc32(0, data.data(), (uInt)data.size()));
    append_little_endian(&out, (uint32_t)data.size());
    return out;
}

byte_buffer scram_pack(const byte_buffer &data)
{
    rmd160_context context;
    rmd160_init(&context);
    rmd160_update(&context, data.data(), data.size());
    rmd160_final(&context);
    // The digest fills the first 20 bytes of the salt; the other 12 stay zero.
    unsigned char salt[32] = {0};
    memcpy(salt, context.digest, sizeof context.digest);
    unsigned char *scrambled;
    size_t length;
    if (!scram_encode(data.data(), (uint32_t)data.size(), salt, &scrambled, &length)) {
        fprintf(stderr, "vk_datagen: can't scramble\n");
        exit(1);
    }
    byte_buffer out(scrambled, scrambled + length);
    tracked_free(scrambled);
    return out;
}
