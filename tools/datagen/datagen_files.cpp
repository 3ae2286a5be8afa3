// File writing, archive packing and digests shared by every generator.
#include "core/rmd160.h"
#include "tools/datagen/datagen.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>

static void make_folders_for(const std::string &path)
{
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
